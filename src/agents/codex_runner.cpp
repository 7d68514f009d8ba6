/*
 * Runs one prompt through "codex exec" and reads the answer from the JSON events it prints, one a
 * line. run() finds the program, builds the arguments around the working directory, passes the
 * context as input and gives the output to readEvents(). Error messages are unwrapped by
 * readable() and sorted into a failure kind by classify(). isSignedIn() uses the same process
 * layer for a separate status check.
 */
#include "agents/codex_runner.h"

#include "agents/agent_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

namespace CodexRunner {

namespace {

const QString scratchName = QStringLiteral("pelko-codex");

QStringList environment(const QString &executable)
{
    // Asks Rust logging for errors only, both in a run and in the sign-in check.
    return AgentProcess::environment(executable, {QStringLiteral("RUST_LOG=error")});
}

QJsonObject objectOf(const QByteArray &bytes, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    *ok = error.error == QJsonParseError::NoError && doc.isObject();
    // Without a valid object this returns an empty one, so callers need `ok` to tell bad input
    // from "{}".
    return doc.object();
}

} // namespace

// Requests name Claude models, which aren't passed on to Codex; the name only picks the reasoning
// effort. "haiku" gives low, "opus" high, and others such as "sonnet" or an empty name give
// medium.
QString effort(const QString &model)
{
    const QString lower = model.toLower();
    if (lower.contains(QLatin1String("haiku")))
        return QStringLiteral("low");
    if (lower.contains(QLatin1String("opus")))
        return QStringLiteral("high");
    return QStringLiteral("medium");
}

QString jsonString(const QString &text)
{
    // Qt writes arrays, not lone values: write a one-element array and keep
    // what lies between its brackets. Qt leaves "/" unescaped.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The shortest valid array, [""], has 4 bytes. Anything shorter or without these brackets
    // gives an empty JSON string, so the result is always a quoted value.
    if (array.size() < 4 || !array.startsWith("[\"") || !array.endsWith("\"]"))
        return QStringLiteral("\"\"");
    // Dropping one byte at each end removes the brackets: for the text a"b the array ["a\"b"] has
    // 8 bytes, and the 6 from index 1 are "a\"b" with its quotes.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QStringList arguments(const AgentRequest &request, const QString &workingDirectory)
{
    // run() relies on the positions 13 (system prompt) and 16 (instruction) for its message about
    // an overlong argument, so an entry added or removed before them shifts those numbers. The
    // system prompt goes through jsonString() so that quotes and line breaks in it stay inside one
    // configuration value.
    return {QStringLiteral("exec"),
            QStringLiteral("--json"),
            QStringLiteral("--skip-git-repo-check"),
            QStringLiteral("--ephemeral"),
            QStringLiteral("--ignore-user-config"),
            QStringLiteral("--ignore-rules"),
            QStringLiteral("--sandbox"),
            QStringLiteral("read-only"),
            QStringLiteral("--color"),
            QStringLiteral("never"),
            QStringLiteral("-C"),
            workingDirectory,
            QStringLiteral("-c"),
            QStringLiteral("developer_instructions=") + jsonString(request.systemPrompt),
            QStringLiteral("-c"),
            QStringLiteral("model_reasoning_effort=\"%1\"").arg(effort(request.model)),
            request.instruction};
}

// Unwraps a message that is itself JSON: {"error":{"message":"Quota reached"}} gives "Quota
// reached". Plain text, or JSON of another shape, comes back unchanged.
QString readable(const QString &message)
{
    bool ok = false;
    const QJsonObject object = objectOf(message.toUtf8(), &ok);
    if (!ok)
        return message;
    const QJsonValue inner = object.value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
    if (!object.value(QStringLiteral("error")).isObject() || !inner.isString())
        return message;
    return inner.toString();
}

// Sign-in words are tested first and win over limit words. The limit test wants whole phrases,
// unlike the one for Claude Code: "Context limit exceeded" is an ordinary failure here but a limit
// there.
AgentFailure classify(const QString &text)
{
    const QString lower = text.toLower();
    for (const char *word : {"login", "log in", "sign in", "unauthorized", "401"})
        if (lower.contains(QLatin1String(word)))
            return AgentFailure::notLoggedIn(QStringLiteral("Run \"codex login\" in a terminal to sign in to Codex"));
    for (const char *word : {"usage limit", "rate limit", "quota"})
        if (lower.contains(QLatin1String(word)))
            return AgentFailure::limit(text.left(200));
    if (!text.isEmpty())
        return AgentFailure::failed(text.left(240));
    return AgentFailure::failed(QStringLiteral("Codex failed"));
}

// Collects the answer and the error side by side and leaves it to run() to decide which counts.
// Empty lines and lines that aren't JSON objects are skipped.
Events readEvents(const QByteArray &output)
{
    Events events;
    for (const QByteArray &piece : output.split('\n')) {
        if (piece.isEmpty())
            continue;
        bool ok = false;
        const QJsonObject event = objectOf(piece, &ok);
        if (!ok)
            continue;
        const QJsonValue type = event.value(QStringLiteral("type"));
        if (type == QStringLiteral("item.completed")) {
            const QJsonObject item = event.value(QStringLiteral("item")).toObject();
            // Each agent message replaces the one before, so the last one becomes the answer.
            // Other kinds of item are ignored.
            if (item.value(QStringLiteral("type")) == QStringLiteral("agent_message") && item.value(QStringLiteral("text")).isString())
                events.answer = item.value(QStringLiteral("text")).toString();
        } else if (type == QStringLiteral("turn.failed")) {
            // This event keeps its message inside an "error" object, while the plain "error" event
            // below has it at the top level. Whichever comes last is kept.
            const QJsonValue message = event.value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
            if (message.isString())
                events.error = readable(message.toString());
        } else if (type == QStringLiteral("error")) {
            const QJsonValue message = event.value(QStringLiteral("message"));
            if (message.isString())
                events.error = readable(message.toString());
        }
    }
    // An answer of nothing but white space becomes empty here, which run() doesn't accept as
    // success.
    events.answer = events.answer.trimmed();
    return events;
}

AgentFailure notInstalled()
{
    return AgentFailure::notInstalled(QStringLiteral("Codex isn't installed. Install it, then run \"codex login\" in a terminal."));
}

AgentResult run(const AgentRequest &request)
{
    const std::optional<QString> executable = locate();
    if (!executable)
        return AgentResult::fail(notInstalled());
    const QString startPrefix = QStringLiteral("Couldn't start Codex: ");

    AgentProcess::Child child;
    child.executable = *executable;
    // Set before the arguments are built, because "-C" repeats the same folder.
    child.workingDirectory = request.workingDirectory.value_or(AgentProcess::scratch(scratchName));
    child.arguments = arguments(request, child.workingDirectory);
    if (const auto index = AgentProcess::overlongArgument(child.arguments)) {
        const QString what = *index == 13 ? QStringLiteral("the system prompt")
                             : *index == 16 ? QStringLiteral("the instruction")
                                            : QStringLiteral("an argument");
        return AgentResult::fail(AgentFailure::failed(startPrefix + AgentProcess::overlongText(what)));
    }
    child.environment = environment(*executable);
    child.input = request.context.toUtf8();
    child.timeout = request.timeout.value_or(AgentProcess::defaultTimeout);
    child.cancel = request.cancel;

    const AgentProcess::Outcome outcome = AgentProcess::run(child);
    if (!outcome.started)
        return AgentResult::fail(AgentFailure::failed(startPrefix + outcome.startError));
    // Has to come before the signal test: cancelling sends SIGTERM to the child, which would
    // otherwise read as a run that took too long.
    if (request.cancel && request.cancel->isCancelled())
        return AgentResult::fail(AgentFailure::cancelled());

    const Events events = readEvents(outcome.standardOutput);
    const QString &answer = events.answer;
    const std::optional<QString> &errorMessage = events.error;
    // An error event doesn't spoil a run that recovered: with status 0, no signal and a non-empty
    // answer it is a success, and the error is dropped.
    if (outcome.status == 0 && !outcome.endedBySignal && !answer.isEmpty())
        return AgentResult::success(answer);
    // Reported as a plain failure with its own text, because the description of the timedOut kind
    // names Claude.
    if (outcome.endedBySignal)
        return AgentResult::fail(AgentFailure::failed(QStringLiteral("Codex took too long. Try again.")));
    // The error Codex reported as an event is preferred; the diagnostic and then the raw output
    // are used only without one.
    if (errorMessage)
        return AgentResult::fail(classify(*errorMessage));
    const QString diagnostic = outcome.diagnostic();
    return AgentResult::fail(classify(diagnostic.isEmpty() ? AgentProcess::utf8OrEmpty(outcome.standardOutput) : diagnostic));
}

QFuture<AgentResult> runAsync(const AgentRequest &request)
{
    // The request is copied into the task, which may outlive the caller's own.
    return QtConcurrent::run(&AgentProcess::pool(), [request] { return run(request); });
}

std::optional<QString> locate(AgentProcess::Lookup lookup)
{
    const QString home = AgentProcess::home();
    // The setting's key, the install paths and the shell command are Codex's own; unlike the list
    // for Claude Code, this one also names a copy inside an application bundle.
    return AgentProcess::locate({
        QStringLiteral("codexExecutablePath"),
        {home + QStringLiteral("/.local/bin/codex"), QStringLiteral("/opt/homebrew/bin/codex"),
         QStringLiteral("/usr/local/bin/codex"), home + QStringLiteral("/.bun/bin/codex"),
         home + QStringLiteral("/.npm-global/bin/codex"), QStringLiteral("/usr/bin/codex")},
        QStringLiteral("/bin/codex"),
        {QStringLiteral("/Applications/Codex.app/Contents/Resources/codex")},
        QStringLiteral("command -v codex"),
        QStringLiteral("codex"),
    }, lookup);
}

QFuture<std::optional<QString>> locateAsync()
{
    return QtConcurrent::run(&AgentProcess::pool(), [] { return locate(); });
}

// True only when "codex login status" ran to its end with status 0. False doesn't prove that the
// user is signed out: a missing program, a failed start, a timeout or an end by signal gives it
// too. It blocks while the child runs, so the UI thread should use isSignedInAsync().
bool isSignedIn()
{
    const std::optional<QString> executable = locate();
    if (!executable)
        return false;
    AgentProcess::Child child;
    child.executable = *executable;
    child.arguments = {QStringLiteral("login"), QStringLiteral("status")};
    child.environment = environment(*executable);
    child.inputFromNull = true;
    child.timeout = signInCheckTimeout;
    const AgentProcess::Outcome outcome = AgentProcess::run(child);
    return outcome.started && !outcome.timedOut && !outcome.endedBySignal && outcome.status == 0;
}

QFuture<bool> isSignedInAsync()
{
    return QtConcurrent::run(&AgentProcess::pool(), [] { return isSignedIn(); });
}

} // namespace CodexRunner
