#pragma once
#include "agents/agent_result.h"

#include <QFuture>
#include <QHashFunctions>
#include <QList>

#include <functional>
#include <memory>

class CommandProvider;
class QObject;

// The agent that answers plain model calls: Claude Code or Codex.
class AIProvider
{
public:
    enum Value { claude, codex };

    constexpr AIProvider(Value value) : value_(value) {}

    Value value() const { return value_; }
    QString rawValue() const;
    QString id() const { return rawValue(); }

    // Exact, case-sensitive match of "claude" or "codex".
    static std::optional<AIProvider> fromRawValue(const QString &raw);
    static QList<AIProvider> allCases();

    // The setting "aiProvider", read anew at each call: only "codex" gives codex.
    static AIProvider preferred();

    // The rule every plain model call follows: a command provider registered
    // for this agent answers when there is one (its failure is final);
    // otherwise the Codex runner for codex, the Claude Code runner for claude
    // (no MCP server, no forbidden or required tools). Blocks: call it from a
    // worker thread, or use runAsync() from the UI thread.
    AgentResult run(const AgentRequest &request) const;
    QFuture<AgentResult> runAsync(const AgentRequest &request) const;

    // The failure a run would end with before it reads its request: no
    // command provider for this agent and its program not found. None when a
    // run would start. Looks on disk: call it from a worker thread.
    std::optional<AgentFailure> absent() const;

    // The same with the agent the user chose in the settings.
    static AgentResult runPreferred(const AgentRequest &request) { return preferred().run(request); }
    static QFuture<AgentResult> runPreferredAsync(const AgentRequest &request) { return preferred().runAsync(request); }

    friend bool operator==(AIProvider a, AIProvider b) { return a.value_ == b.value_; }
    friend size_t qHash(AIProvider provider, size_t seed = 0) { return ::qHash(provider.rawValue(), seed); }

private:
    Value value_;
};

// A pluggable prompt runner for one agent, consulted before the built-in
// runners. run() is called on an agent worker thread and may block.
class CommandProvider
{
public:
    virtual ~CommandProvider() = default;
    virtual AgentResult run(const AgentRequest &request) = 0;
};

// Hands an agent's result to `fn` on the context's thread, always from the
// event loop: even a run that has already ended never re-enters its caller.
// Nothing is called once the context is gone.
void whenAgentDone(QFuture<AgentResult> future, QObject *context, std::function<void(AgentResult)> fn);

// The registry of command providers, one per agent. The lock is held for a
// look-up only, never while a provider runs.
namespace CommandProviders {

std::shared_ptr<CommandProvider> provider(AIProvider agent);
// Plugs in (or, with null, removes) the provider of an agent.
void setProvider(AIProvider agent, std::shared_ptr<CommandProvider> provider);

} // namespace CommandProviders
