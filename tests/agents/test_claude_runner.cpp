/*
 * Runs ClaudeRunner against a fake claude program and checks both directions: the command line,
 * input, folder and environment that the child gets, and how its output, exit status and error
 * text become an AgentResult. Most tests create a FakeAgent, prepare its reply, run and compare.
 * Where a run has to be stopped, by a time limit, a cancel or missing tools, the fake is told to
 * linger after its output, so that only the runner's stop can end it in time, and the test then
 * checks that nothing is left behind. Settings, environment variables and the login shell are
 * shared by the process.
 */
#include "agents/agent_process.h"
#include "agents/claude_runner.h"
#include "fake_agent.h"

#include <QElapsedTimer>
#include <QtTest>

#include <sys/stat.h>

using namespace FakeAgentSupport;
using Failure = AgentFailure;

// addColumn and QFETCH need a metatype for their values; these two let the optional columns of
// commandLine_data() through.
Q_DECLARE_METATYPE(std::optional<ClaudeRunner::Mcp>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Written out by hand, so a change to the runner's own empty configuration makes commandLine()
// fail.
const QString emptyConfig = QStringLiteral("{\"mcpServers\":{}}");

// Builds one result event. The text is pasted between quotes without escaping, so callers write
// JSON escapes themselves: "\\n" in C++ is \n in the event and a line break once parsed. A null
// QString gives the number 7, a result that is not a text, while an empty one gives "".
QByteArray resultLine(const QString &result, bool isError = false)
{
    // arg() with two texts fills both places in one pass, so a percent sign with a digit inside
    // the result would not be replaced again.
    return QStringLiteral("{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":%1,\"result\":%2}")
        .arg(isError ? "true" : "false", result.isNull() ? QStringLiteral("7") : '"' + result + '"')
        .toUtf8();
}

// Makes one comparable text of either outcome. The prefix keeps equal wording apart: "answer: All
// done" is not "failure: All done". A result that is not ok must hold a failure, which is read
// here without a check.
QString expectText(const AgentResult &result)
{
    return result.ok() ? "answer: " + result.answer : "failure: " + result.failure->description();
}

} // namespace

class ClaudeRunnerTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test and each data row, failed ones included, so the shell set
    // by notInstalled() does not reach another test.
    void cleanup() { AgentProcess::setLoginShellForTesting({}); }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<std::optional<ClaudeRunner::Mcp>>("mcp");
        QTest::addColumn<QStringList>("disallowed");
        QTest::addColumn<std::optional<QString>>("requireTools");
        QTest::addColumn<QStringList>("tail");  // everything after "--setting-sources", ""

        QTest::newRow("no tools, no server") << QStringList() << std::optional<ClaudeRunner::Mcp>() << QStringList()
                                             << std::optional<QString>()
                                             << QStringList{"--output-format", "json", "--strict-mcp-config", "--mcp-config", emptyConfig};
        // "--tools" gets bare names, each once: " Read\t" is trimmed to Read and the two Bash
        // rules lose their parentheses, which leaves Read,Bash. "--allowedTools" gets all four
        // entries joined as they were written, blanks included.
        QTest::newRow("tool names once, allowed list unchanged")
            << QStringList{"Read", " Read\t", "Bash(git log:*)", "Bash(ls)"} << std::optional<ClaudeRunner::Mcp>()
            << QStringList{"Write", "Edit"} << std::optional<QString>()
            << QStringList{"--output-format", "json", "--strict-mcp-config", "--mcp-config", emptyConfig,
                           "--allowedTools", "Read, Read\t,Bash(git log:*),Bash(ls)", "--disallowedTools", "Write,Edit"};
        // An Mcp without a configuration stands for a connector of the account: its pattern goes
        // to "--allowedTools", and the strict and configuration flags are left out. Required tools
        // switch the output to stream-json with "--verbose", since the start-up event has to be
        // read while the agent runs.
        QTest::newRow("account connector, tools required")
            << QStringList() << std::optional<ClaudeRunner::Mcp>(ClaudeRunner::Mcp{std::nullopt, "mcp__claude_ai_Linear"})
            << QStringList{"Bash"} << std::optional<QString>("mcp__claude_ai_Linear")
            << QStringList{"--output-format", "stream-json", "--verbose", "--allowedTools", "mcp__claude_ai_Linear",
                           "--disallowedTools", "Bash"};
    }
    void commandLine()
    {
        QFETCH(QStringList, tools);
        QFETCH(std::optional<ClaudeRunner::Mcp>, mcp);
        QFETCH(QStringList, disallowed);
        QFETCH(std::optional<QString>, requireTools);
        QFETCH(QStringList, tail);
        FakeAgent agent;
        AgentRequest request{"You are \"terse\".\nNo markdown.", "Summarise this", "the context\n…", "sonnet", tools};
        const AgentResult result = ClaudeRunner::run(request, {mcp, disallowed, requireTools});

        // The only row with tools comes down to these two names. The other rows must still pass
        // "--tools", followed by an empty text.
        const QStringList toolNames = tools.isEmpty() ? QStringList() : QStringList{"Read", "Bash"};
        // The quotes and the line break of the system prompt have to arrive unescaped, inside a
        // single argument.
        QCOMPARE(agent.argv(), QStringList({"-p", "Summarise this", "--system-prompt", "You are \"terse\".\nNo markdown.",
                                            "--model", "sonnet", "--tools", toolNames.join(','), "--setting-sources", ""})
                                   + tail);
        // The context travels on standard input as UTF-8: the ellipsis is one character in the
        // QString and three bytes here.
        QCOMPARE(agent.input(), QString("the context\n…").toUtf8());
        QCOMPARE(agent.cwd(), agent.runtime() + "/pelko-claude");
        // Only the front of PATH is fixed, in this order. The colon at the end makes sure that
        // /bin is a whole entry and not the start of a longer one.
        QVERIFY(agent.environment().value("PATH").startsWith(fakeFolder() + ":/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:"));
        // The recorded real answer of a machine where nobody is signed in;
        // its start-up event lists no connector tools.
        QCOMPARE(result.failure, requireTools ? Failure::toolsNotReady() : Failure::notLoggedIn());
        if (!requireTools)
            QCOMPARE(result.failure->description(), "Run \"claude\" in a terminal once to log in");
    }

    // A folder in the request takes the place of the default one, pelko-claude in the runtime
    // folder, which commandLine() checks.
    void workingFolderGiven()
    {
        FakeAgent agent;
        AgentRequest request{"s", "i", "c", "haiku"};
        request.workingDirectory = agent.path();
        ClaudeRunner::run(request);
        QCOMPARE(agent.cwd(), agent.path());
    }

    // A local server's configuration may hold tokens: it travels as a file
    // only the user can read, never on the command line, and is gone after.
    void localServerConfigTravelsAsPrivateFile()
    {
        FakeAgent agent;
        // The file exists only as long as the run, so the fake has to linger while the checks
        // below look at it.
        qputenv("FAKE_AGENT_HOLD", "1");
        const QString config = "{\"mcpServers\":{\"tracker\":{\"command\":\"tracker-mcp\",\"env\":{\"TOKEN\":\"s3cret\"}}}}";
        AgentRequest request{"s", "i", "c", "sonnet", {"Read"}};
        QFuture<AgentResult> run = ClaudeRunner::runAsync(request, {ClaudeRunner::Mcp{config, "mcp__tracker"}, {}, {}});
        // There is no record before the child has started. Waiting for the flag itself also keeps
        // indexOf below from giving -1, which would pick the wrong argument.
        QTRY_VERIFY(agent.argv().contains("--mcp-config"));
        const QStringList argv = agent.argv();
        const QString file = argv.at(argv.indexOf("--mcp-config") + 1);
        QVERIFY(!argv.join(' ').contains("s3cret"));
        QCOMPARE(QFileInfo(file).absolutePath(), agent.runtime() + "/pelko-claude");
        QCOMPARE(TestSupport::readAll(file), config.toUtf8());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
        // The mask drops the file type bits. 0600 means that the owner may read and write, and
        // group and others may do nothing.
        QCOMPARE(int(info.st_mode & 0777), 0600);
        // The server's pattern joins the caller's tools in one list separated by commas.
        QCOMPARE(argv.mid(argv.indexOf("--allowedTools"), 2), QStringList({"--allowedTools", "Read,mcp__tracker"}));
        QVERIFY(argv.contains("--strict-mcp-config"));
        // The file is removed as part of the run, so its absence can be checked only after the
        // future has finished.
        QTRY_VERIFY(run.isFinished());
        QVERIFY(!QFile::exists(file));
    }

    // Each row gives the fake's output, exit status and stderr, and the expected outcome. Together
    // they fix where a failure gets its text: from the result event if that has one, from stderr
    // if the result is blank or not a text, and from the raw output only where no result event was
    // found and stderr is empty. "Claude Code failed" is left for the case where a blank result
    // meets an empty stderr.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<QString>("expected");
        const QString long300 = QString("x").repeated(300);

        QTest::newRow("answer trimmed") << resultLine("  Hello there\\n") << 0 << QByteArray() << false << "answer: Hello there";
        QTest::newRow("is_error with limit") << resultLine("Claude AI usage limit reached|1735689600", true) << 1 << QByteArray()
                                             << false << "failure: Claude AI usage limit reached|1735689600";
        QTest::newRow("blank answer, no stderr") << resultLine(" \\n ") << 0 << QByteArray() << false << "failure: Claude Code failed";
        QTest::newRow("blank answer, stderr classified") << resultLine("") << 0 << QByteArray("API Error: 500 overloaded\n")
                                                         << false << "failure: API Error: 500 overloaded";
        QTest::newRow("result not a text") << resultLine(QString()) << 0 << QByteArray("boom") << false << "failure: boom";
        // A status other than 0 fails even a complete answer, and the answer's text then becomes
        // the description of the failure.
        QTest::newRow("good answer, failing status") << resultLine("All done") << 2 << QByteArray() << false << "failure: All done";
        // An invalid key counts as a missing login, so the text on stderr gives way to the hint on
        // how to log in.
        QTest::newRow("no JSON, invalid key on stderr") << QByteArray("oops") << 1
                                                        << QByteArray("Invalid API key · Fix external API key") << false
                                                        << "failure: Run \"claude\" in a terminal once to log in";
        // Text taken from the raw output keeps its line break, whereas an answer is trimmed.
        QTest::newRow("no JSON, empty stderr: stdout") << QByteArray("Error: unexpected\n") << 1 << QByteArray() << false
                                                       << "failure: Error: unexpected\n";
        // Of the 300 characters the first 240 come back, with no sign of the cut.
        QTest::newRow("long text cut at 240") << QByteArray() << 1 << long300.toUtf8() << false
                                              << "failure: " + long300.left(240);
        // The result need not be on the last line: the event and the broken line after it are
        // passed over.
        QTest::newRow("stream: result before a trailing non-JSON line")
            << resultLine("From the stream") + "\n{\"type\":\"assistant\"}\nnot json\n" << 0 << QByteArray() << true
            << "answer: From the stream";
        // A line can be valid JSON and still be no event. The array is skipped, and with no result
        // left the output itself is reported.
        QTest::newRow("stream: only an array line") << QByteArray("[1,2]\n") << 0 << QByteArray() << true
                                                    << "failure: [1,2]\n";
    }
    void answers()
    {
        QFETCH(QByteArray, out);
        QFETCH(int, status);
        QFETCH(QByteArray, err);
        QFETCH(bool, streamed);
        QFETCH(QString, expected);
        FakeAgent agent;
        agent.reply(out, status, err);
        ClaudeRunner::Options options;
        if (streamed)
            options.requireTools = "mcp__tracker";  // no start-up event: no verdict, the run goes on
        QCOMPARE(expectText(ClaudeRunner::run({"s", "i", "c", "sonnet"}, options)), expected);
    }

    // Words are searched without regard to case, but the payload keeps the text as it came. A
    // missing login carries no payload, and an empty text is replaced by a fixed one.
    void classification_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("payload");
        QTest::newRow("not authenticated") << "Error: Not Authenticated" << int(Failure::Kind::notLoggedIn) << "";
        // Both words match here. The login check comes first, so the text does not become a limit.
        QTest::newRow("login wins over limit") << "login limit" << int(Failure::Kind::notLoggedIn) << "";
        QTest::newRow("usage keeps case") << "Usage Exceeded" << int(Failure::Kind::limit) << "Usage Exceeded";
        QTest::newRow("other") << "Boom" << int(Failure::Kind::failed) << "Boom";
        QTest::newRow("empty") << "" << int(Failure::Kind::failed) << "Claude Code failed";
    }
    void classification()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, payload);
        const Failure failure = ClaudeRunner::classify(text);
        QCOMPARE(int(failure.kind()), kind);
        QCOMPARE(failure.payload(), payload);
    }

    // The start-up event decides whether the connector's tools were loaded;
    // missing tools stop the agent at once.
    void startupToolCheck_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("requireTools");
        QTest::addColumn<bool>("ready");
        QTest::newRow("connector loaded") << "claude-connector-ready.stream.jsonl" << "mcp__tracker" << true;
        QTest::newRow("server failed: no tools") << "claude-connector-failed.stream.jsonl" << "mcp__tracker" << false;
        // "mcp__track" is a bare prefix of the loaded "mcp__tracker" tools. It must not match, so
        // the comparison has to respect where the server name ends.
        QTest::newRow("longer server name only") << "claude-connector-ready.stream.jsonl" << "mcp__track" << false;
        QTest::newRow("no connector loaded") << "claude-not-logged-in.stream.jsonl" << "mcp__tracker" << false;
    }
    void startupToolCheck()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, requireTools);
        QFETCH(bool, ready);
        FakeAgent agent;
        agent.reply(TestSupport::readAll(TestSupport::fixture("agents/" + fixture)), 1);
        ClaudeRunner::Options options;
        options.requireTools = requireTools;
        AgentRequest request{"s", "i", "c", "sonnet"};
        // A ready run has to come to its end by itself, so only the rows that must be stopped get
        // the long hold.
        if (!ready)
            qputenv("FAKE_AGENT_HOLD", "30");  // stays after its output unless stopped
        QElapsedTimer timer;
        timer.start();
        const AgentResult result = ClaudeRunner::run(request, options);
        if (ready) {
            // The run went on to its end, where the recorded result decides.
            QCOMPARE(result.failure, Failure::notLoggedIn());
        } else {
            QCOMPARE(result.failure, Failure::toolsNotReady());
            QCOMPARE(result.failure->description(), "The app didn't load in time. Nothing was changed.");
            // The bound is 10 seconds. Waiting for the held child to leave on its own would exceed
            // it, so passing shows that the runner stopped it early.
            QVERIFY(timer.elapsed() < 10000);
        }
        QVERIFY(agent.leftNothingBehind());
    }

    // One entry that is not a text spoils the whole list: the second entry would match
    // "mcp__tracker", yet the tools count as missing.
    void startupToolsNotTexts()
    {
        FakeAgent agent;
        // Two events, each on its own line. The good answer in the second one must not rescue the
        // run.
        agent.reply("{\"type\":\"system\",\"subtype\":\"init\",\"tools\":[1,\"mcp__tracker__list\"]}"
                    "\n" + resultLine("done") + "\n");
        ClaudeRunner::Options options;
        options.requireTools = "mcp__tracker";
        QCOMPARE(ClaudeRunner::run({"s", "i", "c", "sonnet"}, options).failure, Failure::toolsNotReady());
    }

    void timeLimit_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QString>("expected");
        // With no output to judge, the stop itself is what gets reported.
        QTest::newRow("nothing printed") << QByteArray() << 0.3 << "failure: Claude took too long. Try again.";
        // A result printed before the stop decides; the signal status fails
        // it. The limit leaves a loaded machine ample time to start the fake.
        QTest::newRow("result printed first") << resultLine("Half way") << 4.0 << "failure: Half way";
    }
    void timeLimit()
    {
        QFETCH(QByteArray, out);
        QFETCH(double, limit);
        QFETCH(QString, expected);
        FakeAgent agent;
        agent.reply(out);
        // The hold is far longer than either limit, so it is the runner that ends the child.
        qputenv("FAKE_AGENT_HOLD", "30");
        AgentRequest request{"s", "i", "c", "sonnet"};
        request.timeout = limit;
        QCOMPARE(expectText(ClaudeRunner::run(request)), expected);
        QVERIFY(agent.leftNothingBehind());
    }

    // After a cancel the outcome is "cancelled", whatever the child may have printed. In
    // timeLimit() a printed result still decides the text.
    void cancelled()
    {
        FakeAgent agent;
        agent.reply(resultLine("Too late"));
        qputenv("FAKE_AGENT_HOLD", "30");
        AgentRequest request{"s", "i", "c", "sonnet"};
        request.cancel = std::make_shared<CancellationHandle>();
        QFuture<AgentResult> run = ClaudeRunner::runAsync(request);
        // A process number other than 0 means that the child exists, so the cancel below hits a
        // running process and not a run that has yet to begin.
        QTRY_VERIFY(request.cancel->process() != 0);
        request.cancel->cancel();
        QTRY_VERIFY(run.isFinished());
        QCOMPARE(run.result().failure, Failure::cancelled());
        QCOMPARE(run.result().failure->description(), "Cancelled");
        QVERIFY(agent.leftNothingBehind());
    }

    void startFailures()
    {
        FakeAgent agent;
        // An over-long system prompt is refused before anything starts.
        AgentRequest request{QString(200 * 1024, 'p'), "i", "c", "sonnet"};
        // The prompt is 200 * 1024 = 204800 bytes long, one for each letter, and the limit is
        // 131072.
        QCOMPARE(expectText(ClaudeRunner::run(request)),
                 "failure: Couldn't start Claude Code: the system prompt is longer than 128 KiB");
        QVERIFY(!agent.ran());

        const QString broken = agent.path() + "/claude";
        // The literal is split because E is a hexadecimal digit and would otherwise become part of
        // the \x escape. The file begins like a program but holds none, so starting it fails with
        // a format error.
        TestSupport::writeFile(broken, "\x7f" "ELF garbage");
        // The execute bit is needed: without it the system would refuse the file for its
        // permissions before looking at its format.
        QFile::setPermissions(broken, QFile::ReadOwner | QFile::ExeOwner);
        Settings::shared().setValue("claudeExecutablePath", broken);
        QCOMPARE(expectText(ClaudeRunner::run({"s", "i", "c", "sonnet"})),
                 "failure: Couldn't start Claude Code: Exec format error");
    }

    void notInstalled()
    {
        // A real claude in one of these folders could be found by the search, and then the missing
        // case can't be shown on this machine.
        for (const char *path : {"/opt/homebrew/bin/claude", "/usr/local/bin/claude", "/usr/bin/claude"})
            if (QFileInfo::exists(path))
                QSKIP("a system-wide claude is installed here");
        FakeAgent agent;
        // With no configured path the runner has to search for the program itself, and the fake
        // login shell takes the place of the user's own in that search.
        Settings::shared().remove("claudeExecutablePath");
        AgentProcess::setLoginShellForTesting(fake("login-shell"));
        QCOMPARE(expectText(ClaudeRunner::run({"s", "i", "c", "sonnet"})), "failure: Claude Code isn't installed");
    }

    // From the UI thread: the run happens elsewhere and the answer comes back
    // on the UI thread.
    void asyncFromUiThread()
    {
        FakeAgent agent;
        agent.reply(resultLine("Async answer"));
        QObject context;
        QThread *answeredOn = nullptr;
        QString answer;
        // The context object binds the lambda to the thread that object lives in, here the test's.
        // Without it the lambda could run on a worker thread and write both variables from there.
        ClaudeRunner::runAsync({"s", "i", "c", "sonnet"}).then(&context, [&](const AgentResult &result) {
            answeredOn = QThread::currentThread();
            answer = result.answer;
        });
        // Waits while handling events, which is what delivers the lambda. A wait that blocks this
        // thread would keep the answer from arriving.
        QTRY_COMPARE(answer, "Async answer");
        QCOMPARE(answeredOn, QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(ClaudeRunnerTest)
#include "test_claude_runner.moc"
