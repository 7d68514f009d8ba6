// uses-x-display uses-audio-server
// The real app on the test display with a meeting in ten minutes and one
// promise due: a click on the resting pill opens its home page with both, a
// click in another window closes it, and Down and Return start notes for the
// meeting.
#include "desktop_fixture.h"
#include "library/capture_record.h"

#include <QtTest>

#include <X11/Xlib.h>

namespace {

using TestSupport::Desk;
using TestSupport::xdotool;

// The visible pill inside its input shape (the shape adds 6 and 4 points of margin).
QRect pillFrame(const Desk &screen, Window pill)
{
    return screen.inputShape(pill).value(0).adjusted(6, 4, -6, -4);
}

bool clickAt(const QPoint &p)
{
    return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

QString folderOf(const QString &root, const QString &kind)
{
    const QStringList found = QDir(root + "/captures").entryList({"*-" + kind + "*"}, QDir::Dirs);
    return found.isEmpty() ? QString() : root + "/captures/" + found.first();
}

} // namespace

class HomeDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void homePageRunsTheSelectedEntry()
    {
        // No set-up window, and no reminder of the promise holding the pill.
        TestSupport::DesktopFixture desk("promiseRemindersEnabled=false\ndailyIdeasEnabled=false");
        const TestSupport::TempHome &home = desk.home;
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        QVERIFY(TestSupport::writeFile(home.root() + "/memory/promises.md",
                                       "# Promises\n\n- [ ] Send the pilot contract · Me → [[people/ana-lima|Ana Lima]] · due "
                                           + today.toUtf8() + " · " + today.toUtf8() + " ^p-aaa001\n"));
        // A meeting without other people: no brief is written for it.
        const QString calendars = home.path() + "/calendars";
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(600);
        QVERIFY(TestSupport::writeFile(
            calendars + "/work/sync.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:sync-1\r\nSUMMARY:Team sync\r\n"
            "DTSTART:" + start.toString("yyyyMMdd'T'HHmmss'Z'").toUtf8()
                + "\r\nDURATION:PT30M\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
        desk.setEnv("PELKO_CALENDARS", calendars.toUtf8());

        const Desk &screen = desk.screen;
        QVERIFY2(desk.startWithPill(), desk.tail());
        const Window pill = screen.pills().first();
        QTRY_VERIFY_WITH_TIMEOUT(!home.logLines().filter("agenda: 1 events").isEmpty(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 46, 10000);

        // A click on the resting pill opens the home page with the new note,
        // the meeting and the promise.
        // The pointer rests on the pill until it grows and clicks it (again
        // while the click lands before the grown band takes it), then leaves.
        auto openHome = [&] {
            const QRect rest = pillFrame(screen, pill);
            xdotool({"mousemove", QString::number(rest.center().x()), QString::number(rest.center().y())});
            const bool opened = QTest::qWaitFor(
                [&] {
                    const QRect now = pillFrame(screen, pill);
                    return now.width() == 560 || (now.width() > rest.width() && clickAt(now.center()) && false);
                },
                10000);
            return xdotool({"mousemove", "5", "5"}) && opened;
        };
        QVERIFY2(openHome(), qPrintable(home.logTail()));
        QTRY_VERIFY_WITH_TIMEOUT(
            !home.logLines().filter(QRegularExpression("INFO \\[pill\\] home: now, event-sync-1@\\d+, promise-p-aaa001$"))
                 .isEmpty(),
            5000);
        // Header, three rows under two headings and the footer.
        QTRY_VERIFY_WITH_TIMEOUT(pillFrame(screen, pill).height() > 48 + 3 * 40 + 40, 5000);

        // A click in another window closes the page.
        Window other = XCreateSimpleWindow(screen.d, DefaultRootWindow(screen.d), 20, 20, 200, 150, 0, 0, 0xffffff);
        XMapWindow(screen.d, other);
        XSync(screen.d, False);
        QVERIFY(clickAt(QPoint(100, 80)));
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 46, 10000);
        XDestroyWindow(screen.d, other);
        XSync(screen.d, False);

        // Open again: Down selects the meeting, Return takes notes for it.
        QVERIFY2(openHome(), qPrintable(home.logTail()));
        QVERIFY(xdotool({"key", "Down"}));
        QVERIFY(xdotool({"key", "Return"}));
        QString folder;
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = folderOf(home.root(), "meeting")).isEmpty(), 15000);
        // The capture belongs to the meeting (its meta.json follows its folder).
        auto eventOf = [&] {
            const auto meta = CaptureMeta::decode(TestSupport::readAll(folder + "/meta.json"));
            return meta ? meta->eventID.value_or("none") : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(eventOf(), QString("sync-1"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pillFrame(screen, pill).width() != 560, 10000);
    }
};

QTEST_GUILESS_MAIN(HomeDesktopTest)
#include "test_home_desktop.moc"
