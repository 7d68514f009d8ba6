/*
 * Runs dictation sessions as a queue of begin, end and cancel operations, each holding the queue
 * until it calls its release function. A begin opens the microphone on another thread, comes back
 * through the event loop and then starts an analyzer; when recognition cannot run, the session
 * still goes on as a recording. Results gather in finals_ and volatile_, and a generation number
 * ties them to one analyzer, so that late callbacks are dropped. End, cancel and a failed begin
 * share one teardown: stop the capture, let the analyzer finish within a time limit, then hand
 * over or discard the transcript and the recording.
 */
#include "speech/dictation_engine.h"

#include "library/text_utils.h"
#include "library/workers.h"
#include "speech/sound_work.h"
#include "speech/speech_assets.h"
#include "speech/speech_log.h"
#include "speech/speech_preparation.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

using BeginDone = std::function<void(std::optional<DictationError>)>;

// Stops a capture where closing its stream (the sound server) and its
// recording (the disk) may wait: on the sound work's threads.
void stopElsewhere(std::shared_ptr<SpeechCaptureInput> input)
{
    // A null pointer is normal here: the stop signal holds only a weak reference, and the capture
    // may be gone when it fires.
    if (!input)
        return;
    input->halt();  // nothing more is taken from now on
    SoundWork::pool().start([input = std::move(input)] { input->stop(); });
}

double seconds(quint64 nanoseconds)
{
    return double(nanoseconds) / 1e9;
}

qint64 elapsedMs(const QElapsedTimer &timer)
{
    return std::llround(double(timer.nsecsElapsed()) / 1e6);
}

} // namespace

DictationEngine::DictationEngine(SoundServer *server, TranscriberClock *clock, QObject *parent)
    : QObject(parent),
      server_(server),
      clock_(clock ? *clock : TranscriberClock::system())
{
}

// alive_ is shared with the release functions handed out by runNext(): clearing it first makes one
// that is called later return before it touches this object.
DictationEngine::~DictationEngine()
{
    *alive_ = false;
    if (analyzer_)
        analyzer_->cancelAndFinishNow();
    // Stops as it goes, where closing the stream and the recording may wait.
    SoundWork::release(std::move(captureInput_));
}

QString DictationEngine::idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString DictationEngine::stateText() const
{
    const QString id = idText(sessionID_);
    switch (state_) {
    case State::idle:
        return QStringLiteral("idle");
    case State::starting:
        return "starting(" + id + ")";
    case State::recording:
        return "recording(" + id + ")";
    case State::finishing:
        return "finishing(" + id + ")";
    case State::cancelling:
        return "cancelling(" + id + ")";
    }
    return {};
}

QString DictationEngine::currentTranscript() const
{
    // The key order of finals_ is spoken order, and the words still changing come last: finals 0
    // "hello" and 1250 "world" with volatile "again" give "hello world again". Nothing is changed,
    // so finishAnalyzer() can also use this to test for an empty transcript.
    QStringList parts;
    for (const auto &[key, text] : finals_)
        parts << text;
    QString joined = parts.join(QLatin1Char(' '));
    if (!volatile_.isEmpty())
        joined += (joined.isEmpty() ? QString() : QStringLiteral(" ")) + volatile_;
    return joined.trimmed();
}

// --- the lifecycle queue ---------------------------------------------------

void DictationEngine::enqueue(std::function<void(Release)> operation)
{
    // When nothing is running the operation starts inside this call; otherwise it waits. It must
    // call its Release on every path it ends by, or what is queued behind it never starts.
    queue_.push_back(std::move(operation));
    if (!running_)
        runNext();
}

void DictationEngine::runNext()
{
    if (queue_.empty()) {
        running_ = false;
        return;
    }
    // running_ stays true until the queue is found empty, also between a release and the runNext()
    // it posts, so an enqueue() in that gap only adds to the queue and does not start a second
    // operation alongside.
    running_ = true;
    // Taken out before it runs, because the operation may reach enqueue() again through a done
    // callback, and that changes queue_.
    auto operation = std::move(queue_.front());
    queue_.pop_front();
    // The next operation starts from the event loop, never inside the
    // callback that ended this one.
    auto released = std::make_shared<bool>(false);
    // Copies of this function share `released`, so a second call is ignored instead of running two
    // operations at once. `alive` is tested before `this` is used.
    operation([this, alive = alive_, released] {
        if (*released || !*alive)
            return;
        *released = true;
        QMetaObject::invokeMethod(this, [this] { runNext(); }, Qt::QueuedConnection);
    });
}

