/*
 * Holds back the runners of an agent that is not installed, not signed in or at its limit, and
 * lets them go on once it works again. An entry in paused_ means the agent is paused; it holds the
 * reason, the waiting callbacks, a timer and a file watcher. Runners enter through mayRun() or
 * held(), while results reach ended(), which opens or lifts the pause. In between, the timer or a
 * change in the watched files leads to makeTry(), which sends a small request to find out.
 */
#include "agents/agent_pause.h"

#include "library/app_log.h"
#include "library/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kFirstWaitMs = 60 * 1000;
constexpr int kLongestWaitMs = 30 * 60 * 1000;
// A change of the agent's files comes in bursts (a sign-in writes several):
// the try waits for them to settle, and tries are a minute apart at least.
constexpr int kSettleMs = 2000;
constexpr qint64 kLeastGapMs = 60 * 1000;

// Doubles from one minute: 0 tries give 1 minute, 4 give 16, and 5 would give 32 but are cut to
// 30. The shift is capped at 10 because a larger one would in time overflow an int.
int waitAfter(int tries)
{
    return std::min(kLongestWaitMs, kFirstWaitMs << std::min(tries, 10));
}

} // namespace

AgentPause &AgentPause::shared()
{
    static AgentPause *instance = new AgentPause();  // lives as long as the app
    return *instance;
}

bool AgentPause::appliesToEvery(const AgentFailure &failure)
{
    using Kind = AgentFailure::Kind;
    return failure.kind() == Kind::notInstalled || failure.kind() == Kind::notLoggedIn || failure.kind() == Kind::limit;
}

// True means go ahead, and goOn is not kept. False means the runner must stop here; goOn is called
// when the pause lifts.
bool AgentPause::mayRun(AIProvider agent, const Runner &runner, std::function<void()> goOn)
{
    const auto it = paused_.find(agent.value());
    if (it == paused_.end())
        return true;
    wait(*it, runner, std::move(goOn));
    return false;
}

bool AgentPause::held(AIProvider agent, const AgentFailure &failure, const Runner &runner, std::function<void()> goOn)
{
    if (!appliesToEvery(failure))
        return false;
    // Must come before wait(): it creates the entry with its timer and watcher, which the other
    // methods use without checking for null.
    ended(agent, failure);
    wait(paused_[agent.value()], runner, std::move(goOn));
    return true;
}

void AgentPause::wait(State &state, const Runner &runner, std::function<void()> goOn)
{
    const bool told = std::any_of(state.told.cbegin(), state.told.cend(),
                                  [&runner](const Runner &r) { return r.name == runner.name; });
    // Logged once for each runner name and pause, however often that runner asks.
    if (!told) {
        state.told.append(runner);
        AppLog::write(QStringLiteral("WARN"), runner.tag,
                      runner.name + QStringLiteral(" paused: ") + state.failure.description()
                          + QStringLiteral("; it goes on when the agent answers again"));
    }
    // A runner waits in one place: asked again, it keeps its turn.
    for (Waiter &w : state.waiting) {
        if (w.runner.name == runner.name) {
            w.goOn = std::move(goOn);
            return;
        }
    }
    state.waiting.append({runner, std::move(goOn)});
}

// A failure that hits every request opens a pause, or just replaces the reason of an open one,
// leaving its timer and count of tries alone. Success and a plain failed lift the pause. Other
// kinds, such as cancelled or timedOut, change nothing.
void AgentPause::ended(AIProvider agent, const std::optional<AgentFailure> &failure)
{
    const int key = agent.value();
    if (failure && appliesToEvery(*failure)) {
        if (const auto it = paused_.find(key); it != paused_.end()) {
            it->failure = *failure;
            return;
        }
        State &state = paused_[key];
        state.failure = *failure;
        state.timer = new QTimer(this);
        state.timer->setSingleShot(true);
        connect(state.timer, &QTimer::timeout, this, [this, agent] { makeTry(agent); });
        state.timer->start(waitAfter(0));
        state.watcher = new QFileSystemWatcher(this);
        const auto changed = [this, agent] { placeChanged(agent); };
        connect(state.watcher, &QFileSystemWatcher::fileChanged, this, changed);
        connect(state.watcher, &QFileSystemWatcher::directoryChanged, this, changed);
        if (const QStringList places = watchedPlaces(agent); !places.isEmpty())
            state.watcher->addPaths(places);
        emit pausedChanged(key);
        return;
    }
    if (!failure || failure->kind() == AgentFailure::Kind::failed)
        resume(agent);
}

void AgentPause::makeTry(AIProvider agent)
{
    const auto it = paused_.find(agent.value());
    if (it == paused_.end())
        return;
    ++it->tries;
    it->lastTry = QDateTime::currentDateTimeUtc();
    // The next try is set before this one is sent, so the tries go on whatever becomes of the
    // request. With nobody waiting no request is sent, yet the count and the waits still grow.
    it->timer->start(waitAfter(it->tries));
    if (it->waiting.isEmpty() || it->trying)
        return;
    // How the request ends reaches ended() through runAsync: an answer
    // resumes every waiting runner, the same failure keeps them waiting.
    it->trying = true;
    whenAgentDone(agent.runAsync(AgentRequest::ping()), this, [this, agent](const AgentResult &) {
        // Looked up again, since an answer may have lifted the pause and erased the entry by now.
        if (const auto state = paused_.find(agent.value()); state != paused_.end()) {
            state->trying = false;
            state->triedAt = QDateTime::currentDateTimeUtc();
        }
    });
}

