// uses-x-display uses-audio-server
// The real app on the test display with a fresh home and no calendars: on the
// Library's Today page "Connect calendar" clicked with xdotool makes a first
// calendar and the reminders list; "Add to Calendar" on a note's hand-off and
// Return then put the event into that calendar at once, and meeting prep (the
// Today card's source) lists it. The same from Settings: "Connect calendar"
// there, then an Ask answer proposing an event and its button.
#include "desktop_fixture.h"
#include "ical_files.h"
#include "library/context_library.h"
#include "qml_smoke.h"
#include "ui/library_window/library_view_model.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QtTest>

using TestSupport::Desk;
using TestSupport::xdotool;

namespace {

QStringList eventTitles(const QString &folder)
{
    QStringList found;
    TestSupport::forEachIcalComponent(folder, ICAL_VEVENT_COMPONENT, [&found](const QString &, icalcomponent *c) {
        found << QString::fromUtf8(icalcomponent_get_summary(c));
    });
    return found;
}

// A fresh home where setup was finished, with the app's calendars folder
// (not there yet) in it for as long as the test runs.
struct SetUpHome
{
    TestSupport::DesktopFixture fixture;
    TestSupport::TempHome &home = fixture.home;
    QString calendars = home.path() + "/.calendars";
    SetUpHome() { fixture.setEnv("PELKO_CALENDARS", calendars.toUtf8()); }
};

// The pill's own rectangle: its click area less the margins around it.
QRect pillRect(const Desk &desk, Window pill)
{
    const QList<QRect> shape = desk.inputShape(pill);
    return shape.isEmpty() ? QRect() : shape.first().adjusted(6, 4, -6, -4);
}

// How many presses of Tab move the keyboard focus of a fresh settings window
// to its "Connect calendar" button, and then, once that button has gone (the
// calendar connected), on to "Your email address": the same form laid out
// here. Nothing when either cannot be reached.
std::optional<std::pair<int, int>> tabsToConnectThenEmail()
{
    auto form = QmlSmoke::load(QUrl("qrc:/qml/SettingsWindow.qml"), QSize(620, 620));
    QQuickItem *connect = form.errors.isEmpty() ? QmlSmoke::findItem(form.root(), "connectCalendar") : nullptr;
    QQuickItem *email = connect ? QmlSmoke::findItem(form.root(), "ownEmail") : nullptr;
    if (!email)
        return std::nullopt;
    form.window->requestActivate();
    if (!QTest::qWaitForWindowActive(form.window.get()) || !connect->isVisible())
        return std::nullopt;
    const auto tabsTo = [&](QQuickItem *item) {
        for (int tabs = 1; tabs <= 120; ++tabs) {
            QTest::keyClick(form.window.get(), Qt::Key_Tab);
            if (item->hasActiveFocus())
                return tabs;
        }
        return -1;
    };
    const int toConnect = tabsTo(connect);
    if (toConnect < 0)
        return std::nullopt;
    connect->setVisible(false);  // as "Connected" takes its place
    const int toEmail = tabsTo(email);
    if (toEmail < 0)
        return std::nullopt;
    return std::make_pair(toConnect, toEmail);
}

} // namespace

class CalendarConnectDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void connectThenAddAnEvent()
    {
        SetUpHome setUp;
        TestSupport::TempHome &home = setUp.home;
        const QString calendars = setUp.calendars;

        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        CaptureRecord note =
            lib.createCapture(CaptureKind::thought, "Budget chat", {"mic"}, QDateTime::currentDateTime().addSecs(-3600));
        note.meta.endedAt = note.meta.startedAt.addSecs(90);
        QVERIFY(lib.save(note));
        lib.writeTranscript({TestSupport::segment(Speaker::me, 1, "Book the budget review for tomorrow.")}, note);
        const QDateTime start(QDate::currentDate().addDays(1), QTime(15, 0));
        QVERIFY(TestSupport::writeFile(note.folder + "/handoffs/followup.md",
                                       ("## Book the review\n**Event:** Budget review\n**When:** "
                                        + start.toString("yyyy-MM-dd HH:mm") + "\n**Length:** 45 min\n")
                                           .toUtf8()));

        QVERIFY2(setUp.fixture.start(), setUp.fixture.tail());
        // Meeting prep's first look comes on the turn of the event loop after "ready".
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [prep] calendar access: 0").size() >= 1, 15000);

        // Where the Today card's button and the hand-off buttons lie: the same
        // window laid out here.
        lib.reloadEngines(true);
        auto &state = LibraryState::shared();
        std::optional<SidebarItem> selected = SidebarItem::page(SidebarItem::Kind::today);
        state.selection = [&] { return selected; };
        LibraryViewModel::shared().selectionChanged();

        const Desk &desk = setUp.fixture.screen;
        QCOMPARE(setUp.fixture.again({"--open", "today"}), 0);
        QVERIFY(setUp.fixture.waitForLibrary());
        const Window window = setUp.fixture.libraryWindow();
        const QRect frame = setUp.fixture.libraryFrame();
        const QPoint connect = setUp.fixture.measure(frame, "connectCalendar").center();
        QVERIFY(!connect.isNull());

        const auto click = [&](const QPoint &at) {
            const QImage before = desk.grab(frame);
            return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"})
                   && QTest::qWaitFor([&] { return desk.grab(frame) != before; }, 15000) && desk.settled(frame, 200, 15000);
        };
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(window)}));
        QVERIFY(desk.settled(frame, 200, 15000));

        // "Connect calendar": a first calendar and the reminders list.
        QVERIFY(click(connect));
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readAll(calendars + "/calendar/displayname"), QByteArray("Calendar"), 15000);
        QVERIFY(QFileInfo(calendars + "/corvalint-bar/displayname").isFile());
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [prep] calendar access: 3").size() == 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(
            home.logLines().filter("INFO [calendar] created the calendar 'Calendar' in " + calendars + "/calendar")
                .size(),
            1, 5000);

        // The note's hand-off: "Add to Calendar", then Return in its sheet.
        QCOMPARE(setUp.fixture.again({"--open", "capture/" + note.id()}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [library] page captureDetail " + note.id()).size() == 1,
                                 15000);
        selected = SidebarItem::capture(note.id());
        LibraryViewModel::shared().selectionChanged();
        state.setTab(LibraryTab::handoffs);
        const QList<QRect> handoffs = setUp.fixture.measure(frame, {"handoffsTab", "addToCalendar"});
        QVERIFY(!handoffs[0].isEmpty() && !handoffs[1].isEmpty());
        const QPoint tab = handoffs[0].center();
        const QPoint add = handoffs[1].center();
        QVERIFY(desk.settled(frame, 200, 15000));
        QVERIFY(click(tab));
        QVERIFY(click(add));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(eventTitles(calendars + "/calendar"), QStringList{"Budget review"}, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(home.logLines()
                                      .filter(QRegularExpression("INFO \\[action\\] calendar: added 'Budget review' "
                                                                 "at .* to 'Calendar' \\(no account\\) id="))
                                      .size(),
                                  1, 5000);
        // The calendar change is read at once: the event is on the agenda.
        QTRY_VERIFY_WITH_TIMEOUT(!home.logLines().filter(QRegularExpression("agenda: [1-9]")).isEmpty(),
                                 15000);
    }

    // Settings → "Connect calendar", then a question whose answer proposes an
    // event: the pill's button writes it into the new calendar, and meeting
    // prep, the Today card's source, has it on the agenda. Between them, the
    // address typed into "Your email address" takes a meeting the user
    // declined off the agenda.
    void connectInSettingsThenAskForAnEvent()
    {
        SetUpHome setUp;
        TestSupport::TempHome &home = setUp.home;
        const QString calendars = setUp.calendars;
        // The fake agent, found as the user's own "claude", proposes the event.
        QVERIFY(!setUp.fixture.useFakeAgent().isEmpty());
        const QDateTime start(QDate::currentDate().addDays(1), QTime(15, 0));
        const QString answer = "Booked for tomorrow:\n**Event:** Budget review\n**When:** "
                               + start.toString("yyyy-MM-dd HH:mm") + "\n**Length:** 45 min\nACTION: calendar";
        QVERIFY(setUp.fixture.agentReplies(TestSupport::DesktopFixture::agentResult(answer)));

        const auto tabs = tabsToConnectThenEmail();
        QVERIFY(tabs);

        const Desk &desk = setUp.fixture.screen;
        QVERIFY2(setUp.fixture.startWithPill(), setUp.fixture.tail());
        const Window pill = desk.pills().first();

        // Settings, from the Library's sidebar.
        LibraryState::shared().selection = [] { return std::optional<SidebarItem>(SidebarItem::page(SidebarItem::Kind::today)); };
        LibraryViewModel::shared().selectionChanged();
        QCOMPARE(setUp.fixture.again({"--open", "today"}), 0);
        QVERIFY(setUp.fixture.waitForLibrary());
        const QRect frame = setUp.fixture.libraryFrame();
        const QPoint gear = setUp.fixture.measure(frame, "settingsTool").center();
        QVERIFY(!gear.isNull());
        QVERIFY(desk.settled(frame, 200, 15000));
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            QVERIFY(xdotool({"mousemove", "--sync", QString::number(gear.x()), QString::number(gear.y()), "click", "1"}));
            shown = QTest::qWaitFor([&] { return !desk.windows("Corvalint Bar Settings").isEmpty(); }, 10000);
        }
        QVERIFY(shown);

        // "Connect calendar", reached with the keyboard: the section lies
        // below the window's fold.
        const QString settings = QString::number(desk.windows("Corvalint Bar Settings").first());
        QVERIFY(desk.settled(desk.geometry(desk.windows("Corvalint Bar Settings").first()), 200, 15000));
        QVERIFY(xdotool({"windowfocus", "--sync", settings}));
        const auto press = [&](int tabCount, const QStringList &then) {
            QStringList keys{"key", "--window", settings, "--delay", "30"};
            for (int i = 0; i < tabCount; ++i)
                keys << "Tab";
            return xdotool(keys + then);
        };
        QVERIFY(press(tabs->first, {"space"}));
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readAll(calendars + "/calendar/displayname"), QByteArray("Calendar"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [prep] calendar access: 3").size() == 1, 15000);

        // A meeting tomorrow that the user declined: until the calendar knows
        // who the user is, it is on the agenda; "Your email address" takes it off.
        QVERIFY(TestSupport::writeFile(
            calendars + "/calendar/declined.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:declined\r\n"
            "SUMMARY:Offsite\r\nDTSTART:" + start.addSecs(-4 * 3600).toUTC().toString("yyyyMMdd'T'HHmmss'Z'").toUtf8()
                + "\r\nDTEND:" + start.addSecs(-3 * 3600).toUTC().toString("yyyyMMdd'T'HHmmss'Z'").toUtf8()
                + "\r\nATTENDEE;CN=Me;PARTSTAT=DECLINED:mailto:me@work.org\r\n"
                  "ATTENDEE;CN=Ann Lee:mailto:ann@example.com\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!home.logLines().filter("agenda: 1 events through tomorrow").isEmpty(), 15000);
        QVERIFY(press(tabs->second, {}));
        QVERIFY(xdotool({"type", "--window", settings, "--delay", "30", "me@work.org"}));
        QVERIFY(press(1, {}));  // leaving the field stores it
        QTRY_VERIFY_WITH_TIMEOUT(!home.logLines().filter("agenda: 0 events through tomorrow").isEmpty(), 15000);
        // The change holds at once; the file takes it on the background writer.
        QTRY_COMPARE_WITH_TIMEOUT(QSettings(home.path() + "/.config/Pelko/settings.conf", QSettings::IniFormat)
                                      .value("ownEmail")
                                      .toString(),
                                  QString("me@work.org"), 10000);

        // The question, typed into the pill; the answer's review and its button.
        QVERIFY(xdotool({"windowraise", QString::number(pill)}));
        QVERIFY(xdotool({"key", "ctrl+alt+a"}));
        QTRY_COMPARE_WITH_TIMEOUT(pillRect(desk, pill).size(), QSize(480, 44), 10000);
        QVERIFY(desk.settled(pillRect(desk, pill), 150, 10000));
        // The band asks for the keyboard as it opens: type once it has it.
        QTRY_VERIFY_WITH_TIMEOUT(desk.hasFocus(pill), 10000);
        // No "a", "b", "n" or "s" in it: a late key could read as a hot key.
        QVERIFY(xdotool({"type", "--delay", "40", "i need time for the review"}));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [ask] answer shown in the pill").size() == 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(pillRect(desk, pill).width(), 460, 10000);
        QVERIFY(desk.settled(pillRect(desk, pill), 150, 10000));
        const QRect page = pillRect(desk, pill);
        // "Add event", the primary button at the trailing end of the last row.
        const QPoint add(page.right() - 16 - 30, page.bottom() - 14 - 15);
        QVERIFY(xdotool({"mousemove", QString::number(add.x()), QString::number(add.y()), "click", "1"}));
        const auto titles = [&] {
            QStringList found = eventTitles(calendars + "/calendar");
            found.sort();
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(titles(), (QStringList{"Budget review", "Offsite"}), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(home.logLines()
                                      .filter(QRegularExpression("INFO \\[action\\] calendar: added 'Budget review' "
                                                                 "at .* to 'Calendar' \\(no account\\) id="))
                                      .size(),
                                  1, 5000);
        // Only the new event: the declined one stays off.
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("agenda: ")).last().endsWith(
                                     "agenda: 1 events through tomorrow, 0 with people"),
                                 15000);
    }
};

QTEST_MAIN(CalendarConnectDesktopTest)
#include "test_calendar_connect_desktop.moc"
