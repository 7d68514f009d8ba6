/*
 * Runs one prompt through the claude command and turns its JSON output into an answer or a
 * failure. run() finds the program, puts any MCP configuration in a temporary file, builds the
 * arguments and hands the child to AgentProcess with the context as its input. When tools are
 * required the output is a stream, which StartupCheck judges as it arrives and resultObject()
 * searches once the run is over. Texts of failed runs go through classify() to get their kind.
 */
#include "agents/claude_runner.h"

#include "agents/agent_process.h"
#include "library/text_utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QtConcurrent>

#include <memory>

namespace ClaudeRunner {

namespace {

const QString scratchName = QStringLiteral("pelko-claude");

// "--tools" takes bare tool names: the part before any "(rule)", trimmed of
// spaces and tabs, each name once, in the order first seen.
QStringList toolNames(const QStringList &tools)
{
    QStringList names;
    for (const QString &entry : tools) {
        // For example, "Bash(git log)", "Bash(ls)" and "Read" give "Bash" and "Read". The rules in
        // brackets aren't lost: arguments() passes the full patterns to "--allowedTools".
        const QString name = TextUtils::trimSpacesAndTabs(entry.section('(', 0, 0));
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

std::optional<QJsonObject> jsonObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON that is an array counts as no object too.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

std::optional<QJsonObject> resultObject(const QByteArray &output, bool streamed)
{
    if (!streamed)
        return jsonObject(output);
    const QList<QByteArray> pieces = output.split('\n');
    // Searched from the end, so the last result event wins. Lines that aren't JSON objects are
    // passed over.
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it) {
        if (it->isEmpty())
            continue;
        if (const auto object = jsonObject(*it); object && object->value(QStringLiteral("type")) == QStringLiteral("result"))
            return object;
    }
    return std::nullopt;
}

bool StartupCheck::take(const QByteArray &chunk)
{
    // The verdict is given once: after a false, later chunks get true again, so the caller has to
    // act on the first false.
    if (decided_)
        return true;
    buffer_.append(chunk);
    qsizetype end;
    // A chunk may end in the middle of a line. Only complete lines are parsed; the rest stays in
    // buffer_ until a later chunk brings its newline.
    while ((end = buffer_.indexOf('\n')) >= 0) {
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        const auto event = jsonObject(line);
        if (!event || event->value(QStringLiteral("subtype")) != QStringLiteral("init"))
            continue;
        decided_ = true;
        buffer_.clear();
        const QJsonValue value = event->value(QStringLiteral("tools"));
        // One entry that isn't a string makes the whole list count as missing tools. So does an
        // absent "tools" value, which reads as an empty array and falls through to the last
        // return.
        for (const QJsonValue &tool : value.toArray()) {
            if (!tool.isString())
                return false;
        }
        for (const QJsonValue &tool : value.toArray()) {
            if (tool.toString().startsWith(prefix_))
                return true;
        }
        return false;
    }
    // No start-up event so far, so the agent may go on.
    return true;
}

QStringList arguments(const AgentRequest &request, const Options &options, const QString &mcpConfig)
{
    // run() names the instruction by index 1 and the system prompt by index 3 when an argument is
    // too long. Moving either here means changing those numbers there.
    QStringList args = {QStringLiteral("-p"), request.instruction,
                        QStringLiteral("--system-prompt"), request.systemPrompt,
                        QStringLiteral("--model"), request.model,
                        QStringLiteral("--tools"), toolNames(request.tools).join(','),
                        QStringLiteral("--setting-sources"), QString()};
    if (options.requireTools)
        args << QStringLiteral("--output-format") << QStringLiteral("stream-json") << QStringLiteral("--verbose");
    else
        args << QStringLiteral("--output-format") << QStringLiteral("json");
    // Three cases: no server allowed passes the empty configuration, a local server passes its
    // own, and a server without a configuration text passes neither flag. Strict mode in that last
    // case would shut out a server that comes with the account.
    if (!options.mcp)
        args << QStringLiteral("--strict-mcp-config") << QStringLiteral("--mcp-config") << QString::fromLatin1(emptyMcpConfig);
    else if (options.mcp->config)
        args << QStringLiteral("--strict-mcp-config") << QStringLiteral("--mcp-config") << mcpConfig;
    QStringList allowed = request.tools;
    if (options.mcp)
        allowed << options.mcp->allow;
    if (!allowed.isEmpty())
        args << QStringLiteral("--allowedTools") << allowed.join(',');
    if (!options.disallowed.isEmpty())
        args << QStringLiteral("--disallowedTools") << options.disallowed.join(',');
    return args;
}

// The order decides mixed texts: one that mentions both "login" and "limit" is reported as not
// logged in. The word "usage" alone is enough for a limit. Long texts are cut to 200 or 240
// characters, and an empty one gets a fixed message.
AgentFailure classify(const QString &text)
{
    const QString lower = text.toLower();
    for (const char *word : {"login", "log in", "not authenticated", "invalid api key", "/login"})
        if (lower.contains(QLatin1String(word)))
            return AgentFailure::notLoggedIn();
    if (lower.contains(QLatin1String("limit")) || lower.contains(QLatin1String("usage")))
        return AgentFailure::limit(text.left(200));
    if (!text.isEmpty())
        return AgentFailure::failed(text.left(240));
    return AgentFailure::failed(QStringLiteral("Claude Code failed"));
}

AgentResult run(const AgentRequest &request, const Options &options)
{
    const std::optional<QString> executable = locate();
    if (!executable)
        return AgentResult::fail(AgentFailure::notInstalled());
    const QString startPrefix = QStringLiteral("Couldn't start Claude Code: ");

    // A local server's configuration can hold tokens, and any local user can
    // read a command line: hand it over as a file only this user can read,
    // removed when the run ends.
    std::unique_ptr<QTemporaryFile> mcpFile;
    if (options.mcp && options.mcp->config) {
        // writes: a file of this run only, made new
        mcpFile = std::make_unique<QTemporaryFile>(AgentProcess::scratch(scratchName) + QStringLiteral("/mcp-XXXXXX.json"));
        const QByteArray config = options.mcp->config->toUtf8();
        // A short write would leave cut-off JSON, so the byte count is compared, and the flush
        // brings out write errors still held in the buffer.
        if (!mcpFile->open() || !mcpFile->setPermissions(QFile::ReadOwner | QFile::WriteOwner)
            || mcpFile->write(config) != config.size() || !mcpFile->flush())
            return AgentResult::fail(AgentFailure::failed(startPrefix + QStringLiteral("the MCP configuration could not be written")));
        // Closing keeps the file and its name. It is deleted with mcpFile, which therefore has to
        // live until the child has ended.
        mcpFile->close();
    }

    AgentProcess::Child child;
    child.executable = *executable;
    child.arguments = arguments(request, options, mcpFile ? mcpFile->fileName() : QString());
    if (const auto index = AgentProcess::overlongArgument(child.arguments)) {
        const QString what = *index == 1 ? QStringLiteral("the instruction")
                             : *index == 3 ? QStringLiteral("the system prompt")
                                           : QStringLiteral("an argument");
        return AgentResult::fail(AgentFailure::failed(startPrefix + AgentProcess::overlongText(what)));
    }
    child.workingDirectory = request.workingDirectory.value_or(AgentProcess::scratch(scratchName));
    child.environment = AgentProcess::environment(*executable);
    child.input = request.context.toUtf8();
    child.timeout = request.timeout.value_or(AgentProcess::defaultTimeout);
    child.cancel = request.cancel;
    std::optional<StartupCheck> check;
    if (options.requireTools) {
        // The added "__" closes the server name: "mcp__notes" becomes "mcp__notes__", which
        // matches "mcp__notes__add" but not "mcp__notes2__add".
        check.emplace(*options.requireTools + QStringLiteral("__"));
        // Capturing by reference works because AgentProcess::run() below returns before `check`
        // goes out of scope.
        child.watchOutput = [&check](const QByteArray &chunk) { return check->take(chunk); };
    }

    const AgentProcess::Outcome outcome = AgentProcess::run(child);
    if (!outcome.started)
        return AgentResult::fail(AgentFailure::failed(startPrefix + outcome.startError));
    // Tested before the output, so a cancelled run is reported as cancelled even if an answer had
    // already arrived.
    if (request.cancel && request.cancel->isCancelled())
        return AgentResult::fail(AgentFailure::cancelled());
    if (outcome.stoppedByWatcher)
        return AgentResult::fail(AgentFailure::toolsNotReady());

    const QString diagnostic = outcome.diagnostic();
    if (const auto result = resultObject(outcome.standardOutput, options.requireTools.has_value())) {
        const QJsonValue value = result->value(QStringLiteral("result"));
        const QString answer = value.isString() ? value.toString().trimmed() : QString();
        const bool isError = result->value(QStringLiteral("is_error")) == QJsonValue(true);
        // A result object alone isn't success: the error flag, a non-zero status or an empty
        // answer makes it a failure. A non-empty answer then serves as the failure text, so an
        // error result reading "Usage limit reached" becomes a limit failure.
        if (isError || outcome.status != 0 || answer.isEmpty())
            return AgentResult::fail(classify(answer.isEmpty() ? diagnostic : answer));
        return AgentResult::success(answer);
    }
    // Without a result object, an end by signal is taken for a timeout, since cancelling and the
    // watcher's stop were handled above.
    if (outcome.endedBySignal)
        return AgentResult::fail(AgentFailure::timedOut());
    // The diagnostic comes first, then the raw output; with both empty, classify() supplies its
    // fixed message.
    return AgentResult::fail(classify(diagnostic.isEmpty() ? AgentProcess::utf8OrEmpty(outcome.standardOutput) : diagnostic));
}

QFuture<AgentResult> runAsync(const AgentRequest &request, const Options &options)
{
    // Captured by value, because the caller's request and options may be gone when the task
    // starts.
    return QtConcurrent::run(&AgentProcess::pool(), [request, options] { return run(request, options); });
}

std::optional<QString> locate(AgentProcess::Lookup lookup)
{
    const QString home = AgentProcess::home();
    return AgentProcess::locate({
        QStringLiteral("claudeExecutablePath"),
        {home + QStringLiteral("/.local/bin/claude"), home + QStringLiteral("/.claude/local/claude"),
         QStringLiteral("/opt/homebrew/bin/claude"), QStringLiteral("/usr/local/bin/claude"),
         home + QStringLiteral("/.bun/bin/claude"), home + QStringLiteral("/.npm-global/bin/claude"),
         QStringLiteral("/usr/bin/claude")},
        QStringLiteral("/bin/claude"),
        {},
        QStringLiteral("command -v claude"),
        QStringLiteral("claude"),
    }, lookup);
}

QFuture<std::optional<QString>> locateAsync()
{
    return QtConcurrent::run(&AgentProcess::pool(), [] { return locate(); });
}

std::optional<QString> shell(const QString &command)
{
    return AgentProcess::loginShell(command);
}

} // namespace ClaudeRunner