void AgentPause::placeChanged(AIProvider agent)
{
    const auto it = paused_.find(agent.value());
    if (it == paused_.end())
        return;
    // A file replaced by another is no longer watched, and a folder may
    // have come or gone: the places are taken anew.
    if (const QStringList old = it->watcher->files() + it->watcher->directories(); !old.isEmpty())
        it->watcher->removePaths(old);
    if (const QStringList places = watchedPlaces(agent); !places.isEmpty())
        it->watcher->addPaths(places);
    // The agent writes its own files as it runs (its settings, a count of
    // its starts): what changed during a try, or as it ended, is the try's.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (it->trying || (it->triedAt.isValid() && it->triedAt.msecsTo(now) < kSettleMs))
        return;
    // With the last try 20 seconds ago the wait is 40 seconds; with one 5 minutes ago it is the 2
    // seconds of settling. The timer is only ever brought forward: 10 seconds left stay 10.
    qint64 wait = kSettleMs;
    if (it->lastTry.isValid())
        wait = std::max(wait, kLeastGapMs - it->lastTry.msecsTo(now));
    if (!it->timer->isActive() || it->timer->remainingTime() > wait)
        it->timer->start(int(wait));
}

// Lists the places where a sign-in or an installation would show. Only existing ones are returned,
// as the watcher cannot watch a missing path.
QStringList AgentPause::watchedPlaces(AIProvider agent)
{
    const QString home = QDir::homePath();
    const bool codex = agent == AIProvider::codex;
    const QString variable = qEnvironmentVariable(codex ? "CODEX_HOME" : "CLAUDE_CONFIG_DIR");
    const QString own = !variable.isEmpty() ? variable : home + (codex ? QStringLiteral("/.codex") : QStringLiteral("/.claude"));
    QStringList places{own, own + (codex ? QStringLiteral("/auth.json") : QStringLiteral("/.credentials.json"))};
    if (!codex)
        places << home + QStringLiteral("/.claude.json");
    // While the agent's own folder is missing, the home folder is watched instead, so that its
    // creation is noticed.
    if (!QFileInfo(own).isDir())
        places << home;
    const QString program = Settings::shared().string(codex ? QStringLiteral("codexExecutablePath")
                                                            : QStringLiteral("claudeExecutablePath"));
    if (!program.isEmpty())
        places << program << QFileInfo(program).path();
    for (const QString &folder : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            places << QDir::cleanPath(folder);
    }
    places.removeDuplicates();
    QStringList present;
    for (const QString &place : std::as_const(places)) {
        if (QFileInfo::exists(place))
            present << place;
    }
    return present;
}

// deleteLater() keeps both objects alive until control is back in the event loop, so this may run
// while one of them is still sending a signal.
void AgentPause::stop(const State &state)
{
    state.timer->stop();
    state.timer->deleteLater();
    state.watcher->deleteLater();
}

void AgentPause::resume(AIProvider agent)
{
    const auto it = paused_.find(agent.value());
    if (it == paused_.end())
        return;
    // Copied and erased before any callback runs: goOn may call mayRun() or ended(), which must
    // find the agent no longer paused and may change paused_. If it fails again, a new pause
    // starts from the one-minute wait.
    const State state = *it;
    paused_.erase(it);
    stop(state);
    for (const Runner &runner : state.told)
        AppLog::write(QStringLiteral("INFO"), runner.tag, runner.name + QStringLiteral(" goes on"));
    emit pausedChanged(agent.value());
    for (const Waiter &w : state.waiting) {
        if (w.goOn)
            w.goOn();
    }
}

QStringList AgentPause::waiting(AIProvider agent) const
{
    QStringList names;
    for (const Waiter &w : paused_.value(agent.value()).waiting)
        names << w.runner.name;
    return names;
}

std::optional<AgentFailure> AgentPause::pausedBy(AIProvider agent) const
{
    const auto it = paused_.constFind(agent.value());
    return it == paused_.cend() ? std::nullopt : std::optional(it->failure);
}

// In milliseconds; -1 when the agent is not paused or no try is due.
int AgentPause::nextTryIn(AIProvider agent) const
{
    const auto it = paused_.constFind(agent.value());
    return it == paused_.cend() || !it->timer->isActive() ? -1 : it->timer->remainingTime();
}

// Counts as an ordinary try, so it lengthens the next wait, and it sends nothing if no runner
// waits or a try is under way.
void AgentPause::tryNow(AIProvider agent)
{
    makeTry(agent);
}

bool AgentPause::trying(AIProvider agent) const
{
    const auto it = paused_.constFind(agent.value());
    return it != paused_.cend() && it->trying;
}

// Drops the pauses without calling the waiting callbacks or sending pausedChanged.
void AgentPause::reset()
{
    for (const State &state : std::as_const(paused_))
        stop(state);
    paused_.clear();
}
