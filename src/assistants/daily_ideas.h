#pragma once
#include "agents/agent_pause.h"
#include "assistants/assistant_hooks.h"
#include "assistants/daily_idea.h"
#include "agents/agent_result.h"
#include "library/capture_record.h"

#include <QDate>
#include <QObject>
#include <QPointer>

#include <functional>

class ContextLibrary;
class QTimer;

// Once a day, from a chosen minute on ("dailyIdeasMinute", 17:00 unless
// changed), hands the day's finished captures to the agent with the "ideas"
// engine and keeps up to three content ideas from its answer in the memory's
// ideas file, showing them in the pill. One instance, main thread.
class DailyIdeas : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY runningChanged)
public:
    static DailyIdeas &shared();
    static void resetShared();

    AssistantHooks hooks;
    // Shows the ideas in the pill, or keeps them in its inbox.
    std::function<void(const QList<DailyIdea> &ideas)> presentIdeas;
    // Imports the chat logs first (when that is switched on); unset: the
    // shared session importer.
    std::function<void(std::function<void()> done)> importSessions;

    bool isRunning() const { return running_; }

    // Launch: the first check 20 s from now; each check sets the next, at
    // the chosen minute (today's, or tomorrow's once the day is done), and
    // a change of the captures, the settings or the end of a pass looks
    // again at once.
    void start();
    // Starts the day's pass when it is due (public for tests).
    void check();
    // One pass over the captures of `day`'s date; `done` gets the ideas kept
    // (none on any failure). With `present`, the outcome shows in the pill.
    void run(const QDateTime &day, bool present, std::function<void(const QList<DailyIdea> &)> done = {});

    // The day's finished captures other than briefs, earliest first.
    static QList<CaptureRecord> captures(const QDate &day);
    // The agent's standard input for these captures.
    static QString context(const QDate &day, const QList<CaptureRecord> &captures);
    // The same with the ideas file at `ideasPath`; safe on any thread.
    static QString context(const QDate &day, const QList<CaptureRecord> &captures, const QString &ideasPath);
    // At most the first three ideas of the answer; `folders` are the day's
    // capture folder names, in order.
    static QList<DailyIdea> parse(const QString &answer, const QStringList &folders);

signals:
    void runningChanged();

private:
    DailyIdeas() = default;
    // The look of check(); returns when the next one is due (invalid: when
    // something else brings it).
    QDateTime look(const QDateTime &now);
    void lookSoon();
    void setRunning(bool running);
    void runAgent(const QDate &day, bool present, std::function<void(const QList<DailyIdea> &)> done);
    // The agent's call with the context gathered, and what its answer leaves.
    void ask(const AgentRequest &request, const QStringList &folders, bool present,
             const std::function<void(const QList<DailyIdea> &)> &done, const QString &stamp);

    static const AgentPause::Runner &runner();

    bool running_ = false;
    QTimer *timer_ = nullptr;
    bool lookedOnce_ = false;
    QPointer<ContextLibrary> followed_;
    QDate emptyDay_;   // a day seen without finished captures since they last changed
    QString marked_;   // the day the running pass marked as done
};
