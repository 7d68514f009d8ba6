/*
 * Drives the app model's recording flow, from start through stop to what follows, with fakes in
 * place of audio, agent, memory update and screen capture. Each test builds a Fixture, which puts
 * the library in a temporary home, installs a fresh model on a hand-moved clock and routes the
 * model's services to its own fields. The fields a session is built from must be set before the
 * recording starts, because they are copied in when the model asks for one. Start and stop call
 * back at once, so the pill can mostly be checked on the next line; work that ends later is polled
 * with QTRY macros, and timeouts pass by advancing the clock.
 */
#include "agents/ai_provider.h"
#include "app/app_model.h"
#include "app/application.h"
#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "manual_scheduler.h"
#include "testsupport.h"
#include "ui/engines/engine_pickers.h"

#include <QtTest>

#include <mutex>

namespace {

// A recording that says whatever the test tells it.
class FakeSession : public RecordingSession
{
public:
    explicit FakeSession(CaptureRecord r) : record_(std::move(r)) {}
    CaptureRecord record() const override { return record_; }
    void setIsCall(bool call) override { isCall = call; }
    // Calls back before returning, so a start that fails has been handled by the time newNote() or
    // toggleNote() returns.
    void start(std::function<void(std::optional<QString>)> done) override { done(startError); }
    void halt() override { ++halts; }
    void stop(std::function<void(const CaptureRecord &)> done) override
    {
        // What a real stop writes: the transcript and the end time, once
        // the capture's folder is made (on the library's writer).
        BackgroundWriter::shared().waitFor(record_.folder);
        // The transcript and end time are in the library before done runs, because the model
        // decides what comes next from inside that callback. The end is a fixed 30 seconds after
        // the start, whatever time the test really took.
        ContextLibrary::shared().writeTranscript(segments, record_);
        record_.meta.endedAt = record_.meta.startedAt.addSecs(30);
        ContextLibrary::shared().save(record_);
        done(record_);
    }
    // Only reports the text it was given: stop() above still writes its files, so a test of
    // unsaved files checks how the model reacts to the report, not a real write error.
    std::optional<QString> unsaved() const override { return unsavedText; }
    // Counts with the library's own word counter, so the thresholds the tests probe are measured
    // by the same rule as elsewhere in the library.
    int wordCount() const override
    {
        int n = 0;
        for (const auto &s : segments)
            n += ContextLibrary::wordCount(s.text);
        return n;
    }

    CaptureRecord record_;
    bool isCall = false;
    int halts = 0;
    std::optional<QString> startError;
    std::optional<QString> unsavedText;
    QList<TranscriptSegment> segments;
};

// Answers every agent call at once and remembers what it was asked.
class FakeAgent : public CommandProvider
{
public:
    // The naming request gets the bare title and all others a small Markdown document that repeats
    // the instruction. The lock is there because a run may come from another thread while the test
    // reads the list.
    AgentResult run(const AgentRequest &request) override
    {
        std::lock_guard lock(mutex);
        requests.append(request);
        if (request.instruction == QStringLiteral("Name this note."))
            return AgentResult::success(title);
        return AgentResult::success(QStringLiteral("# Result of ") + request.instruction);
    }
    // Returns a copy taken under the lock, so the caller can walk it while further runs are still
    // being added.
    QList<AgentRequest> seen()
    {
        std::lock_guard lock(mutex);
        return requests;
    }
    std::mutex mutex;
    QList<AgentRequest> requests;
    // Quoted and ending in a full stop on purpose: the tests expect the title "Budget Review", so
    // the model has to strip both.
    QString title = QStringLiteral("\"Budget Review.\"");
};

// Gives n words parted by single spaces, so words(3) is "word word word"; zero gives an empty
// string.
QString words(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("word");
    return list.join(' ');
}

// Holds the state the fakes read and write. The temporary home is the first member, so it exists
// before the constructor body touches the library and goes only after the destructor body has run.
struct Fixture
{
    TestSupport::TempHome home;
    // Not owned: the scheduler is handed to the model, so this pointer is good only while that
    // model lives.
    ManualScheduler *clock = nullptr;
    // Shared with the model, so a test can still read the session's halts and record after the
    // model has let go of it. Each new recording replaces it.
    std::shared_ptr<FakeSession> last;
    std::shared_ptr<FakeAgent> agent = std::make_shared<FakeAgent>();
    bool dictating = false;
    int librarianRuns = 0;
    std::function<void(const Librarian::Outcome &)> librarianEnded;
    QStringList notesCalls;
    int transcriptWords = 0;
    std::optional<QString> startError;
    std::optional<QString> unsaved;  // what the next session's stop could not write
    std::optional<PrepEvent> now;

