/*
 * Runs CodexRunner against a fake codex program and checks what goes out as command line, input
 * and environment, and how the event lines, exit status and stderr come back as an answer, a limit
 * or another failure. The events() table feeds prepared output through complete runs, while other
 * tests hold the child so that a time limit or a cancel has to stop it. The sign-in check starts a
 * command of its own and gives only yes or no. Settings, environment variables and the login shell
 * are shared by the process, so each test sets up its own FakeAgent before it changes them.
 */
#include "agents/agent_process.h"
#include "agents/codex_runner.h"
#include "fake_agent.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace FakeAgentSupport;
using Failure = AgentFailure;

namespace {

// Tells a limit from the rest. Every other kind of failure, a missing login or a cancel included,
// reads "failed: ", so a test that needs the exact kind has to compare the failure itself, as
// cancelled() does.
QString outcomeText(const AgentResult &result)
{
    if (result.ok())
        return "answer: " + result.answer;
    const char *kind = result.failure->kind() == Failure::Kind::limit ? "limit: " : "failed: ";
    return kind + result.failure->description();
}

// Makes one agent message as a line of the event stream. The text is not escaped, so callers write
// JSON escapes themselves, and the line break at the end lets several messages be joined with +.
QByteArray message(const QString &text)
{
    return QStringLiteral("{\"type\":\"item.completed\",\"item\":{\"id\":\"i\",\"type\":\"agent_message\",\"text\":\"%1\"}}").arg(text).toUtf8()
           + '\n';
}

const QString signInText = QStringLiteral("failed: Run \"codex login\" in a terminal to sign in to Codex");

} // namespace

class CodexRunnerTest : public QObject
{
    Q_OBJECT
private slots:
    void commandLineAndEnvironment()
    {
        FakeAgent agent;
        const QString prompt = "Say \"hi\" \\ then\nnothing at a/b";
        const AgentResult result = CodexRunner::run({prompt, "Summarise", "ctx …", "claude-Opus-4"});
        // Without a folder in the request this one is used twice: as the argument of "-C" and as
        // the child's own working folder.
        const QString scratch = agent.runtime() + "/pelko-codex";
        // The system prompt travels inside a quoted configuration value, so quotes and backslashes
        // get a backslash and the line break becomes \n. The slash in a/b stays as it is.
        const QString instructions = "developer_instructions=\"Say \\\"hi\\\" \\\\ then\\nnothing at a/b\"";
        // The model name appears nowhere on the command line: "claude-Opus-4" shows only as the
        // effort "high". The instruction comes last, after all the options.
        const QStringList expected = {"exec", "--json", "--skip-git-repo-check", "--ephemeral", "--ignore-user-config",
                                      "--ignore-rules", "--sandbox", "read-only", "--color", "never", "-C", scratch, "-c",
                                      instructions, "-c", "model_reasoning_effort=\"high\"", "Summarise"};
        QCOMPARE(agent.argv(), expected);
        QCOMPARE(agent.cwd(), scratch);
        QCOMPARE(agent.input(), QString("ctx …").toUtf8());
        const QHash<QString, QString> env = agent.environment();
        QCOMPARE(env.value("RUST_LOG"), "error");
        QVERIFY(env.value("PATH").startsWith(fakeFolder() + ":/opt/homebrew/bin:"));
        // The default event stream of the fake holds one agent message.
        QCOMPARE(outcomeText(result), "answer: Here is the summary.");
    }

