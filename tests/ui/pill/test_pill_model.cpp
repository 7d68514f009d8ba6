/*
 * Checks the pill's sizing rules and its view model without drawing anything. The table tests pass
 * a PillMode and two flags straight to PillLayout, while the others build a PillViewModel, change
 * its mode, hover, consent, dictation or session, and read back the values and signals that
 * follow. Button effects are seen through Recorder, which fills the model's action callbacks and
 * must be attached before a button method is called. Each test with a model creates a TempHome
 * first, and engine files have to be on disk before the shared library reloads them.
 */
#include "testsupport.h"

#include "library/context_library.h"
#include "recording/recording_session.h"
#include "ui/pill/pill_layout.h"
#include "ui/pill/pill_view_model.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

using K = PillMode::Kind;

namespace {

// Enough for rows whose expected value hangs on the kind alone; answer() below serves the rows
// where the payload changes the result.
PillMode mode(K kind)
{
    return PillMode::of(kind);
}

// The action is either "mail" or an empty optional, and its presence alone moves the expected
// width from 480 to 460 while the key stays the same.
PillMode answer(const QString &thread, const QString &question, bool hasAction)
{
    // The fields are filled by position: the thread goes fourth although it is the first parameter
    // here. Swapping it with the question would still compile, since both are strings, and would
    // show up in the answer row of keys_data.
    return PillMode::answerMode({question, "", {}, thread, hasAction ? std::optional<QString>("mail") : std::nullopt});
}

// A running recording that only has to exist.
class StillSession : public RecordingSession
{
public:
    // The last part of the folder path is what the tests expect back as the capture ID, as in
    // "openNotes 2025-03-04-0915-meeting". Fields not set here keep their defaults.
    CaptureRecord record() const override
    {
        CaptureRecord r;
        r.folder = "/library/captures/2025-03-04-0915-meeting";
        r.meta.kind = CaptureKind::meeting;
        return r;
    }
    void setIsCall(bool) override {}
    // Calls back before returning, with an empty optional; stop() does the same with the record,
    // so no test has to spin the event loop for this session.
    void start(std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    void halt() override {}
    void stop(std::function<void(const CaptureRecord &)> done) override { done(record()); }
    int wordCount() const override { return 0; }
    // Rises from 0 to 23/24 with the highest value last, so a test can tell the newest levels from
    // the oldest: the last twelve are 12/24 to 23/24.
    QList<float> levels() const override
    {
        QList<float> all;
        for (int i = 0; i < 24; ++i)
            all << i / 24.0f;
        return all;
    }
};

// The file name gives the engine its ID and the front matter its shown name, so a test can look up
// "followup" and expect "Follow-up".
void writeEngine(const QString &root, const QString &id, const QString &name, bool autoRun)
{
    QDir().mkpath(root + "/engines");
    // The second placeholder stands directly before the closing dashes and brings its own line
    // break, so an engine without the automatic flag gets no blank line in its front matter.
    TestSupport::writeFile(root + "/engines/" + id + ".md",
                           QStringLiteral("---\nname: %1\nicon: note.text\nscope: meeting\nresult: handoff\n%2---\n"
                                          "Do the thing.\n")
                               .arg(name, autoRun ? "auto: true\n" : "")
                               .toUtf8());
}

// The actions a model's buttons asked for, in order.
struct Recorder
{
    QStringList calls;
    // The callbacks hold a pointer to this recorder, so it has to stay alive and at the same
    // address for as long as the model may call them.
    void attach(PillViewModel &model)
    {
        model.actions.openHome = [this] { calls << "openHome"; };
        model.actions.toggleCapture = [this] { calls << "toggleCapture"; };
        model.actions.dismissPill = [this] { calls << "dismissPill"; };
        model.actions.closeAsk = [this] { calls << "closeAsk"; };
        model.actions.openNotes = [this](const QString &id) { calls << "openNotes " + id; };
        model.actions.openAsk = [this](const QString &id) { calls << "openAsk " + id; };
        model.actions.cancelRun = [this](const QString &c, const QString &e) { calls << "cancelRun " + c + " " + e; };
        // A missing engine is written as "none", which keeps it apart from an engine whose ID is
        // an empty string.
        model.actions.openResult = [this](const QString &c, const std::optional<QString> &e) {
            calls << "openResult " + c + " " + e.value_or("none");
        };
    }
};

} // namespace

// The pill's layout rules and its view model: widths, keys, radius and
// opacity by mode, the band texts, and what its buttons do.
class PillModelTest : public QObject
{
    Q_OBJECT
private slots:
    // The rows fix the precedence as well as the numbers. Recording is 236 at rest, 340 hovered
    // and 400 with the consent line, hovered or not; idle ignores consent and stays 46, and home
    // ignores hover and stays 560.
    void widths_data()
    {
        QTest::addColumn<PillMode>("content");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("consent");
        QTest::addColumn<int>("width");
        QTest::newRow("choose") << mode(K::choose) << false << false << 440;
        QTest::newRow("working") << mode(K::working) << false << false << 340;
        QTest::newRow("done") << mode(K::done) << false << false << 340;
        QTest::newRow("message") << mode(K::message) << false << false << 400;
        QTest::newRow("offer") << mode(K::offerCapture) << false << false << 420;
        QTest::newRow("asking") << mode(K::asking) << false << false << 400;
        QTest::newRow("answer with an action") << answer("t", "q", true) << false << false << 460;
        QTest::newRow("answer without one") << answer("t", "q", false) << false << false << 480;
        QTest::newRow("prep") << mode(K::prep) << false << false << 460;
        QTest::newRow("meeting") << mode(K::meeting) << false << false << 460;
        QTest::newRow("ideas") << mode(K::ideas) << false << false << 520;
        QTest::newRow("promises") << mode(K::promises) << false << false << 520;
        QTest::newRow("action") << mode(K::action) << false << false << 400;
        QTest::newRow("idle") << mode(K::idle) << false << false << 46;
        QTest::newRow("idle hovered") << mode(K::idle) << true << false << 236;
        QTest::newRow("recording") << mode(K::recording) << false << false << 236;
        QTest::newRow("recording hovered") << mode(K::recording) << true << false << 340;
        QTest::newRow("recording, consent") << mode(K::recording) << false << true << 400;
        QTest::newRow("recording, consent wins over hover") << mode(K::recording) << true << true << 400;
        QTest::newRow("home") << mode(K::home) << false << false << 560;
        QTest::newRow("home hovered") << mode(K::home) << true << false << 560;
        QTest::newRow("call ended") << mode(K::callEnded) << false << false << 420;
        QTest::newRow("ask") << mode(K::ask) << false << false << 480;
        QTest::newRow("consent outside recording") << mode(K::idle) << false << true << 46;
    }
    // Runs once for each row of widths_data, which Qt Test finds by its name. The names and types
    // fetched here must match the columns added there, or the run aborts.
    void widths()
    {
        QFETCH(PillMode, content);
        QFETCH(bool, hovering);
        QFETCH(bool, consent);
        QFETCH(int, width);
        QCOMPARE(PillLayout::width(content, hovering, consent), width);
    }

