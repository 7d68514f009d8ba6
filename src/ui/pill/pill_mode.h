#pragma once
#include "assistants/daily_idea.h"
#include "library/prep_event.h"
#include "ui/core/ask_types.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the pill shows: the app model keeps one, the pill's views and layout
// rules read it. Payload fields are used per kind; equality covers the kind
// and every payload field.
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

    static QString kindName(Kind kind);
    // The mode's textual description: its case name with the labelled payload
    // values, e.g. `message(text: "Saved", isError: false)`. Equal modes give
    // equal text, and any change of a payload value changes it. With
    // `atMost`, the text's start of at least that length (or all of it): a
    // list of the payload stops once the text is that long, so that a mode
    // holding thousands of promises is not spelled out whole for its start.
    QString description(qsizetype atMost = -1) const;
};
