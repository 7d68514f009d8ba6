// uses-x-display
// The real app on the test display with a fresh home and no calendars: on the
// Library's Today page "Connect calendar" clicked with xdotool makes a first
// calendar and the reminders list; "Add to Calendar" on a note's hand-off and
// Return then put the event into that calendar at once, and meeting prep (the
// Today card's source) lists it.
#include "desktop_fixture.h"
#include "ical_files.h"
#include "library/context_library.h"
#include "qml_smoke.h"
#include "ui/library_window/library_view_model.h"

#include <QQuickItem>
#include <QQuickView>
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
        TestSupport::DesktopFixture fixture;
        const TestSupport::TempHome &home = fixture.home;
        const QString calendars = home.path() + "/.calendars";  // not there yet
        fixture.setEnv("PELKO_CALENDARS", calendars.toUtf8());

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

        QVERIFY2(fixture.start(), fixture.tail());
        QVERIFY(home.logLines().filter("INFO [prep] calendar access: 0").size() >= 1);

        // Where the Today card's button and the hand-off buttons lie: the same
        // window laid out here.
        lib.reloadEngines(true);
        auto &state = LibraryState::shared();
        std::optional<SidebarItem> selected = SidebarItem::page(SidebarItem::Kind::today);
        state.selection = [&] { return selected; };
        LibraryViewModel::shared().selectionChanged();

        const Desk &desk = fixture.screen;
        QCOMPARE(fixture.again({"--open", "today"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar Library").size(), 1, 15000);
        const Window window = desk.windows("Corvalint Bar Library").first();
        QTRY_VERIFY_WITH_TIMEOUT(desk.geometry(window).width() >= LibraryViewModel::minimumWidth, 10000);
        const QRect frame = desk.geometry(window);
        auto measured = std::make_unique<QmlSmoke::LoadedView>(QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), frame.size()));
        QVERIFY2(measured->errors.isEmpty(), qPrintable(measured->errors.join('\n')));
        const auto spot = [&](const QString &name) {
            QQuickItem *item = QmlSmoke::findItem(measured->root(), name);
            if (!item || !item->isVisible())
                return QPoint();
            return frame.topLeft() + item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        };
        QTRY_VERIFY(!spot("connectCalendar").isNull());
        measured->window->grabWindow();
        const QPoint connect = spot("connectCalendar");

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
        QCOMPARE(home.logLines().filter("INFO [calendar] created the calendar 'Calendar' in " + calendars + "/calendar")
                     .size(),
                 1);

        // The note's hand-off: "Add to Calendar", then Return in its sheet.
        QCOMPARE(fixture.again({"--open", "capture/" + note.id()}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [library] page captureDetail " + note.id()).size() == 1,
                                 15000);
        selected = SidebarItem::capture(note.id());
        LibraryViewModel::shared().selectionChanged();
        measured = std::make_unique<QmlSmoke::LoadedView>(QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), frame.size()));
        QTRY_VERIFY(!spot("handoffsTab").isNull());
        const QPoint tab = spot("handoffsTab");
        state.setTab(LibraryTab::handoffs);
        QTRY_VERIFY(!spot("addToCalendar").isNull());
        measured->window->grabWindow();
        const QPoint add = spot("addToCalendar");
        QVERIFY(desk.settled(frame, 200, 15000));
        QVERIFY(click(tab));
        QVERIFY(click(add));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(eventTitles(calendars + "/calendar"), QStringList{"Budget review"}, 15000);
        QCOMPARE(home.logLines().filter(QRegularExpression("INFO \\[action\\] calendar: added 'Budget review' at .* to "
                                                           "'Calendar' \\(no account\\) id="))
                     .size(),
                 1);
        // The calendar change is read at once: the event is on the agenda.
        QTRY_VERIFY_WITH_TIMEOUT(!home.logLines().filter(QRegularExpression("agenda: [1-9]")).isEmpty(),
                                 15000);
        xdotool({"mousemove", "5", "5"});
    }
};

QTEST_MAIN(CalendarConnectDesktopTest)
#include "test_calendar_connect_desktop.moc"
