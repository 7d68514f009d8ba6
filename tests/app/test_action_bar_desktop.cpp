// uses-x-display
// The real app on the test display over a spoken note whose follow-up holds
// an event and an action item: on the note's Hand-offs tab, "Add to Calendar"
// clicked with xdotool and Return in its sheet put one .ics event into the
// calendar folder; "Add to Reminders" and Return put the to-do into the
// reminders list.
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

// The summaries of the components of a kind in a folder, events with their start.
QStringList summaries(const QString &folder, icalcomponent_kind kind)
{
    QStringList found;
    TestSupport::forEachIcalComponent(folder, kind, [&found](const QString &, icalcomponent *c) {
        QString line = QString::fromUtf8(icalcomponent_get_summary(c));
        const icaltimetype start = icalcomponent_get_dtstart(c);
        if (icalcomponent_isa(c) == ICAL_VEVENT_COMPONENT)
            line += QStringLiteral(" @ ") + QString::fromUtf8(icaltime_as_ical_string(start));
        found << line;
    });
    return found;
}

} // namespace

class ActionBarDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void handOffAddsEventAndReminder()
    {
        TestSupport::DesktopFixture fixture;
        const TestSupport::TempHome &home = fixture.home;
        const QString calendars = home.path() + "/calendars";
        QVERIFY(QDir().mkpath(calendars + "/work"));
        QVERIFY(TestSupport::writeFile(calendars + "/work/displayname", "Work calendar"));
        fixture.setEnv("PELKO_CALENDARS", calendars.toUtf8());

        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        CaptureRecord note =
            lib.createCapture(CaptureKind::thought, "Budget chat", {"mic"}, QDateTime::currentDateTime().addSecs(-3600));
        note.meta.endedAt = note.meta.startedAt.addSecs(90);
        QVERIFY(lib.save(note));
        lib.writeTranscript({TestSupport::segment(Speaker::me, 1, "Book the budget review for tomorrow.")}, note);
        const QDateTime start(QDate::currentDate().addDays(1), QTime(15, 0));
        QVERIFY(TestSupport::writeFile(
            note.folder + "/handoffs/followup.md",
            ("## Book the review\n**Event:** Budget review\n**When:** " + start.toString("yyyy-MM-dd HH:mm")
             + "\n**Length:** 45 min\n\n- [ ] Send the deck to Ana\n")
                .toUtf8()));

        QVERIFY2(fixture.start(), fixture.tail());
        QCOMPARE(fixture.again({"--open", "capture/" + note.id()}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [library] page captureDetail " + note.id()).size() == 1,
                                 15000);
        const Desk &desk = fixture.screen;
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar Library").size(), 1, 10000);
        const Window window = desk.windows("Corvalint Bar Library").first();
        QTRY_VERIFY_WITH_TIMEOUT(desk.geometry(window).width() >= LibraryViewModel::minimumWidth, 10000);
        const QRect frame = desk.geometry(window);

        // Where the tab and the buttons lie: the same window laid out here, on
        // the same note (the engines are those the app installed).
        lib.reloadEngines(true);
        auto &state = LibraryState::shared();
        std::optional<SidebarItem> selected = SidebarItem::capture(note.id());
        state.selection = [&] { return selected; };
        LibraryViewModel::shared().selectionChanged();
        auto measured = QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), frame.size());
        QVERIFY2(measured.errors.isEmpty(), qPrintable(measured.errors.join('\n')));
        const auto spot = [&](const QString &name) {
            QQuickItem *item = QmlSmoke::findItem(measured.root(), name);
            if (!item || !item->isVisible())
                return QPoint();
            return frame.topLeft() + item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        };
        const QPoint tab = spot("handoffsTab");
        QVERIFY(!tab.isNull());
        state.setTab(LibraryTab::handoffs);
        QTRY_VERIFY(!spot("addToCalendar").isNull());
        // The tab comes in a piece per frame: its first buttons show before
        // their row is laid out.
        QVERIFY(QmlSmoke::settle(measured));
        const QPoint calendar = spot("addToCalendar");
        const QPoint reminders = spot("addToReminders");
        QVERIFY(calendar.x() > reminders.x() + 40);

        // A click, then the window drawn anew and at rest.
        const auto click = [&](const QPoint &at) {
            const QImage before = desk.grab(frame);
            return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"})
                   && QTest::qWaitFor([&] { return desk.grab(frame) != before; }, 15000) && desk.settled(frame, 200, 15000);
        };
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(window)}));
        QVERIFY(desk.settled(frame, 200, 15000));
        QVERIFY(click(tab));

        // The event goes into the calendar folder, once.
        QVERIFY(click(calendar));
        QVERIFY(xdotool({"key", "Return"}));
        const QString when = start.toUTC().toString("yyyyMMddTHHmmssZ");
        QTRY_COMPARE_WITH_TIMEOUT(summaries(calendars + "/work", ICAL_VEVENT_COMPONENT),
                                  QStringList{"Budget review @ " + when}, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(home.logLines()
                                      .filter(QRegularExpression("INFO \\[action\\] calendar: added 'Budget review' "
                                                                 "at .* to 'Work calendar' \\(no account\\) id="))
                                      .size(),
                                  1, 5000);

        // The action item goes into the reminders list beside it.
        QVERIFY(desk.settled(frame, 200, 15000));
        QVERIFY(click(reminders));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(summaries(calendars + "/corvalint-bar", ICAL_VTODO_COMPONENT),
                                  QStringList{"Send the deck to Ana"}, 15000);
        QCOMPARE(summaries(calendars + "/work", ICAL_VEVENT_COMPONENT).size(), 1);
        xdotool({"mousemove", "5", "5"});
    }
};

QTEST_MAIN(ActionBarDesktopTest)
#include "test_action_bar_desktop.moc"
