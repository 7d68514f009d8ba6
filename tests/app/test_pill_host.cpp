/*
 * Checks how the pill presents the model's modes and how actions on the pill come back to the
 * model. PillHost::show joins the two in the Fixture: a mode set on the model changes the view's
 * key, band and width, while calls on the view and presses on the panel change the model. The
 * model and the pill run on separate manual clocks and the pointer is a plain point, so the tests
 * decide when time passes and where the mouse is. Descriptions and layout are worked out from a
 * mode value alone, so their tests need no Fixture.
 */
#include "app/app_model.h"
#include "app/pill_host.h"
#include "library/context_library.h"
#include "manual_scheduler.h"
#include "testsupport.h"

#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Id, start and brief are fixed, so two offers built with different titles differ in the title
// alone.
MeetingOffer offer(const QString &title)
{
    MeetingOffer o;
    o.event.id = "ev-1";
    o.event.title = title;
    o.event.start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    o.briefID = "2025-03-04-0900-prep";
    return o;
}

// The app model and the pill, wired as the app wires them, on manual clocks.
struct Fixture
{
    TestSupport::TempHome home;
    ManualScheduler *clock = new ManualScheduler;
    // Must stay declared above pill: members are initialised in declaration order, and pill takes
    // ownership of this scheduler in its initialiser. The model's clock is handed over in the
    // constructor body instead. Both raw pointers are then only borrowed, to advance time.
    ManualScheduler *pillClock = new ManualScheduler;
    PillController pill{std::unique_ptr<Scheduler>(pillClock)};
    QPoint pointer{0, 0};
    Fixture()
    {
        ContextLibrary::shared().bootstrap();
        AppModel::resetShared(std::unique_ptr<Scheduler>(clock));
        PillDesktop desktop;
        // Reads the fixture's pointer at the moment of the call, so a test moves the mouse by
        // assigning pointer and then calling trackMouse.
        desktop.cursor = [this] { return pointer; };
        PillHost::show(model(), pill, desktop);
    }
    // Runs before any member is destroyed, so the model is reset while the pill it is wired to and
    // the temporary home still exist.
    ~Fixture() { AppModel::resetShared(); }
    AppModel &model() { return AppModel::shared(); }
    PillViewModel &view() { return pill.view(); }
};

} // namespace

// What the model's modes mean for the pill, and the wiring between the two.
class PillHostTest : public QObject
{
    Q_OBJECT
private slots:
    // Cases without a payload, such as idle, are paired with a different case instead. The start
    // column may hold a whole description or just the case name and its opening bracket, because
    // only the beginning is compared.
    void everyModeIsDescribedByItsCaseAndPayload_data()
    {
        QTest::addColumn<PillMode>("mode");
        QTest::addColumn<PillMode>("other");  // one payload value changed
        QTest::addColumn<QString>("start");
        QTest::newRow("choose") << PillMode::choose("a") << PillMode::choose("b") << "choose(captureID: \"a\")";
        QTest::newRow("working") << PillMode::working("notes", "a") << PillMode::working("notes", "b")
                                 << "working(engineID: \"notes\", captureID: \"a\")";
        QTest::newRow("done") << PillMode::done("notes", "a") << PillMode::done("followup", "a") << "done(";
        QTest::newRow("message") << PillMode::message("Saved", false) << PillMode::message("Saved", true)
                                 << "message(text: \"Saved\", isError: false)";
        QTest::newRow("offer") << PillMode::offerCapture("Zoom") << PillMode::offerCapture("Teams") << "offerCapture(";
        QTest::newRow("asking") << PillMode::asking("q") << PillMode::asking("r") << "asking(";
        QTest::newRow("answer") << PillMode::answerMode({"q", "a", {}, "t", {}})
                                << PillMode::answerMode({"q", "a", {}, "t", QString("mail")}) << "answer(";
        // The starts are 60 seconds apart, so they fall in different minutes and differ even in a
        // text that leaves out the seconds.
        QTest::newRow("prep") << PillMode::prepMode("p", "Sync", QDateTime::fromSecsSinceEpoch(1))
                              << PillMode::prepMode("p", "Sync", QDateTime::fromSecsSinceEpoch(61)) << "prep(";
        QTest::newRow("meeting") << PillMode::meetingMode(offer("Sync")) << PillMode::meetingMode(offer("Review"))
                                 << "meeting(";
        QTest::newRow("ideas") << PillMode::ideasMode({{"h", "a", "c"}}) << PillMode::ideasMode({{"h", "b", "c"}})
                               << "ideas(";
        QTest::newRow("promises") << PillMode::promisesMode({"p1"}) << PillMode::promisesMode({"p1", "p2"})
                                  << "promises(";
        QTest::newRow("action") << PillMode::action("r1") << PillMode::action("r2") << "action(runID: \"r1\")";
        QTest::newRow("idle") << PillMode::idle() << PillMode::recording() << "idle";
        QTest::newRow("recording") << PillMode::recording() << PillMode::home() << "recording";
        QTest::newRow("home") << PillMode::home() << PillMode::ask() << "home";
        QTest::newRow("call ended") << PillMode::callEnded() << PillMode::idle() << "callEnded";
        QTest::newRow("ask") << PillMode::ask() << PillMode::idle() << "ask";
    }
    void everyModeIsDescribedByItsCaseAndPayload()
    {
        QFETCH(PillMode, mode);
        QFETCH(PillMode, other);
        QFETCH(QString, start);
        const QString text = mode.description();
        QVERIFY2(text.startsWith(start), qPrintable(text));
        // A copy must give the same text, so the description may depend only on the mode's values
        // and not on which object holds them.
        QCOMPARE(PillMode(mode).description(), text);
        QVERIFY(other.description() != text);
        // The case name is what stands before the first bracket: "done(" gives "done", and "idle",
        // which has no bracket, is taken whole.
        QCOMPARE(PillMode::kindName(mode.kind), QString(start).section('(', 0, 0));
    }

