// The pill's home page: which entry is current, where the arrows move, what
// Return and Escape do, the headings and the closing line; then the page
// drawn offscreen through the pill's root view and driven by keys sent to
// its field.
#include "fixed_time.h"
#include "qml_smoke.h"
#include "testsupport.h"

#include "app/home_entries.h"
#include "library/memory_clock.h"
#include "library/workers.h"
#include "ui/pill/pill_view_model.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

namespace {

// Entries by a short code: "id" has an action, "(id)" has none, "id/Section"
// belongs to a section; each action appends its id to `ran`.
QList<HomeEntry> entries(const QStringList &codes, QStringList *ran = nullptr)
{
    // The loop variable is a copy because it is cut down below. "e1/Later today" becomes the code
    // "e1" with the section "Later today", and a code with no slash leaves the section as
    // HomeEntry sets it by default.
    QList<HomeEntry> list;
    for (QString code : codes) {
        HomeEntry e;
        const QString section = code.section('/', 1);
        code = code.section('/', 0, 0);
        if (!section.isEmpty())
            e.section = section;
        // The brackets are stripped from the id, so "(a)" gives mid(1, 1), which is "a". Expected
        // values therefore name an inert entry without its brackets.
        const bool inert = code.startsWith('(');
        e.id = inert ? code.mid(1, code.size() - 2) : code;
        e.title = e.id;
        // The action keeps the raw pointer, so a list passed as `ran` has to outlive the entries.
        // Without one the action still exists, which is enough for the tests that just ask whether
        // an entry can be run.
        if (!inert)
            e.action = [ran, id = e.id] {
                if (ran)
                    *ran << id;
            };
        list << e;
    }
    return list;
}

// The data tables write "no selection" as an empty string, since a QString column has no null
// optional. This turns it back into the nullopt that HomeList takes.
std::optional<QString> opt(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A page over fixed entries, its calls recorded.
struct Page
{
    // The hooks capture `this` and the entries' actions point at `calls`, so a Page has to stay
    // where it was built and is never copied by the tests.
    HomePageModel model;
    QList<HomeEntry> list;
    QStringList calls;
    HomeVoice voice;

    explicit Page(const QStringList &codes)
    {
        // Entry actions and hooks write to the same list. A bare "b" in `calls` means that b's
        // action ran, a longer word names a hook, and the order between them is kept.
        list = entries(codes, &calls);
        // The hook hands out `list` as it is at the time of the call, so a test can edit
        // `page.list` and then call refresh() to have the model take the change in.
        model.hooks.entries = [this] { return list; };
        model.hooks.submitAsk = [this] { calls << "submitAsk " + model.draft(); };
        model.hooks.dismissPill = [this] { calls << "dismissPill"; };
        model.hooks.stopVoice = [this] { calls << "stopVoice"; };
        model.hooks.captureScreenshot = [this] { calls << "captureScreenshot"; };
        model.hooks.openLibrary = [this] { calls << "openLibrary"; };
        model.hooks.showSettings = [this] { calls << "showSettings"; };
        model.voiceSource = [this] { return voice; };
        // Opening comes last because the tests go straight on to keys and pointer moves without a
        // refresh, so the hooks have to be in place by then.
        model.open();
    }
};

// Invalid until a test class's initTestCase() fills it, once the time zone is set. The drawn
// page's clock and meeting() both start from it, so "10 minutes ahead" is exact.
QDateTime kNow;

} // namespace

// Checks the page's rules without a window: the HomeList functions get lists directly, and
// HomePageModel is driven through a Page, whose recorded calls show what a key led to.
class HomePageTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The zone is set before the clock is read, so that the local date and time in kNow belong
        // to it.
        TestSupport::useTimeZoneAndEnglish("Europe/Berlin");
        kNow = QDateTime::currentDateTime();
    }

    void current_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("expected");
        const QStringList mixed{"(a)", "b", "(c)", "d", "e"};
        QTest::newRow("empty list") << QStringList{} << "" << "";
        QTest::newRow("no selection: first with an action") << mixed << "" << "b";
        QTest::newRow("the selected entry") << mixed << "d" << "d";
        // An inert selection is treated like a missing one. "c" cannot be run, so the choice falls
        // back to "b", the first entry with an action, and not to "d", its nearest neighbour
        // below.
        QTest::newRow("selected entry has no action") << mixed << "c" << "b";
        QTest::newRow("selected entry is gone") << mixed << "zz" << "b";
        QTest::newRow("no entry has an action") << QStringList{"(a)", "(b)"} << "a" << "";
    }
    void current()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, selected);
        QFETCH(QString, expected);
        // The list is kept in a named variable because current() returns a pointer to an entry.
        // With a temporary list, that pointer could dangle by the time the id is read.
        const QList<HomeEntry> list = entries(codes);
        const HomeEntry *e = HomeList::current(list, opt(selected));
        QCOMPARE(e ? e->id : QString(), expected);
    }

    void move_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        const QStringList mixed{"(a)", "b", "(c)", "d", "e"};
        // With nothing selected, the move starts from the entry shown as current, "b". One step
        // down passes over the inert "(c)" and lands on "d", so the first press already leaves
        // "b".
        QTest::newRow("down from nothing skips the inert") << mixed << "" << 1 << "d";
        QTest::newRow("up from nothing stays first") << mixed << "" << -1 << "b";
        QTest::newRow("down over an inert entry") << mixed << "b" << 1 << "d";
        QTest::newRow("up over an inert entry") << mixed << "d" << -1 << "b";
        QTest::newRow("down at the bottom stays") << mixed << "e" << 1 << "e";
        QTest::newRow("up at the top stays") << mixed << "b" << -1 << "b";
        QTest::newRow("from an inert selection") << mixed << "c" << 1 << "d";
        // "zz" is not in the list, so the step starts from the fallback "b" and again reaches "d".
        // A vanished selection does not cost the user an extra key press.
        QTest::newRow("from a vanished selection") << mixed << "zz" << 1 << "d";
        QTest::newRow("nothing actionable") << QStringList{"(a)"} << "" << 1 << "";
    }
    void move()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, selected);
        QFETCH(int, step);
        QFETCH(QString, expected);
        // No result and an empty id look the same here, which is how the "nothing actionable" row
        // expects its nullopt.
        QCOMPARE(HomeList::move(step, entries(codes), opt(selected)).value_or(QString()), expected);
    }

    // `downs` is the number of arrow presses made before the key. `calls` is the complete record
    // expected, so an extra call fails a row just as a missing one does.
    void returnAndEscape_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("draftAfter");
        const QStringList mixed{"(a)", "b", "(c)", "d"};
        QTest::newRow("return runs the first actionable") << mixed << "" << 0 << "return" << QStringList{"b"} << "";
        QTest::newRow("return runs the selected") << mixed << "" << 1 << "return" << QStringList{"d"} << "";
        // A draft of blanks does not count as text: Return runs the selected entry "d", and the
        // blanks stay in the field untouched.
        QTest::newRow("spaces are no question") << mixed << "  \t " << 1 << "return" << QStringList{"d"} << "  \t ";
        // The doubled space is intended. The hook writes "submitAsk " followed by the draft " hi
        // ", which shows that the draft is neither trimmed nor cleared by submit().
        QTest::newRow("text asks") << mixed << " hi " << 1 << "return" << QStringList{"submitAsk  hi "} << " hi ";
        QTest::newRow("nothing to run") << QStringList{"(a)"} << "" << 0 << "return" << QStringList{} << "";
        // Escape works in two stages. Any draft, even blanks, is cleared first without closing the
        // pill, and just an empty field leads to dismissPill.
        QTest::newRow("escape clears spaces") << mixed << "  " << 0 << "escape" << QStringList{} << "";
        QTest::newRow("escape closes an empty page") << mixed << "" << 0 << "escape" << QStringList{"dismissPill"} << "";
    }
    void returnAndEscape()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, draft);
        QFETCH(int, downs);
        QFETCH(QString, key);
        QFETCH(QStringList, calls);
        QFETCH(QString, draftAfter);
        Page page(codes);
        page.model.setDraft(draft);
        // The presses come after the draft is set, so the row with blanks also shows that arrows
        // keep selecting while the field holds spaces.
        for (int i = 0; i < downs; ++i)
            page.model.move(1);
        key == "return" ? page.model.submit() : page.model.escape();
        QCOMPARE(page.calls, calls);
        QCOMPARE(page.model.draft(), draftAfter);
    }

    void footerLabel()
    {
        Page page({"(a)", "b", "c"});
        // Index 1 is "b", the current entry. The label reaches the footer after the refresh, as
        // the model has already taken its entries from the hook.
        page.list[1].primary = "Join";
        page.model.refresh();
        QCOMPARE(page.model.footerLabel(), "Join");
        page.model.move(1);
        QCOMPARE(page.model.footerLabel(), "Open");  // an action without a label
        page.model.setDraft("what is due");
        QCOMPARE(page.model.footerLabel(), "Ask");
        // While there is a question no entry is current, so that Return cannot seem to belong to a
        // row. The selection itself is kept, as the next steps show.
        QCOMPARE(page.model.currentID(), "");
        // The arrows still move while asking; the selection shows again once the field is clear.
        page.model.move(-1);
        page.model.setDraft("");
        QCOMPARE(page.model.currentID(), "b");
        // The selected entry leaves the list: the first actionable one is current.
        page.model.move(1);
        // Index 2 is "c", which the move just before selected. Removing it leaves a selection that
        // names no entry, so the model falls back to "b".
        page.list.removeAt(2);
        page.model.refresh();
        QCOMPARE(page.model.currentID(), "b");
        page.list = entries({"(a)"});
        page.model.refresh();
        QCOMPARE(page.model.footerLabel(), "");
    }

    void headings()
    {
        // The last entry repeats "Later today" after other sections on purpose. A heading depends
        // on the row directly above, so "e2" gets none but "b1" gets one again.
        const QList<HomeEntry> list = entries({"now", "e1/Later today", "e2/Later today", "e3/Tomorrow",
                                               "p1/Promises due", "b1/Later today"});
        QList<bool> starts;
        for (int i = 0; i < list.size(); ++i)
            starts << HomeList::startsSection(list, i);
        // The extra brackets keep the commas of the braced list from being read as further macro
        // arguments.
        QCOMPARE(starts, (QList<bool>{false, true, false, true, true, true}));
        QVERIFY(!HomeList::nothingNeedsYou(list));
        QVERIFY(HomeList::nothingNeedsYou(entries({"now"})));
        QVERIFY(HomeList::nothingNeedsYou({}));
    }

    // Rows that move under a still pointer are not selected; a moving pointer selects.
    void pointingSelects()
    {
        Page page({"a", "(b)", "c"});
        // The first report has nothing to be compared with, so it just sets the position. The
        // second repeats (10, 10), which is no movement, and "a" stays current until y goes from
        // 10 to 12.
        page.model.pointerAt("c", 10, 10);
        page.model.pointerAt("c", 10, 10);
        QCOMPARE(page.model.currentID(), "a");
        page.model.pointerAt("c", 10, 12);
        QCOMPARE(page.model.currentID(), "c");
        // The pointer does move here, from y 12 to 30, but "b" has no action, so the selection
        // stays on "c".
        page.model.pointerAt("b", 10, 30);
        QCOMPARE(page.model.currentID(), "c");
        // The page opens again with no selection.
        page.model.open();
        // Opening also forgets the last pointer position. Otherwise the step from y 30 to 40 would
        // count as movement and select "c" at once.
        page.model.pointerAt("c", 10, 40);
        QCOMPARE(page.model.currentID(), "a");
    }

    void otherKeysStopVoiceAsking()
    {
        Page page({"b"});
        page.model.otherKey();
        QCOMPARE(page.calls, QStringList{});
        page.voice.listening = true;
        page.model.otherKey();
        // The reset clears `listening`, so the third key press tests `finishing` alone. Two stops
        // for three presses show that the first, with both flags off, did nothing.
        page.voice = {};
        page.voice.finishing = true;
        page.model.otherKey();
        QCOMPARE(page.calls, (QStringList{"stopVoice", "stopVoice"}));
    }

    void banner_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("shortcuts");
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::newRow("ready: none") << 0 << true << true << "" << "";
        // Nothing in the pill can switch them on: no banner offers to.
        QTest::newRow("no shortcuts") << 0 << false << true << "" << "";
        QTest::newRow("no accessibility") << 0 << true << false << "" << "";
        // Dictation in progress wins over shortcuts that are not ready: the banner depends on the
        // phase, and the two readiness flags do not suppress it.
        QTest::newRow("dictating to an app") << 2 << false << true << "Firefox" << "Dictating to Firefox";
        QTest::newRow("dictating, no target") << 1 << true << true << "" << "Dictating to current app";
    }
    void banner()
    {
        QFETCH(int, phase);
        QFETCH(bool, shortcuts);
        QFETCH(bool, accessibility);
        QFETCH(QString, target);
        QFETCH(QString, text);
        Page page({"b"});
        // The values are given by position, so their order has to follow HomeVoice's members. A
        // new member put in the middle would shift the ones behind it.
        page.voice = {phase, shortcuts, accessibility, target, false, false};
        QCOMPARE(page.model.bannerText(), text);
        QCOMPARE(page.model.banner(), text.isEmpty() ? QString() : QString("dictating"));
    }
};

