/*
 * Steers a fake agent through environment variables and reads back, from files in a record folder,
 * what its run received. A test makes a FakeAgent, may set an answer with reply(), lets the app
 * run the agent, and then asks the readers for arguments, environment, input or process ids. The
 * variables belong to the whole test process, so two fixtures alive at once would overwrite each
 * other's.
 */
#pragma once
// Test fixture around the fake agents in tests/agents/fake: an isolated home
// and runtime folder, the settings pointed at the fakes, and readers for what
// the fake recorded of its last run.
#include "testsupport.h"

#include "library/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTest>
#include <QThread>

#include <csignal>

namespace FakeAgentSupport {

// cleanPath() folds the ".." in the text alone: /src/tests/fixtures leads to
// /src/tests/agents/fake.
inline QString fakeFolder()
{
    return QDir::cleanPath(QStringLiteral(PELKO_TEST_FIXTURES) + QStringLiteral("/../agents/fake"));
}

inline QString fake(const QString &name)
{
    return fakeFolder() + '/' + name;
}

// Alive and not a zombie.
inline bool processAlive(qint64 pid)
{
    // Text that holds no number is read as pid 0 by pid() and helperPid(), and so counts as a
    // process that is gone.
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program's name stands in parentheses and may itself contain ")", so the last one is
    // sought. The state letter follows after a space: in "812 (claude) Z 1" the bracket is at 11
    // and the Z at 13. A line without a bracket counts as alive.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

// Waits for a process to go away (a killed process needs a moment).
inline bool gone(qint64 pid, int ms = 3000)
{
    // qWaitFor() keeps handling events while it waits, so the code that collects an ended child
    // can run meanwhile.
    return QTest::qWaitFor([pid] { return !processAlive(pid); }, ms);
}

class FakeAgent
{
public:
    FakeAgent()
    {
        // Comes before the variables are set, as it also unsets FAKE_AGENT_RECORD; what an earlier
        // test left must not steer this one.
        clearVariables();
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        QDir().mkpath(runtime());
        // The XDG rules ask for a runtime folder that only its owner can use.
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime().toUtf8());
        qputenv("FAKE_AGENT_RECORD", record().toUtf8());
        Settings::shared().setValue(QStringLiteral("claudeExecutablePath"), fake(QStringLiteral("claude")));
        Settings::shared().setValue(QStringLiteral("codexExecutablePath"), fake(QStringLiteral("codex")));
    }
    ~FakeAgent()
    {
        clearVariables();
        // Null means the variable was not set before, so it is removed rather than left behind as
        // an empty one.
        if (oldRuntime_.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", oldRuntime_);
    }

    static void clearVariables()
    {
        for (const char *name : {"FAKE_AGENT_RECORD", "FAKE_AGENT_STDOUT", "FAKE_AGENT_STDERR", "FAKE_AGENT_EXIT",
                                 "FAKE_AGENT_DELAY", "FAKE_AGENT_HOLD", "FAKE_AGENT_IGNORE_TERM", "FAKE_AGENT_HELPER",
                                 "FAKE_AGENT_KILL_SELF", "FAKE_CODEX_SIGNED_IN", "FAKE_AGENT_REPLIES"})
            qunsetenv(name);
    }

    QString path() const { return home_.path(); }
    QString runtime() const { return home_.path() + QStringLiteral("/runtime"); }
    QString record() const { return home_.path() + QStringLiteral("/record"); }

    // Makes the next run print these bytes and exit with this status.
    void reply(const QByteArray &out, int status = 0, const QByteArray &err = {})
    {
        TestSupport::writeFile(home_.path() + QStringLiteral("/reply.out"), out);
        qputenv("FAKE_AGENT_STDOUT", (home_.path() + QStringLiteral("/reply.out")).toUtf8());
        if (!err.isNull()) {
            TestSupport::writeFile(home_.path() + QStringLiteral("/reply.err"), err);
            qputenv("FAKE_AGENT_STDERR", (home_.path() + QStringLiteral("/reply.err")).toUtf8());
        } else {
            // Otherwise the error output of an earlier reply() would be printed again. An empty
            // but non-null `err` takes the branch above and writes an empty file.
            qunsetenv("FAKE_AGENT_STDERR");
        }
        qputenv("FAKE_AGENT_EXIT", QByteArray::number(status));
    }

    QStringList argv() const
    {
        // Each argument ends with a NUL, so "a\0b\0" splits into "a", "b" and an empty part. Only
        // that last part is dropped, which keeps empty arguments in the list.
        QList<QByteArray> parts = TestSupport::readAll(record() + QStringLiteral("/argv")).split('\0');
        parts.removeLast();  // after the last NUL
        QStringList args;
        for (const QByteArray &p : parts)
            args << QString::fromUtf8(p);
        return args;
    }
    QHash<QString, QString> environment() const
    {
        QHash<QString, QString> env;
        for (const QByteArray &entry : TestSupport::readAll(record() + QStringLiteral("/env")).split('\0')) {
            // The first "=" divides name and value, so "A=b=c" gives "b=c" for A. The empty part
            // after the last NUL has no "=" and is skipped.
            const qsizetype eq = entry.indexOf('=');
            if (eq > 0)
                env.insert(QString::fromUtf8(entry.left(eq)), QString::fromUtf8(entry.mid(eq + 1)));
        }
        return env;
    }
    // Not trimmed, unlike the folder and the pids, so a test can compare the input byte for byte.
    QByteArray input() const { return TestSupport::readAll(record() + QStringLiteral("/stdin")); }
    QString cwd() const { return QString::fromUtf8(TestSupport::readAll(record() + QStringLiteral("/cwd"))).trimmed(); }
    qint64 pid() const { return TestSupport::readAll(record() + QStringLiteral("/pid")).trimmed().toLongLong(); }
    qint64 helperPid() const { return TestSupport::readAll(record() + QStringLiteral("/helper-pid")).trimmed().toLongLong(); }
    bool ran() const { return QFile::exists(record() + QStringLiteral("/argv")); }
    // The messages the app logged with this level and tag, in order.
    QStringList logged(const QString &level, const QString &tag) const
    {
        const QString marker = ' ' + level + QStringLiteral(" [") + tag + QStringLiteral("] ");
        QStringList messages;
        for (const QString &line : home_.logLines())
            if (line.contains(marker))
                messages << line.section(marker, 1);
        return messages;
    }

    // Nothing the fake started may outlive the run.
    bool leftNothingBehind() const { return gone(pid()) && gone(helperPid()); }

private:
    TestSupport::TempHome home_;
    QByteArray oldRuntime_;
};

} // namespace FakeAgentSupport
