// The dictation engine's lifecycle over an in-memory microphone, a scripted
// analyzer and a hand-moved clock: what each session start, end and cancel
// does, the texts they log, and the transcript they hand back.
#include "fake_speech.h"
#include "library/workers.h"
#include "memory_sound_server.h"
#include "speech/dictation_engine.h"
#include "speech/speech_log.h"
#include "testsupport.h"
#include "time_passing.h"

#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {

// Holds one engine and everything it talks to, so each test starts from a fresh state. The engine
// gets raw pointers to the server and the clock, which are declared above it and so outlive it.
// The log lines sit below it and would be destroyed first, which is why the destructor resets the
// engine by hand.
struct Fixture
{
    MemorySoundServer server;
    ManualClock clock;
    std::shared_ptr<FakeEngine> speech = std::make_shared<FakeEngine>();
    std::unique_ptr<DictationEngine> engine;

    Fixture()
    {
        // One real input and one output monitor, both 16 kHz mono. Frame counts follow from that
        // rate: half a second is 8000 frames.
        server.setSources({SoundSource{1, "mic", "Desk Mic", false, {16000, 1}},
                           SoundSource{2, "out.monitor", "Monitor of Out", true, {16000, 1}}});
        server.setDefaultSource(QString("mic"));
        // The recogniser and the log observer are process-wide, so both are in place before the
        // engine is built and can use them.
        SpeechEngine::setShared(speech);
        // Lines come from the sound server's thread too.
        SpeechLog::setObserver([this](SpeechLog::Level, const QString &line) {
            std::lock_guard lock(linesMutex);
            lines_ << line;
        });
        engine = std::make_unique<DictationEngine>(&server, &clock);
    }
    // The order matters: the engine goes while the observer, the lines and the shared recogniser
    // still exist, so whatever it logs on its way out has somewhere to land. Clearing the two
    // globals afterwards keeps the next fixture from reaching into this one.
    ~Fixture()
    {
        engine.reset();
        SpeechLog::setObserver({});
        SpeechEngine::setShared(nullptr);
    }

    // Starts a session and waits for begin's answer.
    std::optional<DictationError> begin(const QUuid &id, const QString &audio = {}, bool local = true,
                                        std::shared_ptr<DictationCaptureStopSignal> stop = nullptr)
    {
        // A flag apart from the result, because an empty optional is both the starting value and
        // the answer for success. The lambda writes to these locals by reference. That holds
        // because the function leaves only after the answer, or ends the process through qFatal.
        bool answered = false;
        std::optional<DictationError> result;
        engine->begin(id, {}, audio, local, stop, [&](std::optional<DictationError> e) {
            answered = true;
            result = e;
        });
        if (!QTest::qWaitFor([&] { return answered; }, 5000))
            qFatal("begin did not answer");
        return result;
    }
    // Asks for the end; the answer lands in `out`.
    void end(const QUuid &id, bool wait, std::optional<TranscriptionResult> &out)
    {
        // Returns at once, so `out` must stay alive until the answer arrives, and the caller has
        // to keep the event loop turning (QTRY_VERIFY does) to see it filled.
        engine->end(id, wait, [&out](TranscriptionResult r) { out = r; });
    }
    // Hands out a copy taken under the lock, so callers can search it while other threads go on
    // logging.
    QStringList lines() const
    {
        std::lock_guard lock(linesMutex);
        return lines_;
    }
    // Matches the whole line. Lines that end in a measured time need loggedStart, which compares
    // the beginning only.
    bool logged(const QString &line) const { return lines().contains(line); }
    bool loggedStart(const QString &start) const
    {
        const QStringList all = lines();
        return std::any_of(all.begin(), all.end(), [&](const QString &l) { return l.startsWith(start); });
    }

private:
    mutable std::mutex linesMutex;
    QStringList lines_;
};

// Spells the id through the engine's own function, so expected log lines cannot drift from the way
// the engine writes it.
QString idText(const QUuid &id)
{
    return DictationEngine::idText(id);
}

} // namespace