// --- Drawn ------------------------------------------------------------------------------

namespace {

// The page inside the pill's root view, offscreen, its entries built from fixtures.
struct Shown
{
    // Declared first, so it is already recording when the pill and the view are made, and is still
    // there while they are destroyed.
    QmlSmoke::WarningRecorder warnings;
    PillViewModel pill;
    HomeInputs in;
    QStringList calls;
    HomeVoice voice;
    // Declared last, so it is destroyed first: the QML in it holds a pointer to `pill`, and its
    // hooks read the members above.
    QmlSmoke::LoadedView view;

    Shown()
    {
        in.now = kNow;
        HomePageModel &home = *pill.home();
        // The entries are built from `in` whenever the hook is called, so a test fills `in` before
        // show(). The operations set here are recorders, and any others stay empty.
        home.hooks.entries = [this] {
            HomeOps ops;
            ops.newNote = [this] { calls << "newNote"; };
            ops.joinMeeting = [this](const MeetingOffer &o) { calls << "joinMeeting " + o.event.title; };
            ops.openRun = [this](const QString &id) { calls << "openRun " + id; };
            ops.stopRun = [this](const QString &id) { calls << "stopRun " + id; };
            ops.removeFromInbox = [this](const QString &id) { calls << "remove " + id; };
            return HomeEntries::all(in, ops);
        };
        home.hooks.submitAsk = [this] { calls << "submitAsk " + pill.home()->draft(); };
        home.hooks.dismissPill = [this] { calls << "dismissPill"; };
        home.hooks.showSettings = [this] { calls << "showSettings"; };
        home.voiceSource = [this] { return voice; };
    }

