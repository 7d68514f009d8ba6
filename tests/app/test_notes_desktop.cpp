// uses-x-display uses-audio-server
// The real app on the test display and sound server, in a call: Ctrl+Alt+B
// starts a meeting and its notes window (made ahead at rest or not yet)
// comes up beside the call without taking the keyboard; what is typed into it lands in "notes.md" as typed,
// and when the meeting stops the enhanced notes come forward.
#include "child_process.h"
#include "desktop_fixture.h"
#include "time_passing.h"

#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

bool xdotool(const QStringList &args)
{
    return TestSupport::runFor("xdotool", args) == 0;
}

// The test's own connection to the display, and a window of its own that
// holds the keyboard like the call app would.
struct Desk
{
    Display *d = XOpenDisplay(nullptr);
    Window own = 0;
    // A window listed a moment ago may be gone when asked about: that query
    // fails, and Xlib's default handler would end the test.
    Desk()
    {
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~Desk()
    {
        if (own)
            XDestroyWindow(d, own);
        XCloseDisplay(d);
    }
    void takeFocus()
    {
        own = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
        XMapWindow(d, own);
        XSync(d, False);
        QTRY_VERIFY_WITH_TIMEOUT(mapped(own), 5000);
        XSetInputFocus(d, own, RevertToParent, CurrentTime);
        XSync(d, False);
    }
    Window focus() const
    {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(d, &w, &revert);
        return w;
    }
    bool mapped(Window w) const
    {
        XWindowAttributes a;
        return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }
    // Mapped top-level windows of the notes window's size (in a window
    // manager's frame or not).
    QList<Window> notesWindows() const
    {
        QList<Window> found;
        std::function<void(Window, int)> look = [&](Window w, int depth) {
            if (!view.mapped(w))
                return;
            if (view.geometry(w).size() == QSize(440, 620) && !view.name(w).isEmpty()) {
                found << w;
                return;
            }
            if (depth < 3)
                for (Window child : view.children(w))
                    look(child, depth + 1);
        };
        for (Window top : view.children(DefaultRootWindow(d)))
            look(top, 0);
        return found;
    }
    TestSupport::Desk view;
};

// Ctrl+Alt+B as a person presses it: each key down, then each key up.
void pressControlAltB(Display *d)
{
    const int ctrl = XKeysymToKeycode(d, XStringToKeysym("Control_L"));
    const int alt = XKeysymToKeycode(d, XStringToKeysym("Alt_L"));
    const int b = XKeysymToKeycode(d, XStringToKeysym("b"));
    XTestFakeKeyEvent(d, ctrl, True, 0);
    XTestFakeKeyEvent(d, alt, True, 0);
    XTestFakeKeyEvent(d, b, True, 0);
    XTestFakeKeyEvent(d, b, False, 0);
    XTestFakeKeyEvent(d, alt, False, 0);
    XTestFakeKeyEvent(d, ctrl, False, 0);
    XSync(d, False);
}

const char *kSpeech = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav";

QString meetingFolder(const QString &root)
{
    const QStringList found = QDir(root + "/captures").entryList({"*-meeting*"}, QDir::Dirs);
    return found.isEmpty() ? QString() : root + "/captures/" + found.first();
}

} // namespace