// The tests play the recogniser by hand: result() hands in a text with its start in seconds and
// whether it is final, and end() finishes the analyzer. Answers come through the event loop, hence
// the QTRY waits before they are checked.
class TestDictationEngine : public QObject
{
    Q_OBJECT
private slots:
    void fullSessionHandsBackTheRecognisedText()
    {
        Fixture f;
        const QUuid id = QUuid::createUuid();
        QCOMPARE(f.begin(id), std::nullopt);
        QCOMPARE(f.engine->state(), DictationEngine::State::recording);
        // The first line describes the engine as it was when asked, so it still says idle and not
        // capturing.
        QCOMPARE(f.lines().first(), "DictationEngine.begin requested session=" + idText(id)
                                      + " state=idle capturing=false captureActive=false localSpeech=true");
        // Rate and channels are zero here although the format chosen for the analyzer is 16000 Hz
        // mono: the capture line does not carry that format.
        QVERIFY(f.logged("Capture started source=systemDefault name=Desk Mic uid=mic analyzerSampleRate=0.0 "
                         "analyzerChannels=0 localSpeech=true"));
        QVERIFY(f.logged("Analyzer format selected sampleRate=16000.0 channels=1"));
        QVERIFY(f.logged("SpeechAnalyzer started with buffered microphone input"));
        QVERIFY(f.logged("DictationEngine.begin completed session=" + idText(id) + " capturing=true"));
        // 0.5 s at 16000 Hz makes the 8000 frames that must reach the analyzer's queue.
        QVERIFY(f.server.play("mic", silence(0.5)) == 1);
        QCOMPARE(f.speech->last().queued(), 8000);

        FakeAnalyzer &analyzer = f.speech->last();
        // The final at 0.0 replaces the provisional "hello" with the same start, while the
        // provisional "again" is only appended. The live transcript is therefore the finals
        // followed by the current provisional text.
        analyzer.result("hello", 0.0, false);
        analyzer.result("hello there", 0.0, true);
        analyzer.result("   ", 0.5, false);  // blanks only: ignored
        analyzer.result("again", 1.2344, false);
        QCOMPARE(f.engine->currentTranscript(), QString("hello there again"));

        std::optional<TranscriptionResult> result;
        // The end is answered only after the analyzer has finished, so a final that comes after
        // finalizing still counts. "general kenobi" takes the place of the provisional "again" at
        // 1.2344.
        f.end(id, true, result);
        QTRY_VERIFY(analyzer.finalized);
        analyzer.result("general kenobi", 1.2344, true);
        analyzer.end();
        QTRY_VERIFY(result);
        QCOMPARE(result->transcript, QString("hello there general kenobi"));
        // No audio path was given to begin, so the result names no file and the log says
        // audioFile=none.
        QCOMPARE(result->audioFile, QString());
        QCOMPARE(f.engine->state(), DictationEngine::State::idle);
        QVERIFY(f.loggedStart("Analyzer finish completed=true reason=end elapsedMs="));
        QVERIFY(f.loggedStart("Capture stopped reason=end buffers=1 frames=8000 copyFailures=0"));
        // 26 is 11 characters of "hello there", one joining space and 14 of "general kenobi". The
        // two finals are those at 0.0 and 1.2344.
        QVERIFY(f.logged("DictationEngine.end completed session=" + idText(id) + " chars=26 finals=2 audioFile=none"));
        // A reset request belongs to cancels and expired graces; an analyzer that finishes in time
        // must not cause one.
        QVERIFY(!f.loggedStart("Capture teardown completed with reset request"));
    }

    // A final whose start is unknown goes after the others; it never takes
    // the place of words already recognised.
    void finalsAreKeyedByStart_data()
    {
        // The starts belong to the words a, b and c in that order, and they are delivered in that
        // order too, so the expected text shows how the keys sorted them.
        QTest::addColumn<QList<double>>("starts");
        QTest::addColumn<QString>("transcript");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // a starts at 2.4 s, b at 0 and c at 1.0 s, so sorting by start gives b, c, a.
        QTest::newRow("in time order") << QList<double>{2.4, 0.0, 1.0} << "b c a";
        // 0.0625 s is 62.5 ms, rounded away from zero to 63: the same key as 0.063 s.
        QTest::newRow("halves away from zero") << QList<double>{1.2344, 0.0625, 0.063} << "c a";
        // c has no usable start. Were it keyed at 0 or 2 ms it would overwrite a or b, so all
        // three words must survive with c last.
        QTest::newRow("unknown start after two at 0 and 2 ms") << QList<double>{0.0, 0.002, nan} << "a b c";
        // The two unknown starts must not share a key, or b would replace a. The later c at 500 ms
        // still sorts behind both, so the keys they were given lie below 500.
        QTest::newRow("two unknown starts") << QList<double>{nan, nan, 0.5} << "a b c";
    }
    void finalsAreKeyedByStart()
    {
        QFETCH(QList<double>, starts);
        QFETCH(QString, transcript);
        Fixture f;
        const QUuid id = QUuid::createUuid();
        QCOMPARE(f.begin(id), std::nullopt);
        // Indexed in step with the starts, so a data row can hold three starts at the most.
        const QStringList words{"a", "b", "c"};
        for (int i = 0; i < starts.size(); ++i)
            f.speech->last().result(words[i], starts[i], true);
        QCOMPARE(f.engine->currentTranscript(), transcript);
    }