    Fixture()
    {
        ContextLibrary::shared().bootstrap();
        auto scheduler = std::make_unique<ManualScheduler>();
        // The raw pointer has to be taken before the move on the next line, which leaves the
        // unique_ptr empty.
        clock = scheduler.get();
        AppModel::resetShared(std::move(scheduler));
        CommandProviders::setProvider(AIProvider::claude, agent);
        auto &s = model().services;
        // Reads the fixture's fields at the moment a recording starts; changing them afterwards
        // has no effect on the session already made.
        s.makeSession = [this](const CaptureRecord &record, bool system) {
            last = std::make_shared<FakeSession>(record);
            last->startError = startError;
            last->unsavedText = unsaved;
            // With zero words the session has no segment at all, rather than one with empty text.
            if (transcriptWords > 0) {
                TranscriptSegment seg;
                seg.text = words(transcriptWords);
                last->segments = {seg};
            }
            systemAudio = system;
            return last;
        };
        s.dictationActive = [this] { return dictating; };
        // Only counts the run and keeps its callback. The memory update therefore stays pending
        // until a test calls librarianEnded, which lets it check the pill before and after.
        s.runLibrarian = [this](const CaptureRecord &, std::function<void(const Librarian::Outcome &)> ended) {
            ++librarianRuns;
            librarianEnded = std::move(ended);
        };
        s.eventNow = [this] { return now; };
        model().hooks.showNotes = [this](const QString &id, MeetingNotesTab tab, bool activate) {
            notesCalls << QString("show %1 %2 %3").arg(id).arg(int(tab)).arg(activate);
        };
        model().hooks.closeNotes = [this](const QString &id) { notesCalls << "close " + id; };
    }
    // The services and hooks hold this fixture's address, so the model is replaced before the
    // fixture's fields go. The agent is taken out as well, since providers are registered for the
    // whole process.
    ~Fixture()
    {
        CommandProviders::setProvider(AIProvider::claude, nullptr);
        AppModel::resetShared();
    }
    AppModel &model() { return AppModel::shared(); }
    bool systemAudio = false;

    // Records and stops one capture with the given number of words.
    CaptureRecord recordAndStop(int wordsSpoken, bool thought)
    {
        transcriptWords = wordsSpoken;
        if (thought)
            model().toggleNote();
        else
            model().newNote();
        // A copy from before the stop, so it has no end time or later title. Use its id to look up
        // the finished capture in the library.
        const CaptureRecord record = last->record();
        model().stopCapture();
        return record;
    }
};

} // namespace

// No state is carried from one test to the next through the class: each test, and each data row,
// makes its own Fixture.
class RecordingControlTest : public QObject
{
    Q_OBJECT
private slots:
    void refusedWhileDictating()
    {
        Fixture f;
        f.dictating = true;
        f.model().newNote();
        QCOMPARE(f.model().mode(), PillMode::message("Finish dictation before starting a recording.", true));
        // The refusal comes before a capture is made, so nothing is left behind in the library.
        QVERIFY(ContextLibrary::shared().captures().isEmpty());
        f.clock->advance(10);
        QCOMPARE(f.model().mode(), PillMode::idle());
    }

    void newNoteIsAMeetingInTheLibrary()
    {
        Fixture f;
        f.model().newNote();
        QVERIFY(f.last);
        const CaptureRecord r = f.last->record();
        QCOMPARE(r.meta.kind, CaptureKind::meeting);
        QCOMPARE(r.meta.title, QString("New note"));
        QVERIFY(f.systemAudio);
        QVERIFY(!f.last->isCall);
        QCOMPARE(f.model().selection(), std::optional(SidebarItem::capture(r.id())));
        QCOMPARE(f.model().mode(), PillMode::recording());
        QVERIFY(f.model().showConsentHint());
        // Moves only the manual clock, so the hint's timeout is tested without waiting.
        f.clock->advance(5);
        QVERIFY(!f.model().showConsentHint());
        QVERIFY(f.notesCalls.isEmpty());  // a note opens in the Library, not beside
        QVERIFY(f.home.logLines().filter(QRegularExpression("INFO \\[capture\\] start pressed \\(note\\)$")).size() == 1);
    }

