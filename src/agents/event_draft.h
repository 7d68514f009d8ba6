#pragma once
#include "agents/email_draft.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One calendar event proposed by model output in the lines "**Event:**",
// "**When:**", "**Length:**" and "**With:**". Times are wall-clock times of
// the user's time zone; the texts follow the user's locale (QLocale()).
struct EventDraft
{
    QString title;
    QDateTime start;
    int minutes = 30;  // 5…480 when parsed
    QStringList with;  // attendees as written: a name, "Name <address>", or an address

    bool operator==(const EventDraft &) const = default;

    // The event of a text, or none without a non-empty Event line and a When
    // line holding a "YYYY-MM-DD HH:MM" time. The first line of each label
    // wins, even across event blocks.
    static std::optional<EventDraft> parse(const QString &text);
    // The text without its event lines (any line whose label, bold markers
    // removed, is "event:", "when:", "length:" or "with:"), trimmed.
    static QString withoutEventLines(const QString &text);

    // title + "@" + whole seconds since 1970 (UTC).
    QString id() const;
    // The first address of each attendee entry that has one, as written.
    QStringList emails() const;
    // The first word of each attendee entry that is a name.
    QStringList names() const;
    // "Tue, May 7 · 2:00 PM · 30 min".
    QString whenText() const;
    // A mail to the attendees proposing the held time.
    EmailDraft invite() const;

private:
    static std::optional<QDateTime> time(const QString &text);
};