    // Only the idle and recording keys carry flags. For recording the consent flag comes before
    // the hover flag, so hovering without consent gives "recording-false-true" and not the
    // reverse.
    void keys_data()
    {
        QTest::addColumn<PillMode>("content");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("consent");
        QTest::addColumn<QString>("key");
        QTest::newRow("idle") << mode(K::idle) << false << false << "idle-false";
        QTest::newRow("idle hovered") << mode(K::idle) << true << false << "idle-true";
        QTest::newRow("recording, consent, hovered") << mode(K::recording) << true << true << "recording-true-true";
        QTest::newRow("recording hovered") << mode(K::recording) << true << false << "recording-false-true";
        QTest::newRow("recording") << mode(K::recording) << false << false << "recording-false-false";
        // The key is made of thread and question. Neither the action nor the hover flag enters it,
        // so an answer whose action appears later keeps its key.
        QTest::newRow("answer, action or not") << answer("th-1", "Who pays?", true) << true << false
                                              << "answer-th-1-Who pays?";
        QTest::newRow("hover never changes other keys")
            << PillMode::message("Saved", false) << true << false
            << "message(text: \"Saved\", isError: false)";
        QTest::newRow("a mode without payload is its case name") << mode(K::callEnded) << false << false << "callEnded";
        // The opening text up to and including the quote is 15 characters, which leaves 105 of the
        // 130 letters before the cut at 120; the closing part of the description is lost.
        QTest::newRow("cut at 120 characters") << PillMode::message(QString(130, 'x'), false) << false << false
                                               << "message(text: \"" + QString(105, 'x');
    }
    void keys()
    {
        QFETCH(PillMode, content);
        QFETCH(bool, hovering);
        QFETCH(bool, consent);
        QFETCH(QString, key);
        QCOMPARE(PillLayout::key(content, hovering, consent), key);
    }

