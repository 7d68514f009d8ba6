/*
 * Starts real children through AgentProcess, shell scripts as well as a fake agent, and checks the
 * Outcome that run() returns: exit status or signal, both outputs, start errors and time taken. A
 * second group checks how a program is found, through the saved setting, fixed candidates, version
 * folders, the session's PATH and a login shell. The fakes are steered by environment variables,
 * so a test sets these before it builds the child or starts the search. The environment, the
 * shared settings, the login shell override and the current folder belong to the whole process, so
 * what one test changes can reach the next.
 */
#include "agents/agent_process.h"
#include "agents/claude_runner.h"
#include "fake_agent.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QtConcurrent>
#include <QScopeGuard>
#include <QtTest>

#include <sys/stat.h>

using namespace FakeAgentSupport;

namespace {

// The script travels as one argument after -c, so spaces, quotes and redirections in it reach the
// shell untouched.
AgentProcess::Child shellChild(const QString &script)
{
    AgentProcess::Child child;
    child.executable = QStringLiteral("/bin/sh");
    child.arguments = {QStringLiteral("-c"), script};
    child.environment = AgentProcess::environment(child.executable);
    return child;
}

// The environment list is filled during this call. FAKE_AGENT_ variables set after it would not be
// in the child's list.
AgentProcess::Child fakeChild()
{
    AgentProcess::Child child;
    child.executable = fake(QStringLiteral("claude"));
    child.environment = AgentProcess::environment(child.executable);
    return child;
}

// Gives the permission bits without the file type, or -1 when stat fails, so a missing folder
// cannot pass for one with the expected rights.
int mode(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// setPermissions replaces the whole mode, so the file ends up as 0700 whatever the umask gave it
// before.
void makeExecutable(const QString &path)
{
    TestSupport::writeFile(path, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class AgentProcessTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one, so a
    // fake login shell does not answer for a later test.
    void cleanup() { AgentProcess::setLoginShellForTesting({}); }

    // The expected order is the folder of the executable itself, then the fixed folders, then the
    // inherited PATH. Folders are not made unique: /usr/bin appears twice in the first row.
    void searchPath_data()
    {
        QTest::addColumn<QByteArray>("inherited");
        QTest::addColumn<QString>("expected");
        QTest::newRow("inherited PATH last") << QByteArray("/home/u/bin:/usr/bin")
                                             << "/opt/agent/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/home/u/bin:/usr/bin";
        QTest::newRow("no PATH: empty last element") << QByteArray()
                                                     << "/opt/agent/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:";
    }
    void searchPath()
    {
        QFETCH(QByteArray, inherited);
        QFETCH(QString, expected);
        const QByteArray old = qgetenv("PATH");
        // A null array stands for a PATH that is not set at all, which differs from one set to an
        // empty text.
        if (inherited.isNull())
            qunsetenv("PATH");
        else
            qputenv("PATH", inherited);
        const QStringList env = AgentProcess::environment("/opt/agent/bin/claude", {"RUST_LOG=error"});
        // PATH is put back before the first check, because a failing QVERIFY returns from the
        // function at once.
        qputenv("PATH", old);
        QVERIFY(env.contains("PATH=" + expected));
        QVERIFY(env.contains("RUST_LOG=error"));
    }

    // Both output pipes are drained while the child runs and the whole
    // context reaches its standard input: a child that fills standard error
    // before writing anything else never stalls.
    void pipesDrainedTogether()
    {
        // wc reads until standard input is closed, so the script gets past its first step only if
        // run() closes its end after the last byte. Each 300000-byte block is more than a pipe
        // holds by default on Linux (65536 bytes), so a pipe left unread would block the child.
        AgentProcess::Child child = shellChild("n=$(wc -c); head -c 300000 /dev/zero >&2; echo $n; head -c 300000 /dev/zero");
        child.input = QByteArray(1000000, 'x');
        const AgentProcess::Outcome outcome = AgentProcess::run(child);
        QVERIFY(outcome.started);
        QCOMPARE(outcome.status, 0);
        QVERIFY(outcome.standardOutput.startsWith("1000000\n"));
        // The 8 is the length of "1000000\n", seven digits and a line end; the zero bytes follow
        // it.
        QCOMPARE(outcome.standardOutput.size(), 8 + 300000);
        QCOMPARE(outcome.standardError.size(), 300000);
    }

    // 4 MiB cannot fit in the pipe, so the writer meets a pipe without a reader. That raises
    // SIGPIPE, which by default ends the writing process, or fails with EPIPE; the run must
    // survive both and still report the child's own status and output.
    void childThatClosesInputEarly()
    {
        AgentProcess::Child child = shellChild("exec 0<&-; echo done");
        child.input = QByteArray(4 * 1024 * 1024, 'x');
        const AgentProcess::Outcome outcome = AgentProcess::run(child);
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.standardOutput, QByteArray("done\n"));
    }

    void diagnosticText_data()
    {
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("diagnostic");
        QTest::newRow("trimmed") << QByteArray("\n  boom \n") << "boom";
        // One invalid byte empties the whole text; the readable words around it are not kept.
        QTest::newRow("not UTF-8") << QByteArray("bad \xff\xfe bytes") << "";
    }
    void diagnosticText()
    {
        QFETCH(QByteArray, err);
        QFETCH(QString, diagnostic);
        AgentProcess::Outcome outcome;
        outcome.standardError = err;
        QCOMPARE(outcome.diagnostic(), diagnostic);
    }

    void startFailures_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << false << "No such file or directory";
        // The file exists but is written without execute permission, so exec refuses it with
        // EACCES; the missing file gives ENOENT. Both expected texts are the system's English
        // wording.
        QTest::newRow("not executable") << true << "Permission denied";
    }
    void startFailures()
    {
        QFETCH(bool, exists);
        QFETCH(QString, error);
        FakeAgent agent;
        AgentProcess::Child child = shellChild({});
        child.executable = agent.path() + "/agent";
        if (exists)
            TestSupport::writeFile(child.executable, "#!/bin/sh\n");
        const AgentProcess::Outcome outcome = AgentProcess::run(child);
        // started tells a program that could not be run from one that ran and exited with an
        // error.
        QVERIFY(!outcome.started);
        QCOMPARE(outcome.startError, error);
    }

    void timeLimitEndsChildBySignal()
    {
        FakeAgent agent;
        qputenv("FAKE_AGENT_HOLD", "30");
        AgentProcess::Child child = fakeChild();
        child.timeout = 0.3;
        QElapsedTimer timer;
        timer.start();
        const AgentProcess::Outcome outcome = AgentProcess::run(child);
        QVERIFY(timer.elapsed() < 10000);  // the fake would hold for 30 s
        QVERIFY(outcome.timedOut);
        QVERIFY(outcome.endedBySignal);
        // With endedBySignal set, status holds the signal number; otherwise it is the exit code.
        QCOMPARE(outcome.status, SIGTERM);
        QVERIFY(agent.leftNothingBehind());
    }

    // A child (and its helpers) that ignore SIGTERM are killed after the grace.
    void childIgnoringTermIsKilledAfterGrace()
    {
        FakeAgent agent;
        qputenv("FAKE_AGENT_HOLD", "30");
        qputenv("FAKE_AGENT_IGNORE_TERM", "1");
        qputenv("FAKE_AGENT_HELPER", "30");
        AgentProcess::Child child = fakeChild();
        // The fake ignores SIGTERM from its first lines, which a busy machine
        // may not have run by the time the limit comes: ended by SIGTERM, it
        // had not ignored it yet, and it runs again with a longer limit.
        QElapsedTimer timer;
        AgentProcess::Outcome outcome;
        // The limits tried are 0.3, 0.6, 1.2 and so on up to 19.2 seconds, seven runs at most. On
        // a break, child.timeout still holds the limit of the run that counted, which the time
        // check below relies on.
        for (child.timeout = 0.3; child.timeout < 20; child.timeout *= 2) {
            // Restarted for each try, so the time checked below is that of the last run alone.
            timer.start();
            outcome = AgentProcess::run(child);
            if (!outcome.endedBySignal || outcome.status != SIGTERM)
                break;
        }
        // killGrace is in seconds. The lower bound shows that the child was given its grace before
        // the kill; with the first limit the upper bound is 15300 ms, about half of the 30 seconds
        // the fake would hold.
        QVERIFY2(timer.elapsed() >= AgentProcess::killGrace * 1000 && timer.elapsed() < child.timeout * 1000 + 15000,
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY(outcome.endedBySignal);
        QCOMPARE(outcome.status, SIGKILL);
        QVERIFY(agent.leftNothingBehind());
    }

    // A helper left holding the output after the agent exited must not make
    // the run wait for it.
    void helperHoldingOutputAfterExit()
    {
        FakeAgent agent;
        qputenv("FAKE_AGENT_HELPER", "30");
        QElapsedTimer timer;
        timer.start();
        const AgentProcess::Outcome outcome = AgentProcess::run(fakeChild());
        // Reading until end of file would last as long as the helper keeps the pipe open, about 30
        // seconds.
        QVERIFY(timer.elapsed() < 15000);
        QCOMPARE(outcome.status, 1);
        QVERIFY(outcome.standardOutput.contains("Not logged in"));
        QVERIFY(agent.leftNothingBehind());
    }

    // A stop that arrived before the child existed still ends it at once.
    void cancelBeforeStartEndsChildAtOnce()
    {
        FakeAgent agent;
        qputenv("FAKE_AGENT_HOLD", "30");
        AgentProcess::Child child = fakeChild();
        child.cancel = std::make_shared<CancellationHandle>();
        // The handle has no process yet, so it has to remember the request until run() has a child
        // to end.
        child.cancel->cancel();
        QElapsedTimer timer;
        timer.start();
        const AgentProcess::Outcome outcome = AgentProcess::run(child);
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(outcome.started);
        QVERIFY(outcome.endedBySignal);
        // The handle forgets the process once the run is over. The system reuses process numbers,
        // so a kept one could later belong to a stranger.
        QCOMPARE(child.cancel->process(), 0);
        QVERIFY(agent.leftNothingBehind());
    }

    void cancelWhileRunning()
    {
        FakeAgent agent;
        qputenv("FAKE_AGENT_HOLD", "30");
        qputenv("FAKE_AGENT_IGNORE_TERM", "1");
        AgentProcess::Child child = fakeChild();
        child.cancel = std::make_shared<CancellationHandle>();
        // The lambda copies the child, but cancel is a shared pointer, so both threads use the
        // same handle.
        QFuture<AgentProcess::Outcome> run = QtConcurrent::run([child] { return AgentProcess::run(child); });
        // Waiting for a process number makes this a cancel of a live child; without it the test
        // could repeat the case of a cancel before the start.
        QTRY_VERIFY(child.cancel->process() != 0);
        child.cancel->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(run.isFinished(), 6000);
        // Which signal ended it is left open: on a slow machine SIGTERM can arrive before the fake
        // has begun to ignore it.
        QVERIFY(run.result().endedBySignal);
        QCOMPARE(child.cancel->process(), 0);  // a late cancel signals nobody
        QVERIFY(agent.leftNothingBehind());
    }

    // The answer is the index of the argument that is too long, or nullopt when all fit. A text of
    // exactly maxArgumentBytes is already too long, one byte less still fits.
    void overlongArgument()
    {
        const QString fits(AgentProcess::maxArgumentBytes - 1, 'a');
        const QString tooLong(AgentProcess::maxArgumentBytes, 'a');
        QCOMPARE(AgentProcess::overlongArgument({"-p", fits}), std::nullopt);
        QCOMPARE(AgentProcess::overlongArgument({"-p", "x", tooLong}), std::optional<qsizetype>(2));
        // Counted in bytes, not characters.
        const QString wide(AgentProcess::maxArgumentBytes / 2, QChar(0xe9));
        // U+00E9 takes two bytes in UTF-8, so half as many characters fill the limit.
        QCOMPARE(AgentProcess::overlongArgument({wide}), std::optional<qsizetype>(0));
    }

    void scratchIsPrivate()
    {
        FakeAgent agent;
        QCOMPARE(AgentProcess::scratch("pelko-claude"), agent.runtime() + "/pelko-claude");
        QCOMPARE(mode(agent.runtime() + "/pelko-claude"), 0700);

        // An existing folder with wider rights is narrowed.
        QFile::setPermissions(agent.runtime() + "/pelko-claude", QFileDevice::Permissions(0x7755));
        // Called for its effect on the existing folder, which has just been given mode 0755.
        AgentProcess::scratch("pelko-claude");
        QCOMPARE(mode(agent.runtime() + "/pelko-claude"), 0700);

        // Without a runtime folder: the user's cache folder.
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(AgentProcess::scratch("pelko-codex"), agent.path() + "/.cache/pelko-codex");
        QCOMPARE(mode(agent.path() + "/.cache/pelko-codex"), 0700);
    }

    void locateOrder()
    {
        // These folders lie outside the fake home, so the test cannot hide a program installed
        // there, and it could be found in place of the test's own.
        for (const char *path : {"/opt/homebrew/bin/claude", "/usr/local/bin/claude", "/usr/bin/claude"})
            if (QFileInfo::exists(path))
                QSKIP("a system-wide claude is installed here");
        FakeAgent agent;
        const QString home = agent.path();
        Settings &settings = Settings::shared();
        AgentProcess::setLoginShellForTesting(fake("login-shell"));

        // A saved path that is gone and nothing found: the old value stays.
        settings.setValue("claudeExecutablePath", home + "/gone/claude");
        QCOMPARE(ClaudeRunner::locate(), std::nullopt);
        QCOMPARE(settings.string("claudeExecutablePath"), home + "/gone/claude");

        // Version folders are taken in descending text order: v9 before v22.
        makeExecutable(home + "/.nvm/versions/node/v22.3.0/bin/claude");
        makeExecutable(home + "/.nvm/versions/node/v9.11.2/bin/claude");
        // As text "v9" sorts after "v22", because '9' is greater than '2', so descending order
        // puts v9.11.2 first although its number is lower.
        QCOMPARE(ClaudeRunner::locate(), home + "/.nvm/versions/node/v9.11.2/bin/claude");
        QCOMPARE(settings.string("claudeExecutablePath"), home + "/.nvm/versions/node/v9.11.2/bin/claude");

        // A fixed candidate wins over the version folders, but only once the
        // saved path stops working; a file that is not executable is skipped.
        TestSupport::writeFile(home + "/.local/bin/claude", "not executable");
        makeExecutable(home + "/.bun/bin/claude");
        // The saved path is tried first and still works, so the new candidate in .bun changes
        // nothing yet.
        QCOMPARE(ClaudeRunner::locate(), home + "/.nvm/versions/node/v9.11.2/bin/claude");
        QFile::remove(home + "/.nvm/versions/node/v9.11.2/bin/claude");
        // v22.3.0 is still in place here, which shows that the fixed candidate is preferred to a
        // version folder.
        QCOMPARE(ClaudeRunner::locate(), home + "/.bun/bin/claude");
        QCOMPARE(settings.string("claudeExecutablePath"), home + "/.bun/bin/claude");
    }

    void loginShellLookup_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("found");
        // The answer is the last line that is not blank, with the white space around it removed.
        QTest::newRow("banners, then the path") << QByteArray("Welcome!\nLast login: today\n\t@PATH@  \n\n") << true;
        QTest::newRow("alias description") << QByteArray("Welcome!\nclaude: aliased to npx claude\n") << false;
        QTest::newRow("nothing") << QByteArray() << false;
        // The last line holds a good path, yet output that is not valid UTF-8 is refused as a
        // whole.
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\n@PATH@\n") << false;
    }
    void loginShellLookup()
    {
        QFETCH(QByteArray, output);
        QFETCH(bool, found);
        FakeAgent agent;
        const QString target = agent.path() + "/tools/claude";
        makeExecutable(target);
        // The target's folder is known only at run time, so the rows carry @PATH@ as a mark that
        // is filled in here.
        TestSupport::writeFile(agent.path() + "/shell.out", output.replace("@PATH@", target.toUtf8()));
        qputenv("FAKE_SHELL_OUTPUT", (agent.path() + "/shell.out").toUtf8());
        qputenv("FAKE_SHELL_RECORD", (agent.path() + "/shell.args").toUtf8());
        AgentProcess::setLoginShellForTesting(fake("login-shell"));
        AgentProcess::Search search{"claudeExecutablePath", {}, "/bin/claude", {}, "command -v claude"};
        // With no saved path and no candidates, the login shell is the one source left to answer.
        Settings::shared().remove("claudeExecutablePath");
        const std::optional<QString> located = AgentProcess::locate(search);
        qunsetenv("FAKE_SHELL_OUTPUT");
        qunsetenv("FAKE_SHELL_RECORD");
        // The record has one argument per line: -lic asks for a login and interactive shell that
        // runs the command, so the start-up files of both kinds can add to PATH.
        QCOMPARE(TestSupport::readAll(agent.path() + "/shell.args"), QByteArray("-lic\ncommand -v claude\n"));
        QCOMPARE(located.has_value(), found);
        if (found)
            QCOMPARE(Settings::shared().string("claudeExecutablePath"), target);
    }

    // A login shell that found nothing is not started again for the same
    // question: a catch-up with no agent installed starts one shell, not one
    // per capture. A candidate is still looked at each time, and a changed
    // environment asks the shell again.
    void loginShellMissRemembered()
    {
        FakeAgent agent;
        const QString args = agent.path() + "/shell.args";
        qputenv("FAKE_SHELL_RECORD", args.toUtf8());
        const auto unset = qScopeGuard([] {
            qunsetenv("FAKE_SHELL_RECORD");
            qunsetenv("FAKE_SHELL_OUTPUT");
        });
        AgentProcess::setLoginShellForTesting(fake("login-shell"));
        Settings::shared().remove("claudeExecutablePath");
        AgentProcess::Search search{"claudeExecutablePath", {}, "/bin/claude", {}, "command -v claude"};
        QCOMPARE(AgentProcess::locate(search), std::nullopt);
        // remove() fails on a missing file, so this proves that the shell ran, and it clears the
        // record for the next look-up.
        QVERIFY(QFile::remove(args));
        QCOMPARE(AgentProcess::locate(search), std::nullopt);
        QVERIFY(!QFile::exists(args));
        // A window that shows whether the program is there asks again.
        QCOMPARE(AgentProcess::locate(search, AgentProcess::Lookup::fresh), std::nullopt);
        QVERIFY(QFile::remove(args));

        const QString target = agent.path() + "/tools/claude";
        makeExecutable(target);
        search.candidates = {target};
        // The remembered miss covers the shell's answer alone; a candidate that has appeared since
        // is found.
        QCOMPARE(AgentProcess::locate(search), target);

        search.candidates = {};
        // The look-up by candidate may have saved its path, which would answer before the shell is
        // reached.
        Settings::shared().remove("claudeExecutablePath");
        TestSupport::writeFile(agent.path() + "/shell.out", target.toUtf8() + "\n");
        // This variable is the changed environment that makes the remembered miss no longer count.
        qputenv("FAKE_SHELL_OUTPUT", (agent.path() + "/shell.out").toUtf8());
        QCOMPARE(AgentProcess::locate(search), target);
        QVERIFY(QFile::exists(args));
    }

    // A program only on the session's PATH (where a terminal of this
    // session finds it) is found there, before any login shell is started;
    // relative folders of PATH are passed over.
    void sessionPathLookup()
    {
        FakeAgent agent;
        const QString args = agent.path() + "/shell.args";
        qputenv("FAKE_SHELL_RECORD", args.toUtf8());
        const QByteArray path = qgetenv("PATH");
        const QString cwd = QDir::currentPath();
        // Declared after agent, so it runs first on leaving, and the process has left the agent's
        // folder before agent is destroyed.
        const auto restore = qScopeGuard([path, cwd] {
            qunsetenv("FAKE_SHELL_RECORD");
            qputenv("PATH", path);
            QDir::setCurrent(cwd);
        });
        AgentProcess::setLoginShellForTesting(fake("login-shell"));
        Settings::shared().remove("claudeExecutablePath");
        const QString target = agent.path() + "/session/claude";
        makeExecutable(target);
        makeExecutable(agent.path() + "/relative/claude");
        // From this folder "relative" leads to a working program and comes first in PATH, so the
        // test fails if relative entries are not passed over.
        QVERIFY(QDir::setCurrent(agent.path()));
        qputenv("PATH", "relative:" + agent.path().toUtf8() + "/nothing:" + agent.path().toUtf8() + "/session");
        // The last field is the program name to look for on PATH; the other searches here leave it
        // out.
        AgentProcess::Search search{"claudeExecutablePath", {}, "/bin/claude", {}, "command -v claude", "claude"};
        QCOMPARE(AgentProcess::locate(search), target);
        QVERIFY(!QFile::exists(args));
        QCOMPARE(Settings::shared().string("claudeExecutablePath"), target);
    }

    // A start-up file that hangs does not hang the search.
    void loginShellTimeLimit()
    {
        FakeAgent agent;
        qputenv("FAKE_SHELL_HANG", "60");
        AgentProcess::setLoginShellForTesting(fake("login-shell"));
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> answer = ClaudeRunner::shell("command -v claude");
        // Unset before the checks, so a failure does not leave later fake shells hanging.
        qunsetenv("FAKE_SHELL_HANG");
        QCOMPARE(answer, std::nullopt);
        // The four extra seconds leave room for ending the shell, far below the 60 it would hang.
        QVERIFY(timer.elapsed() < (AgentProcess::loginShellTimeout + 4) * 1000);
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(AgentProcessTest)
#include "test_agent_process.moc"