// --- begin ------------------------------------------------------------------

void DictationEngine::begin(const QUuid &sessionID, const QStringList &, const QString &captureAudioTo,
                            bool runLocalSpeechTranscriber, std::shared_ptr<DictationCaptureStopSignal> stopSignal,
                            BeginDone done)
{
    enqueue([=, this](Release release) {
        doBegin(sessionID, captureAudioTo, runLocalSpeechTranscriber, stopSignal, done, release);
    });
}

void DictationEngine::doBegin(const QUuid &id, const QString &audioFile, bool runLocal,
                              std::shared_ptr<DictationCaptureStopSignal> stopSignal, BeginDone done, Release release)
{
    SpeechLog::info("DictationEngine.begin requested session=" + idText(id) + " state=" + stateText()
                    + " capturing=" + SpeechLog::flag(capturing_) + " captureActive=" + SpeechLog::flag(bool(captureInput_))
                    + " localSpeech=" + SpeechLog::flag(runLocal));
    // Earlier operations have completed by now, so a session found here is one still recording. It
    // is left as it was and needs its own end() or cancel().
    if (state_ != State::idle) {
        SpeechLog::error("DictationEngine.begin rejected: busy state=" + stateText());
        if (done)
            done(DictationError{DictationError::Kind::busy, {}});
        release();
        return;
    }
    state_ = State::starting;
    sessionID_ = id;
    finals_.clear();
    volatile_.clear();

    // Opening the record stream waits for the sound server: off the main
    // thread, on the sound work's own threads (on the shared pool it would
    // wait behind track packing and probes, and the first words would be lost).
    SoundServer *server = server_ ? server_ : &SoundServer::shared();
    // The engine's members are read here, on its own thread; the job below works on copies and
    // leaves the engine alone.
    const auto uid = preferredInputDeviceUID_;
    const auto level = onLevel;
    QPointer<DictationEngine> self(this);
    SoundWork::pool().start([=] {
        DictationError error;
        std::shared_ptr<SpeechCaptureInput> input(
            SpeechCaptureInput::make(*server, uid, audioFile, runLocal, level, &error).release());
        const bool started = input && input->start(&error);
        // Posted to the application object and not to the engine, so it runs even when the engine
        // is gone and the opened capture still gets released.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                if (!self) {
                    SoundWork::release(input);
                    return;
                }
                self->captureStarted(id, runLocal, stopSignal, input,
                                     started ? std::nullopt : std::optional<DictationError>(error), done, release);
            },
            Qt::QueuedConnection);
    });
}