    // The key of a mode holding thousands of promises or ideas is made from
    // the start of their list, not from all of it, at every redraw.
    void aLongListIsDescribedOnlyAsFarAsTheKeyReads()
    {
        QStringList ids;
        for (int i = 0; i < 10000; ++i)
            ids << QStringLiteral("promise-%1").arg(i);
        QList<DailyIdea> ideas;
        for (int i = 0; i < 1000; ++i)
            ideas << DailyIdea{QStringLiteral("hook %1").arg(i), QStringLiteral("angle"), QStringLiteral("c%1").arg(i)};
        // Both list kinds go through the same checks, because each has its own list to shorten.
        // The trailing underscore is there since the plain word is a C++ keyword.
        for (const PillMode &long_ : {PillMode::promisesMode(ids), PillMode::ideasMode(ideas)}) {
            const QString whole = long_.description();
            const QString start = long_.description(120);
            // The argument to description() is not an exact length: the text may run past 120
            // characters but has to stay below 400. The exact cut is made by key(), so the two
            // descriptions must agree on their first 120 characters.
            QVERIFY2(start.size() < 400, qPrintable(start.left(200)));
            QCOMPARE(start.left(120), whole.left(120));
            QCOMPARE(PillLayout::key(long_, false, false), whole.left(120));
        }
    }

