// uses-x-display
// Keys typed at once after an action that opens a field reach that field, in
// order, and nothing else: the real app on the test display (under its
// window manager, in a fresh home), one place of the table after the other.
// Each place starts where the user would be, then one xdotool run does the
// opening key or click and types straight after it, with no wait between:
// the field may then still be being made (its page or the sidebar a piece
// per frame, its file written on a worker, its focus given a turn later);
// how long depends on the machine, and a fast one may have it made before
// the first key. The typed text must be all of what the field, or the file
// it writes, holds, and a field that had the keyboard before must hold what
// it held. The same holds for the first opening of a window made ahead at
// rest. The views that hand a field what waits are listed in
// tests/ui/test_made_at_once.cpp.
#include "ask_chats.h"
#include "desktop_fixture.h"
#include "library/context_library.h"

#include <QtTest>

using TestSupport::DesktopFixture;
using TestSupport::xdotool;

namespace {

const QString libraryTitle = QStringLiteral("Corvalint Bar Library");

// One place where a key or a click opens a field the user types into.
struct Place
{
    QString name;
    // The Library place it starts from (`--open`); empty: the pill.
    QString startAt;
    // What the user did before, on that place (may be empty).
    std::function<bool(DesktopFixture &)> before;
    // The opening: keys ("ctrl+k") or a control clicked ("@newProjectRow").
    QString opens;
    QString typed;
    // The field whose text must be the typed text...
    QString field;
    // ... or, with a file, the line that file must hold once the typing is
    // done (it ends with Return).
    QString file;
    QString line;
    // What the field held as it opened, the typed text going after it.
    QString held;
};

QString focusOf(const DesktopFixture &desk)
{
    const auto shown = desk.where(QStringLiteral("@focus"));
    return shown ? shown->text : QString();
}

QString textOf(const DesktopFixture &desk, const QString &field)
{
    const auto shown = desk.where(field);
    return shown ? shown->text : QStringLiteral("<not shown>");
}

// The Library on `place`, at rest, with the X focus.
bool showLibrary(DesktopFixture &desk, const QString &place)
{
    if (desk.again({"--open", place}) != 0)
        return false;
    if (!QTest::qWaitFor([&] { return TestSupport::lastLibraryPage(desk.home) == place; }, DESK_WAIT_CAP(15000)))
        return false;
    const QString window = QString::number(desk.libraryWindow());
    if (!xdotool({"windowactivate", "--sync", window}) && !xdotool({"windowfocus", "--sync", window}))
        return false;
    return desk.screen.settled(desk.libraryFrame(), 200, DESK_WAIT_CAP(15000));
}

// The search emptied and closed: its clear button, or Escape in it.
bool searchClosed(DesktopFixture &desk)
{
    if (desk.where("searchClear")) {
        if (!desk.click("searchClear"))
            return false;
    } else if (desk.where("searchField")) {
        if (!desk.click("searchField") || !xdotool({"key", "Escape"}))
            return false;
    }
    return QTest::qWaitFor([&] { return !desk.where("searchField"); }, DESK_WAIT_CAP(10000));
}

bool click(const DesktopFixture &desk, const QString &control)
{
    return desk.screen.settled(desk.libraryFrame(), 200, DESK_WAIT_CAP(15000)) && desk.click(control);
}

} // namespace

class TypedAtOnceDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing({"xdotool"}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void everyPlaceTakesWhatIsTypedAtOnce()
    {
        DesktopFixture desk("promiseRemindersEnabled=false");
        desk.setEnv("PELKO_TEST_HOOKS", "1");
        const TestSupport::TempHome &home = desk.home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        // A chat of the Ask page's list, to go from to a new one.
        QVERIFY(TestSupport::writeChat(lib.root(), "older-chat", "Older chat", "It was fine.",
                                       QDateTime::currentDateTime().addDays(-3)));
        QVERIFY2(desk.startWithLibrary(), desk.tail());

        const auto hideSidebar = [](DesktopFixture &d) { return click(d, "hideSidebarButton"); };
        const auto searchHolds = [](const QString &text) {
            return [text](DesktopFixture &d) {
                if (!xdotool({"key", "ctrl+k"}) || !QTest::qWaitFor([&] { return focusOf(d).endsWith("searchField"); },
                                                                    DESK_WAIT_CAP(10000)))
                    return false;
                return xdotool({"type", "--delay", "20", text})
                       && QTest::qWaitFor([&] { return textOf(d, "searchField") == text; }, DESK_WAIT_CAP(10000));
            };
        };
        const auto chatOpen = [](DesktopFixture &d) {
            return click(d, "thread-older-chat")
                   && QTest::qWaitFor([&] { return focusOf(d).endsWith("composerField"); }, DESK_WAIT_CAP(15000));
        };
        // The engine typed into before is closed, its edit let go.
        const auto engineClosed = [](DesktopFixture &d) {
            return xdotool({"key", "Escape"})
                   && QTest::qWaitFor([&] { return d.where("discardDialogConfirm").has_value(); }, DESK_WAIT_CAP(10000))
                   && click(d, "discardDialogConfirm")
                   && QTest::qWaitFor([&] { return !d.where("engineNameField"); }, DESK_WAIT_CAP(10000));
        };
        const QString project = home.root() + "/memory/projects/new-project.md";
        const QList<Place> places = {
            {"Ctrl+K beside the sidebar", "today", {}, "ctrl+k", "budget review", "searchField"},
            {"Ctrl+K with the sidebar hidden", "today", hideSidebar, "ctrl+k", "quarterly plan", "searchField"},
            {"the top bar's search button", "today", hideSidebar, "@topSearchButton", "hiring loop", "searchField"},
            {"the sidebar's search button", "today", {}, "@sidebarSearchButton", "roadmap", "searchField"},
            {"New project, while the search has the keyboard", "today", searchHolds("plan"), "@newProjectRow",
             "Orion launch", {}, project, "name: Orion launch"},
            {"the Ask row", "today", {}, "@askRow", "what did we decide", "composerField"},
            {"a chat of the Ask list", "ask", {}, "@thread-older-chat", "follow up on it", "composerField"},
            {"Ctrl+N on a chat", "ask", chatOpen, "ctrl+n", "a fresh question", "composerField"},
            {"an engine of the gallery", "engines", {}, "@engineCard-followup", " for clients", "engineNameField", {}, {},
             "Follow-up email"},
            {"New engine", "engines", engineClosed, "@newEngineButton", "Weekly digest", "engineNameField"},
        };

        for (const Place &place : places) {
            QVERIFY2(showLibrary(desk, place.startAt), qPrintable(place.name));
            QVERIFY2(searchClosed(desk), qPrintable(place.name));
            if (place.before)
                QVERIFY2(place.before(desk), qPrintable(place.name + ": the state before"));
            const QString keptSearch = desk.where("searchField") ? textOf(desk, "searchField") : QString();

            QStringList run;
            if (place.opens.startsWith('@')) {
                QVERIFY(desk.screen.settled(desk.libraryFrame(), 200, DESK_WAIT_CAP(15000)));
                const auto control = desk.where(place.opens.mid(1));
                QVERIFY2(control, qPrintable(place.name + ": " + place.opens + " is not shown"));
                run << "mousemove" << QString::number(control->rect.center().x())
                    << QString::number(control->rect.center().y()) << "click" << "1";
            } else {
                run << "key" << place.opens;
            }
            run << "type" << "--delay" << "1" << place.typed;
            QVERIFY(xdotool(run));
            if (!place.file.isEmpty())
                QVERIFY(xdotool({"key", "Return"}));

            if (place.file.isEmpty()) {
                DESK_WAIT_COMPARE(textOf(desk, place.field), place.held + place.typed, 15000);
                QVERIFY2(focusOf(desk).endsWith(place.field), qPrintable(place.name + ": " + focusOf(desk)));
            } else {
                DESK_WAIT2(TestSupport::readAll(place.file).contains(place.line.toUtf8() + '\n'),
                           qPrintable(place.name + ": " + TestSupport::readAll(place.file)), 15000);
            }
            if (!keptSearch.isEmpty())
                QCOMPARE(textOf(desk, "searchField"), keptSearch);
            qInfo().noquote() << "typed at once:" << place.name;
        }
    }

    // The pill takes the X focus as its page or band opens; the keys typed
    // the moment it has it reach the field, which is made or focused later.
    void thePillsFieldsTakeWhatIsTypedAtOnce()
    {
        DesktopFixture desk("promiseRemindersEnabled=false");
        desk.setEnv("PELKO_TEST_HOOKS", "1");
        QVERIFY2(desk.startWithPill(), desk.tail());
        const TestSupport::Desk &screen = desk.screen;
        const Window pill = screen.pills().first();
        const auto width = [&] { return TestSupport::pillFrame(screen, pill).width(); };
        const int resting = width();
        const auto typeOnceFocused = [&](const QString &text) {
            return QTest::qWaitFor([&] { return screen.hasFocus(pill); }, DESK_WAIT_CAP(15000))
                   && xdotool({"type", "--delay", "1", text});
        };
        const auto closed = [&] {
            return QTest::qWaitFor([&] { return width() <= resting && !desk.where("homeField") && !desk.where("askField"); },
                                   DESK_WAIT_CAP(15000));
        };

        // The home page, clicked open with the pointer resting on the pill.
        const QPoint middle = TestSupport::pillFrame(screen, pill).center();
        QVERIFY(xdotool({"mousemove", QString::number(middle.x()), QString::number(middle.y())}));
        QVERIFY(QTest::qWaitFor([&] { return width() > resting; }, DESK_WAIT_CAP(10000)));
        QVERIFY(xdotool({"click", "1"}));
        // No "a", "b", "n" or "s": a late key could read as the Ask hot key.
        QVERIFY(typeOnceFocused("who do i owe"));
        DESK_WAIT_COMPARE(textOf(desk, "homeField"), QString("who do i owe"), 15000);
        QVERIFY(xdotool({"mousemove", "5", "5"}));
        QVERIFY(xdotool({"key", "Escape", "Escape"}));
        QVERIFY(closed());

        // The Ask band, opened with its hot key.
        QVERIFY(xdotool({"key", "ctrl+alt+a"}));
        QVERIFY(typeOnceFocused("follow up with the quote"));
        DESK_WAIT_COMPARE(textOf(desk, "askField"), QString("follow up with the quote"), 15000);
    }
    // The Library and Settings are made ahead at rest: nothing of them shows
    // before they are asked for, and their first opening shows the page
    // asked for with the keyboard where it always was. Keys typed the moment
    // the window has the keyboard land there (the Ask page is still being
    // made then: its field takes what waits). The windows made ahead are
    // listed in tests/app/test_windows_made_ahead.cpp.
    void theFirstOpeningOfAWindowMadeAheadTakesWhatIsTyped()
    {
        DesktopFixture desk("promiseRemindersEnabled=false");
        desk.setEnv("PELKO_TEST_HOOKS", "1");
        QVERIFY2(desk.startWithPill(), desk.tail());
        const QString settingsTitle = QStringLiteral("Corvalint Bar Settings");
        for (const QString &title : {libraryTitle, settingsTitle})
            DESK_WAIT2(desk.count("INFO [app] window made ahead: " + title) == 1, desk.tail(), 30000);
        QVERIFY(desk.screen.windows(libraryTitle).isEmpty());
        QVERIFY(desk.screen.windows(settingsTitle).isEmpty());
        QCOMPARE(desk.count("INFO [library] page "), 0);

        // The Library, first opened on a page other than the one made ahead
        // (Today), whose field takes the keyboard as it shows.
        QCOMPARE(desk.again({"--open", "ask"}), 0);
        DESK_WAIT(desk.libraryWindow() != 0, 15000);
        DESK_WAIT(desk.screen.hasFocus(desk.libraryWindow()), 15000);
        QVERIFY(xdotool({"type", "--delay", "1", "what did we decide"}));
        DESK_WAIT_COMPARE(textOf(desk, "composerField"), QString("what did we decide"), 15000);
        QVERIFY2(focusOf(desk).endsWith("composerField"), qPrintable(focusOf(desk)));
        QCOMPARE(TestSupport::lastLibraryPage(desk.home), QString("ask"));

        // Settings, first opened from the Library: no control has the
        // keyboard, and Escape pressed the moment it has the window closes it.
        QVERIFY(xdotool({"key", "ctrl+comma"}));
        DESK_WAIT(!desk.screen.windows(settingsTitle).isEmpty(), 15000);
        const Window settings = desk.screen.windows(settingsTitle).first();
        DESK_WAIT(desk.screen.hasFocus(settings), 15000);
        QCOMPARE(focusOf(desk), QString());
        QVERIFY(xdotool({"key", "Escape"}));
        DESK_WAIT(desk.screen.windows(settingsTitle).isEmpty(), 15000);
    }
};

QTEST_MAIN(TypedAtOnceDesktopTest)
#include "test_typed_at_once_desktop.moc"
