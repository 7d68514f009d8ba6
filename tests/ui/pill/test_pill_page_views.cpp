// The pill's offers and pages drawn offscreen through the pill's root view:
// each is grabbed without a QML warning, and a click on each of its buttons
// reaches exactly the operation of that button.
#include "library/background_writer.h"
#include "qml_smoke.h"
#include "shown_pill.h"
#include "testsupport.h"
#include "fixed_time.h"

#include "agents/action_runner.h"
#include "agents/url_opener.h"
#include "library/context_library.h"
#include "library/memory_clock.h"
#include "memory/memory_store.h"
#include "recording/recording_session.h"
#include "ui/pill/pill_view_model.h"

#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

namespace {

// The operations the pill's buttons asked for, in order.
struct Recorder
{
    QStringList calls;
    // Attaches on construction, so a recorder made right after the model misses no click. The
    // callbacks keep a pointer to this object, so it must not be moved or copied while they are in
    // use. Operations not assigned here leave no trace in the list.
    explicit Recorder(PillViewModel &model)
    {
        auto &a = model.actions;
        a.openHome = [this] { calls << "openHome"; };
        a.toggleCapture = [this] { calls << "toggleCapture"; };
        a.dismissPill = [this] { calls << "dismissPill"; };
        a.openResult = [this](const QString &c, const std::optional<QString> &e) {
            calls << "openResult " + c + " " + e.value_or("none");
        };
        a.takeNotes = [this] { calls << "takeNotes"; };
        a.openPrep = [this](const QString &id) { calls << "openPrep " + id; };
        a.joinMeeting = [this](const MeetingOffer &o) { calls << "joinMeeting " + o.event.title; };
        a.handOff = [this](const Engine &e, const QString &c) { calls << "handOff " + e.id + " " + c; };
        a.openRun = [this](const QString &id) { calls << "openRun " + id; };
        a.openRunResult = [this](const QString &id) { calls << "openRunResult " + id; };
        // Notes the size of the list next to the chosen hook, which shows that the whole list was
        // handed over and not just the one idea.
        a.makeIdea = [this](const DailyIdea &idea, const QList<DailyIdea> &shown) {
            calls << QString("makeIdea %1 of %2").arg(idea.hook).arg(shown.size());
        };
        // The IDs are joined in the order shown, so a list that was shortened or reordered before
        // the call would fail the comparison.
        a.completePromise = [this](const QString &id, const QStringList &shown) {
            calls << "completePromise " + id + " in " + shown.join(',');
        };
        a.completeLater = [this](const QString &id, const QStringList &shown) {
            calls << "completeLater " + id + " in " + shown.join(',');
        };
        a.openPromises = [this] { calls << "openPromises"; };
    }
};

// Stands for a running recording in the tests that need one: the stop button of the ended call,
// and the meeting form that may not join while something records.
class StillSession : public RecordingSession
{
public:
    StillSession()
    {
        // The folder is only a name, since this class opens no file. The start time is the
        // present, so the elapsed time begins near zero.
        record_.folder = "/tmp/2025-03-05-1000-meeting";
        record_.meta.startedAt = QDateTime::currentDateTime();
    }
    CaptureRecord record() const override { return record_; }
    void setIsCall(bool) override {}
    void start(std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    void halt() override {}
    void stop(std::function<void(const CaptureRecord &)> done) override { done(record_); }
    int wordCount() const override { return 0; }

private:
    CaptureRecord record_;
};

PillMode content(PillMode::Kind kind)
{
    return PillMode::of(kind);
}

using Shown = TestSupport::ShownPill;

// The order number goes into the front matter and decides the engine's place in the chooser, which
// matters once there are more engines than rows.
void writeEngine(const QString &root, const QString &id, int order)
{
    QDir().mkpath(root + "/engines");
    TestSupport::writeFile(root + "/engines/" + id + ".md",
                           QString("---\nname: Engine %1\nicon: envelope\ndescription: Writes it up\nscope: meeting\n"
                                   "result: handoff\norder: %2\n---\nDo it.\n")
                               .arg(id)
                               .arg(order)
                               .toUtf8());
}

// Reports no handler and refuses to open, so no browser or other application starts during a test
// that shows links.
class NoDesktop : public UrlOpener
{
public:
    bool hasHandler(const QUrl &) const override { return false; }
    bool open(const QUrl &) override { return false; }
};

} // namespace

// Each test fills a model, draws it through Shown, checks for problems and then compares sizes or
// recorded calls. Content goes into the model before Shown is made, because its constructor
// already takes the grab. The recorder only writes calls down, so the form stays up after a
// dismiss and further buttons can be clicked.
class PillPageViewsTest : public QObject
{
    Q_OBJECT
private slots:
    // Every form appears twice, once for each of its buttons, so a row expects exactly one call.
    // The kind travels as an int and is cast back in the test.
    void offers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("call");
        using K = PillMode::Kind;
        QTest::newRow("call detected, take notes") << int(K::offerCapture) << 420 << "primaryButton" << "takeNotes";
        QTest::newRow("call detected, not now") << int(K::offerCapture) << 420 << "secondaryButton" << "dismissPill";
        QTest::newRow("brief ready, open") << int(K::prep) << 460 << "primaryButton"
                                           << "openPrep 2025-03-05-0930-prep";
        QTest::newRow("brief ready, close") << int(K::prep) << 460 << "closeButton" << "dismissPill";
        QTest::newRow("call ended, stop") << int(K::callEnded) << 420 << "primaryButton" << "toggleCapture";
        QTest::newRow("call ended, keep going") << int(K::callEnded) << 420 << "secondaryButton" << "dismissPill";
    }
    void offers()
    {
        QFETCH(int, kind);
        QFETCH(int, width);
        QFETCH(QString, button);
        QFETCH(QString, call);
        TestSupport::TempHome home;
        // Declared before the model so that it outlives it: locals are destroyed in reverse order,
        // and the session is not taken out of the model again.
        StillSession session;
        PillViewModel model;
        Recorder recorder(model);
        PillMode c = content(PillMode::Kind(kind));
        // The brief's title contains tags and goes through the same warning and truncation checks
        // as the plain one.
        c.text = kind == int(PillMode::Kind::prep) ? "Weekly <b>sync</b>" : "Zoom";
        c.captureID = "2025-03-05-0930-prep";
        // Four and a half minutes ahead, half a minute from the nearest full minute, so a count in
        // whole minutes does not change while the test runs.
        c.start = QDateTime::currentDateTime().addSecs(270);
        model.setContent(c);
        // PillViewModel::stop() asks for dismissPill when no session is set, while the stop row
        // expects toggleCapture, so this kind needs a running session before it is drawn.
        if (kind == int(PillMode::Kind::callEnded))
            model.setSession(&session);
        Shown shown(model, QTest::currentDataTag());
        QVERIFY2(shown.problems().isEmpty(), qPrintable(shown.problems()));
        QVERIFY(!shown.grabbed.isEmpty());
        QCOMPARE(shown.width(), width);
        // Comes to 86 in all six rows: the offers differ in width, 420 or 460, but not in height.
        QCOMPARE(shown.height(), 44 + 30 + 12);
        // A title with room to spare is never cut.
        QVERIFY(!shown.item("headerTitle")->property("truncated").toBool());
        QVERIFY(shown.click(button));
        // The whole list is compared, so a second call caused by the same click would fail as
        // well.
        QCOMPARE(recorder.calls, QStringList{call});
    }