class NotesDesktopTest : public QObject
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
        if (QProcess::execute("xdotool", {"version"}) != 0)
            QSKIP("xdotool is missing");
        QProcess pactl;
        pactl.start("pactl", {"info"});
        if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
            QSKIP("no sound server (run the tests through scripts/test.sh)");
        if (!QFile::exists(kSpeech))
            QSKIP("pocketsphinx-testdata is not installed");
    }

    // The meeting starts as soon as the call is seen, or once the app has
    // made the notepad ahead at rest: it opens alike either way.
    void notesBesideTheCall_data()
    {
        QTest::addColumn<bool>("madeAhead");
        QTest::newRow("as soon as the call is seen") << false;
        QTest::newRow("once the notepad is made ahead") << true;
    }
    void notesBesideTheCall()
    {
        QFETCH(bool, madeAhead);
        TestSupport::DesktopFixture fixture;
        const TestSupport::TempHome &home = fixture.home;

        // The fake agent writes the enhanced notes.
        const QString reply = home.path() + "/reply.json";
        QVERIFY(TestSupport::writeFile(reply, R"({"type":"result","subtype":"success","is_error":false,)"
                                              R"("result":"## Launch\n- We will ship the beta on Friday.\n"})"
                                              "\n"));
        QVERIFY(!fixture.useFakeAgent().isEmpty());
        fixture.setEnv("FAKE_AGENT_STDOUT", reply.toUtf8());
        fixture.setEnv("FAKE_AGENT_EXIT", "0");

        // A call app holding the microphone.
        const TestSupport::CallApp call;
        QVERIFY(call.started());

        Desk desk;
        desk.takeFocus();
        // The hot keys are grabbed by the time the app says it is ready.
        QVERIFY2(fixture.start(), fixture.tail());
        QCOMPARE(home.logLines().filter("INFO [app] launch").size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("Zoom is using the mic").size() >= 1, 15000);
        if (madeAhead)
            QTRY_VERIFY_WITH_TIMEOUT(
                home.logLines().filter("INFO [app] window made ahead: MeetingNotesView.qml").size() == 1, 60000);
        XSetInputFocus(desk.d, desk.own, RevertToParent, CurrentTime);
        XSync(desk.d, False);

        pressControlAltB(desk.d);
        QString folder;
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = meetingFolder(home.root())).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(desk.notesWindows().size(), 1, 10000);
        const Window notes = desk.notesWindows().first();
        QTRY_COMPARE_WITH_TIMEOUT(home.logLines().filter("without activating").size(), 1, 5000);
        TestSupport::absenceFor(500, "the notes window taking the keyboard from the call app");
        QCOMPARE(desk.focus(), desk.own);

        // The other side talks while the user clicks into the notes and types.
        QProcess talk;
        talk.start("paplay", {"-d", "pelko_micsink", kSpeech});
        QVERIFY(talk.waitForStarted());
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(notes)}));
        const QRect a = desk.view.geometry(notes);
        // Right of the pill's reach, then out of the way.
        xdotool({"mousemove", QString::number(a.x() + a.width() - 60), QString::number(a.y() + 250), "click", "1"});
        xdotool({"mousemove", "5", "5"});
        // No "b" in it: the hot key backend can read a late "b" as Ctrl+Alt+B.
        const QString typed = "ship the demo friday\nAna: pricing?";
        QVERIFY(xdotool({"type", "--delay", "40", typed.section('\n', 0, 0)}));
        QVERIFY(xdotool({"key", "Return"}));
        QVERIFY(xdotool({"type", "--delay", "40", typed.section('\n', 1)}));
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readAll(folder + "/notes.md"), typed.toUtf8(), 10000);

        QVERIFY(talk.waitForFinished(60000));
        // What was said is heard to its end before the meeting stops: the
        // recogniser, behind on a busy machine, is not waited for at stop,
        // and fewer than 20 words heard would leave the notes as typed.
        QTRY_VERIFY_WITH_TIMEOUT(!home.logLines().filter(QRegularExpression("INFO \\[speech\\] Me final: \\S")).isEmpty(),
                                 60000);

        // Stopping enhances the notes, and the window shows them.
        pressControlAltB(desk.d);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "/handoffs/notes.md"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [notes] window tab enhanced").size() == 1,
                                 TestSupport::workWaitMs);
        QVERIFY(desk.mapped(notes));
        QCOMPARE(TestSupport::readAll(folder + "/notes.md"), typed.toUtf8());
    }
};

QTEST_GUILESS_MAIN(NotesDesktopTest)
#include "test_notes_desktop.moc"