void DictationEngine::captureStarted(const QUuid &id, bool runLocal,
                                     std::shared_ptr<DictationCaptureStopSignal> stopSignal,
                                     std::shared_ptr<SpeechCaptureInput> input, std::optional<DictationError> error,
                                     BeginDone done, Release release)
{
    // Kept even when the start failed, so that the teardown in failBegin() finds the capture and
    // stops it.
    captureInput_ = input;
    if (error) {
        failBegin(id, *error, done, release);
        return;
    }
    if (stopSignal) {
        std::weak_ptr<SpeechCaptureInput> weak = input;
        // A capture stopped this early does not fail the begin: attachAnalyzer() refuses further
        // down, and the session goes to recording with whatever was taken until then.
        if (!stopSignal->link([weak] { stopElsewhere(weak.lock()); }))
            stopElsewhere(input);  // let go before the microphone was even up
    }
    capturing_ = true;

    if (!runLocal) {
        SpeechLog::info("Local SpeechTranscriber disabled for session=" + idText(id) + "; recording audio only");
        state_ = State::recording;
        SpeechLog::info("DictationEngine.begin completed session=" + idText(id) + " capturing=" + SpeechLog::flag(capturing_));
        if (done)
            done(std::nullopt);
        release();
        return;
    }

    const auto engine = SpeechEngine::shared();
    const QString current = SpeechLocale::current().bcp47();
    const QStringList supported = engine->supportedLocales();
    const auto locale = SpeechAssets::resolvedLocale();
    // From here on a recognition problem does not fail the begin: done gets no error, and the
    // session keeps its recording.
    if (!locale) {
        SpeechLog::error("No local speech model supports current locale=" + current + "; retaining audio for recovery");
        enterRecordingOnly(id);
        if (done)
            done(std::nullopt);
        release();
        return;
    }
    SpeechLog::info("Speech locale selected current=" + current + " chosen=" + *locale
                    + " supportedCount=" + QString::number(supported.size()));
    if (!engine->installedLocales().contains(*locale)) {
        SpeechLog::error("Speech model is not ready; recording audio without live local transcription locale=" + *locale);
        // Started from the event loop, after this begin has reported its result. It cannot help
        // this session, whose analyzer input is ended just below.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { SpeechPreparation::prepare(); });
        enterRecordingOnly(id);
        if (done)
            done(std::nullopt);
        release();
        return;
    }
    const auto format = engine->bestAudioFormat(*locale);
    if (!format) {
        startupFailure(id, QStringLiteral("No compatible local speech audio format"), done, release);
        return;
    }
    SpeechLog::info("Analyzer format selected sampleRate=" + sampleRateText(format->sampleRate)
                    + " channels=" + QString::number(format->channels));

    analyzer_ = engine->makeAnalyzer(*locale);
    if (!analyzer_) {
        startupFailure(id, "No analyzer for " + *locale, done, release);
        return;
    }
    const quint64 generation = ++resultsGeneration_;
    // Both flags are set before the analyzer starts, so that a result reported during start() is
    // not turned away and an end reported there is not overwritten.
    resultsActive_ = true;
    analyzerEnded_ = false;
    // Attached before the analyzer starts, so its input already holds the startup audio. A refusal
    // means, for instance, that the capture was halted or its startup buffer overflowed; the
    // analyzer is then dropped without having started.
    if (!input->attachAnalyzer(*format)) {
        resultsActive_ = false;
        analyzer_.reset();
        state_ = State::recording;
        if (done)
            done(std::nullopt);
        release();
        return;
    }
    QPointer<DictationEngine> self(this);
    SpeechAnalyzer::Events events;
    // The analyzer may call back after the engine has gone or has moved on: the QPointer covers
    // the first case, the generation the second.
    events.result = [self, id, generation](const SpeechResult &result) {
        if (self)
            self->takeResult(id, generation, result);
    };
    events.ended = [self, id, generation](const QString &error) {
        if (self)
            self->resultsEnded(id, generation, error);
    };
    analyzer_->start(input->stream(), std::move(events), [self, id, generation, done, release](const QString &error) {
        if (!self || generation != self->resultsGeneration_)
            return;
        if (!error.isEmpty()) {
            self->startupFailure(id, error, done, release);
            return;
        }
        SpeechLog::info(QStringLiteral("SpeechAnalyzer started with buffered microphone input"));
        self->state_ = State::recording;
        SpeechLog::info("DictationEngine.begin completed session=" + idText(id)
                        + " capturing=" + SpeechLog::flag(self->capturing_));
        if (done)
            done(std::nullopt);
        release();
    });
}

void DictationEngine::enterRecordingOnly(const QUuid &)
{
    // Without this the startup buffer would go on filling and the analyzer's input would stay open
    // with no analyzer to read it.
    if (captureInput_)
        captureInput_->disableAnalyzerInput();
    state_ = State::recording;
}

void DictationEngine::startupFailure(const QUuid &id, const QString &error, BeginDone done, Release release)
{
    if (captureInput_)
        captureInput_->disableAnalyzerInput();
    resultsActive_ = false;
    // Every road here has an analyzer that never ran (none made, or its start
    // refused): there is nothing to let finish, only to drop.
    if (analyzer_)
        analyzer_->cancelAndFinishNow();
    // With no analyzer passed, finishAnalyzer() settles at once and runs the callback before it
    // returns, so the grace given here is never waited for.
    finishAnalyzer(nullptr, QStringLiteral("speechStartupFailure"), fastFinalizationGraceNanoseconds, false,
                   [this, id, error, done, release](bool) {
                       analyzer_.reset();
                       ++resultsGeneration_;
                       finals_.clear();
                       volatile_.clear();
                       SpeechLog::error("Local speech startup failed; retaining recording error=" + error);
                       state_ = State::recording;
                       SpeechLog::info("DictationEngine.begin completed session=" + idText(id)
                                       + " capturing=" + SpeechLog::flag(capturing_));
                       if (done)
                           done(std::nullopt);
                       release();
                   });
}

