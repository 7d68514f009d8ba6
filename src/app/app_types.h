#pragma once
#include "assistants/daily_idea.h"
#include "library/prep_event.h"
#include "ui/core/ask_types.h"
#include "ui/handoffs/handoff_runs.h"
#include "ui/pill/pill_mode.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class NoteSurface { library, beside };

// A result kept in the pill's inbox: its kind, and the pill mode it stands
// for, which holds its payload (a hand-off is the engine chooser of its
// capture, a result the finished run, the others the mode they reopen as).
struct InboxItem
{
    enum class Kind { handoff, result, answer, prep, ideas, promises, action };
    Kind kind = Kind::handoff;
    PillMode mode;

    static InboxItem handoff(const QString &captureID) { return {Kind::handoff, PillMode::choose(captureID)}; }
    static InboxItem result(const QString &engineID, const QString &captureID)
    {
        return {Kind::result, PillMode::done(engineID, captureID)};
    }
    static InboxItem answerItem(const AskAnswer &answer) { return {Kind::answer, PillMode::answerMode(answer)}; }
    static InboxItem prep(const QString &captureID, const QString &title, const QDateTime &start)
    {
        return {Kind::prep, PillMode::prepMode(captureID, title, start)};
    }
    static InboxItem ideasItem(const QList<DailyIdea> &ideas) { return {Kind::ideas, PillMode::ideasMode(ideas)}; }
    static InboxItem promisesItem(const QStringList &ids) { return {Kind::promises, PillMode::promisesMode(ids)}; }
    static InboxItem action(const QString &runID) { return {Kind::action, PillMode::action(runID)}; }

    // "handoff-<capture>", "result-<capture>-<engine>", "answer-<thread>-<question>",
    // "prep-<capture>", "ideas", "promises", "action-<run>".
    QString id() const;
    bool operator==(const InboxItem &) const = default;
};
