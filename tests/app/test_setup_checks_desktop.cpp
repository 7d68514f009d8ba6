// uses-x-display uses-audio-server
// The first-run setup window of the real app on the test display and sound
// server: its checks are read again whenever the window becomes active, so a
// microphone that went away meanwhile shows as denied, and the denied row
// still offers "Allow", which tries the microphone again once it is back.
#include "desktop_fixture.h"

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
    const QImage image = screen.grab(area);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 140;
    return dark;
}
int greenIn(const TestSupport::Desk &screen, const QRect &area)
{
    const QImage image = screen.grab(area);
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            green += c.green() > 150 && c.red() < 120 && c.blue() < 150;
        }
    return green;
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

        // The microphone's row: its state at the right, where a denied row
        // puts "Allow" left of "Open Settings" and an allowed one its green
        // mark.
        const QRect secondButton(frame.left() + 505, frame.top() + 280, 90, 32);
        const QRect state(frame.left() + 600, frame.top() + 275, 110, 40);
        // Found at first: "Allow" alone, where the second button would be is
        // empty (once the window is drawn: white where the margin is).
        const QRect margin(frame.left() + 5, frame.top() + 300, 20, 20);
        QTRY_COMPARE_WITH_TIMEOUT(darkIn(screen, margin), 0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(darkIn(screen, state) > 20, 15000);
        QVERIFY(screen.settled(frame, 300, 10000));
        QCOMPARE(darkIn(screen, secondButton), 0);

        // The microphone goes (the default input becomes an output's monitor)
        // while another window is active; coming back reads the checks again.
        QVERIFY(setDefaultSource("pelko_out.monitor"));
        Window other = XCreateSimpleWindow(screen.d, DefaultRootWindow(screen.d), 20, 20, 120, 120, 0, 0, 0xffffff);
        XMapWindow(screen.d, other);
        XSync(screen.d, False);
        const auto away = qScopeGuard([&] {
            XDestroyWindow(screen.d, other);
            XSync(screen.d, False);
        });
        // Qt takes its window as inactive only when the focus has not come
        // back 400 ms after it left (a focus change between its own windows
        // would come in that time), and no sign of it shows on the screen: the
        // other window holds the focus past that, longer in each round on a
        // machine too busy to keep the time.
        const auto denied = [&] { return darkIn(screen, secondButton) > 20; };  // "Allow" offered again
        for (int round = 1; round <= 4 && !denied(); ++round) {
            QVERIFY(xdotool({"windowfocus", "--sync", QString::number(other)}));
            QTest::qWait(600 * round);
            QVERIFY(xdotool({"windowfocus", "--sync", QString::number(setup)}));
            if (QTest::qWaitFor(denied, 5000))
                break;
        }
        QVERIFY(denied());
        QVERIFY(screen.settled(frame, 300, 10000));
        QCOMPARE(greenIn(screen, state), 0);

        // Back, the microphone is tried from the denied row's "Allow".
        QVERIFY(setDefaultSource("pelko_virtmic"));
        QVERIFY(clickAt(secondButton.center()));
        QTRY_VERIFY_WITH_TIMEOUT(greenIn(screen, state) > 20, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(darkIn(screen, secondButton), 0, 10000);
    }
};

QTEST_GUILESS_MAIN(SetupChecksDesktopTest)
#include "test_setup_checks_desktop.moc"