    // The ask boxes' engine lists know the capture being recorded; their
    // link opens the Engines page.
    void enginePickersFollowTheRecording()
    {
        Fixture f;
        auto &pickers = EnginePickers::shared();
        Application::connectEnginePickers(f.model());
        QCOMPARE(pickers.recordingID(), QString());
        f.model().newNote();
        QCOMPARE(pickers.recordingID(), f.last->record().id());
        f.model().stopCapture();
        // Polled, unlike the check after the start, because the id may be cleared a little after
        // stopCapture() returns.
        QTRY_COMPARE(pickers.recordingID(), QString());
        pickers.openEnginesPage();
        QCOMPARE(f.model().selection(), std::optional(SidebarItem::page(SidebarItem::Kind::engines)));
        // The pickers are shared and outlive this fixture, so the callback that leads to its model
        // is taken off.
        pickers.openEngines = nullptr;
    }

    void meetingLinksTheEventHappeningNow()
    {
        Fixture f;
        PrepEvent event;
        event.id = "ev1";
        event.title = "Budget";
        event.attendees = {{"Ada", "ada@example.com"}, {"", "bo@example.com"}, {"Cy", "cy"}};
        f.now = event;
        f.model().services.callApp = [](const std::optional<PrepEvent> &) {
            return std::optional(std::make_pair(QString("Zoom"), QString("zoom")));
        };
        // The capture joins the list once, already whole: every change of
        // the list has each view that follows it look again. The pill's
        // recording band is made once too: the hint it shows for a meeting
        // is on before the pill turns to recording.
        QStringList seen;
        QObject::connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, &f.model(), [&seen] {
            const CaptureList &list = ContextLibrary::shared().captures();
            seen << (list.isEmpty() ? QString() : list.first().meta.title + ' ' + list.first().meta.callApp.value_or(""));
        });
        QList<bool> hintAtRecording;
        QObject::connect(&f.model(), &AppModel::modeChanged, &f.model(), [&] {
            if (f.model().mode().kind == PillMode::Kind::recording)
                hintAtRecording << f.model().showConsentHint();
        });
        f.model().takeNotes(NoteSurface::beside);
        QCOMPARE(seen, QStringList{"Budget Zoom"});
        QCOMPARE(hintAtRecording, QList<bool>{true});
        const CaptureRecord r = *ContextLibrary::shared().record(f.last->record().id());
        // The capture's files are written on the background writer, so meta.json may not be there
        // to read until that folder's work is done.
        BackgroundWriter::shared().waitFor(r.folder);
        QCOMPARE(CaptureMeta::decode(TestSupport::readAll(r.folder + "/meta.json"))->callApp, std::optional<QString>("Zoom"));
        QCOMPARE(r.meta.title, QString("Budget"));
        QCOMPARE(r.meta.attendees, std::optional(QStringList({"Ada", "bo@example.com", "Cy"})));
        QCOMPARE(r.meta.attendeeEmails, std::optional(QStringList({"ada@example.com", "bo@example.com"})));
        QCOMPARE(r.meta.eventID, std::optional<QString>("ev1"));
        QVERIFY(f.last->isCall);
        // The final 0 is the activate flag: notes opened beside a call must not take the focus.
        // The tab is the user's own notes.
        QCOMPARE(f.notesCalls, QStringList({QString("show %1 %2 0").arg(r.id()).arg(int(MeetingNotesTab::mine))}));
        QVERIFY(!f.home.logLines().filter("INFO [prep] capture linked to event 'Budget'").isEmpty());
    }

    // The rows sit at the edges. For a thought, 2 words are too few and 3 are enough, though typed
    // notes save a thought of 2. For a meeting, 19 words are one short of the 20 that start the
    // enhance run in longMeetingRunsEnhanceAndAutoEngines.
    void stopOutcomes_data()
    {
        QTest::addColumn<bool>("thought");
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("kept");
        QTest::newRow("empty thought") << true << 2 << false << "Nothing was heard, so the note was removed." << false;
        QTest::newRow("thought with notes") << true << 2 << true << "Note saved. Didn't catch any words." << true;
        QTest::newRow("thought") << true << 3 << false << "Note saved. Updating memory\u2026" << true;
        QTest::newRow("short meeting") << false << 19 << false << "Saved. Not enough speech to enhance." << true;
    }
    void stopOutcomes()
    {
        QFETCH(bool, thought);
        QFETCH(int, words);
        QFETCH(bool, notes);
        QFETCH(QString, message);
        QFETCH(bool, kept);
        Fixture f;
        f.transcriptWords = words;
        if (thought)
            f.model().toggleNote();
        else
            f.model().newNote();
        const CaptureRecord r = f.last->record();
        if (notes)
            TestSupport::writeFile(r.folder + "/notes.md", "remember the milk");
        // The same toggle stops whatever is being recorded, including the meeting that newNote()
        // started.
        f.model().toggleNote();  // stops
        QCOMPARE(f.last->halts, 1);
        QVERIFY(!f.model().session());
        // An empty one is said removed once its folder is in the Trash.
        QTRY_COMPARE(f.model().mode(), PillMode::message(message, false));
        QCOMPARE(bool(ContextLibrary::shared().record(r.id())), kept);
        // A kept capture goes to the memory update even when few or no words were heard; a removed
        // one must not.
        QCOMPARE(f.librarianRuns, kept ? 1 : 0);
        if (!kept) {
            QCOMPARE(f.notesCalls.last(), "close " + r.id());
            QVERIFY(!f.model().selection());
        }
        // Kept notes under 20 words are named through the agent.
        if (kept)
            QTRY_COMPARE(ContextLibrary::shared().record(r.id())->meta.title, QString("Budget Review"));
        f.clock->advance(4);
        QCOMPARE(f.model().mode(), PillMode::idle());
    }

    // A thought is said to be in memory once the memory took it, not before;
    // a memory update that failed is said as a failure.
    void thoughtIsInMemoryOnceTheMemoryTookIt_data()
    {
        QTest::addColumn<int>("kind");  // Librarian::Outcome::Kind
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("isError");
        QTest::newRow("memorised") << int(Librarian::Outcome::Kind::memorised) << "Note saved to memory." << false;
        QTest::newRow("too little to memorise") << int(Librarian::Outcome::Kind::skipped) << "Note saved." << false;
        QTest::newRow("failed") << int(Librarian::Outcome::Kind::failed)
                                << "Note saved, but memory was not updated: the agent is not signed in" << true;
    }
    void thoughtIsInMemoryOnceTheMemoryTookIt()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, isError);
        Fixture f;
        f.recordAndStop(8, true);
        QCOMPARE(f.model().mode(), PillMode::message("Note saved. Updating memory\u2026", false));
        QVERIFY(f.librarianEnded);
        // The detail text is passed for all three outcomes, but only the failed row expects it in
        // the message.
        f.librarianEnded({Librarian::Outcome::Kind(kind), "the agent is not signed in"});
        QCOMPARE(f.model().mode(), PillMode::message(message, isError));
    }

    // Files that the stop could not write (a full disk) are said, never
    // covered by a saved note; nothing goes on from them.
    void unsavedFilesAreNotReportedAsSaved_data()
    {
        QTest::addColumn<bool>("thought");
        QTest::addColumn<int>("words");
        QTest::newRow("thought") << true << 8;
        QTest::newRow("long meeting") << false << 40;
    }
    // Both rows have enough words to go on if the save had worked: 8 would send a thought to
    // memory and 40 would start the enhance run. Neither may happen, yet the capture itself stays
    // in the library.
    void unsavedFilesAreNotReportedAsSaved()
    {
        QFETCH(bool, thought);
        QFETCH(int, words);
        Fixture f;
        const QString text = "Couldn't save the audio, the end time and the transcript: No space left on device.";
        f.unsaved = text;
        f.recordAndStop(words, thought);
        QCOMPARE(f.model().mode(), PillMode::message(text, true));
        QCOMPARE(f.librarianRuns, 0);
        QVERIFY(f.model().runs().isEmpty());
        QVERIFY(ContextLibrary::shared().record(f.last->record().id()));
    }

    void longMeetingRunsEnhanceAndAutoEngines()
    {
        Fixture f;
        const CaptureRecord r = f.recordAndStop(20, false);
        const QString id = r.id();
        // The enhance run drives the pill; the inbox offers the capture's hand-offs.
        QCOMPARE(f.model().mode(), PillMode::working("notes", id));
        // The hand-off offer comes first while the run is going; after the result has been shown
        // for its 6 seconds, the result takes that place.
        QCOMPARE(f.model().inbox().first().id(), "handoff-" + id);
        QTRY_COMPARE(f.model().mode(), PillMode::done("notes", id));
        QTRY_VERIFY(ContextLibrary::shared().handoffs(*ContextLibrary::shared().record(id)).contains("notes"));
        QVERIFY(f.model().runs().isEmpty());
        const auto requests = f.agent->seen();
        // Searches the whole list, since other requests, such as the one for a title, may come
        // before or after the engine's.
        QVERIFY(std::any_of(requests.begin(), requests.end(), [](const AgentRequest &q) {
            return q.instruction.startsWith("Run the ") && q.instruction.endsWith(" engine on the capture in stdin.");
        }));
        f.clock->advance(6);
        QCOMPARE(f.model().inbox().first().id(), "result-" + id + "-notes");
    }

    void failedStartThrowsTheCaptureAway()
    {
        Fixture f;
        f.startError = QStringLiteral("Couldn't start the microphone: no input device");
        f.model().newNote();
        QVERIFY(!f.model().session());
        // Polled because the capture was already in the library when the start failed, and its
        // removal may end later.
        QTRY_VERIFY(ContextLibrary::shared().captures().isEmpty());
        QVERIFY(!f.model().selection());
        QCOMPARE(f.model().mode(), PillMode::message("Couldn't start the microphone: no input device", true));
    }

    void offersAndCallEnd()
    {
        Fixture f;
        f.model().setMode(PillMode::answerMode({}));
        f.model().offerCapture("Zoom");
        // An offer must not push away an answer being read; the same offer does show once the pill
        // is idle.
        QCOMPARE(f.model().mode().kind, PillMode::Kind::answer);
        f.model().setMode(PillMode::idle());
        f.model().offerCapture("Zoom");
        QCOMPARE(f.model().mode(), PillMode::offerCapture("Zoom"));
        f.clock->advance(15);
        QCOMPARE(f.model().mode(), PillMode::idle());
        // With nothing being recorded, the end of a call is ignored. During a recording it shows a
        // prompt that gives way to the recording pill after 20 seconds, without stopping the
        // capture.
        f.model().callEnded();
        QCOMPARE(f.model().mode(), PillMode::idle());
        f.model().newNote();
        f.model().callEnded();
        QCOMPARE(f.model().mode(), PillMode::callEnded());
        f.clock->advance(20);
        QCOMPARE(f.model().mode(), PillMode::recording());
    }

    void stopLeavesAnAnswerAlone()
    {
        Fixture f;
        f.transcriptWords = 5;
        f.model().newNote();
        f.model().setMode(PillMode::answerMode(AskAnswer{"q", "a", {}, "t", {}}));
        f.model().stopCapture();
        QCOMPARE(f.model().mode(), PillMode::message("Saved. Not enough speech to enhance.", false));
    }

    void screenshot()
    {
        Fixture f;
        f.model().services.takeScreenshot = [](std::function<void(std::optional<CaptureRecord>)> done) {
            auto r = ContextLibrary::shared().createCapture(CaptureKind::screenshot, "Screen", {"screen"},
                                                            QDateTime::currentDateTime());
            done(r);
        };
        f.model().captureScreenshot();
        const QString id = ContextLibrary::shared().captures().first().id();
        QCOMPARE(f.model().mode(), PillMode::choose(id));
        QCOMPARE(f.model().selection(), std::optional(SidebarItem::capture(id)));
        QCOMPARE(f.librarianRuns, 1);
        // An empty result means no screenshot was made: the pill goes back to idle instead of
        // offering a choice.
        f.model().services.takeScreenshot = [](std::function<void(std::optional<CaptureRecord>)> done) { done({}); };
        f.model().setMode(PillMode::home());
        f.model().captureScreenshot();
        QCOMPARE(f.model().mode(), PillMode::idle());
    }
};

// Runs on a core application without a GUI, so this test needs no display. The moc include below
// is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(RecordingControlTest)
#include "test_recording_control.moc"