void DictationEngine::failBegin(const QUuid &id, const DictationError &error, BeginDone done, Release release)
{
    SpeechLog::error("DictationEngine.begin failed; cleaning up partial audio state session=" + idText(id)
                     + " error=" + error.description());
    capturing_ = false;
    // Discarding also removes the recording file, if one was asked for and there was a capture.
    // Without a capture the teardown skips the stopping and goes straight on.
    teardownUtterance(QStringLiteral("beginFailure"), true, true, std::nullopt,
                      [this, id, error, done, release](const TranscriptionResult &) {
                          SpeechLog::info("Partial audio state cleaned up after begin failure session=" + idText(id));
                          // Idle is set before done, so the caller sees a finished session; a
                          // begin() made inside done is queued and starts only after release().
                          state_ = State::idle;
                          if (done)
                              done(error);
                          release();
                      });
}

// --- results ----------------------------------------------------------------

void DictationEngine::takeResult(const QUuid &id, quint64 generation, const SpeechResult &result)
{
    // resultsActive_ stays true while a normal end waits for the analyzer, so the last finals
    // still count; a cancel clears it before that wait.
    if (!resultsActive_ || generation != resultsGeneration_ || state_ == State::idle || sessionID_ != id)
        return;
    const QString text = TextUtils::trimBlanks(result.text);
    if (text.isEmpty())
        return;
    if (result.isFinal) {
        // A final without a usable start goes after every key there is, so
        // it never takes the place of words already recognised.
        qint64 key = 0;
        // Keys are milliseconds: a start of 1.25 s becomes 1250. A second final with the same
        // start replaces the first, and one without a usable start goes to 1251 if 1250 is the
        // last key.
        if (std::isfinite(result.start))
            key = std::llround(result.start * 1000.0);
        else
            key = finals_.empty() ? 0 : finals_.rbegin()->first + 1;
        finals_[key] = text;
        // A final takes over from the provisional words; kept, they would appear again after it in
        // the transcript.
        volatile_.clear();
    } else {
        volatile_ = text;
    }
}

void DictationEngine::resultsEnded(const QUuid &id, quint64 generation, const QString &error)
{
    if (generation != resultsGeneration_)
        return;
    // Remembered even when nothing is waiting: after an analyzer has ended in mid-session,
    // finishAnalyzer() settles at once instead of waiting for an event that has passed.
    analyzerEnded_ = true;
    if (resultsActive_ && !error.isEmpty()) {
        SpeechLog::error("Transcription result stream error=" + error);
        std::fprintf(stdout, "   ! transcription stream error: %s\n", error.toUtf8().constData());
        std::fflush(stdout);
    } else if (!error.isEmpty()) {
        SpeechLog::debug("Transcription result stream cancelled session=" + idText(id));
    }
    // Emptied before the call, because settle() clears this member too and would otherwise destroy
    // the function while it runs.
    if (auto waiting = std::exchange(onAnalyzerEnded_, {}))
        waiting();
}

// --- finishing ----------------------------------------------------------------

