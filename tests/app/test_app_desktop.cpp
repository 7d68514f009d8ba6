// uses-x-display uses-audio-server
// The real app on the test display and sound server: hot keys start and stop
// a spoken note, and SIGTERM during a recording still saves it.
#include "desktop_fixture.h"
#include "library/capture_record.h"

#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <csignal>

namespace {

const char *kSpeech = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav";

void pressControlAltN()
{
    Display *d = XOpenDisplay(nullptr);
    const int ctrl = XKeysymToKeycode(d, XStringToKeysym("Control_L"));
    const int alt = XKeysymToKeycode(d, XStringToKeysym("Alt_L"));
    const int n = 57;  // the physical N key
    XTestFakeKeyEvent(d, ctrl, True, 0);
    XTestFakeKeyEvent(d, alt, True, 0);
    XTestFakeKeyEvent(d, n, True, 0);
    XTestFakeKeyEvent(d, n, False, 0);
    XTestFakeKeyEvent(d, alt, False, 0);
    XTestFakeKeyEvent(d, ctrl, False, 0);
    XSync(d, False);
    XCloseDisplay(d);
}

QString thoughtFolder(const QString &root)
{
    const QStringList found = QDir(root + "/captures").entryList({"*-thought*"}, QDir::Dirs);
    return found.isEmpty() ? QString() : root + "/captures/" + found.first();
}

// Plays the speech into the microphone; true once all of it has been played.
bool speak()
{
    QProcess talk;
    talk.start("paplay", {"-d", "pelko_micsink", kSpeech});
    return talk.waitForFinished(60000) && talk.exitStatus() == QProcess::NormalExit && talk.exitCode() == 0;
}

} // namespace

class AppDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("no X display (run the tests through scripts/test.sh, which starts Xvfb)");
        Display *d = XOpenDisplay(nullptr);
        if (!d)
            QSKIP("cannot open the X display");
        XCloseDisplay(d);
        QProcess pactl;
        pactl.start("pactl", {"info"});
        if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
            QSKIP("no sound server (run the tests through scripts/test.sh)");
    }

    void hotKeysStartAndStopANote()
    {
        TestSupport::DesktopFixture desk({}, false);
        const TestSupport::TempHome &home = desk.home;
        // The hot keys are grabbed by the time the app says it is ready.
        QVERIFY2(desk.start(), desk.tail());
        QCOMPARE(home.logLines().filter("INFO [app] launch").size(), 1);
        QProcess &app = desk.app->process;

        pressControlAltN();
        QString folder;
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = thoughtFolder(home.root())).isEmpty(), 10000);
        // Notes make the capture worth keeping whatever the recogniser hears.
        QVERIFY(TestSupport::writeFile(folder + "/notes.md", "call the printer people"));
        QVERIFY(speak());
        pressControlAltN();

        QTRY_VERIFY_WITH_TIMEOUT(CaptureMeta::decode(TestSupport::readAll(folder + "/meta.json"))->endedAt.has_value(),
                                 20000);
        // The transcript is written just after the ended time is saved.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "/transcript.json"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "/me.m4a") || QFile::exists(folder + "/me.caf"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(
            home.logLines().filter(QRegularExpression("INFO \\[capture\\] start pressed \\(meeting\\)$")).size(),
            1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(
            home.logLines().filter(QRegularExpression("INFO \\[capture\\] stop pressed$")).size(), 1, 5000);

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitCode(), 0);
    }

    void sigtermDuringARecordingSavesIt()
    {
        TestSupport::DesktopFixture desk({}, false);
        const TestSupport::TempHome &home = desk.home;
        QVERIFY2(desk.start(), desk.tail());
        QProcess &app = desk.app->process;
        pressControlAltN();
        QString folder;
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = thoughtFolder(home.root())).isEmpty(), 10000);
        QVERIFY(TestSupport::writeFile(folder + "/notes.md", "do not lose me"));
        // The microphone's track has audio in it before the app is told to end.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder + "/me.caf").size() > 8000, 30000);

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        const auto meta = CaptureMeta::decode(TestSupport::readAll(folder + "/meta.json"));
        QVERIFY(meta && meta->endedAt);
        QVERIFY(QFile::exists(folder + "/transcript.md"));
        QVERIFY(QFile::exists(folder + "/me.m4a") || QFile::exists(folder + "/me.caf"));
    }
};

QTEST_GUILESS_MAIN(AppDesktopTest)
#include "test_app_desktop.moc"
