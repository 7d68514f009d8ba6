#include "agents/agent_pause.h"

#include "library/app_log.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr int kFirstWaitMs = 60 * 1000;
constexpr int kLongestWaitMs = 15 * 60 * 1000;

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
    ended(agent, failure);
    wait(paused_[agent.value()], runner, std::move(goOn));
    return true;
}

void AgentPause::wait(State &state, const Runner &runner, std::function<void()> goOn)
{
    const bool told = std::any_of(state.told.cbegin(), state.told.cend(),
                                  [&runner](const Runner &r) { return r.name == runner.name; });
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
    it->timer->start(waitAfter(it->tries));
    if (it->waiting.isEmpty() || it->trying)
        return;
    // How the request ends reaches ended() through runAsync: an answer
    // resumes every waiting runner, the same failure keeps them waiting.
    it->trying = true;
    whenAgentDone(agent.runAsync(AgentRequest::ping()), this, [this, agent](const AgentResult &) {
        if (const auto state = paused_.find(agent.value()); state != paused_.end())
            state->trying = false;
    });
}

void AgentPause::resume(AIProvider agent)
{
    const auto it = paused_.find(agent.value());
    if (it == paused_.end())
        return;
    const State state = *it;
    paused_.erase(it);
    state.timer->stop();
    state.timer->deleteLater();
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

int AgentPause::nextTryIn(AIProvider agent) const
{
    const auto it = paused_.constFind(agent.value());
    return it == paused_.cend() || !it->timer->isActive() ? -1 : it->timer->remainingTime();
}

void AgentPause::tryNow(AIProvider agent)
{
    makeTry(agent);
}

void AgentPause::reset()
{
    for (const State &state : std::as_const(paused_)) {
        state.timer->stop();
        state.timer->deleteLater();
    }
    paused_.clear();
}
