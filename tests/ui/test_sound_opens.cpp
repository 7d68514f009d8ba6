// Every way the interface reaches the sound server, over a server that
// answers only when the test lets it: each entry point returns at once and
// the event loop keeps turning while the server waits; once it answers, the
// stream is open (or the failure is shown), or closed for a stop.
#include "audio_test_helpers.h"
#include "held_sound_server.h"
#include "manual_scheduler.h"
#include "testsupport.h"

#include "library/background_writer.h"
#include "library/context_library.h"
#include "recording/capture_session.h"
#include "recording/mic_source.h"
#include "recording/system_audio_source.h"
#include "speech/dictation_engine.h"
#include "speech/sound_work.h"
#include "ui/capture/playback.h"
#include "ui/settings/setup_checks.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>

using State = PermissionState;

namespace {

// The world one row of the test runs in: the held server and all that uses it, built afresh for
// each row. The order of the members matters. They are destroyed from the last to the first, so
// the playback, the checks, the session, the dictation and the sources, which were given the
// server, go before it does.
struct Rig
{
    TestSupport::TempHome home;
    QTemporaryDir dir;
    // Calls made through `server` can be held, and those made on the main thread are listed. The
    // test itself goes to `server.inner` to change devices, move sound on and count streams, which
    // works while the server is held and adds nothing to that list.
    HeldSoundServer server;
    ManualScheduler clock;
    Playback playback{&server};
    std::unique_ptr<SetupChecks> checks;
    std::unique_ptr<CaptureSession> session;
    std::unique_ptr<DictationEngine> dictation;
    // Two layers: the outer is empty until the callback has come, the inner is empty when there
    // was no error. So `!started` means still waiting, `started && !*started` means started well,
    // and `started && *started` carries the error. `begun` reads the same way.
    std::optional<std::optional<QString>> started;  // the recording's start answer
    std::optional<std::optional<DictationError>> begun;  // dictation's begin answer
    // Kept so that the row that ends a dictation names the one dictating() began.
    const QUuid dictationID = QUuid::createUuid();
    bool stopped = false;         // the recording's stop handed its record on
    bool dictationEnded = false;  // dictation's end answered
    std::shared_ptr<MicSource> mic;
    std::shared_ptr<SystemAudioSource> system;
    bool sourceStopped = false;  // a source told that it hands on no more
    double placeBefore = 0;      // where playing had got to before the call

    Rig()
    {
        MemorySoundServer &inner = server.inner;
        inner.setSources({{0, "speakers.monitor", "Monitor of Speakers", true, {48000, 2}},
                          {1, "builtin", "Built-in Microphone", false, {16000, 1}},
                          {2, "headphones.monitor", "Monitor of Headphones", true, {48000, 2}}});
        // Each output names the monitor source that carries its sound, so with "speakers" as the
        // default a recording is expected to open "speakers.monitor" beside the default source
        // "builtin". "headphones" is there for the row that changes the default output during a
        // recording.
        inner.setSinks({{0, "speakers", "Speakers", "speakers.monitor"},
                        {1, "headphones", "Headphones", "headphones.monitor"}});
        inner.setDefaultSink(QString("speakers"));
        inner.setDefaultSource(QString("builtin"));

        SetupProbes probes;
        probes.speechInstalled = [] { return true; };
        probes.claudeLocate = probes.codexLocate = [] { return std::optional<QString>(); };
        // The checks ask the same held server as the rest, so their requests wait as well.
        probes.sound = &server;
        checks = std::make_unique<SetupChecks>(probes);

        const CaptureRecord record = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Standup", {"mic"},
                                                                           QDateTime::currentDateTime());
        SessionSpeech speech;
        // Answers at once and without an error, so the sound server is the one thing a recording's
        // start is left waiting for.
        speech.warm = [](SessionSpeech::WarmDone done) { done(std::nullopt); };  // no speech model
        session = std::make_unique<CaptureSession>(record, true, CaptureSession::Services{&server, &clock, speech});
        dictation = std::make_unique<DictationEngine>(&server);
    }
    ~Rig()
    {
        // The order matters. A failed QVERIFY leaves the test with the server still held, and
        // waitForDone() would then wait for a job that cannot finish, so the server is released
        // first. The posted events are delivered next, while the session and the dictation they
        // may concern still exist. Packing is waited for last, before the temporary folders are
        // removed with the members.
        server.release();
        SoundWork::pool().waitForDone();
        QCoreApplication::sendPostedEvents();
        session.reset();
        dictation.reset();
        CaptureSession::waitForPacking();
    }

