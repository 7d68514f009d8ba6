// uses-x-display uses-audio-server
// The real app on the test display: one pill window at the bottom centre
// that floats above everything without taking the focus, lets clicks through
// around itself, grows under the pointer, and whose stop button ends the
// recording that Ctrl+Alt+N started.
#include "desktop_fixture.h"
#include "library/capture_record.h"

#include <QtTest>

#include <X11/Xlib.h>

namespace {

using TestSupport::Desk;
using TestSupport::xdotool;

QString thoughtFolder(const QString &root)
{
    const QStringList found = QDir(root + "/captures").entryList({"*-thought*"}, QDir::Dirs);
    return found.isEmpty() ? QString() : root + "/captures/" + found.first();
}

} // namespace

class PillDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    // Under the desk's window managers and on a bare display alike: placed
    // at the bottom centre of the area the panels leave, in no window
    // manager's frame (a frame would take the clicks meant for the windows
    // beneath), never focused, and kept above the windows opened after it,
    // the Library's too, with clicks on its empty part reaching them.
    void pillUnderWindowManagers_data()
    {
        QTest::addColumn<QString>("manager");
        QTest::newRow("openbox") << "openbox";
        QTest::newRow("jwm") << "jwm";
        QTest::newRow("icewm") << "icewm";
        QTest::newRow("bare") << "none";
    }
    void pillUnderWindowManagers()
    {
        QFETCH(QString, manager);
        TestSupport::SwappedWindowManager swapped(manager);
        QVERIFY2(swapped.started(), qPrintable(manager));
        TestSupport::DesktopFixture desk;  // no set-up window in the way
        const Desk &screen = desk.screen;
        QVERIFY2(desk.startWithPill(), desk.tail());
        const Window pill = screen.pills().first();

        const QRect area = screen.workArea();
        QTRY_COMPARE(screen.geometry(pill), QRect(area.center().x() + 1 - 360, area.bottom() + 1 - 720, 720, 720));
        QVERIFY(!screen.framed(pill));
        QVERIFY(!screen.acceptsFocus(pill));
        const int centre = area.center().x() + 1;
        const QRect resting(centre - 29, area.bottom() + 1 - 4 - 18, 58, 18);
        QTRY_COMPARE(screen.inputShape(pill), QList<QRect>{resting});

        // A window opened over its place, as the window manager puts it.
        const QPoint through(centre, resting.top() - 200);
        const Window below = screen.openWindow(QRect(through - QPoint(150, 150), QSize(300, 300)));
        QTRY_VERIFY(screen.mapped(below) && screen.geometry(below).contains(through));
        QTRY_VERIFY(screen.above(pill, below));
        QVERIFY(!screen.hasFocus(pill));

        // A click on the pill's empty part reaches it.
        XSelectInput(screen.d, below, ButtonPressMask);
        XSync(screen.d, False);
        QVERIFY(xdotool({"mousemove", QString::number(through.x()), QString::number(through.y()), "click", "1"}));
        XEvent event;
        bool reached = false;  // QTRY evaluates its condition again after success
        QTRY_VERIFY_WITH_TIMEOUT(reached = reached || XCheckTypedWindowEvent(screen.d, below, ButtonPress, &event), 5000);
        // The click raised it under a window manager: the pill is back on top.
        QTRY_VERIFY(screen.above(pill, below));
        XDestroyWindow(screen.d, below);
        XSync(screen.d, False);

        // The Library, opened over everything, stays under it too.
        QCOMPARE(desk.again(), 0);
        QVERIFY(desk.waitForLibrary());
        QTRY_VERIFY(screen.above(pill, desk.libraryWindow()));
        xdotool({"mousemove", "5", "5"});
    }

    void pillOnTheDesktop()
    {
        TestSupport::DesktopFixture desk;  // no set-up window in the way
        const TestSupport::TempHome &home = desk.home;
        const Desk &screen = desk.screen;
        QVERIFY2(desk.startWithPill(), desk.tail());
        const Window pill = screen.pills().first();
        const QRect area = screen.workArea();
        const int centre = area.center().x() + 1;
        const QRect resting(centre - 29, area.bottom() + 1 - 4 - 18, 58, 18);
        QTRY_COMPARE(screen.inputShape(pill), QList<QRect>{resting});

        // Under the pointer the pill grows; leaving shrinks it again.
        const QPoint onPill = resting.center();
        xdotool({"mousemove", QString::number(onPill.x()), QString::number(onPill.y())});
        QTRY_COMPARE_WITH_TIMEOUT(screen.inputShape(pill).value(0).size(), QSize(248, 42), 5000);
        xdotool({"mousemove", "5", "5"});
        QTRY_COMPARE_WITH_TIMEOUT(screen.inputShape(pill), QList<QRect>{resting}, 5000);

        // Ctrl+Alt+N records a spoken note: the recording form.
        QVERIFY(xdotool({"key", "ctrl+alt+n"}));
        QString folder;
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = thoughtFolder(home.root())).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(screen.inputShape(pill).value(0).size(), QSize(248, 38), 5000);
        // Notes make the capture worth keeping.
        QVERIFY(TestSupport::writeFile(folder + "/notes.md", "stop from the pill"));

        // Hovered, the form is 340 wide with its second row; the stop button
        // ends the top row.
        const QPoint formCentre = screen.inputShape(pill).value(0).center();
        xdotool({"mousemove", QString::number(formCentre.x()), QString::number(formCentre.y())});
        QTRY_COMPARE_WITH_TIMEOUT(screen.inputShape(pill).value(0).size(), QSize(352, 78), 5000);
        const QRect form = screen.inputShape(pill).value(0).adjusted(6, 4, -6, -4);
        const QPoint stop(form.right() + 1 - 4 - 11, form.top() + 15);
        // Wait until the button is drawn there and the morph has settled: its
        // glyph shows and its pixels stop changing.
        const QRect glyph(stop - QPoint(5, 5), QSize(10, 10));
        QImage last;
        bool settled = false;
        QTRY_VERIFY_WITH_TIMEOUT(settled = settled || [&] {
            const QImage now = screen.grab(glyph);
            int lit = 0;
            for (int y = 0; y < now.height(); ++y)
                for (int x = 0; x < now.width(); ++x)
                    lit += qGray(now.pixel(x, y)) > 100;
            const bool same = lit > 20 && now == last;
            last = now;
            return same;
        }(), 10000);
        QVERIFY(xdotool({"mousemove", QString::number(stop.x()), QString::number(stop.y()), "click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(CaptureMeta::decode(TestSupport::readAll(folder + "/meta.json"))->endedAt.has_value(),
                                 20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            home.logLines().filter(QRegularExpression("INFO \\[capture\\] stop pressed$")).size(), 1, 5000);
        QVERIFY(home.logLines().filter(QRegularExpression("start pressed")).size() == 1);  // nothing new started
        xdotool({"mousemove", "5", "5"});
    }
};

QTEST_GUILESS_MAIN(PillDesktopTest)
#include "test_pill_desktop.moc"