    // Returns false on a load error, a size that never settles or an empty image. Callers print
    // problems() then, which can be empty in the last two cases.
    bool show(const QString &name)
    {
        pill.setContent(PillMode::home());
        view = QmlSmoke::load(QUrl("qrc:/qml/PillView.qml"), QSize(),
                              {{"pill", QVariant::fromValue(&pill)}, {"snapshot", true}});
        if (!view.errors.isEmpty())
            return false;
        // The window takes on the root item's size with a delay, so the picture is taken once the
        // two agree and not at a passing size.
        if (!QTest::qWaitFor([&] { return view.window->size() == view.root()->size().toSize(); }))
            return false;
        return !QmlSmoke::grab(*view.window, "home-" + name).isEmpty();
    }
    // Popups live in the window's overlay, beside the root item.
    QQuickItem *item(const QString &name) const { return QmlSmoke::findItem(view.window->contentItem(), name); }
    bool visible(const QString &name) const
    {
        QQuickItem *i = item(name);
        return i && i->isVisible();
    }
    // Joins load errors with the warnings recorded since construction. An empty string is how the
    // tests assert that the QML ran quietly up to that point.
    QString problems() const { return (view.errors + warnings.messages()).join('\n'); }
    QString footer() const
    {
        // A hidden footer reads as an empty string, so a comparison with a label also checks that
        // the footer can be seen.
        return visible("footerPrimary") ? item("footerLabel")->property("label").toString() : QString();
    }
    int height() const { return int(item("pillFrame")->height()); }
};

// Makes a half-hour event (1800 seconds) that starts the given minutes after kNow. The title
// doubles as the id, so events in one test need different titles.
PrepEvent meeting(const QString &title, int minutesAhead)
{
    PrepEvent e;
    e.id = title;
    e.title = title;
    e.start = kNow.addSecs(60 * minutesAhead);
    e.end = e.start.addSecs(1800);
    return e;
}

} // namespace