void DictationEngine::finishAnalyzer(std::shared_ptr<SpeechAnalyzer> analyzer, const QString &reason,
                                     quint64 timeoutNanoseconds, bool extendIfTranscriptEmpty,
                                     std::function<void(bool)> done)
{
    // Shared by the analyzer's end and the timers: `resolved` lets just the first of them through,
    // and `extended` is kept for the log line.
    struct Race
    {
        bool resolved = false;
        bool extended = false;
        QElapsedTimer timer;
    };
    auto race = std::make_shared<Race>();
    race->timer.start();
    auto settle = [this, race, analyzer, reason, done](bool completed) {
        if (race->resolved)
            return;
        race->resolved = true;
        onAnalyzerEnded_ = {};
        // By now `resolved` is set and the waiter cleared, so an end reported because of this
        // cancel does not settle the race again.
        if (!completed && analyzer)
            analyzer->cancelAndFinishNow();
        SpeechLog::info("Analyzer finish completed=" + SpeechLog::flag(completed) + " reason=" + reason
                        + " elapsedMs=" + QString::number(elapsedMs(race->timer))
                        + " extendedForEmptyTranscript=" + SpeechLog::flag(race->extended));
        done(completed);
    };
    if (!analyzer || analyzerEnded_) {
        settle(true);
        return;
    }
    // Set before finalizeAndFinish(), which may report the end inside the call; the check after it
    // then saves starting a timer.
    onAnalyzerEnded_ = [settle] { settle(true); };
    analyzer->finalizeAndFinish();
    if (race->resolved)
        return;
    clock_.after(seconds(timeoutNanoseconds), this,
                 [this, race, settle, timeoutNanoseconds, extendIfTranscriptEmpty, reason] {
                     if (race->resolved)
                         return;
                     // An empty transcript gets the longer limit once, counted from the start:
                     // were the grace 1 s and the limit 3 s, the second timer would run 2 s. If
                     // there are words already, the first expiry settles it.
                     if (extendIfTranscriptEmpty && currentTranscript().isEmpty()
                         && timeoutNanoseconds < emptyTranscriptFinalizationNanoseconds) {
                         SpeechLog::info("Analyzer finish grace extended reason=" + reason + " transcriptEmpty=true");
                         race->extended = true;
                         clock_.after(seconds(emptyTranscriptFinalizationNanoseconds - timeoutNanoseconds), this,
                                      [settle] { settle(false); });
                         return;
                     }
                     settle(false);
                 });
}

void DictationEngine::teardownUtterance(const QString &reason, bool discardTranscript, bool forceGraphReset,
                                        std::optional<quint64> finalizationGraceNanoseconds,
                                        std::function<void(TranscriptionResult)> done)
{
    capturing_ = false;
    const auto stopped = [this, reason, discardTranscript, forceGraphReset, finalizationGraceNanoseconds,
                          done](std::optional<CaptureInputStats> stats) {
        captureStopped(reason, discardTranscript, forceGraphReset, finalizationGraceNanoseconds, stats, done);
    };
    std::shared_ptr<SpeechCaptureInput> input = std::exchange(captureInput_, nullptr);
    if (!input) {
        stopped(std::nullopt);
        return;
    }
    // Closing the stream waits for the sound server, finishing the
    // recording for the disk: on the sound work's threads. Nothing is taken
    // from now on; the analyzer is let finish once the recording is complete.
    input->halt();
    // stop() has finished the file before the second function runs, so what follows may hand out
    // or delete the recording.
    SoundWork::run(
        this, [input] { return input->stop(); }, [stopped](CaptureInputStats stats) { stopped(stats); });
}

void DictationEngine::captureStopped(const QString &reason, bool discardTranscript, bool forceGraphReset,
                                     std::optional<quint64> finalizationGraceNanoseconds,
                                     std::optional<CaptureInputStats> stats,
                                     std::function<void(TranscriptionResult)> done)
{
    if (stats) {
        const QString line = "Capture stopped reason=" + reason + " buffers=" + QString::number(stats->buffers)
            + " frames=" + QString::number(stats->frames) + " copyFailures=" + QString::number(stats->copyFailures)
            + " conversionFailures=" + QString::number(stats->conversionFailures)
            + " audioWriteFailures=" + QString::number(stats->audioWriteFailures)
            + " audioFile=" + (stats->audioFile.isEmpty() ? QStringLiteral("none") : stats->audioFile);
        if (stats->buffers != 0)
            SpeechLog::info(line);
        else
            SpeechLog::error(line);
    }
    if (discardTranscript)
        resultsActive_ = false;
    // A grace that was passed in wins, even 0; only a missing one is replaced by a default.
    const quint64 grace = finalizationGraceNanoseconds.value_or(discardTranscript ? teardownTimeoutNanoseconds
                                                                                  : fastFinalizationGraceNanoseconds);
    finishAnalyzer(analyzer_, reason, grace, !discardTranscript,
                   [this, reason, discardTranscript, forceGraphReset, stats, done](bool completed) {
                       if (!completed)
                           SpeechLog::error("Analyzer finalization grace expired reason=" + reason
                                            + "; continuing with live transcript");
                       QString transcript;
                       if (discardTranscript) {
                           // Off the main thread: nothing reads or writes it again.
                           if (stats && !stats->audioFile.isEmpty())
                               Workers::pool()->start([file = stats->audioFile] { QFile::remove(file); });
                       } else {
                           // Read after the wait, so it holds the finals that came in time, and
                           // also the words still provisional if the grace ran out.
                           transcript = currentTranscript();
                       }
                       resultsActive_ = false;
                       ++resultsGeneration_;
                       analyzer_.reset();
                       // After a normal end the finals stay, since end() still counts them in its
                       // log line; the next begin clears them.
                       if (discardTranscript) {
                           finals_.clear();
                           volatile_.clear();
                       }
                       if (forceGraphReset || !completed)
                           SpeechLog::error("Capture teardown completed with reset request reason=" + reason
                                            + " completed=" + SpeechLog::flag(completed));
                       done(TranscriptionResult{transcript, stats ? stats->audioFile : QString()});
                   });
}