    // Tracks packing on every thread of the shared pool do not hold up the
    // microphone.
    void beginsWhileTheSharedPoolIsBusy()
    {
        Fixture f;
        QThreadPool &pool = *Workers::pool();
        QSemaphore busy;
        const int threads = pool.maxThreadCount();
        // The semaphore starts empty, so every task blocks, and one task per allowed thread leaves
        // the pool nothing to run other work on.
        for (int i = 0; i < threads; ++i)
            pool.start([&busy] { busy.acquire(); });
        // Runs on a failed check as well, since those return early. Waiting for the tasks matters:
        // they hold a reference to `busy`, which is destroyed right after this guard.
        const auto release = qScopeGuard([&] {
            busy.release(threads);
            pool.waitForDone();
        });
        bool answered = false;
        // Asks the engine directly, because the fixture's begin ends the process on a timeout,
        // before the guard could free the pool. Only an answer without an error sets the flag.
        f.engine->begin(QUuid::createUuid(), {}, {}, true, nullptr, [&](std::optional<DictationError> e) {
            answered = !e;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
        QCOMPARE(f.server.liveStreams(), QStringList({"mic"}));
    }

    void aSecondBeginIsBusy()
    {
        Fixture f;
        const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
        QCOMPARE(f.begin(first), std::nullopt);
        // The refusal comes back as an error value and must leave the first session alone: its id
        // is the one in the log line, and its stream stays the only one open.
        const auto error = f.begin(second);
        QVERIFY(error);
        QCOMPARE(error->kind, DictationError::Kind::busy);
        QVERIFY(f.logged("DictationEngine.begin rejected: busy state=recording(" + idText(first) + ")"));
        QCOMPARE(f.engine->state(), DictationEngine::State::recording);
        QCOMPARE(f.server.liveStreams(), QStringList{"mic"});
    }

    // Let go before the microphone was up: the capture stops as soon as it
    // started, the analyzer never attaches, and the end has nothing.
    void stopBeforeTheLinkStopsTheCapture()
    {
        Fixture f;
        const QUuid id = QUuid::createUuid();
        auto stop = std::make_shared<DictationCaptureStopSignal>();
        // Requested before begin is even called, the earliest moment a stop can come. Begin still
        // reports success, and the session stays in recording until it is ended.
        stop->requestStop();
        QCOMPARE(f.begin(id, {}, true, stop), std::nullopt);
        QCOMPARE(f.engine->state(), DictationEngine::State::recording);
        QTRY_VERIFY(f.server.liveStreams().isEmpty());  // closed on the sound work's threads
        // Two outcomes are fine: no analyzer was made, or one was made but never given input. The
        // emptiness test comes first because last() needs an analyzer to return.
        QVERIFY(f.speech->analyzers.empty() || !f.speech->last().input);
        std::optional<TranscriptionResult> result;
        // The clock is not moved here, so this end must answer without sitting out a grace, even
        // though it was asked to wait.
        f.end(id, true, result);
        QTRY_VERIFY(result);
        QCOMPARE(result->transcript, QString());
    }

    void stopDuringTheSessionStopsTheMicrophoneOnly()
    {
        Fixture f;
        const QUuid id = QUuid::createUuid();
        auto stop = std::make_shared<DictationCaptureStopSignal>();
        QCOMPARE(f.begin(id, {}, true, stop), std::nullopt);
        // The stop signal ends the audio, not the session. The analyzer's input is marked finished
        // and the stream closes, but the state remains recording until an end or a cancel.
        stop->requestStop();
        QCOMPARE(f.engine->state(), DictationEngine::State::recording);
        QVERIFY(f.speech->last().input->isFinished());
        QTRY_VERIFY(f.server.liveStreams().isEmpty());  // closed on the sound work's threads
    }

    void staleEndsAndCancelsChangeNothing()
    {
        Fixture f;
        const QUuid id = QUuid::createUuid(), other = QUuid::createUuid();
        std::optional<TranscriptionResult> result;
        // A stale request still gets its answer, so a caller waiting on the callback does not
        // hang. With no session running, the log gives the state as idle.
        f.end(other, true, result);
        QTRY_VERIFY(result);
        QVERIFY(f.logged("DictationEngine.end ignored stale session=" + idText(other) + " state=idle"));
        bool cancelled = false;
        f.engine->cancel(other, [&] { cancelled = true; });
        QTRY_VERIFY(cancelled);
        QVERIFY(f.logged("DictationEngine.cancel ignored stale session=" + idText(other) + " state=idle"));

        QCOMPARE(f.begin(id), std::nullopt);
        // Cleared first, or the wait below would pass at once on the answer from the earlier end.
        result.reset();
        f.end(other, true, result);
        QTRY_VERIFY(result);
        QCOMPARE(result->transcript, QString());
        QCOMPARE(f.engine->state(), DictationEngine::State::recording);
        QVERIFY(f.logged("DictationEngine.end ignored stale session=" + idText(other) + " state=recording(" + idText(id) + ")"));
    }

    void cancelDeletesTheRecordingAndEndKeepsIt()
    {
        QTemporaryDir dir;
        // Each pass has its own fixture and file name but shares the folder, so the kept file
        // cannot be mistaken for the cancelled one.
        for (const bool cancel : {true, false}) {
            Fixture f;
            const QUuid id = QUuid::createUuid();
            const QString wav = dir.filePath(cancel ? "cancelled.wav" : "kept.wav");
            QCOMPARE(f.begin(id, wav, false), std::nullopt);
            QVERIFY(f.logged("Local SpeechTranscriber disabled for session=" + idText(id) + "; recording audio only"));
            f.server.play("mic", silence(1.0));
            // Checked while still recording, so that the file's absence after the cancel proves a
            // deletion and not that it was never written.
            QVERIFY(QFile::exists(wav));
            if (cancel) {
                bool done = false;
                f.engine->cancel(id, [&] { done = true; });
                QTRY_VERIFY(done);
                // The file gets a wait of its own, because the cancel may answer before the
                // removal has happened.
                QTRY_VERIFY(!QFile::exists(wav));  // removed off the main thread
                QVERIFY(f.logged("Capture teardown completed with reset request reason=cancel completed=true"));
                QVERIFY(f.logged("DictationEngine.cancel completed session=" + idText(id)));
            } else {
                std::optional<TranscriptionResult> result;
                f.end(id, true, result);
                // No analyzer and no text: the wait for text runs to 2.5 s.
                f.clock.advance(3.0);
                QTRY_VERIFY(result);
                QCOMPARE(result->audioFile, wav);
                // A 44-byte WAV header, then one second of 16000 mono frames at two bytes each,
                // which is 32000 bytes.
                QCOMPARE(QFile(wav).size(), 44 + 32000);
            }
            QCOMPARE(f.engine->state(), DictationEngine::State::idle);
        }
    }

    // The analyzer never finishes: the end waits its grace on the clock, and
    // when nothing was recognised yet it waits up to 2.5 s in all.
    void finalizationGrace_data()
    {
        // `waits` lists the delays the end must ask of the clock, in order, and their sum is the
        // moment it must answer. `extended` says whether the log must report the longer wait for
        // an empty transcript.
        QTest::addColumn<bool>("wait");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<double>>("waits");
        QTest::addColumn<bool>("extended");
        QTest::newRow("3 s grace with text") << true << "hi" << QList<double>{3.0} << false;
        // Three seconds already exceed the 2.5 s allowed for an empty transcript, so there is
        // nothing to add.
        QTest::newRow("3 s grace, nothing said: no extension") << true << "" << QList<double>{3.0} << false;
        QTest::newRow("no grace with text") << false << "hi" << QList<double>{0.0} << false;
        // The zero wait runs out with no text, so a second wait follows. The total is 0 + 2.5 =
        // 2.5 s.
        QTest::newRow("no grace, nothing said: extended to 2.5 s") << false << "" << QList<double>{0.0, 2.5} << true;
    }
    void finalizationGrace()
    {
        QFETCH(bool, wait);
        QFETCH(QString, text);
        QFETCH(QList<double>, waits);
        QFETCH(bool, extended);
        Fixture f;
        const QUuid id = QUuid::createUuid();
        QCOMPARE(f.begin(id), std::nullopt);
        if (!text.isEmpty())
            f.speech->last().result(text, 0.0, false);
        // Drops delays asked for during begin, so the comparison below sees the end's own waits
        // only.
        f.clock.requested.clear();
        std::optional<TranscriptionResult> result;
        f.end(id, wait, result);
        // The end runs asynchronously, so the clock stays put until the request has reached the
        // analyzer.
        QTRY_VERIFY(f.speech->last().finalized);
        double total = 0;
        for (double w : waits)
            total += w;
        // Stops 0.01 s short of the total, then goes 0.01 s past it, which pins the deadline from
        // both sides: 2.99 and 3.01 s for a three-second grace. With a total of zero the first
        // step is -0.01.
        f.clock.advance(total - 0.01);
        QVERIFY(!result);
        f.clock.advance(0.02);
        QTRY_VERIFY(result);
        QCOMPARE(f.clock.requested, waits);
        // "hi" was only provisional, yet it is handed back: when the analyzer does not finish, the
        // live transcript stands in for the finals.
        QCOMPARE(result->transcript, text);
        QVERIFY(f.speech->last().cancelled);
        QCOMPARE(f.logged("Analyzer finish grace extended reason=end transcriptEmpty=true"), extended);
        QVERIFY(f.loggedStart("Analyzer finish completed=false reason=end elapsedMs="));
        // The flag must appear in exactly one line, with the value this row expects.
        QVERIFY(f.lines().filter("extendedForEmptyTranscript=" + SpeechLog::flag(extended)).size() == 1);
        QVERIFY(f.logged("Analyzer finalization grace expired reason=end; continuing with live transcript"));
        QVERIFY(f.logged("Capture teardown completed with reset request reason=end completed=false"));
    }

    // Operations queue in the order they were asked for: an end asked while
    // the begin still starts ends that session once it has started.
    void anEndAskedDuringBeginWaitsForIt()
    {
        Fixture f;
        // Keeps the analyzer's start pending until the test calls started() itself, which holds
        // begin open for as long as the test needs.
        f.speech->holdStarts = true;
        const QUuid id = QUuid::createUuid();
        bool begun = false;
        f.engine->begin(id, {}, {}, true, nullptr, [&](std::optional<DictationError>) { begun = true; });
        std::optional<TranscriptionResult> result;
        // Asked straight after begin, before the event loop has had a turn, so the session cannot
        // have started yet.
        f.end(id, true, result);
        QTRY_VERIFY(!f.speech->analyzers.empty() && f.speech->last().started);
        TestSupport::absenceFor(20, "the end running before the begin has started");
        QVERIFY(!result && !f.speech->last().finalized);
        // A final that arrives before the start is confirmed must not be lost; it is the whole
        // transcript at the end.
        f.speech->last().result("late words", 0.0, true);
        f.speech->last().started(QString());
        QTRY_VERIFY(f.speech->last().finalized);
        // By the time the analyzer is finalized, begin's callback has already run, which shows the
        // order of the two operations.
        QVERIFY(begun);
        f.speech->last().end();
        QTRY_VERIFY(result);
        QCOMPARE(result->transcript, QString("late words"));
    }

    // Recognition trouble never fails the session: it records on.
    void recognitionTroubleRecordsOnly_data()
    {
        // `trouble` picks which part of the fake recogniser the test breaks; `line` is the log
        // text that must explain it.
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QString>("line");
        QTest::newRow("no audio format") << "format"
                                         << "Local speech startup failed; retaining recording error=No compatible local speech audio format";
        QTest::newRow("analyzer refuses to start") << "start"
                                                   << "Local speech startup failed; retaining recording error=model broken";
        QTest::newRow("model not installed") << "installed"
                                             << "Speech model is not ready; recording audio without live local transcription locale=en-US";
    }
    void recognitionTroubleRecordsOnly()
    {
        QFETCH(QString, trouble);
        QFETCH(QString, line);
        Fixture f;
        // The fake is changed before begin, since the format, the start and the installed model
        // are all looked at while the session starts.
        if (trouble == "format")
            f.speech->format.reset();
        if (trouble == "start")
            f.speech->script = {"model broken"};
        if (trouble == "installed")
            f.speech->installed.clear();
        const QUuid id = QUuid::createUuid();
        QCOMPARE(f.begin(id), std::nullopt);
        QVERIFY2(f.logged(line), qPrintable(f.lines().join('\n')));
        QCOMPARE(f.engine->state(), DictationEngine::State::recording);
        // The first two troubles strike once startup is under way, so the attempt must be closed
        // with its own reason. For a model that is not installed, the line above is the only
        // recognition message checked.
        if (trouble != "installed")
            QVERIFY(f.loggedStart("Analyzer finish completed=true reason=speechStartupFailure elapsedMs="));
        QCOMPARE(f.server.liveStreams(), QStringList{"mic"});
    }

    void microphoneFailuresFailTheBegin()
    {
        {
            // The blocks keep the two fixtures apart in time. Both set the process-wide recogniser
            // and log observer, so the first must be gone before the second is built.
            Fixture f;
            f.server.failOpens(1);
            const QUuid id = QUuid::createUuid();
            const auto error = f.begin(id);
            QVERIFY(error);
            QCOMPARE(error->kind, DictationError::Kind::captureConfigurationFailed);
            QCOMPARE(error->description(), QString("The microphone Desk Mic did not start: Connection refused"));
            // A failed begin leaves no session behind: the engine is idle again and the partial
            // state has been cleaned up.
            QCOMPARE(f.engine->state(), DictationEngine::State::idle);
            QVERIFY(f.logged("DictationEngine.begin failed; cleaning up partial audio state session=" + idText(id)
                             + " error=The microphone Desk Mic did not start: Connection refused"));
            QVERIFY(f.logged("Partial audio state cleaned up after begin failure session=" + idText(id)));
        }
        {
            Fixture f;
            // Only the monitor is left, while the default still names the vanished "mic". Begin
            // must report that there is no device instead of recording the output.
            f.server.setSources({SoundSource{2, "out.monitor", "Monitor of Out", true, {16000, 1}}});
            const auto error = f.begin(QUuid::createUuid());
            QVERIFY(error);
            QCOMPARE(error->kind, DictationError::Kind::captureDeviceUnavailable);
            QVERIFY(f.logged("No input source is available"));
        }
    }

    // The capture input alone: buffers outside start..stop count nothing; a
    // startup buffer that overflowed turns live recognition off while the
    // counting (and the recording) goes on.
    void captureInputCountsWhileRunningOnly()
    {
        MemorySoundServer server;
        server.setSources({SoundSource{1, "mic", "Desk Mic", false, {48000, 1}}});
        DictationError error;
        auto input = SpeechCaptureInput::make(server, std::nullopt, {}, true, {}, &error);
        QVERIFY(input);
        // 0.1 s at 48000 Hz is 4800 frames, the unit for the counts below.
        const AudioBuffer tenth = silence(0.1, 48000);
        input->deliver(tenth);  // before start
        QVERIFY(input->start(&error));
        for (int i = 0; i < 101; ++i)  // 10.1 s: one past the startup limit
            QCOMPARE(server.play("mic", tenth), 1);
        // After 101 buffers the startup store has overflowed and its stream is closed, so
        // attaching an analyzer now is refused.
        QVERIFY(input->stream()->isFinished());
        QVERIFY(!input->attachAnalyzer({16000, 1}));
        server.play("mic", AudioBuffer{{48000, 1}, {}});  // no frames: a copy failure
        const CaptureInputStats stats = input->stop();
        // The buffers delivered before start and the empty one are left out of this count. Frames
        // come to 101 × 4800 = 484800, so the overflow cost the statistics nothing.
        QCOMPARE(stats.buffers, 101);
        QCOMPARE(stats.frames, 101 * 4800);
        QCOMPARE(stats.copyFailures, 1);
        input->deliver(tenth);  // after stop
        // Stopping twice is allowed and gives the same totals, so the buffer delivered in between
        // was not counted.
        const CaptureInputStats again = input->stop();
        QCOMPARE(again.buffers, stats.buffers);
        QCOMPARE(again.copyFailures, stats.copyFailures);
        QVERIFY(server.liveStreams().isEmpty());
    }

    void aMissingChosenMicrophoneFallsBackToTheDefault()
    {
        Fixture f;
        f.engine->setPreferredInputDeviceUID(QString("usb-headset"));
        // A saved microphone that is gone is no error: begin succeeds on the default. The log
        // marks this as fallbackDefault, where a session with no preference says systemDefault.
        QCOMPARE(f.begin(QUuid::createUuid()), std::nullopt);
        QVERIFY(f.logged("Selected microphone unavailable uid=usb-headset; using default name=Desk Mic uid=mic"));
        QVERIFY(f.logged("Capture started source=fallbackDefault name=Desk Mic uid=mic analyzerSampleRate=0.0 "
                         "analyzerChannels=0 localSpeech=true fallback=selectedUnavailable"));
    }
};

QTEST_GUILESS_MAIN(TestDictationEngine)
#include "test_dictation_engine.moc"