class HomeViewTest : public QObject
{
    Q_OBJECT
private slots:
    // Sets the zone and kNow again so that these tests do not depend on HomePageTest having run
    // before them.
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Berlin"); kNow = QDateTime::currentDateTime(); }

    void emptyPage()
    {
        Shown s;
        QVERIFY2(s.show("empty"), qPrintable(s.problems()));
        QVERIFY2(s.problems().isEmpty(), qPrintable(s.problems()));
        QVERIFY(s.visible("row:now"));
        QVERIFY(s.visible("nothingLine"));
        QVERIFY(!s.visible("dictationBanner"));
        QCOMPARE(s.footer(), "New note");
        QCOMPARE(s.item("homeField")->property("placeholderText").toString(), "What would you like to do?");
    }

    void fullListAndKeys()
    {
        Shown s;
        s.in.agenda = {meeting("Design review", 10), meeting("Planning", 120)};
        PromiseItem p;
        p.id = "p1";
        p.text = "Send the deck";
        p.owner = "Me";
        p.due = kNow.date().toString(Qt::ISODate);
        s.in.promises = {p};
        ActionRun run;
        run.id = "r1";
        run.app = "Linear";
        run.about = "Weekly sync";
        run.status = ActionRun::Status::running;
        s.in.runs = {run};
        // The row's name is built up from this item: thread "t1" and the question give
        // "answer-t1-What's due?", the entry puts "inbox-" before it, and the row adds "row:".
        s.in.inbox = {InboxItem::answerItem({"What's due?", "", {}, "t1", {}})};
        QVERIFY2(s.show("full"), qPrintable(s.problems()));
        QVERIFY2(s.problems().isEmpty(), qPrintable(s.problems()));
        QVERIFY(!s.visible("nothingLine"));
        for (const QString &id : {"now", "promise-p1", "run-r1", "inbox-answer-t1-What's due?"})
            QVERIFY2(s.visible("row:" + id), qPrintable(id));
        QCOMPARE(s.item("row:inbox-answer-t1-What's due?")->property("implicitHeight").toInt(), 40);

        // The field has the keyboard on the next turn.
        QQuickItem *field = s.item("homeField");
        QTRY_VERIFY(field->hasActiveFocus());
        HomePageModel &home = *s.pill.home();
        QCOMPARE(home.currentID(), "now");
        QTest::keyClick(s.view.window.get(), Qt::Key_Down);
        QCOMPARE(home.currentID(), "event-" + s.in.agenda[0].key());
        QCOMPARE(s.footer(), "Take notes");
        QTest::keyClick(s.view.window.get(), Qt::Key_Return);
        QCOMPARE(s.calls, QStringList{"joinMeeting Design review"});

        // Typing hides the list and turns the footer into "Ask".
        const int withList = s.height();
        // A QByteArray is walked without its closing zero. Looping over the literal itself would
        // send a fifth key for the terminator.
        for (const char c : QByteArray("due?"))
            QTest::keyClick(s.view.window.get(), c);
        QCOMPARE(home.draft(), "due?");
        QTRY_VERIFY(!s.visible("homeList"));
        QCOMPARE(s.footer(), "Ask");
        QTRY_VERIFY(s.height() < withList);
        QVERIFY(!QmlSmoke::grab(*s.view.window, "home-asking").isEmpty());
        QTest::keyClick(s.view.window.get(), Qt::Key_Return);
        QCOMPARE(s.calls.last(), "submitAsk due?");

        // Escape clears, and the list comes back with its selection; then it closes.
        QTest::keyClick(s.view.window.get(), Qt::Key_Escape);
        QCOMPARE(home.draft(), "");
        QTRY_VERIFY(s.visible("homeList"));
        QCOMPARE(s.footer(), "Take notes");
        // Still the two calls from before, joinMeeting and submitAsk: the first Escape emptied the
        // field without telling the app anything.
        QCOMPARE(s.calls.size(), 2);
        QTest::keyClick(s.view.window.get(), Qt::Key_Escape);
        QCOMPARE(s.calls.last(), "dismissPill");
        QVERIFY2(s.problems().isEmpty(), qPrintable(s.problems()));
    }