    // The name is searched without regard to case: haiku gives low, opus gives high, and the
    // remaining rows, the empty name included, give medium. Haiku is checked first, so
    // "opus-haiku" gives low although opus stands first in it.
    void effort_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("effort");
        QTest::newRow("haiku") << "haiku" << "low";
        QTest::newRow("opus") << "opus" << "high";
        QTest::newRow("sonnet") << "sonnet" << "medium";
        QTest::newRow("empty") << "" << "medium";
        QTest::newRow("capital haiku inside") << "claude-HAIKU-4-5" << "low";
        QTest::newRow("haiku and opus") << "opus-haiku" << "low";
    }
    void effort()
    {
        QFETCH(QString, model);
        QFETCH(QString, effort);
        QCOMPARE(CodexRunner::effort(model), effort);
    }

    void events_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("expected");
        // The last message replaces the ones before it and is then trimmed, so the blanks and the
        // line break around "three" are gone.
        QTest::newRow("last of three messages") << message("one") + message("two") + message("  three\\n") << 0 << QByteArray()
                                                << "answer: three";
        // The noise comes in three forms: a line that is not JSON, JSON that is no object, and an
        // object whose type is not a text.
        QTest::newRow("noise passed over") << "not json\n[1,2]\n{\"type\":5}\n" + message("kept") << 0 << QByteArray()
                                           << "answer: kept";
        QTest::newRow("no message: diagnostic") << QByteArray("{\"type\":\"turn.started\"}\n") << 0 << QByteArray("stream broke")
                                                << "failed: stream broke";
        // A blank message is no answer. With nothing on stderr either, the raw output becomes the
        // failure's text, line break included.
        QTest::newRow("blank message: output") << message(" ") << 0 << QByteArray()
                                               << "failed: " + QString::fromUtf8(message(" "));
        QTest::newRow("message but failing status") << message("nearly") << 1 << QByteArray("exit 1") << "failed: exit 1";
        // The error message is itself a JSON text with another error inside, so it has to be
        // unpacked twice. The inner words about the usage limit then make this a limit.
        QTest::newRow("turn.failed with wrapped usage limit")
            << QByteArray("{\"type\":\"turn.failed\",\"error\":{\"message\":\"{\\\"error\\\":{\\\"message\\\":\\\"You've hit your usage limit.\\\"}}\"}}")
            << 1 << QByteArray() << "limit: You've hit your usage limit.";
        // The 401 makes this a sign-in failure, which shows the hint and not the event's own text.
        QTest::newRow("error event 401") << QByteArray("{\"type\":\"error\",\"message\":\"unexpected status 401 Unauthorized\"}")
                                         << 1 << QByteArray() << signInText;
        // If the first event still counted, "rate limit" would make this a limit. Once there is an
        // error event, stderr is not used.
        QTest::newRow("later error replaces earlier")
            << QByteArray("{\"type\":\"error\",\"message\":\"rate limit\"}\n{\"type\":\"error\",\"message\":\"disk full\"}\n") << 1
            << QByteArray("ignored") << "failed: disk full";
        // An error event with an empty message still counts as one: stderr is passed over and the
        // fixed text steps in.
        QTest::newRow("empty error message still wins") << QByteArray("{\"type\":\"error\",\"message\":\"\"}") << 1
                                                        << QByteArray("something else") << "failed: Codex failed";
        QTest::newRow("quota") << QByteArray() << 1 << QByteArray("Quota exceeded") << "limit: Quota exceeded";
    }
    void events()
    {
        QFETCH(QByteArray, out);
        QFETCH(int, status);
        QFETCH(QByteArray, err);
        QFETCH(QString, expected);
        FakeAgent agent;
        agent.reply(out, status, err);
        QCOMPARE(outcomeText(CodexRunner::run({"s", "i", "c", "sonnet"})), expected);
    }

    // A stopped child fails even when it had already printed a message.
    void timeLimitAfterMessage()
    {
        FakeAgent agent;
        agent.reply(message("early"));
        qputenv("FAKE_AGENT_HOLD", "30");
        AgentRequest request{"s", "i", "c", "sonnet"};
        request.timeout = 0.3;
        // The time limit gives the text here, whereas ClaudeRunner reports a result that was
        // printed before the stop.
        QCOMPARE(outcomeText(CodexRunner::run(request)), "failed: Codex took too long. Try again.");
        QVERIFY(agent.leftNothingBehind());
    }

    void cancelled()
    {
        FakeAgent agent;
        qputenv("FAKE_AGENT_HOLD", "30");
        AgentRequest request{"s", "i", "c", "sonnet"};
        request.cancel = std::make_shared<CancellationHandle>();
        QFuture<AgentResult> run = CodexRunner::runAsync(request);
        // Cancelling before the child has a process number would test a run that has not begun.
        QTRY_VERIFY(request.cancel->process() != 0);
        request.cancel->cancel();
        QTRY_VERIFY(run.isFinished());
        QCOMPARE(run.result().failure, Failure::cancelled());
        QVERIFY(agent.leftNothingBehind());
    }

    void notInstalledAndOverlong()
    {
        FakeAgent agent;
        // 130 * 1024 = 133120 bytes, just 2 KiB over the limit of 131072. This check stands before
        // the possible skip below, so it runs on machines with codex installed too.
        QCOMPARE(outcomeText(CodexRunner::run({"s", QString(130 * 1024, 'i'), "c", "sonnet"})),
                 "failed: Couldn't start Codex: the instruction is longer than 128 KiB");
        for (const char *path : {"/opt/homebrew/bin/codex", "/usr/local/bin/codex", "/usr/bin/codex"})
            if (QFileInfo::exists(path))
                QSKIP("a system-wide codex is installed here");
        Settings::shared().remove("codexExecutablePath");
        AgentProcess::setLoginShellForTesting(fake("login-shell"));
        QCOMPARE(outcomeText(CodexRunner::run({"s", "i", "c", "sonnet"})),
                 "failed: Codex isn't installed. Install it, then run \"codex login\" in a terminal.");
        // A program that can't be found counts as not signed in.
        QVERIFY(!CodexRunner::isSignedIn());
        // This class has no cleanup(), so the shell is put back here for signedIn(), which runs
        // next.
        AgentProcess::setLoginShellForTesting({});
    }

    void signedIn_data()
    {
        QTest::addColumn<QByteArray>("signedIn");
        QTest::addColumn<QByteArray>("delay");
        QTest::addColumn<bool>("expected");
        QTest::newRow("recorded: not logged in") << QByteArray() << QByteArray() << false;
        QTest::newRow("signed in") << QByteArray("1") << QByteArray() << true;
        // The fake would report a login, but its answer comes after the check has given up, and no
        // answer in time means not signed in.
        QTest::newRow("hangs: not signed in") << QByteArray("1") << QByteArray("60") << false;
    }
    void signedIn()
    {
        QFETCH(QByteArray, signedIn);
        QFETCH(QByteArray, delay);
        QFETCH(bool, expected);
        FakeAgent agent;
        // An empty column leaves the variable unset, which is not the same as setting it to an
        // empty text.
        if (!signedIn.isEmpty())
            qputenv("FAKE_CODEX_SIGNED_IN", signedIn);
        if (!delay.isEmpty())
            qputenv("FAKE_AGENT_DELAY", delay);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(CodexRunner::isSignedIn(), expected);
        // Allows the time of the check, the grace before the child is killed and 2 seconds to
        // spare, converted to milliseconds.
        QVERIFY(timer.elapsed() < (CodexRunner::signInCheckTimeout + AgentProcess::killGrace + 2) * 1000);
        QCOMPARE(agent.argv(), QStringList({"login", "status"}));
        QVERIFY(agent.leftNothingBehind());
    }
};

QTEST_GUILESS_MAIN(CodexRunnerTest)
#include "test_codex_runner.moc"
