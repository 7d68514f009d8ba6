// uses-x-display: the app grabs its hot keys on the test display
#include "child_process.h"
#include "library/capture_record.h"
#include "testsupport.h"

#include <QtTest>

#include <csignal>

namespace {

// Starts the real app, offscreen, ended with the test; false when it did not start.
bool start(QProcess &app, QProcess::ProcessChannelMode channels = QProcess::MergedChannels)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(channels);
    TestSupport::endWithTest(app);
    app.start(PELKO_APP_BINARY, {});
    return app.waitForStarted();
}

} // namespace

// Starts the real app binary on an empty library and stops it with SIGTERM.
class AppLaunchTest : public QObject
{
    Q_OBJECT
private slots:
    void bootstrapsAndQuitsOnSigterm()
    {
        TestSupport::TempHome home;
        QProcess app;
        QVERIFY(start(app));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home.root() + "/voices").isDir(), 10000);
        QVERIFY(QFileInfo(home.root() + "/captures").isDir());
        QVERIFY(QFileInfo(home.root() + "/engines").isDir());
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).size() == 1, 30000);
        QCOMPARE(app.state(), QProcess::Running);
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(home.logLines().filter(QRegularExpression("INFO \\[app\\] quit$")).size(), 1);
    }

    // A capture whose meta.json and notes.md link to files outside the
    // library: the start reads them and recovers the unfinished capture, but
    // writes neither target, and says so in the log.
    void linksOutOfTheLibraryAreNotWritten()
    {
        TestSupport::TempHome home;
        CaptureMeta meta;
        meta.title = "Planning";
        meta.kind = CaptureKind::meeting;
        meta.startedAt = QDateTime(QDate(2025, 3, 4), QTime(9, 0), Qt::UTC);
        meta.sources = {"mic"};
        const QString outside = home.path() + "/outside";
        const QString folder = home.root() + "/captures/2025-03-04-0900-planning";
        QVERIFY(TestSupport::writeFile(outside + "/meta.json", meta.encode()));
        QVERIFY(TestSupport::writeFile(outside + "/bashrc", "export PATH=~/bin:$PATH\n"));
        QVERIFY(TestSupport::writeFile(folder + "/transcript.json",
                                       TranscriptSegment::encodeList({TestSupport::segment(Speaker::me, 5, "we ship on friday")})));
        QVERIFY(QFile::link(outside + "/meta.json", folder + "/meta.json"));
        QVERIFY(QFile::link(outside + "/bashrc", folder + "/notes.md"));
        const QByteArray metaBefore = TestSupport::readAll(outside + "/meta.json");

        QProcess app;
        QVERIFY(start(app));
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).size() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !home.logLines()
                 .filter(QRegularExpression("ERROR \\[files\\] not written .*/meta.json: .*meta.json is a link to a place outside the library$"))
                 .isEmpty(),
            10000);
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(TestSupport::readAll(outside + "/meta.json"), metaBefore);
        QCOMPARE(TestSupport::readAll(outside + "/bashrc"), "export PATH=~/bin:$PATH\n");
        QVERIFY(QFileInfo(folder + "/meta.json").isSymLink());
        QVERIFY(QFileInfo(folder + "/notes.md").isSymLink());
    }

    // A second start with the same library hands off to the running app and
    // exits; a start with another library runs on its own.
    void oneInstancePerLibrary()
    {
        TestSupport::TempHome first;
        QProcess a, b, again;
        QVERIFY(start(a, QProcess::ForwardedChannels));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(first.root() + "/voices").isDir(), 10000);
        {
            TestSupport::TempHome second;
            QVERIFY(start(b, QProcess::ForwardedChannels));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(second.root() + "/voices").isDir(), 10000);
            QCOMPARE(b.state(), QProcess::Running);
            ::kill(pid_t(b.processId()), SIGTERM);
            QVERIFY(b.waitForFinished(10000));
        }
        QVERIFY(start(again, QProcess::ForwardedChannels));
        QVERIFY(again.waitForFinished(10000));
        QCOMPARE(again.exitCode(), 0);
        QCOMPARE(a.state(), QProcess::Running);
        QCOMPARE(first.logLines().filter(QRegularExpression("INFO \\[app\\] launch$")).size(), 1);
        ::kill(pid_t(a.processId()), SIGTERM);
        QVERIFY(a.waitForFinished(10000));
    }

    // Without a desktop: one line naming what is missing and a failure
    // status, not Qt's platform-plugin abort.
    void withoutDisplaySaysWhatItNeeds()
    {
        TestSupport::TempHome home;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        app.setProcessEnvironment(env);
        TestSupport::endWithTest(app);
        app.start(PELKO_APP_BINARY, {});
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY(app.exitCode() != 0);
        const QString err = QString::fromUtf8(app.readAllStandardError()).trimmed();
        QVERIFY2(err.contains("X11 session") && err.contains("DISPLAY") && !err.contains('\n'), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(AppLaunchTest)
#include "test_app_launch.moc"