    void rowsByPointer()
    {
        Shown s;
        s.in.agenda = {meeting("Design review", 10)};
        s.in.inbox = {InboxItem::answerItem({"What's due?", "", {}, "t1", {}})};
        QVERIFY2(s.show("pointer"), qPrintable(s.problems()));
        const QString answer = "row:inbox-answer-t1-What's due?";
        // The cross is there but invisible until the pointer is over the row.
        QQuickItem *cross = QmlSmoke::findItem(s.item(answer), "dismissButton");
        // isVisible() does not take opacity into account, so both checks hold together. The
        // transparent cross still receives clicks, which the next click relies on.
        QVERIFY(cross && cross->isVisible());
        QCOMPARE(cross->opacity(), 0.0);
        QVERIFY(QmlSmoke::click(*s.view.window, cross));
        // The operation gets the inbox item's own id, without the "inbox-" that the entry id
        // carries. The exact match also shows that the row's action did not run along with the
        // cross.
        QCOMPARE(s.calls, QStringList{"remove answer-t1-What's due?"});
        // A click on the row runs its action.
        s.calls.clear();
        QVERIFY(QmlSmoke::click(*s.view.window, s.item("row:event-" + s.in.agenda[0].key())));
        QCOMPARE(s.calls, QStringList{"joinMeeting Design review"});
        // A secondary click opens the menu inside the pill: the action, then Dismiss.
        QQuickItem *row = s.item(answer);
        // The point lies a third of the way across and halfway down the row, turned into scene
        // coordinates because the click is sent to the window and not to the item.
        const QPoint centre = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
        QTest::mouseClick(s.view.window.get(), Qt::RightButton, {}, centre);
        QTRY_VERIFY(s.visible("menuItem:Dismiss"));
        QVERIFY(s.visible("menuItem:View"));
        QVERIFY2(s.problems().isEmpty(), qPrintable(s.problems()));
        s.calls.clear();
        QVERIFY(QmlSmoke::click(*s.view.window, s.item("menuItem:Dismiss")));
        QCOMPARE(s.calls, QStringList{"remove answer-t1-What's due?"});
    }