    void meetingForm()
    {
        TestSupport::TempHome home;
        StillSession session;
        PillViewModel model;
        Recorder recorder(model);
        PillMode c = content(PillMode::Kind::meeting);
        MeetingOffer offer;
        offer.event.title = "Design review";
        offer.event.start = QDateTime::currentDateTime().addSecs(270);
        offer.event.link = QUrl("https://meet.google.com/abc-defg-hij");
        // One attendee has a name and the other only an address, so the form has to cope with an
        // empty name.
        offer.event.attendees = {{"Ada", "ada@example.com"}, {"", "bob@example.com"}};
        offer.briefID = "2025-03-05-0930-prep";
        c.meeting = offer;
        model.setContent(c);
        Shown shown(model, "meeting");
        QVERIFY2(shown.problems().isEmpty(), qPrintable(shown.problems()));
        QCOMPARE(shown.width(), 460);
        // Four clicks on the same drawing. "Not now" and the close button both ask for
        // dismissPill, which is why it is expected twice.
        for (const char *button : {"primaryButton", "briefButton", "notNowButton", "closeButton"})
            QVERIFY(shown.click(button));
        QCOMPARE(recorder.calls, (QStringList{"joinMeeting Design review", "openPrep 2025-03-05-0930-prep",
                                              "dismissPill", "dismissPill"}));

        // While a recording runs joining is disabled; the others still work.
        recorder.calls.clear();
        model.setSession(&session);
        // Waits with the event loop running until the button has followed the new session; a click
        // sent earlier could still reach an enabled button.
        QTRY_VERIFY(!shown.item("primaryButton")->isEnabled());
        // The click is expected to succeed even on the disabled button, so its result says only
        // that the click was delivered. That nothing was joined shows in the recorded calls, where
        // just the brief appears.
        QVERIFY(shown.click("primaryButton"));
        QVERIFY(shown.click("briefButton"));
        QCOMPARE(recorder.calls, QStringList{"openPrep 2025-03-05-0930-prep"});

        // Without a brief there is no "Brief".
        offer.briefID.reset();
        // Changing the offer alone does not reach the pill; it has to be put into the mode again
        // and the mode into the model.
        c.meeting = offer;
        model.setContent(c);
        Shown again(model, "meeting-without-brief");
        // The button still exists and is merely hidden. Its existence is tested first, so a
        // missing item fails the check instead of being dereferenced.
        QVERIFY(again.item("briefButton") && !again.item("briefButton")->isVisible());
    }

