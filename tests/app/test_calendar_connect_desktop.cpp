// uses-x-display uses-audio-server
// The real app on the test display with a fresh home and no calendars: on the
// Library's Today page "Connect calendar" clicked with xdotool makes a first
// calendar and the reminders list; "Add to Calendar" on a note's hand-off and
// Return then put the event into that calendar at once, and meeting prep (the
// Today card's source) lists it. The same from Settings: "Connect calendar"
// there, then an Ask answer proposing an event and its button.
#include "ical_files.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "qml_smoke.h"
#include "running_app.h"
#include "testsupport.h"
#include "ui/library_window/library_view_model.h"
#include "x_desk.h"

#include <QJsonDocument>
#include <QJsonObject>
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

// A fresh home where setup was finished, with the app's calendars folder
// (not there yet) in it for as long as the test runs.
struct SetUpHome
{
    TestSupport::TempHome home;
    QString calendars = home.path() + "/.calendars";
    QByteArray oldCalendars = qgetenv("PELKO_CALENDARS");
    bool ready = QDir().mkpath(QFileInfo(Settings::defaultPath()).path())
                 && TestSupport::writeFile(Settings::defaultPath(), "[General]\nonboarded=true\n")
                 && qputenv("PELKO_CALENDARS", calendars.toUtf8());
    ~SetUpHome()
    {
        if (oldCalendars.isNull())
            qunsetenv("PELKO_CALENDARS");
        else
            qputenv("PELKO_CALENDARS", oldCalendars);
    }
};

// The pill's own rectangle: its click area less the margins around it.
QRect pillRect(const Desk &desk, Window pill)
{
    const QList<QRect> shape = desk.inputShape(pill);
    return shape.isEmpty() ? QRect() : shape.first().adjusted(6, 4, -6, -4);
}

