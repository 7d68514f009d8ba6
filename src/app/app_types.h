#pragma once
#include "assistants/daily_idea.h"
#include "library/prep_event.h"
#include "ui/core/ask_types.h"
#include "ui/handoffs/handoff_runs.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class NoteSurface { library, beside };

// What the pill shows. Payload fields are used per kind; equality covers the
// kind and every payload field.
struct PillMode
{
    enum class Kind {
        choose, working, done, message, offerCapture, asking, answer, prep, meeting,
        ideas, promises, action, idle, recording, home, callEnded, ask
    };
    Kind kind = Kind::idle;
    QString captureID;
    QString engineID;
    QString text;          // message text, offered app, question, prep title
    bool isError = false;
    AskAnswer answer;
    QDateTime start;       // prep
    std::optional<MeetingOffer> meeting;
    QList<DailyIdea> ideas;
    QStringList promiseIDs;
    QString runID;

    static PillMode idle() { return {}; }
    static PillMode recording() { return of(Kind::recording); }
    static PillMode home() { return of(Kind::home); }
    static PillMode callEnded() { return of(Kind::callEnded); }
    static PillMode ask() { return of(Kind::ask); }
    static PillMode choose(const QString &captureID);
    static PillMode working(const QString &engineID, const QString &captureID);
    static PillMode done(const QString &engineID, const QString &captureID);
    static PillMode message(const QString &text, bool isError);
    static PillMode offerCapture(const QString &app);
    static PillMode asking(const QString &question);
    static PillMode answerMode(const AskAnswer &answer);
    static PillMode prepMode(const QString &captureID, const QString &title, const QDateTime &start);
    static PillMode meetingMode(const MeetingOffer &offer);
    static PillMode ideasMode(const QList<DailyIdea> &ideas);
    static PillMode promisesMode(const QStringList &ids);
    static PillMode action(const QString &runID);
    static PillMode of(Kind kind);

    bool operator==(const PillMode &) const = default;
};

// A result kept in the pill's inbox.
struct InboxItem
{
    enum class Kind { handoff, result, answer, prep, ideas, promises, action };
    Kind kind = Kind::handoff;
    QString captureID;
    QString engineID;
    AskAnswer answer;
    QString title;
    QDateTime start;
    QList<DailyIdea> ideas;
    QStringList promiseIDs;
    QString runID;

    static InboxItem handoff(const QString &captureID);
    static InboxItem result(const QString &engineID, const QString &captureID);
    static InboxItem answerItem(const AskAnswer &answer);
    static InboxItem prep(const QString &captureID, const QString &title, const QDateTime &start);
    static InboxItem ideasItem(const QList<DailyIdea> &ideas);
    static InboxItem promisesItem(const QStringList &ids);
    static InboxItem action(const QString &runID);

    // "handoff-<capture>", "result-<capture>-<engine>", "answer-<thread>-<question>",
    // "prep-<capture>", "ideas", "promises", "action-<run>".
    QString id() const;
    bool operator==(const InboxItem &) const = default;
};
