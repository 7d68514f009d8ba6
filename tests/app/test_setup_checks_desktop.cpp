// uses-x-display uses-audio-server
// The first-run setup window of the real app on the test display and sound
// server, under a window manager: its checks are read again whenever the
// window becomes active, so a microphone that went away meanwhile shows as
// denied, and the denied row still offers "Allow", which tries the
// microphone again once it is back.
#include "desktop_fixture.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>

#include <X11/Xlib.h>

using TestSupport::clickAt;
using TestSupport::xdotool;

namespace {

const QString setupTitle = QStringLiteral("Set up Corvalint Bar");

bool setDefaultSource(const QString &name)
{
    return TestSupport::runFor("pactl", {"set-default-source", name}) == 0;
}

// How many pixels of an area are dark (text and button borders), and how
// many are the green of an allowed item.
int darkIn(const TestSupport::Desk &screen, const QRect &area)
{
    return screen.pixels(area, [](const QColor &c) { return qGray(c.rgb()) < 140; });
}
int greenIn(const TestSupport::Desk &screen, const QRect &area)
{
    return screen.pixels(area, [](const QColor &c) { return c.green() > 90 && c.green() > c.red() + 50 && c.green() > c.blue() + 40; });
}

// Whether the app has handled every X event sent to it so far: a black
// square mapped over a white part of its window and taken away again leaves
// its black there (the app's windows have no background the server could
// paint) until the app, on the expose event, draws the part anew.
bool caughtUp(const TestSupport::Desk &screen, const QRect &white)
{
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(screen.d, DefaultScreen(screen.d));
    const Window cover = XCreateWindow(screen.d, DefaultRootWindow(screen.d), white.x(), white.y(),
                                       uint(white.width()), uint(white.height()), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(screen.d, cover);
    XSync(screen.d, False);
    const bool shown = QTest::qWaitFor([&] { return screen.grey(white.center(), 4) < 20; }, 5000);
    XDestroyWindow(screen.d, cover);
    XSync(screen.d, False);
    return shown && QTest::qWaitFor([&] { return screen.grey(white.center(), 4) > 235; }, 15000);
}

} // namespace

class SetupChecksDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing({"xdotool", "pactl"}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void checksFollowTheMicrophone()
    {
        TestSupport::DesktopFixture desk({}, false);
        const TestSupport::Desk &screen = desk.screen;
        QVERIFY(setDefaultSource("pelko_virtmic"));
        // The test's sound server keeps its microphone for the tests after this one.
        const auto restore = qScopeGuard([] { setDefaultSource("pelko_virtmic"); });
        QVERIFY2(desk.start(), desk.tail());
        QTRY_COMPARE_WITH_TIMEOUT(screen.windows(setupTitle).size(), 1, 15000);
        const Window setup = screen.windows(setupTitle).first();
        QRect frame;
        QTRY_COMPARE_WITH_TIMEOUT((frame = screen.geometry(setup)).size(), QSize(760, 720), 10000);

        // The microphone's row: its state at the right end, where "Allow"
        // stands while it is untried or denied, and the green mark once allowed.
        const QRect state(frame.left() + 600, frame.top() + 275, 110, 40);
        const QRect margin(frame.left() + 5, frame.top() + 300, 20, 20);
        QTRY_COMPARE_WITH_TIMEOUT(darkIn(screen, margin), 0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(darkIn(screen, state) > 20, 15000);
        QVERIFY(screen.settled(frame, 300, 10000));
        const auto logged = [&](const QString &line) { return desk.count("INFO [setup] " + line) > 0; };

        // The microphone goes (the default input becomes an output's monitor)
        // while another window is active; coming back reads the checks again.
        QVERIFY(setDefaultSource("pelko_out.monitor"));
        const Window other = screen.openWindow(QRect(20, 20, 120, 120));
        const auto away = qScopeGuard([&] {
            XDestroyWindow(screen.d, other);
            XSync(screen.d, False);
        });
        // Qt takes its window as inactive only when the focus has not come
        // back 400 ms (of the app's own time) after the app saw it leave; no
        // sign of that shows on the screen. So the other window holds the
        // focus until the app has seen it go (it answers a later event) and,
        // 400 ms after that, has answered another one: on a busy machine an
        // app that is slow to answer keeps the focus away for longer.
        const auto denied = [&] { return logged("microphone denied"); };
        for (int round = 1; round <= 3 && !denied(); ++round) {
            QVERIFY(xdotool({"windowactivate", "--sync", QString::number(other)}));
            QVERIFY(caughtUp(screen, margin));
            QElapsedTimer away;
            away.start();
            QVERIFY(QTest::qWaitFor([&] { return away.elapsed() >= 450 * round && caughtUp(screen, margin); }, 30000));
            QVERIFY(xdotool({"windowactivate", "--sync", QString::number(setup)}));
            if (QTest::qWaitFor(denied, 5000))
                break;
        }
        QVERIFY(denied());
        QVERIFY(screen.settled(frame, 300, 10000));
        QCOMPARE(greenIn(screen, state), 0);

        // Back, the microphone is tried from the denied row's "Allow". A click
        // can be lost on a busy machine: it is tried again while the row still
        // offers "Allow".
        QVERIFY(setDefaultSource("pelko_virtmic"));
        const auto allowed = [&] { return greenIn(screen, state) > 20; };
        for (int click = 0; click < 3 && !allowed(); ++click) {
            QVERIFY(clickAt(state.center()));
            if (QTest::qWaitFor(allowed, 10000))
                break;
        }
        QVERIFY(allowed());
        QVERIFY(logged("microphone allowed"));
    }
};

QTEST_GUILESS_MAIN(SetupChecksDesktopTest)
#include "test_setup_checks_desktop.moc"