    void chooser()
    {
        TestSupport::TempHome home;
        // Six engines, one more than the chooser lists, numbered so that e6 is last and is the one
        // left out.
        for (int i = 1; i <= 6; ++i)
            writeEngine(home.root(), QString("e%1").arg(i), i);
        ContextLibrary &library = ContextLibrary::shared();
        // Has to follow the writing of the files and precede the drawing, since the form takes its
        // rows from the shared library.
        library.reloadEngines(true);
        const CaptureRecord record = library.createCapture(CaptureKind::screenshot, "Whiteboard <i>photo</i>",
                                                           {"screen"}, QDateTime::currentDateTime().addSecs(-90));
        PillViewModel model;
        Recorder recorder(model);
        PillMode c = content(PillMode::Kind::choose);
        c.captureID = record.id();
        model.setContent(c);
        Shown shown(model, "chooser");
        QVERIFY2(shown.problems().isEmpty(), qPrintable(shown.problems()));
        QCOMPARE(shown.width(), 440);
        // Gives 278: six rows of 38 plus 44 and 6. Listing the sixth engine as well would make it
        // 316.
        QCOMPARE(shown.height(), 44 + 6 * 38 + 6);  // five engines and "Keep"
        // The engine beyond the limit has no item at all, in contrast to a button that is present
        // but hidden.
        QVERIFY(!shown.item("engine-e6"));
        QVERIFY(shown.click("engine-e2"));
        QVERIFY(shown.click("keepButton"));
        QVERIFY(shown.click("closeButton"));
        // Keeping the capture opens its result without an engine, hence the "none", while choosing
        // an engine passes both its ID and the capture's.
        QCOMPARE(recorder.calls, (QStringList{"handOff e2 " + record.id(), "openResult " + record.id() + " none",
                                              "dismissPill"}));
    }