    // The app reads the entries' sources and the entries are built on a
    // worker; they are taken in row by row, so a change leaves the rows it
    // did not touch as they were, and the page never shows "Nothing needs
    // you" before its first entries are in.
    void entriesBuiltOnAWorkerAndKeptByID()
    {
        Shown s;
        HomePageModel &home = *s.pill.home();
        QThread *builtOn = nullptr;
        // Starts with no permits, so a build blocks in acquire() until the test lets it go. That
        // holds the page in its "not loaded yet" state for as long as the checks need.
        QSemaphore release;
        // The outer function copies the inputs, and the inner one, run on the worker, uses that
        // copy. The test can then change `s.in` while a build is waiting without the two threads
        // sharing it.
        home.hooks.prepare = [&s, &builtOn, &release]() -> std::function<QList<HomeEntry>()> {
            return [in = s.in, &builtOn, &release] {
                release.acquire();
                builtOn = QThread::currentThread();
                return HomeEntries::all(in, {});
            };
        };
        // A failed check leaves no build waiting.
        const auto unblock = qScopeGuard([&release] {
            release.release(10);
            Workers::pool()->waitForDone();
        });
        s.in.agenda = {meeting("Design review", 10)};
        QVERIFY2(s.show("worker"), qPrintable(s.problems()));
        QVERIFY(!s.visible("nothingLine"));
        QVERIFY(!s.item("row:now"));
        release.release();
        QTRY_VERIFY(s.item("row:now"));
        QVERIFY(builtOn && builtOn != QThread::currentThread());
        // A QPointer turns null when its row is destroyed. If the refresh rebuilt the rows, the
        // later comparison would fail even if a new row landed at the old address.
        const QPointer<QQuickItem> now = s.item("row:now");
        const QPointer<QQuickItem> review = s.item("row:event-" + s.in.agenda[0].key());
        QVERIFY(review);

        s.in.agenda << meeting("Planning", 120);
        home.refresh();
        release.release();
        QTRY_VERIFY(s.item("row:event-" + s.in.agenda[1].key()));
        QCOMPARE(s.item("row:now"), now.data());
        QCOMPARE(s.item("row:event-" + s.in.agenda[0].key()), review.data());
        QVERIFY2(s.problems().isEmpty(), qPrintable(s.problems()));
    }

    // The banner shows while dictating, not for a desktop where dictation
    // cannot run (nothing the pill offers would switch it on).
    void dictationBanner()
    {
        Shown s;
        s.voice.shortcutsReady = false;
        s.voice.dictationPhase = 2;
        s.voice.dictationTarget = "Text Editor";
        QVERIFY2(s.show("banner"), qPrintable(s.problems()));
        QVERIFY2(s.problems().isEmpty(), qPrintable(s.problems()));
        QVERIFY(s.visible("dictationBanner"));
        // The button must not exist at all, not merely be hidden, although shortcuts are reported
        // as not ready.
        QVERIFY(!s.item("settingsButton"));
        s.voice.dictationPhase = 0;
        // `s.voice` is a plain struct that the model reads through voiceSource, so changing it
        // notifies nobody. This call makes the page look again.
        s.pill.home()->voiceRefreshed();
        QTRY_VERIFY(!s.visible("dictationBanner"));
    }
};

// Written by hand because two test classes share one program and one QGuiApplication. The results
// are combined with OR, so the exit status is non-zero if either class fails, and the second runs
// regardless.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int status = 0;
    {
        HomePageTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        HomeViewTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "test_home_page.moc"
