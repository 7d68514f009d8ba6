// uses-x-display: the app grabs its hot keys on the test display
#include "library/capture_record.h"
#include "running_app.h"

#include <QtTest>

#include <csignal>
#include <sys/stat.h>

// The real app with files in its library and folders that no program should
// have put there: links to devices, FIFOs, undecodable notes. It starts,
// answers, keeps every capture and ends on SIGTERM, twice.
class OddEntriesTest : public QObject
{
    Q_OBJECT

    static void fifo(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    static void zero(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(QFile::link("/dev/zero", path));
    }
    // Command lines of running processes that mention the text.
    static QStringList processesNaming(const QString &text)
    {
        QStringList found;
        const QByteArray needle = text.toUtf8();
        for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile cmdline("/proc/" + pid + "/cmdline");
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            QByteArray line = cmdline.readAll();
            if (line.contains(needle))
                found << pid + ": " + QString::fromUtf8(line.replace('\0', ' '));
        }
        return found;
    }
    static QString meeting(const QString &root, const QString &name, int hour)
    {
        const QString folder = root + "/captures/" + name;
        CaptureMeta meta;
        meta.title = "Pricing";
        meta.kind = CaptureKind::meeting;
        meta.sources = {"mic", "system"};
        meta.startedAt = QDateTime(QDate(2025, 3, 4), QTime(hour, 0), Qt::UTC);
        meta.endedAt = meta.startedAt.addSecs(600);
        TestSupport::writeFile(folder + "/meta.json", meta.encode());
        TestSupport::writeFile(folder + "/transcript.json", "[]");
        return folder;
    }

private slots:
    void startsAnswersAndKeepsCaptures()
    {
        TestSupport::TempHome home;
        const QString root = home.root();
        const QByteArray latin1 = "Ren\xe9 agreed to 12% discount\n";
        const QString kept = meeting(root, "2025-03-04-0900-pricing", 9);
        TestSupport::writeFile(kept + "/notes.md", latin1);
        const QString notesFifo = meeting(root, "2025-03-04-1000-pricing", 10);
        fifo(notesFifo + "/notes.md");
        const QString metaFifo = root + "/captures/2025-03-04-1100-pricing";
        fifo(metaFifo + "/meta.json");
        zero(root + "/asks/2025-03-04-0900-question.md");
        zero(home.path() + "/.local/share/applications/zoom.desktop");
        zero(home.path() + "/.calendars/work/event.ics");
        zero(home.path() + "/.claude.json");

        for (int start = 1; start <= 2; ++start) {
            const int readyBefore = home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).size();
            TestSupport::RunningApp app(home);
            QVERIFY(app.process.waitForStarted());
            QTRY_VERIFY2_WITH_TIMEOUT(
                home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).size() == readyBefore + 1,
                qPrintable(home.logTail(20)), 30000);

            // A second start hands over to the running app, whose Library
            // window opens on its list of captures (each with its app icon).
            const qsizetype pagesBefore = TestSupport::libraryPages(home).size();
            QCOMPARE(TestSupport::secondStart(app), 0);
            QTRY_VERIFY_WITH_TIMEOUT(TestSupport::libraryPages(home).size() > pagesBefore, 10000);
            // The special files are read on workers, the app icons' entry
            // once the list shows: each is told before the app is ended.
            for (const char *name : {"zoom.desktop", "question.md", "event.ics"})
                QTRY_VERIFY2_WITH_TIMEOUT(home.logLines().filter("[files] skipped").filter(name).size() >= start,
                                          qPrintable(QString(name) + "\n" + home.logTail()), 20000);

            ::kill(pid_t(app.process.processId()), SIGTERM);
            QVERIFY2(app.process.waitForFinished(10000), qPrintable(home.logTail(20)));
            QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(app.process.exitCode(), 0);
        }

        QCOMPARE(TestSupport::readAll(kept + "/notes.md"), latin1);
        QVERIFY(QFileInfo(notesFifo + "/meta.json").isFile());
        QVERIFY(QFileInfo(metaFifo).isDir());
        const QStringList lines = home.logLines();
        QVERIFY2(lines.filter("moved empty capture").isEmpty(), qPrintable(home.logTail()));
        // Each special file is told once per run, not at every rescan.
        for (const char *name : {"zoom.desktop", "question.md", "event.ics"})
            QVERIFY2(lines.filter("[files] skipped").filter(name).size() == 2, name);
        // Nothing the app started is left behind: the desktop's handler
        // look-ups read the entry linked to /dev/zero and never end alone.
        QTRY_VERIFY2_WITH_TIMEOUT(processesNaming(home.path()).isEmpty(),
                                  qPrintable(processesNaming(home.path()).join('\n')), 20000);
    }
};

QTEST_GUILESS_MAIN(OddEntriesTest)
#include "test_odd_entries.moc"
