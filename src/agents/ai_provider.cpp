/*
 * Sends a model call to whatever answers for an agent. run() asks the registry of command
 * providers first and falls back to the built-in runner, runAsync() does the same on the agent
 * pool and reports the end to the shared pause, and whenAgentDone() brings a result back to its
 * context. The registry is one hash shared by all threads, so each access goes through its mutex.
 */
#include "agents/ai_provider.h"

#include "agents/agent_pause.h"
#include "agents/agent_process.h"
#include "agents/claude_runner.h"
#include "agents/codex_runner.h"
#include "library/settings.h"

#include <QHash>
#include <QFutureWatcher>
#include <QMutex>
#include <QtConcurrent>

QString AIProvider::rawValue() const
{
    return value_ == codex ? QStringLiteral("codex") : QStringLiteral("claude");
}

std::optional<AIProvider> AIProvider::fromRawValue(const QString &raw)
{
    for (AIProvider provider : allCases())
        if (provider.rawValue() == raw)
            return provider;
    return std::nullopt;
}

QList<AIProvider> AIProvider::allCases()
{
    return {claude, codex};
}

AIProvider AIProvider::preferred()
{
    return Settings::shared().string(QStringLiteral("aiProvider")) == QStringLiteral("codex") ? codex : claude;
}

AgentResult AIProvider::run(const AgentRequest &request) const
{
    // The shared pointer held here keeps the provider alive through its run, even if setProvider()
    // replaces or removes it meanwhile.
    if (const std::shared_ptr<CommandProvider> provider = CommandProviders::provider(*this))
        return provider->run(request);
    if (value_ == codex)
        return CodexRunner::run(request);
    return ClaudeRunner::run(request);
}

std::optional<AgentFailure> AIProvider::absent() const
{
    // Must test in the same order as run(): with a provider registered, a missing program doesn't
    // matter.
    if (CommandProviders::provider(*this))
        return std::nullopt;
    if (value_ == codex)
        return CodexRunner::locate() ? std::nullopt : std::optional(CodexRunner::notInstalled());
    return ClaudeRunner::locate() ? std::nullopt : std::optional(AgentFailure::notInstalled());
}

QFuture<AgentResult> AIProvider::runAsync(const AgentRequest &request) const
{
    // The task may start after this object is gone, so it captures a copy and not `this`.
    const AIProvider agent = *this;
    // The pause hears how the run ended before the caller does: the news is
    // queued to the main thread ahead of the future's end, so a runner that
    // reads its failure already finds its agent paused.
    AgentPause *pause = &AgentPause::shared();
    return QtConcurrent::run(&AgentProcess::pool(), [agent, request, pause] {
        AgentResult result = agent.run(request);
        QMetaObject::invokeMethod(pause, [pause, agent, failure = result.failure] { pause->ended(agent, failure); },
                                  Qt::QueuedConnection);
        return result;
    });
}

namespace CommandProviders {

namespace {

QMutex &lock()
{
    // A local static is built on first use, and C++ makes that construction thread-safe.
    static QMutex mutex;
    return mutex;
}

QHash<AIProvider, std::shared_ptr<CommandProvider>> &providers()
{
    static QHash<AIProvider, std::shared_ptr<CommandProvider>> map;
    return map;
}

} // namespace

std::shared_ptr<CommandProvider> provider(AIProvider agent)
{
    QMutexLocker locker(&lock());
    // Gives a copy of the pointer, or null when the agent has no entry.
    return providers().value(agent);
}

void setProvider(AIProvider agent, std::shared_ptr<CommandProvider> provider)
{
    QMutexLocker locker(&lock());
    if (provider)
        providers().insert(agent, std::move(provider));
    else
        providers().remove(agent);
}

} // namespace CommandProviders

void whenAgentDone(QFuture<AgentResult> future, QObject *context, std::function<void(AgentResult)> fn)
{
    auto *watcher = new QFutureWatcher<AgentResult>(context);
    // Connected before setFuture(), so the end of an already finished future isn't missed. The
    // context is both parent and receiver: its destruction deletes the watcher and drops the call.
    QObject::connect(watcher, &QFutureWatcher<AgentResult>::finished, context, [watcher, fn = std::move(fn)] {
        // Deletion waits for the event loop, so the watcher is still valid for result() below.
        watcher->deleteLater();
        fn(watcher->result());
    });
    watcher->setFuture(std::move(future));
}