    void actionRun()
    {
        TestSupport::TempHome home;
        // Installed before the form is drawn, so hasHandler() is already false when the run's link
        // is first looked at.
        UrlOpener::install(std::make_shared<NoDesktop>());
        ActionRun run;
        run.id = "run-1";
        run.app = "Linear";
        run.connectorID = "linear";
        run.instruction = "File it";
        run.content = "The bug";
        run.status = ActionRun::Status::done;
        run.started = QDateTime::currentDateTime().addSecs(-60);
        run.finished = QDateTime::currentDateTime();
        run.summary = "Filed <b>ENG-12</b>";
        run.items = {{"ENG-12", QString("https://linear.app/acme/issue/ENG-12"), true}};
        // The home is new and may lack this folder, and writing the file does not get far without
        // it.
        QDir().mkpath(ActionRunner::folder());
        // The run reaches the queue the way a stored one does: as a JSON file named after its ID,
        // picked up by load().
        QVERIFY(TestSupport::writeFile(ActionRunner::folder() + "/run-1.json",
                                       QJsonDocument(run.toJson()).toJson()));
        ActionRunner::shared().load();
        // The run need not be there when load() returns, so the test waits for it. Drawn too
        // early, the form would be that of an unknown run, with its buttons hidden.
        QTRY_VERIFY(ActionRunner::shared().run("run-1"));

        PillViewModel model;
        Recorder recorder(model);
        PillMode c = content(PillMode::Kind::action);
        c.runID = "run-1";
        model.setContent(c);
        Shown shown(model, "action-run");
        QVERIFY2(shown.problems().isEmpty(), qPrintable(shown.problems()));
        QCOMPARE(shown.width(), 400);
        QCOMPARE(shown.height(), 48);
        QVERIFY(shown.click("viewButton"));
        QVERIFY(shown.click("openButton"));
        QCOMPARE(recorder.calls, (QStringList{"openRun run-1", "openRunResult run-1"}));

        // A run the queue does not hold draws nothing.
        c.runID = "run-2";
        model.setContent(c);
        // A second drawing of the same model, now with an ID that was not loaded. The view button
        // exists but is invisible, and the missing run must not cause a QML warning.
        Shown missing(model, "action-run-missing");
        QVERIFY2(missing.problems().isEmpty(), qPrintable(missing.problems()));
        QVERIFY(!missing.item("viewButton")->isVisible());
        UrlOpener::install(nullptr);
    }

    void ideas()
    {
        TestSupport::TempHome home;
        PillViewModel model;
        Recorder recorder(model);
        PillMode c = content(PillMode::Kind::ideas);
        // The first and fourth ideas have no angle and the other two have one, so rows with and
        // without that second text are drawn together.
        c.ideas = {{"Why notes beat <b>recordings</b>", "", "c1"},
                   {"Three meetings you can cancel", "A checklist from Tuesday's retro", "c2"},
                   {"Hook three", "Angle three", "c3"},
                   {"Hook four", "", "c4"}};
        model.setContent(c);
        Shown shown(model, "ideas");
        QVERIFY2(shown.problems().isEmpty(), qPrintable(shown.problems()));
        QCOMPARE(shown.width(), 520);
        QVERIFY(shown.item("makeIt-3"));  // every idea has its row
        // Rows are counted from zero: this is the second idea, "Three meetings you can cancel",
        // and makeIt-3 above is the fourth and last.
        QVERIFY(shown.click("makeIt-1"));
        QVERIFY(shown.click("closeButton"));
        QCOMPARE(recorder.calls, (QStringList{"makeIdea Three meetings you can cancel of 4", "dismissPill"}));
    }

