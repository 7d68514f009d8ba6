// uses-x-display: the app grabs its hot keys on the test display
#include "library/capture_record.h"
#include "running_app.h"

#include <QtTest>

#include <csignal>
#include <sys/stat.h>

// The real app with a FIFO or a link to /dev/zero in one place where it reads
// a file another program may have put there. Each is skipped with a log line
// naming it; the app starts, hands a second start over, and ends on SIGTERM.
class OutsideFilesTest : public QObject
{
    Q_OBJECT

    static void special(const QString &kind, const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "link to a fifo") {
            const QString elsewhere = QFileInfo(path).path() + "/../elsewhere.fifo";
            QCOMPARE(::mkfifo(QFile::encodeName(elsewhere).constData(), 0600), 0);
            QVERIFY(QFile::link(elsewhere, path));
        } else {
            QVERIFY(QFile::link("/dev/zero", path));
        }
    }

private slots:
    void specialFileIsSkipped_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("kind");
        for (const char *place : {"settings", "track", "chat", "engine", "memory", "inbox"}) {
            for (const char *kind : {"fifo", "zero"}) {
                // A chat log is read only when changed since the last
                // import: the device's own time decides, not the test.
                if (QByteArray(place) == "chat" && QByteArray(kind) == "zero")
                    continue;
                QTest::newRow(qPrintable(QString("%1 %2").arg(place, kind))) << place << kind;
            }
        }
        // Listed with the tracks where a FIFO itself is not, and packed on a
        // worker the app waits for when it ends.
        QTest::newRow("track link to a fifo") << "track" << "link to a fifo";
    }

    void specialFileIsSkipped()
    {
        QFETCH(QString, place);
        QFETCH(QString, kind);
        TestSupport::TempHome home;
        const QString root = home.root();
        const QString settings = home.path() + "/.config/Pelko/settings.conf";
        QString path;
        if (place == "settings") {
            path = settings;
        } else if (place == "track") {
            const QString folder = root + "/captures/2025-03-04-0900-pricing";
            CaptureMeta meta;
            meta.title = "Pricing";
            meta.kind = CaptureKind::meeting;
            meta.sources = {"mic"};
            meta.startedAt = QDateTime(QDate(2025, 3, 4), QTime(9, 0), Qt::UTC);
            meta.endedAt = meta.startedAt.addSecs(600);
            QVERIFY(TestSupport::writeFile(folder + "/meta.json", meta.encode()));
            QVERIFY(TestSupport::writeFile(folder + "/transcript.json", "[]"));
            QVERIFY(TestSupport::writeFile(folder + "/notes.md", "Pricing agreed.\n"));
            path = folder + "/mic.caf";
        } else if (place == "chat") {
            QVERIFY(TestSupport::writeFile(settings, "[General]\nclaudeSessionsEnabled=true\n"));
            path = home.path() + "/.claude/projects/-home-me-code/0b5c1e.jsonl";
        } else if (place == "engine") {
            path = root + "/engines/odd.md";
        } else if (place == "memory") {
            path = root + "/memory/people/odd.md";
        } else if (place == "inbox") {
            QVERIFY(TestSupport::writeFile(root + "/engines/memo-digest.md",
                                           "---\nname: Memo digest\nwatch: ~/Drop\n---\nSum the memo up.\n"));
            path = home.path() + "/Drop/memo.txt";
        }
        special(kind, path);

        TestSupport::RunningApp app(home);
        QVERIFY(app.process.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(!home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).isEmpty(),
                                  qPrintable(home.logTail(20)), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            !home.logLines().filter("[files] skipped " + path + ": not a regular file").isEmpty(),
            qPrintable(home.logTail(20)), 20000);
        if (place == "settings")
            QVERIFY2(!home.logLines().filter("[settings] moved " + settings + " aside").isEmpty(),
                     qPrintable(home.logTail(20)));
        if (place == "track")
            QTRY_VERIFY2_WITH_TIMEOUT(!home.logLines().filter("pack failed for " + path).isEmpty(),
                                      qPrintable(home.logTail(20)), 20000);

        // A second start hands over to the running app and ends.
        QCOMPARE(TestSupport::secondStart(app), 0);

        ::kill(pid_t(app.process.processId()), SIGTERM);
        QVERIFY2(app.process.waitForFinished(10000), qPrintable(home.logTail(20)));
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process.exitCode(), 0);
        // The special file is where it was (the settings file: moved aside).
        const QString left = place == "settings" ? QDir(QFileInfo(settings).path())
                                                       .entryInfoList({"settings.conf.skipped-*"}, QDir::AllEntries | QDir::System)
                                                       .value(0)
                                                       .filePath()
                                                 : path;
        QVERIFY2(QFileInfo(left).isSymLink() || QFileInfo(left).exists(), qPrintable(left));
    }
};

QTEST_GUILESS_MAIN(OutsideFilesTest)
#include "test_outside_files.moc"
