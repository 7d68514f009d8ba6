#pragma once
#include "agents/agent_process.h"
#include "agents/agent_result.h"

#include <QFuture>
#include <QJsonObject>

// Runs one prompt through the Claude Code command-line agent and answers its
// final text. Stateless; any number of runs may go on at once.
namespace ClaudeRunner {

// The MCP server a run may use: `config` is the configuration text of a
// server the user set up locally (absent for one that comes with the user's
// Claude account), `allow` the tool pattern of that server.
struct Mcp
{
    std::optional<QString> config;
    QString allow;
};

// What only the action queue needs on top of a plain request.
struct Options
{
    std::optional<Mcp> mcp;
    QStringList disallowed;
    // When given, the run checks at start-up that a tool named
    // requireTools + "__…" was loaded, and stops the agent when not.
    std::optional<QString> requireTools;
};

// The object of the agent's JSON output: the whole output, or with a streamed
// output (one event a line) the last line that is a "result" event.
std::optional<QJsonObject> resultObject(const QByteArray &output, bool streamed);

// Watches a streamed output for the start-up event and decides whether the
// required connector's tools were loaded.
class StartupCheck
{
public:
    explicit StartupCheck(const QString &requiredPrefix) : prefix_(requiredPrefix) {}
    // Takes the next chunk of output; false: the tools are missing and the
    // agent must be stopped.
    bool take(const QByteArray &chunk);

private:
    QString prefix_;
    QByteArray buffer_;
    bool decided_ = false;
};

// Blocks the calling thread until the run ends: call it from a worker thread.
AgentResult run(const AgentRequest &request, const Options &options = {});
// The same run on the agent pool; continue with .then(context, …) on the UI thread.
QFuture<AgentResult> runAsync(const AgentRequest &request, const Options &options = {});

// The executable: the saved path, the usual install places, the nvm folders,
// the session's PATH, then the login shell. May block for the login shell's
// time limit.
std::optional<QString> locate(AgentProcess::Lookup lookup = AgentProcess::Lookup::remembered);
QFuture<std::optional<QString>> locateAsync();

// Runs one fixed command in the user's login shell; the last non-empty line
// of its output, or nullopt.
std::optional<QString> shell(const QString &command);

// The argument list after the executable. `mcpConfig` is what follows
// "--mcp-config" when a configuration is passed.
QStringList arguments(const AgentRequest &request, const Options &options, const QString &mcpConfig);

// The failure a failure text stands for.
AgentFailure classify(const QString &text);

// The empty MCP configuration handed over when a run may use no server.
inline constexpr char emptyMcpConfig[] = R"({"mcpServers":{}})";

} // namespace ClaudeRunner