    // False when the track could not be written or was not ready in time. It has to be ready
    // before the server is held, so that the row tests the press of play and not the loading.
    bool loadTrack()
    {
        const QString folder = dir.filePath("call");
        if (AudioTest::writeToneTrack(folder, "me", 3, 440, false).isEmpty())
            return false;
        playback.load(folder);
        return QTest::qWaitFor([&] { return playback.isReady(); }, 10000);
    }
    // play() returns before its stream is open, so this waits for both signs: one stream on the
    // server and the playback no longer starting. It needs a loaded track, hence `loadTrack() &&
    // playing()` in the rows.
    bool playing()
    {
        playback.play();
        return QTest::qWaitFor([&] { return server.inner.playbackStreams() == 1 && !playback.isStarting(); }, 10000);
    }
    // Only asks for the start; the answer lands in `started` later. Rows that test the start
    // itself call this, and those that need a running recording call recording().
    void startRecording()
    {
        session->start([this](std::optional<QString> error) { started = error; });
    }
    bool recording()
    {
        startRecording();
        return QTest::qWaitFor([this] { return recordsBoth(); }, 10000);
    }
    // True only for a begin that answered without an error: a refusal fills the outer optional and
    // the inner one too, so the wait runs out and the row fails in its preparation.
    bool dictating()
    {
        dictation->begin(dictationID, {}, {}, false, nullptr, [this](std::optional<DictationError> error) { begun = error; });
        return QTest::qWaitFor([this] { return begun && !*begun; }, 10000);
    }
    // Starting a source waits for the server: off the main thread.
    bool sourceStarted(std::function<void()> start)
    {
        // The flag is shared and not a local captured by reference, because after a wait that runs
        // out the job may still be running when this function has returned. For the same reason
        // the callers' lambdas hold their own pointer to the source.
        auto done = std::make_shared<std::atomic<bool>>(false);
        SoundWork::pool().start([start, done] {
            start();
            *done = true;
        });
        return QTest::qWaitFor([&] { return done->load(); }, 10000);
    }
    bool micRecording()
    {
        mic = std::make_shared<MicSource>(QStringLiteral("test-mic"), server);
        // That start() returned does not show that it worked, so the source is asked as well:
        // running() here, hasTap() for system audio.
        return sourceStarted([m = mic] { m->start([](const AudioBuffer &) {}); }) && mic->running();
    }
    bool systemRecording()
    {
        system = std::make_shared<SystemAudioSource>(server);
        return sourceStarted([s = system] { s->start([](const AudioBuffer &) {}); }) && system->hasTap();
    }
    // Plays, about twice as fast as the clock, until the listener heard
    // past `seconds`.
    bool heardPast(double seconds)
    {
        // Each try of the wait moves the sound on by 0.02 before it looks, so the place rises only
        // as long as this is waiting.
        const bool past = QTest::qWaitFor(
            [&] {
                server.inner.advance(0.02);
                return playback.currentTime() > seconds;
            },
            10000);
        // Read after the wait, so it may lie a little past `seconds`. The row that pauses compares
        // with this place and not with the round number.
        placeBefore = playback.currentTime();
        return past;
    }
    bool halted() const { return session->record().meta.endedAt.has_value(); }
    bool recordsBoth() const
    {
        // `started` is tested before it is read, since reading an empty optional is undefined.
        // Both streams must be live: a recording that got only the microphone does not count.
        const QStringList live = server.inner.liveStreams();
        return started && !*started && live.contains("builtin") && live.contains("speakers.monitor");
    }
};

// One way into the sound server, in the order the test runs it: `prepare`, hold, `call`, `shown`,
// release, `ended`. `prepare` may be null; the others must be set. `shown` is looked at once, so
// it must already be true when the event loop has turned. `ended` is tried again until it is true,
// so whatever it does besides looking is done on each try.
struct Entry
{
    std::function<bool(Rig &)> prepare;  // before the server is held
    std::function<void(Rig &)> call;     // the entry point, on the main thread
    std::function<bool(Rig &)> shown;    // the state shown while the server waits
    std::function<bool(Rig &)> ended;    // once the server answered
};