// How many presses of Tab move the keyboard focus of a fresh settings window
// to its "Connect calendar" button: the same form laid out here.
int tabsToConnect()
{
    auto form = QmlSmoke::load(QUrl("qrc:/qml/SettingsWindow.qml"), QSize(620, 620));
    if (!form.errors.isEmpty())
        return -1;
    QQuickItem *connect = QmlSmoke::findItem(form.root(), "connectCalendar");
    form.window->requestActivate();
    if (!connect || !QTest::qWaitForWindowActive(form.window.get()) || !connect->isVisible())
        return -1;
    for (int tabs = 1; tabs <= 120; ++tabs) {
        QTest::keyClick(form.window.get(), Qt::Key_Tab);
        if (connect->hasActiveFocus())
            return tabs;
    }
    return -1;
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
        QVERIFY(setUp.ready);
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

        const auto tellLog = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                qWarning().noquote() << home.logLines().join('\n');
        });
        TestSupport::RunningApp app(home);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).size() == 1, 30000);
        QVERIFY(home.logLines().filter("INFO [prep] calendar access: 0").size() >= 1);

        // Where the Today card's button and the hand-off buttons lie: the same
        // window laid out here.
        lib.reloadEngines(true);
        auto &state = LibraryState::shared();
        std::optional<SidebarItem> selected = SidebarItem::page(SidebarItem::Kind::today);
        state.selection = [&] { return selected; };
        LibraryViewModel::shared().selectionChanged();

        Desk desk;
        QCOMPARE(QProcess::execute(PELKO_APP_BINARY, {"--open", "today"}), 0);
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
        QCOMPARE(QProcess::execute(PELKO_APP_BINARY, {"--open", "capture/" + note.id()}), 0);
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

    // Settings → "Connect calendar", then a question whose answer proposes an
    // event: the pill's button writes it into the new calendar, and meeting
    // prep, the Today card's source, has it on the agenda.
    void connectInSettingsThenAskForAnEvent()
    {
        SetUpHome setUp;
        QVERIFY(setUp.ready);
        TestSupport::TempHome &home = setUp.home;
        const QString calendars = setUp.calendars;
        // The fake agent, found as the user's own "claude", proposes the event.
        const QString bin = home.path() + "/.local/bin";
        const QString fake = QDir::cleanPath(QStringLiteral(PELKO_TEST_FIXTURES) + "/../agents/fake/claude");
        QVERIFY(TestSupport::writeFile(bin + "/claude", ("#!/bin/sh\nexec '" + fake + "' \"$@\"\n").toUtf8()));
        QFile::setPermissions(bin + "/claude", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QDateTime start(QDate::currentDate().addDays(1), QTime(15, 0));
        const QString answer = "Booked for tomorrow:\n**Event:** Budget review\n**When:** "
                               + start.toString("yyyy-MM-dd HH:mm") + "\n**Length:** 45 min\nACTION: calendar";
        const QJsonObject result{{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", answer}};
        QVERIFY(TestSupport::writeFile(home.path() + "/reply.json", QJsonDocument(result).toJson(QJsonDocument::Compact)));
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + oldPath);
        qputenv("FAKE_AGENT_STDOUT", (home.path() + "/reply.json").toUtf8());
        qputenv("FAKE_AGENT_EXIT", "0");
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", oldPath);
            for (const char *name : {"FAKE_AGENT_STDOUT", "FAKE_AGENT_EXIT"})
                qunsetenv(name);
        });
        const auto tellLog = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                qWarning().noquote() << home.logLines().join('\n');
        });

        const int tabs = tabsToConnect();
        QVERIFY(tabs > 0);

        Desk desk;
        xdotool({"mousemove", "5", "5"});
        TestSupport::RunningApp app(home);
        QTRY_VERIFY_WITH_TIMEOUT(desk.pills().size() == 1, 15000);
        const Window pill = desk.pills().first();
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).size() == 1, 30000);

        // Settings, from the Library's sidebar.
        LibraryState::shared().selection = [] { return std::optional<SidebarItem>(SidebarItem::page(SidebarItem::Kind::today)); };
        LibraryViewModel::shared().selectionChanged();
        QCOMPARE(QProcess::execute(PELKO_APP_BINARY, {"--open", "today"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar Library").size(), 1, 15000);
        const Window library = desk.windows("Corvalint Bar Library").first();
        QTRY_VERIFY_WITH_TIMEOUT(desk.geometry(library).width() >= LibraryViewModel::minimumWidth, 10000);
        const QRect frame = desk.geometry(library);
        auto measured = QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), frame.size());
        QVERIFY2(measured.errors.isEmpty(), qPrintable(measured.errors.join('\n')));
        QQuickItem *tool = QmlSmoke::findItem(measured.root(), "settingsTool");
        QVERIFY(tool);
        QTRY_VERIFY(tool->isVisible());
        measured.window->grabWindow();
        const QPoint gear = frame.topLeft() + tool->mapToScene(QPointF(tool->width() / 2, tool->height() / 2)).toPoint();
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
        QStringList keys{"key", "--window", settings, "--delay", "30"};
        for (int i = 0; i < tabs; ++i)
            keys << "Tab";
        keys << "space";
        QVERIFY(xdotool(keys));
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readAll(calendars + "/calendar/displayname"), QByteArray("Calendar"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [prep] calendar access: 3").size() == 1, 15000);

        // The question, typed into the pill; the answer's review and its button.
        QVERIFY(xdotool({"windowraise", QString::number(pill)}));
        QVERIFY(xdotool({"key", "ctrl+alt+a"}));
        QTRY_COMPARE_WITH_TIMEOUT(pillRect(desk, pill).size(), QSize(480, 44), 10000);
        QVERIFY(desk.settled(pillRect(desk, pill), 150, 10000));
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
        QTRY_COMPARE_WITH_TIMEOUT(eventTitles(calendars + "/calendar"), QStringList{"Budget review"}, 15000);
        QCOMPARE(home.logLines().filter(QRegularExpression("INFO \\[action\\] calendar: added 'Budget review' at .* to "
                                                           "'Calendar' \\(no account\\) id="))
                     .size(),
                 1);
        QTRY_VERIFY_WITH_TIMEOUT(!home.logLines().filter(QRegularExpression("agenda: [1-9]")).isEmpty(), 15000);
        xdotool({"mousemove", "5", "5"});
    }
};

QTEST_MAIN(CalendarConnectDesktopTest)
#include "test_calendar_connect_desktop.moc"
