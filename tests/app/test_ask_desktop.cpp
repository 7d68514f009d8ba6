// uses-x-display uses-audio-server
// The real app on the test display and sound server with a fake Claude Code:
// Control+Alt+A, a spoken question, then silence; the question goes to the
// agent, the conversation is kept in asks/ and the pill shows the answer.
#include "desktop_fixture.h"

#include <QtTest>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

namespace {

const char *kSpeech = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav";

void pressControlAltA()
{
    Display *d = XOpenDisplay(nullptr);
    const int ctrl = XKeysymToKeycode(d, XStringToKeysym("Control_L"));
    const int alt = XKeysymToKeycode(d, XStringToKeysym("Alt_L"));
    const int a = XKeysymToKeycode(d, XStringToKeysym("a"));
    for (const auto &[key, down] : {std::pair{ctrl, True}, {alt, True}, {a, True}, {a, False}, {alt, False},
                                    {ctrl, False}})
        XTestFakeKeyEvent(d, key, down, 0);
    XSync(d, False);
    XCloseDisplay(d);
}

} // namespace

class AskDesktopTest : public QObject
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
        if (!QFile::exists(kSpeech))
            QSKIP("pocketsphinx-testdata is not installed");
    }

    void spokenQuestionIsAnswered()
    {
        TestSupport::DesktopFixture desk({}, false);
        const TestSupport::TempHome &home = desk.home;
        // The fake agent, found as the user's own "claude".
        const QString record = home.path() + "/record";
        const QString reply = home.path() + "/reply.json";
        QVERIFY(TestSupport::writeFile(
            reply, R"({"type":"result","subtype":"success","is_error":false,"result":"Ana owns it.\nSOURCES: memory/ideas.md"})"));
        QVERIFY(!desk.useFakeAgent().isEmpty());
        desk.setEnv("FAKE_AGENT_RECORD", record.toUtf8());
        desk.setEnv("FAKE_AGENT_STDOUT", reply.toUtf8());
        desk.setEnv("FAKE_AGENT_EXIT", "0");

        // The hot keys are grabbed by the time the app says it is ready.
        QVERIFY2(desk.start(), desk.tail());
        QCOMPARE(home.logLines().filter("INFO [app] launch").size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home.root() + "/asks").isDir(), 15000);

        pressControlAltA();
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [ask] listening").size() == 1, 15000);
        QVERIFY(QProcess::startDetached("paplay", {"-d", "pelko_micsink", kSpeech}));

        // The recording ends, the room goes quiet and the question is sent.
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [ask] send draft=").size() == 1, 60000);
        QVERIFY(home.logLines().filter(QRegularExpression("INFO \\[ask\\] pause heard \\(voice quiet")).size() == 1);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [ask] answer shown in the pill").size() == 1, 30000);

        const QString stdinText = QString::fromUtf8(TestSupport::readAll(record + "/stdin"));
        QVERIFY2(QRegularExpression("^QUESTION: \\S").match(stdinText).hasMatch(), qPrintable(stdinText));
        QVERIFY(stdinText.contains("\n\n## APPS I CAN ACT IN\nReminders, Mail"));
        const QStringList files = QDir(home.root() + "/asks").entryList({"*.md"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString thread = TestSupport::readAll(home.root() + "/asks/" + files.first());
        QVERIFY(thread.contains("### Corvalint Bar\nAna owns it.\nSOURCES: memory/ideas.md\n"));
        QVERIFY(thread.contains("\n" + stdinText.section('\n', 0, 0).mid(10) + "\n"));
        QVERIFY(home.logLines().filter("INFO [ask] answer shown in the pill (thread " + files.first().chopped(3) + ")")
                    .size() == 1);
    }
};

QTEST_GUILESS_MAIN(AskDesktopTest)
#include "test_ask_desktop.moc"