// Made once and shared by the rows. The functions capture nothing of their own and keep their
// state in the Rig they are given, so no row can affect the next. The key is also the row's name
// in the test's output.
const std::map<QString, Entry> &entries()
{
    static const std::map<QString, Entry> table = {
        {"play",
         {[](Rig &r) { return r.loadTrack(); }, [](Rig &r) { r.playback.play(); },
          [](Rig &r) { return r.playback.isStarting() && r.playback.isPlaying(); },
          [](Rig &r) { return r.server.inner.playbackStreams() == 1 && !r.playback.isStarting() && r.playback.isPlaying(); }}},
        {"play refused",
         {[](Rig &r) {
              // Set before the hold, yet the playback must still show itself as starting: the
              // refusal is known only once the server answers.
              r.server.inner.failPlaybackOpens(true);
              return r.loadTrack();
          },
          [](Rig &r) { r.playback.play(); }, [](Rig &r) { return r.playback.isStarting(); },
          [](Rig &r) {
              // A refusal has to leave nothing half open: not playing, not starting, a message to
              // show and no stream on the server.
              return !r.playback.isPlaying() && !r.playback.isStarting() &&
                     r.playback.failure().startsWith("Couldn't play the recording") &&
                     r.server.inner.playbackStreams() == 0;
          }}},
        {"pause while the stream opens",
         {[](Rig &r) { return r.loadTrack(); },
          [](Rig &r) {
              r.playback.play();
              // The single open counted in `ended` depends on this: if the second press asked for
              // a stream too, playbackOpens() would reach 2.
              r.playback.play();  // a second press changes nothing
              r.playback.pause();
          },
          [](Rig &r) { return !r.playback.isStarting() && !r.playback.isPlaying(); },
          // The late stream is closed as it comes.
          [](Rig &r) { return r.server.inner.playbackOpens() == 1 && r.server.inner.playbackStreams() == 0; }}},
        {"seek while playing",
         {[](Rig &r) { return r.loadTrack() && r.playing(); }, [](Rig &r) { r.playback.seek(1.5); },
          // The old stream closes as the server answers.
          [](Rig &r) { return r.playback.isStarting() && r.server.inner.playbackStreams() == 1; },
          [](Rig &r) {
              // The first open was the play in the preparation, the second is the seek's. Two
              // opens with one stream left show that the old stream was closed and not left beside
              // the new one.
              return r.server.inner.playbackOpens() == 2 && r.server.inner.playbackStreams() == 1 &&
                     !r.playback.isStarting();
          }}},
        // The place heard is asked of the server as the stream closes.
        {"pause while playing",
         {[](Rig &r) { return r.loadTrack() && r.playing() && r.heardPast(0.5); }, [](Rig &r) { r.playback.pause(); },
          [](Rig &r) { return !r.playback.isPlaying() && !r.playback.isStarting(); },
          [](Rig &r) {
              // The pause may learn of a later place as the stream closes, but must never fall
              // back behind what had been heard before it.
              return r.server.inner.playbackStreams() == 0 && r.playback.currentTime() >= r.placeBefore &&
                     !r.playback.isPlaying();
          }}},
        // The end is found by asking the server what was heard.
        {"end of play",
         {[](Rig &r) { return r.loadTrack() && r.playing() && r.heardPast(2.5); },
          [](Rig &r) { r.server.inner.advance(0.1); }, [](Rig &r) { return r.playback.isPlaying(); },
          [](Rig &r) {
              // Runs on each try, so the sound moves on by another 0.2 until the track has run
              // out. Then the playback must have stopped by itself and gone back to the start.
              r.server.inner.advance(0.2);
              return !r.playback.isPlaying() && r.playback.currentTime() == 0 &&
                     r.server.inner.playbackStreams() == 0;
          }}},
        {"speed change while playing",
         {[](Rig &r) { return r.loadTrack() && r.playing(); }, [](Rig &r) { r.playback.setSpeed(1.5f); },
          [](Rig &r) { return r.playback.isStarting(); },
          [](Rig &r) {
              // Counted as for the seek: a change of speed replaces the stream, so the play's open
              // and this one make two, with one left.
              return r.server.inner.playbackOpens() == 2 && r.server.inner.playbackStreams() == 1 &&
                     !r.playback.isStarting();
          }}},
        {"system audio check",
         {nullptr, [](Rig &r) { r.checks->requestSystemAudio(); },
          [](Rig &r) { return r.checks->systemAudio() == State::working(); },
          [](Rig &r) {
              // The first buffer from the output is the answer.
              r.server.inner.play("speakers.monitor", AudioTest::tone({48000, 2}, 0.1));
              // The tone is played again on each try, so it does not matter if the stream is not
              // yet open at the first.
              return r.checks->systemAudio() == State::allowed();
          }}},
        {"system audio check without an output",
         {[](Rig &r) {
              // With no output and no default the check still shows itself as working at first,
              // because only the server's answer can tell that there is nothing to record.
              r.server.inner.setSinks({});
              r.server.inner.setDefaultSink(std::nullopt);
              return true;
          },
          [](Rig &r) { r.checks->requestSystemAudio(); },
          [](Rig &r) { return r.checks->systemAudio() == State::working(); },
          [](Rig &r) {
              // The message is compared too, so that a denial for some other reason does not pass
              // for a missing output.
              return r.checks->systemAudio() == State::denied() &&
                     r.checks->systemAudioMessage() == SetupChecks::noOutput;
          }}},
        {"microphone check",
         {nullptr, [](Rig &r) { r.checks->requestMic(); },
          [](Rig &r) { return r.checks->mic() == State::working(); },
          [](Rig &r) { return r.checks->mic() == State::allowed(); }}},
        {"recording start",
         {nullptr, [](Rig &r) { r.startRecording(); }, [](Rig &r) { return !r.started; },
          [](Rig &r) { return r.recordsBoth(); }}},
        {"recording start, microphone refused",
         {[](Rig &r) {
              r.server.inner.failOpens(-1);
              return true;
          },
          [](Rig &r) { r.startRecording(); }, [](Rig &r) { return !r.started; },
          [](Rig &r) { return r.started && *r.started && !(*r.started)->isEmpty(); }}},
        {"recording stopped while it opens",
         {nullptr,
          [](Rig &r) {
              // No event is handled between the two calls, so the halt meets a start that is still
              // opening. The start must still answer, and without an error, and whatever was
              // opened for it must be closed again.
              r.startRecording();
              r.session->halt();
          },
          [](Rig &r) { return !r.started; },
          [](Rig &r) { return r.started && !*r.started && r.server.inner.liveStreams().isEmpty(); }}},
        {"microphone reopened after a device change while recording",
         {[](Rig &r) { return r.recording(); },
          [](Rig &r) { r.server.inner.sendStreamEvent("builtin", StreamEvent::Moved); },
          // The output goes on being recorded while the microphone reopens.
          [](Rig &r) { return r.server.inner.liveStreams().contains("speakers.monitor"); },
          [](Rig &r) { return r.recordsBoth() && r.server.inner.openAttempts() == 3; }}},
        {"recording stopped while the microphone reopens",
         {[](Rig &r) { return r.recording(); },
          [](Rig &r) {
              r.server.inner.sendStreamEvent("builtin", StreamEvent::Moved);
              // Without this the halt would come before the reopen, and the attempts would stay at
              // the two of the start, microphone and output, instead of the three that `ended`
              // asks for.
              QCoreApplication::sendPostedEvents();  // the reopen begins
              r.session->halt();
          },
          // Halted while the streams close.
          [](Rig &r) { return r.halted(); },
          // The stream that opens late is closed as it comes.
          [](Rig &r) { return r.server.inner.openAttempts() == 3 && r.server.inner.liveStreams().isEmpty(); }}},
        {"recording stopped while system audio reopens",
         {[](Rig &r) { return r.recording(); },
          [](Rig &r) {
              r.server.inner.setDefaultSink(QString("headphones"));
              // The new output's stream waits for the server, on the source's own thread.
              QTest::qWaitFor([&r] { return r.server.waiting() > 0; }, 10000);
              // Halting only once the open is waiting makes the third attempt certain. The
              // microphone's row gets there by delivering posted events, which would not do for an
              // open made on another thread.
              r.session->halt();
          },
          [](Rig &r) { return r.halted(); },
          [](Rig &r) { return r.server.inner.openAttempts() == 3 && r.server.inner.liveStreams().isEmpty(); }}},
        // The stop hands the record on once the tracks are closed, whatever
        // the server does; the streams close once it answers.
        {"recording stop",
         {[](Rig &r) { return r.recording(); },
          [](Rig &r) { r.session->stop([&r](const CaptureRecord &) { r.stopped = true; }); },
          [](Rig &r) { return r.halted(); },
          [](Rig &r) { return r.stopped && r.server.inner.liveStreams().isEmpty(); }}},
        // A stop's press returns while a buffer may still be handed on; the
        // source tells once none is.
        {"microphone stop",
         {[](Rig &r) { return r.micRecording(); },
          [](Rig &r) { r.mic->stop([&r] { r.sourceStopped = true; }); },
          [](Rig &r) { return !r.sourceStopped && !r.mic->running(); },
          [](Rig &r) { return r.sourceStopped && r.server.inner.liveStreams().isEmpty(); }}},
        {"system audio stop",
         {[](Rig &r) { return r.systemRecording(); },
          [](Rig &r) { r.system->stop([&r] { r.sourceStopped = true; }); },
          [](Rig &r) { return !r.sourceStopped && !r.system->running(); },
          [](Rig &r) {
              // Closing the stream is not enough here: the source must also leave no listener
              // behind on the server.
              return r.sourceStopped && r.server.inner.liveStreams().isEmpty() && r.server.inner.listenerCount() == 0;
          }}},
        {"dictation end",
         {[](Rig &r) { return r.dictating(); },
          [](Rig &r) { r.dictation->end(r.dictationID, false, [&r](const TranscriptionResult &) { r.dictationEnded = true; }); },
          [](Rig &r) { return !r.dictationEnded; },
          [](Rig &r) { return r.dictationEnded && r.server.inner.liveStreams().isEmpty(); }}},
        {"dictation start",
         {nullptr,
          [](Rig &r) {
              // A new id will do, since this row never ends the dictation. The live streams are
              // compared whole: dictation opens the microphone and no output's monitor.
              r.dictation->begin(QUuid::createUuid(), {}, {}, false, nullptr,
                                 [&r](std::optional<DictationError> error) { r.begun = error; });
          },
          [](Rig &r) { return !r.begun; },
          [](Rig &r) { return r.begun && !*r.begun && r.server.inner.liveStreams() == QStringList{"builtin"}; }}},
    };
    return table;
}

} // namespace