    // "Later" snoozes the promise until the next calendar day counted from
    // the press, here a minute before midnight, then drops it from the list.
    void promises()
    {
        // Set before the first time is built, so that 23:59 and the end of the day are meant in
        // the same zone. The day after 5 March is the 6th, the date looked for in the file at the
        // end.
        TestSupport::useTimeZoneAndEnglish("Europe/Berlin");
        TestSupport::MemoryFixture memory;
        memory.startMemory(TestSupport::at(2025, 3, 5, 23, 59));
        // The mark at the end of each line is the promise's ID and must match promiseIDs below.
        // The first promise names a receiver and a due date, the second has neither.
        QVERIFY(TestSupport::writeFile(memory.store->promisesPath(),
                                       "# Promises\n\n"
                                       "- [ ] Send the <b>deck</b> · Me → Ana · due 2025-03-03 · 2025-03-01 ^p-1\n"
                                       "- [ ] Book the room · Me · 2025-03-04 ^p-2\n"));
        // The store was started before the file existed, so it has to read it now or the form
        // would find no promises.
        memory.store->reload(true);
        PillViewModel model;
        Recorder recorder(model);
        PillMode c = content(PillMode::Kind::promises);
        c.promiseIDs = {"p-1", "p-2"};
        model.setContent(c);
        Shown shown(model, "promises");
        QVERIFY2(shown.problems().isEmpty(), qPrintable(shown.problems()));
        QCOMPARE(shown.width(), 520);
        QTRY_VERIFY(shown.item("done-p-2"));  // the rows are picked on a worker
        QVERIFY(shown.click("done-p-2"));
        QVERIFY(shown.click("later-p-1"));
        QVERIFY(shown.click("openTodayButton"));
        QVERIFY(shown.click("closeButton"));
        // The second call still lists p-2 although it was marked done just before: the recorder
        // completes nothing, so the mode keeps both IDs.
        QCOMPARE(recorder.calls, (QStringList{"completePromise p-2 in p-1,p-2", "completeLater p-1 in p-1,p-2",
                                              "openPromises", "dismissPill"}));
        BackgroundWriter::shared().waitFor(memory.store->promisesPath());  // the file follows the list
        // The recorder does not touch the store, so the snooze date can only have been written by
        // the model's own handling of the press. It stands before the ID, which stays last on its
        // line.
        QVERIFY2(TestSupport::readAll(memory.store->promisesPath()).contains("· snoozed 2025-03-06 ^p-1"),
                 TestSupport::readAll(memory.store->promisesPath()).constData());
        memory.stopMemory();
    }

    void dictationBand()
    {
        TestSupport::TempHome home;
        PillViewModel model;
        Recorder recorder(model);
        DictationBand::State state;
        state.phase = BarDictation::Phase::listening;
        state.levels = {0.1f, 0.9f, 0.4f, 0.6f, 0.2f, 0.8f, 0.3f, 0.5f, 0.7f};
        // Sixty-five seconds back puts the elapsed time just past one minute, so minutes and
        // seconds are both in play.
        state.startedAt = QDateTime::currentDateTime().addSecs(-65);
        // The source reads the local state by reference, so a later change to it needs only a
        // refresh() to reach the band.
        model.dictation()->setSource([&state] { return state; });
        // A message alone would be 400 wide; the 136 checked below shows that dictation replaces
        // the mode instead of being drawn inside it.
        model.setContent(content(PillMode::Kind::message));
        model.setDictating(true);
        Shown shown(model, "dictation-listening");
        QVERIFY2(shown.problems().isEmpty(), qPrintable(shown.problems()));
        QCOMPARE(shown.width(), 136);
        QCOMPARE(shown.height(), 40);
        state.phase = BarDictation::Phase::finishing;
        model.dictation()->refresh();
        // Grabs the same window again, because the grab made by Shown holds only the listening
        // phase.
        QVERIFY(!QmlSmoke::grab(*shown.view.window, "pill-page-dictation-finishing").isEmpty());
        QVERIFY(shown.click("dictationArea"));
        QCOMPARE(recorder.calls, QStringList{"openHome"});
        // The warnings are read once more, since the second grab and the click came after the
        // first check.
        QVERIFY2(shown.warnings.messages().isEmpty(), qPrintable(shown.warnings.messages().join('\n')));
    }
};

// The include after this line has to stay below the class, as the generated code needs its full
// definition.
QTEST_MAIN(PillPageViewsTest)
#include "test_pill_page_views.moc"
