// uses-x-display: the app grabs its hot keys on the test display
#include "library/capture_record.h"
#include "memory/memory_store.h"
#include "child_process.h"
#include "testsupport.h"
#include "time_passing.h"

#include <QtTest>

#include <csignal>

using TestSupport::fixture;
using TestSupport::readAll;
using TestSupport::writeFile;

namespace {

constexpr int kCaptures = 300;
constexpr int kUnfinished = 60;

QString words(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("word%1").arg(i);
    return list.join(' ');
}

// A library of finished captures that were never memorised and unfinished
// ones left by a crash, and a memory that already holds a few lines.
void makeLibrary(const QString &root)
{
    const QDateTime first(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < kCaptures; ++i) {
        const QDateTime start = first.addSecs(qint64(i) * 3 * 3600);
        const QString folder = root + "/captures/" + start.toString("yyyy-MM-dd-HHmm") + "-meeting";
        CaptureMeta meta;
        meta.title = QStringLiteral("Meeting %1").arg(i);
        meta.startedAt = start;
        meta.sources = {"mic"};
        if (i >= kUnfinished)
            meta.endedAt = start.addSecs(1800);
        QVERIFY(writeFile(folder + "/meta.json", meta.encode()));
        QVERIFY(writeFile(folder + "/transcript.json",
                          TranscriptSegment::encodeList({TestSupport::segment(Speaker::them, 3, words(20))})));
    }
    QVERIFY(writeFile(root + "/memory/promises.md",
                      "# Promises\n\n- [ ] Review the budget · Me → Them · 2024-12-01 ^p-aaaaaa\n"
                      "- [x] Send the old deck · Me → Them · 2024-12-01 ^p-bbbbbb\n"));
    QVERIFY(writeFile(root + "/memory/ideas.md", "# Ideas\n\n- **Old idea** — kept · 2024-12-01 ^i-cccccc\n"));
    QVERIFY(writeFile(root + "/memory/people/ana-lima.md",
                      "---\nname: Ana Lima\n---\n\n# Ana Lima\n\n## About\n\n- prefers short calls\n"));
}

// The lines of the memory that must never go: promise and idea lines and
// the bullets of pages.
QSet<QString> memoryLines(const QString &root)
{
    QSet<QString> lines;
    QDirIterator it(root + "/memory", {"*.md"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        for (const QString &line : QString::fromUtf8(readAll(path)).split('\n')) {
            if (line.startsWith("- "))
                lines.insert(path + ": " + line);
        }
    }
    return lines;
}

} // namespace

// The real app on a library of a few hundred captures, with a fake agent,
// killed with SIGKILL at several moments of recovery and librarian updates.
class KillSafetyTest : public QObject
{
    Q_OBJECT

    QString root;
    QProcessEnvironment env;

    void startApp(QProcess &app)
    {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.setStandardOutputFile(QProcess::nullDevice());
        TestSupport::endWithTest(app);
        app.start(PELKO_APP_BINARY, {});
        QVERIFY(app.waitForStarted());
    }

    int updates(const TestSupport::TempHome &home) const
    {
        return home.logLines().filter("INFO [memory] updated from ").size();
    }

    // After every kill: every capture still reads, no memory line that was
    // there is gone, and no capture gave the same idea twice.
    void checkLibrary(const QSet<QString> &before)
    {
        QDirIterator it(root + "/captures", QDir::Dirs | QDir::NoDotAndDotDot);
        int captures = 0;
        while (it.hasNext()) {
            const QString folder = it.next();
            QVERIFY2(CaptureMeta::decode(readAll(folder + "/meta.json")), qPrintable(folder));
            ++captures;
        }
        QCOMPARE(captures, kCaptures);
        const QSet<QString> after = memoryLines(root);
        for (const QString &line : before)
            QVERIFY2(after.contains(line), qPrintable("lost: " + line));
        QSet<QString> ideas;
        for (const QString &line : QString::fromUtf8(readAll(root + "/memory/ideas.md")).split('\n')) {
            const auto idea = MemoryStore::parseIdea(line);
            if (!idea)
                continue;
            const QString key = idea->hook + '|' + (idea->source ? idea->source->target : QString());
            QVERIFY2(!ideas.contains(key), qPrintable("idea twice: " + line));
            ideas.insert(key);
        }
    }

private slots:
    void killedAnywhereLosesNothing()
    {
        TestSupport::TempHome home;
        root = home.root();
        makeLibrary(root);
        if (QTest::currentTestFailed())
            return;

        const QString fakes = QDir::cleanPath(fixture("../agents/fake"));
        const QString bin = home.path() + "/.local/bin";
        QVERIFY(writeFile(bin + "/claude", "#!/bin/sh\nexec /bin/sh '" + fakes.toUtf8() + "/fake-agent.sh' claude \"$@\"\n"));
        QVERIFY(QFile::setPermissions(bin + "/claude", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PATH", fakes + ':' + env.value("PATH"));
        env.insert("FAKE_AGENT_STDOUT", fixture("kill/claude-answer.json"));
        env.insert("FAKE_AGENT_EXIT", "0");

        // Moments to kill at: a few during start-up and recovery (time after
        // the start), then while the librarian works through the captures
        // (after so many updates, and as soon as the ideas file grew).
        struct Moment
        {
            int afterMs = -1;
            int afterUpdates = -1;
            bool ideasGrew = false;
        };
        const QList<Moment> moments{{0, -1, false},  {40, -1, false}, {150, -1, false}, {-1, 1, false},
                                    {-1, -1, true},  {-1, 3, false},  {-1, -1, true},   {-1, 6, false},
                                    {-1, -1, true}};
        for (const Moment &moment : moments) {
            const QSet<QString> before = memoryLines(root);
            const int updatesBefore = updates(home);
            const qint64 ideasBefore = QFileInfo(root + "/memory/ideas.md").size();
            QProcess app;
            startApp(app);
            if (moment.afterMs >= 0) {
                TestSupport::letTimePass(moment.afterMs, "the kill lands this long into the start");
            } else if (moment.afterUpdates >= 0) {
                QTRY_VERIFY_WITH_TIMEOUT(updates(home) >= updatesBefore + moment.afterUpdates, 60000);
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(root + "/memory/ideas.md").size() > ideasBefore, 60000);
            }
            ::kill(pid_t(app.processId()), SIGKILL);
            QVERIFY(app.waitForFinished(10000));
            checkLibrary(before);
            if (QTest::currentTestFailed())
                return;
        }

        // Left to run, the app memorises every finished capture exactly once.
        const QSet<QString> before = memoryLines(root);
        QProcess app;
        startApp(app);
        const auto memorised = [&] {
            int count = 0;
            QDirIterator it(root + "/captures", QDir::Dirs | QDir::NoDotAndDotDot);
            while (it.hasNext()) {
                const auto meta = CaptureMeta::decode(readAll(it.next() + "/meta.json"));
                count += meta && meta->memorizedAt ? 1 : 0;
            }
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(memorised() == kCaptures, 300000);
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(10000));
        checkLibrary(before);
    }
};

QTEST_GUILESS_MAIN(KillSafetyTest)
#include "test_kill_safety.moc"