class SoundOpensTest : public QObject
{
    Q_OBJECT
private slots:
    // A row carries only the entry's name, and the test looks the entry up by it. An entry added
    // to the table is therefore tested with nothing to change here.
    void returnsWhileTheServerWaits_data()
    {
        QTest::addColumn<QString>("entry");
        for (const auto &[name, entry] : entries())
            QTest::newRow(qPrintable(name)) << name;
    }

    // Takes one entry through its steps. With the server held, a call that waited for it on the
    // main thread would never come back to the checks below, so reaching them is itself part of
    // the test.
    void returnsWhileTheServerWaits()
    {
        QFETCH(QString, entry);
        const Entry &e = entries().at(entry);
        Rig rig;
        if (e.prepare)
            QVERIFY(e.prepare(rig));
        // Held only after the preparation, whose own opens need answers: held sooner, their waits
        // would run out and the row would fail before its call.
        rig.server.hold();

        e.call(rig);
        // The server waits for the test, on another thread; the main thread
        // goes on meanwhile.
        QTRY_VERIFY(rig.server.waiting() > 0);
        // A queued call runs only when the event loop gets to it, so `turned` becoming true shows
        // that the main thread is free while the server still waits.
        bool turned = false;
        QMetaObject::invokeMethod(qApp, [&] { turned = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(turned);
        QVERIFY(e.shown(rig));
        // Compared with an empty list and not by its size, so that a failure prints the calls that
        // were made on the main thread.
        QCOMPARE(rig.server.mainThreadCalls(), QStringList());

        rig.server.release();
        QTRY_VERIFY(e.ended(rig));
        // Looked at again because the answer sets off more work, such as closing a stream that
        // came late or opening the next, and that must stay off the main thread too.
        QCOMPARE(rig.server.mainThreadCalls(), QStringList());
        QCOMPARE(rig.server.unreleased(), QStringList());
    }
};

QTEST_MAIN(SoundOpensTest)
#include "test_sound_opens.moc"
