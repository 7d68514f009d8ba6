// uses-x-display
// The real app on the test display: a chat whose answer proposes an event
// shows its review card on the Library window's Ask page, and a click on the
// card's "Add event" writes the event into the calendar folder as an .ics
// file. On a desktop with no program for mailto: links, the card's "Email
// them" says so instead of doing nothing.
#include "action_fakes.h"
#include "ask_chats.h"
#include "desktop_fixture.h"
#include "ical_files.h"
#include "library/context_library.h"
#include "qml_smoke.h"
#include "ui/actions/review_action.h"
#include "ui/core/ask_service.h"
#include "ui/library_window/library_view_model.h"

#include <QQuickItem>
#include <QtTest>

using TestSupport::clickAt;
using TestSupport::Desk;
using TestSupport::xdotool;

namespace {

QStringList eventTitles(const QString &folder)
{
    QStringList out;
    TestSupport::forEachIcalComponent(folder, ICAL_VEVENT_COMPONENT, [&out](const QString &, icalcomponent *c) {
        out << QString::fromUtf8(icalcomponent_get_summary(c));
    });
    return out;
}

// A home with a calendar, and a chat "book-the-sync" whose one answer
// proposes an event.
struct ChatHome
{
    TestSupport::DesktopFixture fixture;
    const TestSupport::TempHome &home = fixture.home;
    const QString calendars = home.path() + "/.calendars";
    bool ready = false;

    explicit ChatHome(const QString &answer)
    {
        fixture.setEnv("PELKO_CALENDARS", calendars.toUtf8());
        if (!TestSupport::writeFile(calendars + "/personal/displayname", "Personal calendar"))
            return;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        ready = TestSupport::writeChat(lib.root(), "book-the-sync", "Book the sync", answer,
                                       QDateTime::currentDateTime().addSecs(-600), QString("calendar"));
    }

    int askLines(const QString &pattern) const
    {
        return int(home.logLines().filter(QRegularExpression("INFO \\[ask\\] " + pattern)).size());
    }

    // Starts the app on the chat's card, laid out here the same way; the
    // Library window's frame, empty when it did not come.
    QRect openTheChat()
    {
        if (!fixture.start() || fixture.again({"--open", "ask"}) != 0
            || !QTest::qWaitFor([&] { return askLines("page new chat, 1 chats$") == 1; }, 15000)
            || !fixture.waitForLibrary(10000))
            return {};
        const QRect frame = fixture.libraryFrame();
        auto &state = LibraryState::shared();
        state.selection = [] { return std::optional(SidebarItem::page(SidebarItem::Kind::ask)); };
        LibraryViewModel::shared().selectionChanged();
        AskService::shared().reload();
        const QRect row = fixture.measure(frame, "thread-book-the-sync");
        if (row.isEmpty() || !xdotool({"windowfocus", "--sync", QString::number(fixture.libraryWindow())})
            || !fixture.screen.settled(frame, 200, 15000) || !clickAt(row.center())
            || !QTest::qWaitFor(
                [&] { return askLines("page chat book-the-sync, row 1 of 1, answered, sources=0$") == 1; }, 15000))
            return {};
        state.setAskThread(QString("book-the-sync"));
        return frame;
    }
};

// How many pixels of an area are the orange of an error line.
int orangeIn(const TestSupport::Desk &screen, const QRect &area)
{
    return screen.pixels(area, [](const QColor &c) {
        return c.red() > 200 && c.green() > 110 && c.green() < 200 && c.blue() < 80;
    });
}

} // namespace

class ReviewCardDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void addEventFromTheCard()
    {
        ChatHome chat("**Event:** Budget sync\n**When:** 2030-03-05 10:00\n**Length:** 30");
        QVERIFY(chat.ready);
        const QRect frame = chat.openTheChat();
        QVERIFY2(!frame.isEmpty(), chat.fixture.tail());

        // "Add event": the event lands in the calendar folder.
        const QRect button = chat.fixture.measure(frame, "mainButton");
        QVERIFY(!button.isEmpty());
        QVERIFY(chat.fixture.screen.settled(frame, 200, 15000));
        QCOMPARE(eventTitles(chat.calendars + "/personal"), QStringList{});
        QVERIFY(clickAt(button.center()));
        QTRY_COMPARE_WITH_TIMEOUT(eventTitles(chat.calendars + "/personal"), QStringList{"Budget sync"}, 15000);
    }

    // The fresh home has no program for mailto: links: after the event is
    // added, "Email them" tells why no draft opens, on the card and in the log.
    void emailThemWithoutAMailApp()
    {
        ChatHome chat("**Event:** Budget sync\n**When:** 2030-03-05 10:00\n**Length:** 30\n"
                      "**With:** Ann Lee <ann@example.com>");
        QVERIFY(chat.ready);
        const QRect frame = chat.openTheChat();
        QVERIFY2(!frame.isEmpty(), chat.fixture.tail());
        const Desk &screen = chat.fixture.screen;

        const QRect add = chat.fixture.measure(frame, "mainButton");
        QVERIFY(!add.isEmpty());
        QVERIFY(screen.settled(frame, 200, 15000));
        QVERIFY(clickAt(add.center()));
        QTRY_COMPARE_WITH_TIMEOUT(eventTitles(chat.calendars + "/personal"), QStringList{"Budget sync"}, 15000);

        // Where "Email them" and then the card's error line lie: the card laid
        // out here adds the event to a calendar of its own, and its desktop
        // opens no mail either.
        ActionFakes::MemoryCalendar::install();
        const auto desktop = ActionFakes::RecordingDesktop::install();
        desktop->opens = false;
        const auto putBack = qScopeGuard([] {
            ActionFakes::MemoryCalendar::uninstall();
            UrlOpener::install(nullptr);
        });
        const auto added = [](QQuickItem *root) -> QObject * {
            QQuickItem *card = nullptr;
            if (!QTest::qWaitFor([&] { return (card = QmlSmoke::findItem(root, "mainButton")); }, 10000))
                return nullptr;
            while (card && !card->property("model").isValid())
                card = card->parentItem();
            QObject *model = card ? card->property("model").value<QObject *>() : nullptr;
            if (!model)
                return nullptr;
            QMetaObject::invokeMethod(model, "perform");
            const bool done = QTest::qWaitFor([&] { return model->property("phase").toString() == "done"; }, 10000);
            return done ? model : nullptr;
        };
        const QRect email = chat.fixture.measure(frame, {"done-email"}, added).value(0);
        const QRect error = chat.fixture.measure(frame, {"reviewError"}, [&](QQuickItem *root) {
            if (QObject *model = added(root))
                QMetaObject::invokeMethod(model, "doneAction", Q_ARG(QString, "email"));
        }).value(0);
        QVERIFY(!email.isEmpty() && !error.isEmpty());

        QVERIFY(screen.settled(frame, 200, 15000));
        const int before = orangeIn(screen, error);  // the row of buttons lies there until then
        QVERIFY(clickAt(email.center()));
        QTRY_COMPARE_WITH_TIMEOUT(chat.fixture.count("ERROR [action] ask card: no mail draft to the attendees: "
                                                     + ReviewAction::noMailDraft),
                                  1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(orangeIn(screen, error) > before + 100, 10000);  // the error's text
        QCOMPARE(chat.fixture.count("handed to the desktop"), 0);
    }
};

QTEST_MAIN(ReviewCardDesktopTest)
#include "test_review_card_desktop.moc"