// --- end and cancel -------------------------------------------------------------

void DictationEngine::end(const QUuid &sessionID, bool waitForLocalFinalization,
                          std::function<void(TranscriptionResult)> done)
{
    enqueue([=, this](Release release) {
        const QString id = idText(sessionID);
        SpeechLog::info("DictationEngine.end requested session=" + id + " state=" + stateText() + " capturing="
                        + SpeechLog::flag(capturing_) + " finals=" + QString::number(finals_.size())
                        + " volatileChars=" + QString::number(volatile_.size()));
        // A request for a session that is over, or for another id, still gets its done call, with
        // an empty result, and a running session is not disturbed.
        if (state_ == State::idle || sessionID_ != sessionID) {
            SpeechLog::error("DictationEngine.end ignored stale session=" + id + " state=" + stateText());
            if (done)
                done({});
            release();
            return;
        }
        if (state_ != State::recording) {
            SpeechLog::error("DictationEngine.end ignored because state is not recording state=" + stateText());
            if (done)
                done({});
            release();
            return;
        }
        state_ = State::finishing;
        // Not waiting means a grace of 0: the words recognised so far are taken as soon as the
        // timer fires, yet an empty transcript still gets the extended limit in finishAnalyzer().
        teardownUtterance(QStringLiteral("end"), false, false,
                          waitForLocalFinalization ? localPrimaryFinalizationNanoseconds : 0,
                          [this, id, done, release](const TranscriptionResult &result) {
                              state_ = State::idle;
                              SpeechLog::info("DictationEngine.end completed session=" + id
                                              + " chars=" + QString::number(result.transcript.size())
                                              + " finals=" + QString::number(finals_.size()) + " audioFile="
                                              + (result.audioFile.isEmpty() ? QStringLiteral("none") : result.audioFile));
                              if (done)
                                  done(result);
                              release();
                          });
    });
}

void DictationEngine::cancel(const QUuid &sessionID, std::function<void()> done)
{
    // A cancel waits its turn like the others: made while a begin is opening the microphone, it
    // runs once that begin has settled.
    enqueue([=, this](Release release) {
        const QString id = idText(sessionID);
        SpeechLog::error("DictationEngine.cancel requested session=" + id + " state=" + stateText()
                         + " capturing=" + SpeechLog::flag(capturing_));
        if (state_ == State::idle || sessionID_ != sessionID) {
            SpeechLog::error("DictationEngine.cancel ignored stale session=" + id + " state=" + stateText());
            if (done)
                done();
            release();
            return;
        }
        state_ = State::cancelling;
        // Discards the transcript and the recording file, and with no grace given the wait for the
        // analyzer is bounded by teardownTimeoutNanoseconds.
        teardownUtterance(QStringLiteral("cancel"), true, true, std::nullopt,
                          [this, id, done, release](const TranscriptionResult &) {
                              state_ = State::idle;
                              SpeechLog::info("DictationEngine.cancel completed session=" + id);
                              if (done)
                                  done();
                              release();
                          });
    });
}
