// uses-x-display
// The real app on the test display: a chat whose answer proposes an event
// shows its review card on the Library window's Ask page, and a click on the
// card's "Add event" writes the event into the calendar folder as an .ics
// file.
#include "ical_files.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "qml_smoke.h"
#include "running_app.h"
#include "testsupport.h"
#include "ui/ask/ask_threads.h"
#include "ui/library_window/library_view_model.h"
#include "x_desk.h"

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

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
        TestSupport::TempHome home;
        QDir().mkpath(QFileInfo(Settings::defaultPath()).path());
        QVERIFY(TestSupport::writeFile(Settings::defaultPath(), "[General]\nonboarded=true\n"));
        const QString calendars = home.path() + "/.calendars";
        QVERIFY(TestSupport::writeFile(calendars + "/personal/displayname", "Personal"));
        const QByteArray oldCalendars = qgetenv("PELKO_CALENDARS");
        qputenv("PELKO_CALENDARS", calendars.toUtf8());
        const auto restore = qScopeGuard([&] {
            if (oldCalendars.isNull())
                qunsetenv("PELKO_CALENDARS");
            else
                qputenv("PELKO_CALENDARS", oldCalendars);
        });
        const auto tellLog = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                qWarning().noquote() << home.logLines().join('\n');
        });

        // A chat whose one answer proposes an event.
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        AskThread chat;
        chat.id = "book-the-sync";
        chat.title = "Book the sync";
        chat.created = QDateTime::currentDateTime().addSecs(-600);
        chat.turns = {AskTurn{"Book the sync", "**Event:** Budget sync\n**When:** 2030-03-05 10:00\n**Length:** 30",
                              {}, chat.created, QString("calendar"), std::nullopt}};
        QVERIFY(TestSupport::writeFile(lib.root() + "/asks/book-the-sync.md", AskService::render(chat, {}).toUtf8()));

        TestSupport::RunningApp app(home);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).size() == 1, 30000);
        // From here on this process logs elsewhere: the windows it lays out to
        // measure would otherwise log as if they were the app's.
        qputenv("XDG_STATE_HOME", (home.path() + "/measuring").toUtf8());
        const auto askLines = [&](const QString &pattern) {
            return home.logLines().filter(QRegularExpression("INFO \\[ask\\] " + pattern)).size();
        };
        QCOMPARE(QProcess::execute(PELKO_APP_BINARY, {"--open", "ask"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(askLines("page new chat, 1 chats$"), 1, 15000);
        Desk desk;
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar Library").size(), 1, 10000);
        const Window window = desk.windows("Corvalint Bar Library").first();
        QTRY_VERIFY_WITH_TIMEOUT(desk.geometry(window).width() >= LibraryViewModel::minimumWidth, 10000);
        const QRect frame = desk.geometry(window);

        // Where things lie: the same window laid out here, over the same files.
        auto &state = LibraryState::shared();
        std::optional<SidebarItem> selected = SidebarItem::page(SidebarItem::Kind::ask);
        state.selection = [&] { return selected; };
        LibraryViewModel::shared().selectionChanged();
        AskService::shared().reload();
        const auto measure = [&](const QString &name) {
            auto measured = QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), frame.size());
            if (!measured.errors.isEmpty()) {
                qWarning().noquote() << measured.errors.join('\n');
                return QRect();
            }
            const auto area = [&] {
                QQuickItem *item = QmlSmoke::findItem(measured.root(), name);
                if (!item || !item->isVisible())
                    return QRect();
                return QRect(frame.topLeft() + item->mapToScene(QPointF(0, 0)).toPoint(),
                             QSize(int(item->width()), int(item->height())));
            };
            QTest::qWaitFor([&] { return !area().isEmpty(); }, 10000);
            measured.window->grabWindow();  // laid out and drawn once
            return area();
        };
        const auto click = [](const QPoint &at) {
            return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        };

        // The chat's row opens it, its card under the question.
        const QRect row = measure("thread-book-the-sync");
        QVERIFY(!row.isEmpty());
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(window)}));
        QVERIFY(desk.settled(frame, 200, 15000));
        QVERIFY(click(row.center()));
        QTRY_COMPARE_WITH_TIMEOUT(askLines("page chat book-the-sync, row 1 of 1, answered, sources=0$"), 1, 15000);

        // "Add event": the event lands in the calendar folder.
        state.setAskThread(QString("book-the-sync"));
        const QRect button = measure("mainButton");
        QVERIFY(!button.isEmpty());
        QVERIFY(desk.settled(frame, 200, 15000));
        QCOMPARE(eventTitles(calendars + "/personal"), QStringList{});
        QVERIFY(click(button.center()));
        QTRY_COMPARE_WITH_TIMEOUT(eventTitles(calendars + "/personal"), QStringList{"Budget sync"}, 15000);
        xdotool({"mousemove", "5", "5"});
    }
};

QTEST_MAIN(ReviewCardDesktopTest)
#include "test_review_card_desktop.moc"
