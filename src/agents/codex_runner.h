#pragma once
#include "agents/agent_process.h"
#include "agents/agent_result.h"

#include <QFuture>

// Runs one prompt through the Codex command-line agent (read-only sandbox)
// and answers its last message. Fails only with AgentFailure::failed, limit and
// cancelled. The tool list of a request is not used: Codex takes none.
namespace CodexRunner {

// What a run's JSON event stream (one event a line) says: the text of the
// last agent message, trimmed, and the last error message, made readable.
// Lines that are not JSON objects are skipped.
struct Events
{
    QString answer;
    std::optional<QString> error;
};
Events readEvents(const QByteArray &output);

// Blocks the calling thread until the run ends: call it from a worker thread.
AgentResult run(const AgentRequest &request);
QFuture<AgentResult> runAsync(const AgentRequest &request);

// How a run ends when the executable is not found.
AgentFailure notInstalled();

// The executable search with Codex's places; may block for the login shell.
std::optional<QString> locate(AgentProcess::Lookup lookup = AgentProcess::Lookup::remembered);
QFuture<std::optional<QString>> locateAsync();

// Whether "codex login status" reports the user as signed in. Blocks for at
// most the login check's time limit; false when Codex is missing or slow.
bool isSignedIn();
QFuture<bool> isSignedInAsync();
inline constexpr double signInCheckTimeout = 10.0;

// The argument list after the executable, for the given working folder.
QStringList arguments(const AgentRequest &request, const QString &workingDirectory);

// "low" for haiku, "high" for opus, else "medium".
QString effort(const QString &model);

// The system prompt as one JSON string value ("/" left unescaped).
QString jsonString(const QString &text);

// The inner message of a message that is the JSON text of {"error":{"message":…}}.
QString readable(const QString &message);

// The failure a failure text stands for.
AgentFailure classify(const QString &text);

} // namespace CodexRunner