    // Up to a height of 34 the radius is half the height, so 34 gives 17. One unit higher the rule
    // changes: 35 gives 20 at width 400 and 22 at width 520, where half the height would be 17.5.
    void radius_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("radius");
        QTest::newRow("resting capsule") << 46.0 << 10.0 << 5.0;
        QTest::newRow("hovered idle band") << 236.0 << 34.0 << 17.0;
        QTest::newRow("one-line band") << 340.0 << 30.0 << 15.0;
        QTest::newRow("just above 34") << 400.0 << 35.0 << 20.0;
        QTest::newRow("wide and tall") << 520.0 << 35.0 << 22.0;
        QTest::newRow("home page") << 560.0 << 300.0 << 22.0;
    }
    void radius()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, radius);
        QCOMPARE(PillLayout::radius(width, height), radius);
    }

    void modelFollowsModeHoverConsentAndDictation()
    {
        TestSupport::TempHome home;
        PillViewModel model;
        // Nothing has been set yet, so these lines also fix the starting state: idle, not hovered,
        // no consent line and no dictation.
        QCOMPARE(model.width(), 46);
        QCOMPARE(model.key(), QStringLiteral("idle-false"));
        QVERIFY(model.resting());
        QCOMPARE(model.opacity(), 0.85);
        // The radius needs a height, which the model learns only through this call; 46 by 10 gives
        // 5.
        model.setContentHeight(10);
        QCOMPARE(model.radius(), 5.0);

        model.setHovering(true);
        QCOMPARE(model.width(), 236);
        QVERIFY(!model.resting());
        QCOMPARE(model.opacity(), 1.0);

        // The consent hint counts only while recording.
        model.setHovering(false);
        model.setConsentHint(true);
        QVERIFY(!model.consent());
        QCOMPARE(model.key(), QStringLiteral("idle-false"));
        // The hint was set while idle and had no effect then. The model keeps it, so entering the
        // recording mode is enough to bring the consent line up.
        model.setContent(mode(K::recording));
        QVERIFY(model.consent());
        QCOMPARE(model.width(), 400);
        model.setHovering(true);
        QCOMPARE(model.width(), 400);
        QCOMPARE(model.key(), QStringLiteral("recording-true-true"));

        // Dictation replaces every mode with its own band.
        model.setDictating(true);
        QCOMPARE(model.width(), PillLayout::dictationWidth);
        QCOMPARE(model.key(), QStringLiteral("dictation"));
        // The mode can change under the dictation band. The pill is now idle and not hovered but
        // still not resting, and only the end of dictation lets the stored mode show through.
        model.setContent(mode(K::idle));
        model.setHovering(false);
        QVERIFY(!model.resting());
        model.setDictating(false);
        QVERIFY(model.resting());
    }

    void sameModeAgainAnnouncesNothing()
    {
        TestSupport::TempHome home;
        PillViewModel model;
        model.setContent(PillMode::message("a", false));
        model.setContentHeight(30);
        // The spies are created after the first content and height are set, so the signals of that
        // setup are not counted.
        QSignalSpy layout(&model, &PillViewModel::layoutChanged);
        QSignalSpy band(&model, &PillViewModel::bandChanged);
        QSignalSpy sizes(&model, &PillViewModel::sizeReported);
        model.setContent(PillMode::message("a", false));
        model.setHovering(true);  // no effect on a message
        model.setContentHeight(30);
        QCOMPARE(layout.count(), 0);
        QCOMPARE(band.count(), 0);
        QCOMPARE(sizes.count(), 0);
        // The first height that really differs is reported once, together with the width of the
        // message mode, 400.
        model.setContentHeight(46);
        QCOMPARE(sizes.count(), 1);
        QCOMPARE(sizes.last().first().toSizeF(), QSizeF(400, 46));
    }

    // Two wordings are told apart. The engine that enhances notes gets "Meeting ended" and "Notes
    // ready"; another engine is called by its name, and an unknown ID falls back to "engine" and
    // "Hand-off".
    void statusBandTitles_data()
    {
        QTest::addColumn<bool>("enhanceEngine");  // the library has an engine run after each meeting
        QTest::addColumn<QString>("engineID");
        QTest::addColumn<QString>("captureTitle");  // empty: no such capture
        QTest::addColumn<QString>("working");
        QTest::addColumn<QString>("workingDetail");
        QTest::addColumn<QString>("done");
        QTest::addColumn<QString>("doneDetail");
        QTest::newRow("enhance engine") << true << "summary" << "Budget review" << "Meeting ended"
                                        << "· enhancing notes…" << "Notes ready" << "· Budget review";
        QTest::newRow("no enhance engine: notes counts") << false << "notes" << "Budget review" << "Meeting ended"
                                                         << "· enhancing notes…" << "Notes ready"
                                                         << "· Budget review";
        QTest::newRow("another engine") << true << "followup" << "Budget review" << "Handing off to Follow-up…" << ""
                                        << "Follow-up ready" << "· Budget review";
        QTest::newRow("missing engine") << true << "gone" << "" << "Handing off to engine…" << ""
                                        << "Hand-off ready" << "";
        // A single space is not empty, so a capture is created, and its title is trimmed to
        // nothing. The detail must then be empty too, not a lone dot.
        QTest::newRow("empty capture title") << true << "followup" << " " << "Handing off to Follow-up…" << ""
                                             << "Follow-up ready" << "";
    }
    void statusBandTitles()
    {
        QFETCH(bool, enhanceEngine);
        QFETCH(QString, engineID);
        QFETCH(QString, captureTitle);
        QFETCH(QString, working);
        QFETCH(QString, workingDetail);
        QFETCH(QString, done);
        QFETCH(QString, doneDetail);
        TestSupport::TempHome home;
        writeEngine(home.root(), "summary", "Summary", enhanceEngine);
        writeEngine(home.root(), "followup", "Follow-up", false);
        auto &library = ContextLibrary::shared();
        // The library is shared by the whole process, so it has to read the engines again after
        // this row's files are written and before a title is looked up.
        library.reloadEngines(true);
        // Stays as it is when the row has no title; the fresh home then holds no capture with this
        // ID.
        QString captureID = "2025-01-01-0000-meeting";
        if (!captureTitle.isEmpty()) {
            CaptureRecord record = library.createCapture(CaptureKind::meeting, captureTitle.trimmed(), {"mic"},
                                                         QDateTime::currentDateTime());
            captureID = record.id();
        }
        PillViewModel model;
        QCOMPARE(model.workingTitles(engineID).title, working);
        QCOMPARE(model.workingTitles(engineID).detail, workingDetail);
        QCOMPARE(model.doneTitles(engineID, captureID).title, done);
        QCOMPARE(model.doneTitles(engineID, captureID).detail, doneDetail);

        // The band of a done mode carries them.
        PillMode content = mode(K::done);
        content.engineID = engineID;
        content.captureID = captureID;
        model.setContent(content);
        QCOMPARE(model.band().value("view").toString(), QStringLiteral("DoneBand"));
        QCOMPARE(model.band().value("title").toString(), done);
    }

    // Unlike the done band, which drops its detail for a blank capture title, the asking band
    // keeps the dot and the space after it.
    void askingBandKeepsTheDotForAnEmptyQuestion()
    {
        TestSupport::TempHome home;
        PillViewModel model;
        model.setContent(PillMode::asking(""));
        QCOMPARE(model.band().value("detail").toString(), QStringLiteral("· "));
    }

    // toggleCapture can start a recording as well as end one, so stop() may ask for it only while
    // a session is set.
    void stopButtonNeverStartsARecording()
    {
        TestSupport::TempHome home;
        PillViewModel model;
        Recorder recorder;
        recorder.attach(model);
        model.setContent(mode(K::recording));
        // No session (the recording already ended): the pill only goes back to rest.
        model.stop();
        QCOMPARE(recorder.calls, QStringList{"dismissPill"});
        StillSession session;
        model.setSession(&session);
        model.stop();
        QCOMPARE(recorder.calls.last(), QStringLiteral("toggleCapture"));
        // The session is declared after the model and so is destroyed before it; clearing the
        // pointer keeps the model from holding a dead object.
        model.setSession(nullptr);
    }

    void recordingButtonsUseTheRunningCapture()
    {
        TestSupport::TempHome home;
        PillViewModel model;
        Recorder recorder;
        recorder.attach(model);
        model.openNotes();
        model.askAboutCapture();
        QVERIFY(recorder.calls.isEmpty());  // nothing records
        StillSession session;
        model.setSession(&session);
        QCOMPARE(model.levels().size(), 12);  // the newest twelve
        // The division has to be done in float and widened afterwards, as the levels are floats. A
        // division in double would differ by more than the comparison tolerates.
        QCOMPARE(model.levels().last().toDouble(), double(23 / 24.0f));
        QCOMPARE(model.sourcesText(), QStringLiteral("Mic only"));
        model.openNotes();
        model.askAboutCapture();
        model.openHome();
        model.cancelRun("c", "e");
        model.openResult("c", "e");
        model.closeAsk();
        model.dismiss();
        QCOMPARE(recorder.calls,
                 (QStringList{"openNotes 2025-03-04-0915-meeting", "openAsk 2025-03-04-0915-meeting", "openHome",
                              "cancelRun c e", "openResult c e", "closeAsk", "dismissPill"}));
        model.setSession(nullptr);
    }

    void consentLineIsCopiedUntilTheLineShowsAnew()
    {
        TestSupport::TempHome home;
        PillViewModel model;
        model.setContent(mode(K::recording));
        model.setConsentHint(true);
        // Replaces whatever the clipboard held, so the text found at the end can only come from
        // the copy below.
        QGuiApplication::clipboard()->setText("something else");
        QSignalSpy copied(&model, &PillViewModel::copiedChanged);
        // Two presses but one signal, because the second finds the copied state already set.
        model.copyConsentLine();
        model.copyConsentLine();
        QVERIFY(model.copied());
        QCOMPARE(copied.count(), 1);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Heads up: I'm taking notes with Corvalint Bar so I can stay present. "
                                "The recording stays on my computer."));
        // The key goes from "recording-true-false" to "recording-true-true", and that change
        // clears the copied state.
        model.setHovering(true);  // a new key: the form is shown anew
        QVERIFY(!model.copied());
    }
};

// The clipboard test needs a GUI application object, which this macro creates when the test is
// built with Qt Gui.
QTEST_MAIN(PillModelTest)
#include "test_pill_model.moc"
