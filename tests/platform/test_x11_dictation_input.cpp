// uses-x-display
// The dictation keys on the test display: raw events of keys typed through
// XTest (xdotool) reach the triggers, Space is taken from the window in front
// only while Right Ctrl is down, and Escape only while recording; a key let
// go just before a grab is still heard.
#include "child_process.h"
#include "dictation/dictation_triggers.h"
#include "platform/x11_active_windows.h"
#include "platform/x11_dictation_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <poll.h>

namespace {

bool xdotool(const QStringList &args)
{
    return TestSupport::runFor("xdotool", args) == 0;
}

QString keyCode(KeySym keysym)
{
    Display *d = XOpenDisplay(nullptr);
    const int code = XKeysymToKeycode(d, keysym);
    XCloseDisplay(d);
    return QString::number(code);
}

} // namespace

class X11DictationInputTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("no X display (run the tests through scripts/test.sh, which starts Xvfb)");
        if (QProcess::execute("xdotool", {"version"}) != 0)
            QSKIP("xdotool is missing");
    }

    void gesturesFromTheKeyboard()
    {
        QLineEdit field;
        field.setWindowTitle("typing here");
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        X11ActiveWindows windows;
        QVERIFY(windows.activate(WindowInfo{quint64(field.winId()), 0, {}, {}, {}}));
        QTRY_VERIFY(field.hasFocus());

        X11DictationInput input("Control_R");
        QStringList calls;
        DictationTriggers triggers(input, [&](bool down) { calls << (down ? "hold" : "release"); },
                                   [&] { calls << "toggle"; }, [&] { calls << "cancel"; });
        QVERIFY(triggers.start());
        const QString ctrl = keyCode(XK_Control_R);
        // Never left down on the display for the tests after this one.
        const auto releaseCtrl = qScopeGuard([&] { xdotool({"keyup", ctrl}); });

        // Space alone types.
        QVERIFY(xdotool({"key", "space"}));
        QTRY_COMPARE(field.text(), QString(" "));

        // Right Ctrl held: Space toggles and never reaches the field.
        QVERIFY(xdotool({"keydown", ctrl}));
        QTRY_COMPARE(calls, QStringList{"hold"});
        QVERIFY(xdotool({"key", "space"}));
        QTRY_COMPARE(calls, (QStringList{"hold", "toggle"}));
        QVERIFY(xdotool({"keyup", ctrl}));
        QTRY_COMPARE(calls, (QStringList{"hold", "toggle", "release"}));
        QVERIFY(xdotool({"key", "x"}));
        QTRY_COMPARE(field.text(), QString(" x"));  // the space was swallowed, typing goes on

        // Right Ctrl+C: a shortcut, which cancels.
        calls.clear();
        QVERIFY(xdotool({"keydown", ctrl}));
        QTRY_COMPARE(calls, QStringList{"hold"});
        QVERIFY(xdotool({"key", "c"}));
        QTRY_COMPARE(calls, (QStringList{"hold", "cancel"}));
        QVERIFY(xdotool({"keyup", ctrl}));
        QTRY_COMPARE(calls.size(), 3);

        // Escape cancels only while recording.
        calls.clear();
        triggers.setRecording(true);
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_COMPARE(calls, QStringList{"cancel"});
        triggers.setRecording(false);
        QVERIFY(xdotool({"key", "Escape", "y"}));
        QTRY_COMPARE(field.text(), QString(" xy"));
        QCOMPARE(calls, QStringList{"cancel"});
    }

    // The hold key let go just before a grab (recording starts and Escape is
    // grabbed, as the microphone comes up): the grab's round trip reads the
    // release off the connection, and the release is handled all the same,
    // not when the next key comes.
    void releaseBeforeAGrab()
    {
        X11DictationInput input("Control_R");
        QList<TriggerEvent::Kind> held;
        TriggerInput::Events events;
        events.event = [&](const TriggerEvent &event) {
            if (event.key == TriggerEvent::Key::hold)
                held << event.kind;
        };
        QVERIFY(input.start(std::move(events)));
        const QString ctrl = keyCode(XK_Control_R);
        const auto releaseCtrl = qScopeGuard([&] { xdotool({"keyup", ctrl}); });
        QVERIFY(xdotool({"keydown", ctrl}));
        QTRY_COMPARE(held, QList{TriggerEvent::Kind::keyDown});

        // A listener of its own: once the release reaches it, the server has
        // sent it to the input's connection too.
        Display *d = XOpenDisplay(nullptr);
        QVERIFY(d);
        const auto closeDisplay = qScopeGuard([d] { XCloseDisplay(d); });
        int opcode = 0, event = 0, error = 0;
        QVERIFY(XQueryExtension(d, "XInputExtension", &opcode, &event, &error));
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
        XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
        XSync(d, False);

        // No event of this test's loop runs from the release to the grab.
        QVERIFY(xdotool({"keyup", ctrl}));
        bool released = false;
        QElapsedTimer waited;
        waited.start();
        while (!released && waited.elapsed() < 10000) {
            if (!XPending(d)) {
                pollfd fd{ConnectionNumber(d), POLLIN, 0};
                poll(&fd, 1, 100);
                continue;
            }
            XEvent next;
            XNextEvent(d, &next);
            released = next.xcookie.type == GenericEvent && next.xcookie.extension == opcode
                       && next.xcookie.evtype == XI_RawKeyRelease;
        }
        QVERIFY(released);
        input.grabEscape(true);
        QTRY_COMPARE(held, (QList{TriggerEvent::Kind::keyDown, TriggerEvent::Kind::keyUp}));
        input.grabEscape(false);
    }
};

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    X11DictationInputTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_x11_dictation_input.moc"
