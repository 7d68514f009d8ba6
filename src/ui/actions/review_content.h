#pragma once
#include "agents/action_items.h"
#include "agents/ask_target.h"
#include "agents/email_draft.h"
#include "agents/event_draft.h"

#include <QDateTime>
#include <QVariantList>

#include <functional>
#include <optional>

// A source an answer cites, as far as the review needs it.
struct ReviewSource
{
    enum class Kind { capture, person, other };
    QString title;
    Kind kind = Kind::other;
    QString id;  // capture id or person slug
    bool operator==(const ReviewSource &) const = default;
};

// What an answer would send and how a review shows it, shared by every
// review of an answer's action (the card under an answer and the pill's).
namespace ReviewContent {
// The user's own action items of the text, else all of them.
QList<ActionItem> items(const QString &text, const QDateTime &madeOn);
// The attendee addresses of cited captures and the addresses memory knows
// for cited people, in order, without repeats in any letter case.
QStringList recipients(const QList<ReviewSource> &sources);

// Rows as the review views draw them: {kind: "field" | "note" | "text",
// label, value, detail, hasDetail, warning, lines}.
QVariantMap field(const QString &label, const QString &value, const std::optional<QString> &detail = std::nullopt,
                  bool warning = false);
QVariantMap note(const QString &text);
QVariantMap textBlock(const QString &text, int lines);
// "Reminder" for a single item, else "Reminder <index + 1>"; the due day as detail.
QVariantMap reminderRow(const ActionItem &item, int index, qsizetype count);
QVariantList mailRows(const EmailDraft &draft);  // To, Subject
QVariantList calendarRows(const EventDraft &draft, const QStringList &conflicts);  // Title, When, With, Calendar
QVariantMap appRow(const Connector &connector);
// The note for an app the agent cannot reach, by the name shown.
QString notConnected(const QString &name);
// How much of an answer a review has room for.
struct Room
{
    int reminders = 6;            // reminder rows
    bool countsTheRest = false;   // a note "and N more" after them
    int mailLines = 10;
    int appLines = 10;            // the request to a work app
};
// What a review shows for its target: the rows above, or the one note that
// says why there is nothing to do. `appName` names an app the agent cannot
// reach; `items` and `recipients` are asked for only when the target needs
// them.
QVariantList fields(const std::optional<AskTarget> &target, const QString &appName, const QString &text,
                    const QString &displayText, const std::function<QList<ActionItem>()> &items,
                    const std::function<QStringList()> &recipients, const QStringList &conflicts, const Room &room);
// The attendee entries as shown: addresses in angle brackets removed,
// unless nothing else is left; "Just you" without any.
QString withText(const QStringList &with);
// The primary button's text.
QString verb(const std::optional<AskTarget> &target, qsizetype itemCount, bool failed);
// Whether the target can be carried out with what the text holds.
bool canDo(const std::optional<AskTarget> &target, const QString &text, qsizetype itemCount);
// What a work app is told to do with the answer.
QString instruction(const QString &question, const QString &app);
} // namespace ReviewContent
