#pragma once
#include "assistants/daily_idea.h"
#include "library/prep_event.h"
#include "ui/core/ask_types.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the pill shows, as its views need it: the app model's pill mode, its
// kind in the order of the mode's cases, and the payload values that its
// bands and the layout rules read. The app fills it from its mode.
struct PillContent
{
    enum class Kind {
        choose, working, done, message, offerCapture, asking, answer, prep, meeting,
        ideas, promises, action, idle, recording, home, callEnded, ask
    };
    Kind kind = Kind::idle;
    QString captureID;
    QString engineID;
    QString text;            // message, offered app, question, prep or meeting title
    bool isError = false;
    QDateTime start;         // prep and meeting
    QString answerThread;
    QString answerQuestion;
    bool answerHasAction = false;
    AskAnswer answer;        // the whole answer shown
    std::optional<MeetingOffer> meeting;
    QList<DailyIdea> ideas;
    QStringList promiseIDs;
    QString runID;
    // The mode's textual description: its case name with the labelled
    // payload values. Equal modes give equal text; any other payload changes it.
    QString description;

    bool operator==(const PillContent &) const = default;

    static QString kindName(Kind kind);
};

// The two pure rules every pill page stands on: how wide the pill is for a
// mode, and the identity of its content (a new key replaces the content with
// a fade; the same key keeps it). Widths are in points.
namespace PillLayout {

constexpr int dictationWidth = 136;
const QString dictationKey = QStringLiteral("dictation");

int width(const PillContent &mode, bool hovering, bool consent);
QString key(const PillContent &mode, bool hovering, bool consent);

// The corner radius of a pill `width` wide whose content is `height` high:
// half the height up to 34, above that 22 from a width of 520 on, else 20.
double radius(double width, double height);

} // namespace PillLayout
