#pragma once
#include "agents/agent_result.h"
#include "agents/ai_provider.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class QFileSystemWatcher;
class QTimer;

// The wait of everything that runs an agent over many items on its own (the
// memory catch-up, meeting briefs, daily ideas, the chat-log import, watch
// folders) while that agent fails the same way for every item: not
// installed, signed out, out of credit. The first such failure pauses the
// agent. Each runner that meets the pause says so once in the log and
// waits. While runners wait, the agent is asked the smallest real request
// after a minute, the wait doubling up to half an hour: no item is gathered
// or handed over while it cannot answer. Signing in, installing or updating
// the agent changes its files: while it is paused the places it keeps them
// (its own folder, where its program is looked for) are watched, and a
// change is followed by a try a moment later (at most one a minute). Any
// run the agent answers (a try, or one the user starts) ends the pause, and
// every waiting runner goes on at once.
// Main thread only; AIProvider::runAsync tells it how each run ended.
class AgentPause : public QObject
{
    Q_OBJECT
public:
    static AgentPause &shared();

    // Who waits: the tag of its log lines and its name in them.
    struct Runner
    {
        QString tag;
        QString name;
    };

    // A failure of the agent itself rather than of one item: every other
    // item would fail the same way.
    static bool appliesToEvery(const AgentFailure &failure);

    // Whether `runner` may run `agent` now: whenever the agent is not
    // paused. When it may not, `goOn` is called once the pause ends, and
    // the runner's first wait in a pause is logged.
    bool mayRun(AIProvider agent, const Runner &runner, std::function<void()> goOn);

    // After a run of `runner` failed: when the failure applies to every item
    // the agent is paused (if it was not yet), the runner waits as in
    // mayRun() and this returns true; otherwise false and nothing changes.
    bool held(AIProvider agent, const AgentFailure &failure, const Runner &runner, std::function<void()> goOn);

    // How a run of `agent` ended. A failure that applies to every item
    // pauses it; an answer, or a failure of the one item asked about, shows
    // that it works and ends its pause. Cancels and time-outs tell nothing.
    void ended(AIProvider agent, const std::optional<AgentFailure> &failure);

    // The names of the runners waiting for the agent, longest waiting first.
    QStringList waiting(AIProvider agent) const;
    // The failure that paused the agent, if it is paused.
    std::optional<AgentFailure> pausedBy(AIProvider agent) const;
    // When the next try comes, from now in milliseconds (tests), or -1.
    int nextTryIn(AIProvider agent) const;
    // Makes the next try now (tests: the wait is not waited out).
    void tryNow(AIProvider agent);
    // Whether a try's request has not ended yet.
    bool trying(AIProvider agent) const;

    // Tests: ends every pause without a word.
    void reset();

    // The places whose change may mean the agent works again: its own
    // folder and sign-in files, the folders its program is looked for in
    // (those that exist; the home folder while its own folder does not).
    static QStringList watchedPlaces(AIProvider agent);

signals:
    void pausedChanged(int agent);

private:
    AgentPause() = default;
    struct Waiter
    {
        Runner runner;
        std::function<void()> goOn;
    };
    struct State
    {
        AgentFailure failure = AgentFailure::notInstalled();
        int tries = 0;
        bool trying = false;          // the try's request has not ended yet
        QTimer *timer = nullptr;
        QFileSystemWatcher *watcher = nullptr;
        QDateTime lastTry;            // when the last try began; invalid until the first
        QDateTime triedAt;            // when the last try's request ended
        QList<Waiter> waiting;        // longest waiting first
        QList<Runner> told;           // runners that said they wait
    };
    void wait(State &state, const Runner &runner, std::function<void()> goOn);
    void makeTry(AIProvider agent);
    void placeChanged(AIProvider agent);
    static void stop(const State &state);
    void resume(AIProvider agent);

    QHash<int, State> paused_;
};