    void layoutReadsTheModesPayload()
    {
        const PillMode answer = PillMode::answerMode({"Who?", "Ada", {}, "t9", QString("mail")});
        // The key joins the case, the thread id and the question. The answer's text and its last
        // field are left out, so a change in those alone keeps the key.
        QCOMPARE(PillLayout::key(answer, false, false), QStringLiteral("answer-t9-Who?"));
        QCOMPARE(PillLayout::width(answer, false, false), 460);
        // Two long messages that differ only near their end share a key.
        const QString start(130, 'x');
        QCOMPARE(PillLayout::key(PillMode::message(start + "1", false), false, false),
                 PillLayout::key(PillMode::message(start + "2", false), false, false));
    }

    void pillFollowsTheModel()
    {
        Fixture f;
        QCOMPARE(f.view().key(), QStringLiteral("idle-false"));
        f.model().showNotice("Saved.");
        QCOMPARE(f.view().band().value("view").toString(), QStringLiteral("MessageBand"));
        QCOMPARE(f.view().band().value("text").toString(), QStringLiteral("Saved."));
        QCOMPARE(f.view().width(), 400);
        f.model().addToInbox(InboxItem::action("r1"));
        QCOMPARE(f.view().inboxCount(), 1);
        // A notice lasts 4 s, so 5 on the model's clock ends it. The action just added to the
        // inbox does not hold the pill open.
        f.clock->advance(5);
        QCOMPARE(f.view().key(), QStringLiteral("idle-false"));
    }

    // Leaving the home page gives the keyboard back, unless a question or
    // its answer takes the pill.
    void homeKeepsTheKeyboardOnlyForAsking_data()
    {
        QTest::addColumn<PillMode>("next");
        QTest::addColumn<bool>("keyAfter");
        QTest::newRow("asking") << PillMode::asking("what is due?") << true;
        QTest::newRow("answer") << PillMode::answerMode({"q", "a", {}, "t", {}}) << true;
        QTest::newRow("ask") << PillMode::ask() << true;
        QTest::newRow("a message") << PillMode::message("Saved", false) << false;
        QTest::newRow("working") << PillMode::working("notes", "c") << false;
    }
    void homeKeepsTheKeyboardOnlyForAsking()
    {
        QFETCH(PillMode, next);
        QFETCH(bool, keyAfter);
        Fixture f;
        f.model().openHome();
        // Checked before the mode changes, since the rows expecting false would also pass if the
        // home page had never taken the keyboard.
        QVERIFY(f.pill.isKey());
        QCOMPARE(f.view().band().value("view").toString(), QStringLiteral("HomeView"));
        f.model().setMode(next);
        QCOMPARE(f.pill.isKey(), keyAfter);
    }

    void buttonsReachTheModel()
    {
        Fixture f;
        f.view().openHome();
        QCOMPARE(f.model().mode(), PillMode::home());
        QVERIFY(f.pill.isKey());
        f.view().dismiss();
        QCOMPARE(f.model().mode(), PillMode::idle());
        QVERIFY(!f.pill.isKey());

        // The stop button of a recording form without a recording only rests.
        f.model().setMode(PillMode::recording());
        f.view().stop();
        QCOMPARE(f.model().mode(), PillMode::idle());
        QVERIFY(!f.model().session());
        // entryList is empty both for a missing folder and for one without subfolders, so this
        // holds as long as stop created no capture.
        QVERIFY(QDir(f.home.root() + "/captures").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    // The offers' and pages' buttons land in the model's operations.
    void pageButtonsReachTheModel()
    {
        Fixture f;
        AppModel &m = f.model();
        const QDateTime soon = QDateTime::currentDateTime().addSecs(300);
        // The same prep waits in the inbox and shows in the pill. Accepting it has to settle both:
        // select capture p1 and remove the inbox entry, or an opened brief would still be waiting.
        m.addToInbox(InboxItem::prep("p1", "Sync", soon));
        m.setMode(PillMode::prepMode("p1", "Sync", soon));
        f.view().acceptOffer();  // "Open brief"
        QCOMPARE(m.mode(), PillMode::idle());
        QCOMPARE(m.selection(), std::optional(SidebarItem::capture("p1")));
        QVERIFY(m.inbox().isEmpty());

        m.setMode(PillMode::choose("c1"));
        f.view().keepInLibrary("c1");
        QCOMPARE(m.mode(), PillMode::idle());
        QCOMPARE(m.selection(), std::optional(SidebarItem::capture("c1")));

        m.addToInbox(InboxItem::action("r1"));
        m.setMode(PillMode::action("r1"));
        f.view().openRun("r1");
        QCOMPARE(m.mode(), PillMode::idle());
        QVERIFY(m.inbox().isEmpty());

        // The view passes just one id, so the remaining promises come from the mode on show: p-1
        // and p-2 become p-2, and then the empty list turns into idle.
        m.setMode(PillMode::promisesMode({"p-1", "p-2"}));
        f.view().completeLater("p-1");  // not in the memory: only dropped from the list
        QCOMPARE(m.mode(), PillMode::promisesMode({"p-2"}));
        f.view().completeLater("p-2");
        QCOMPARE(m.mode(), PillMode::idle());
    }

    void clickElsewhereClosesOnlyTheHomePage()
    {
        Fixture f;
        // Ten pixels in from the panel's corner: within the panel's window but off the visible
        // pill, which takes up only part of it.
        const QPoint elsewhere = f.pill.panel()->geometry().topLeft() + QPoint(10, 10);
        f.model().showNotice("Saved.");
        f.pill.pressed(elsewhere);
        QCOMPARE(f.model().mode().kind, PillMode::Kind::message);
        f.model().openHome();
        // hitRect is read again here because the home page has replaced the message, and the
        // pill's area goes with what it shows.
        f.pill.pressed(f.pill.hitRect().center().toPoint());  // on the pill itself
        QCOMPARE(f.model().mode(), PillMode::home());
        f.pill.pressed(elsewhere);
        QCOMPARE(f.model().mode(), PillMode::idle());
    }

    void collapseWaitsWhileHovering()
    {
        Fixture f;
        f.model().showNotice("Saved.");  // 4 s
        f.pointer = f.pill.hitRect().center().toPoint();
        f.pill.trackMouse();
        // Well past the notice's 4 s, yet it stays because the last trackMouse found the pointer
        // on the pill.
        f.clock->advance(10);
        QCOMPARE(f.model().mode().kind, PillMode::Kind::message);
        f.pointer = QPoint(0, 0);
        f.pill.trackMouse();
        // The order matters: the pill's clock first lets the pointer's leaving take effect, and
        // only then can the model's clock run the short delay that ends the overdue notice.
        f.pillClock->advance(0.3);
        f.clock->advance(0.5);
        QCOMPARE(f.model().mode(), PillMode::idle());
    }
};

// The Fixture builds a real PillController with its panel, which needs a GUI application object.
QTEST_MAIN(PillHostTest)
#include "test_pill_host.moc"
