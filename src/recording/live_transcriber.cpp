/*
 * Keeps one speaker's speech analyzer fed and replaces it when it stops working. Audio passes from
 * feed() into the current input stream, the analyzer reads it, and its results return through
 * handle() to the onVolatile and onFinal callbacks. start() and every restart share launch();
 * ended() and the watchdog both lead to recover(), which loops through attempt() until leave(). A
 * mutex guards only the input stream and the two second counters, while generation numbers and
 * watchdog tokens make late callbacks harmless.
 */
#include "recording/live_transcriber.h"

#include "library/app_log.h"

#include <QPointer>

#include <cmath>

const QString LiveTranscriber::kGaveUpMessage = QStringLiteral("Live transcript stopped. Audio is still recording.");

// Connects one analyzer's results to the transcriber until it is cut (a
// restart or the end of finish()); `generation` is the analyzer's number once
// its launch succeeded.
struct LiveTranscriber::ResultsLink
{
    bool active = true;
    // -1 matches no value of generation_, which starts at 0 and only grows, so results that come
    // before the launch has succeeded are dropped.
    int generation = -1;
    // Seconds already fed when this analyzer's input was opened. With an offset of 120, a result
    // at 3.5 s is reported at 123.5 s.
    double offset = 0;
};

// One restart under way: its reason, the analyzer it replaces and its tries.
struct LiveTranscriber::Restart
{
    QString reason;
    // A restart after a stall does not count as a failure once its launch succeeds; one after
    // ended results does.
    bool isStall = false;
    std::shared_ptr<SpeechAnalyzer> old;
    std::function<void()> done;
    int attempt = 0;
};

LiveTranscriber::LiveTranscriber(Speaker speaker, std::shared_ptr<SpeechEngine> engine, TranscriberClock *clock,
                                 QObject *parent)
    : QObject(parent),
      speaker_(speaker),
      engine_(engine ? std::move(engine) : SpeechEngine::shared()),
      clock_(clock ? clock : &TranscriberClock::system())
{
}

LiveTranscriber::~LiveTranscriber()
{
    if (analyzer_)
        analyzer_->cancelAndFinishNow();
    closeInput();
}

void LiveTranscriber::log(const QString &level, const QString &message) const
{
    AppLog::write(level, "speech", Speakers::raw(speaker_) + message);
}

// Finishing and dropping the stream under one lock means feed() cannot write to it after its end.
// From then on feed() only counts seconds.
void LiveTranscriber::closeInput()
{
    std::lock_guard guard(lock_);
    if (continuation_)
        continuation_->finish();
    continuation_.reset();
}

double LiveTranscriber::secondsFed() const
{
    std::lock_guard guard(lock_);
    return secondsFed_;
}

qint64 LiveTranscriber::queuedFrames() const
{
    std::lock_guard guard(lock_);
    return continuation_ ? continuation_->queuedFrames() : 0;
}

void LiveTranscriber::open(const AudioFormat &format)
{
    format_ = format;
    auto stream = std::make_shared<SpeechInput>();
    {
        std::lock_guard guard(lock_);
        continuation_ = stream;
    }
    // The same stream is kept twice: feed() can already buffer into continuation_, and the first
    // launch() takes openStream_ over, so audio fed before the analyzer is ready is not lost.
    openStream_ = stream;
}

void LiveTranscriber::start(const QString &locale,
                            std::function<void(std::optional<AudioFormat> format, const QString &error)> done)
{
    locale_ = locale;
    launch([this, done = std::move(done)](std::optional<AudioFormat> format, const QString &error) {
        if (error.isEmpty() && !finishing_)
            scheduleWatchdog();
        if (done)
            done(format, error);
    });
}

void LiveTranscriber::feed(const AudioBuffer &buffer, float level)
{
    const double duration = buffer.duration();
    std::lock_guard guard(lock_);
    if (continuation_)
        continuation_->write(buffer);
    // Counted even without an input, because the next launch uses this total as its offset;
    // skipping it would shift all later segments to earlier times.
    secondsFed_ += duration;
    if (level >= kLoudLevel)
        loudSecondsSinceResult_ += duration;
}

void LiveTranscriber::finish(std::function<void()> done)
{
    // Set first, so that the results ending because of this call do not set off a restart in
    // ended(). handle() does not look at this flag, so the last words still get through.
    finishing_ = true;
    // Makes the token held by a pending watchdog timer stale, which ends the chain of checks.
    ++watchdogToken_;
    closeInput();
    openStream_.reset();
    if (analyzer_)
        analyzer_->finalizeAndFinish();
    // The last results arrive during this wait; whatever is still decoding
    // afterwards is dropped.
    clock_->after(kFinishWait, this, [this, done = std::move(done)] {
        if (results_)
            results_->active = false;
        results_.reset();
        if (analyzer_)
            analyzer_->cancelAndFinishNow();
        if (done)
            done();
    });
}

void LiveTranscriber::cancel()
{
    finishing_ = true;
    ++watchdogToken_;
    openStream_.reset();
    closeInput();
}

void LiveTranscriber::launch(LaunchDone done)
{
    if (!locale_ || locale_->isEmpty())
        return done(std::nullopt, speechUnavailable("no locale"));
    const std::optional<AudioFormat> best = engine_->bestAudioFormat(*locale_);
    if (!best)
        return done(std::nullopt, speechUnavailable("no audio format"));
    // A differing format is only logged; format_ keeps its first value, and that is what the
    // caller is given.
    if (format_ && *format_ != *best)
        log("ERROR", QStringLiteral(" analyzer format changed on restart: %1 Hz, %2 ch")
                         .arg(sampleRateText(best->sampleRate))
                         .arg(best->channels));

    std::shared_ptr<SpeechAnalyzer> analyzer = engine_->makeAnalyzer(*locale_);
    std::shared_ptr<SpeechInput> stream;
    auto link = std::make_shared<ResultsLink>();
    if (openStream_) {
        stream = std::exchange(openStream_, nullptr);
        std::lock_guard guard(lock_);
        loudSecondsSinceResult_ = 0;
        link->offset = 0;
    } else {
        stream = std::make_shared<SpeechInput>();
        std::lock_guard guard(lock_);
        if (continuation_)
            continuation_->finish();
        continuation_ = stream;
        loudSecondsSinceResult_ = 0;
        // Read under the same lock that installs the new stream, so no buffer can fall between the
        // two: the first buffer in this stream starts exactly at the offset.
        link->offset = secondsFed_;
    }

    QPointer<LiveTranscriber> self(this);
    const Speaker speaker = speaker_;
    SpeechAnalyzer::Events events;
    events.result = [self, link, speaker](const SpeechResult &result) {
        if (!link->active)
            return;
        const QString text = result.text.trimmed();
        const double start = std::isfinite(result.start) ? result.start : 0.0;
        if (result.isFinal)
            AppLog::write("INFO", "speech", Speakers::raw(speaker) + " final: " + text.left(60));
        if (self)
            self->handle(text, start + link->offset, result.isFinal, link->generation);
    };
    events.ended = [self, link](const QString &error) {
        if (!link->active || !self)
            return;
        self->ended(link->generation, error.isEmpty() ? QStringLiteral("results ended")
                                                       : QStringLiteral("results ended: ") + error);
    };

    analyzer->start(stream, std::move(events), [self, analyzer, stream, link, best, done](const QString &error) {
        if (!self) {
            analyzer->cancelAndFinishNow();
            return;
        }
        LiveTranscriber *t = self.data();
        if (!error.isEmpty()) {
            t->log("ERROR", " analyzer start failed: " + error);
            // Nothing will read this input: stop buffering into it.
            std::lock_guard guard(t->lock_);
            // Only this launch's own stream is dropped; continuation_ may have been closed or
            // replaced while the analyzer was loading.
            if (t->continuation_ == stream) {
                stream->finish();
                t->continuation_.reset();
            }
        } else if (t->finishing_) {
            // finish() or cancel() came while this analyzer was loading: it
            // must not outlive the transcriber's input.
            link->active = false;
            analyzer->cancelAndFinishNow();
        } else {
            // Numbers rise at both ends of a restart: the first launch gets 1, recover() moves to
            // 2, and the replacement gets 3, so nothing tagged 1 is accepted any more.
            link->generation = ++t->generation_;
            t->analyzer_ = analyzer;
            if (!t->format_)
                t->format_ = best;
            t->log("INFO", QStringLiteral(" analyzer format=%1Hz/1 locale=%2 offset=%3s")
                               .arg(sampleRateText(best->sampleRate), *t->locale_)
                               .arg(qint64(link->offset)));
            t->results_ = link;
        }
        // A launch cut short by finish() or cancel() also reports success here, so callers check
        // finishing_ themselves.
        if (error.isEmpty())
            done(t->format_ ? t->format_ : best, QString());
        else
            done(std::nullopt, error);
    });
}

void LiveTranscriber::handle(const QString &text, double start, bool isFinal, int generation)
{
    if (generation != generation_)
        return;
    {
        std::lock_guard guard(lock_);
        // Any current result, even an empty one, shows that the analyzer is alive and restarts the
        // stall count.
        loudSecondsSinceResult_ = 0;
    }
    failuresInARow_ = 0;
    if (isFinal) {
        pendingVolatile_.reset();
        if (onVolatile)
            onVolatile(QString());
        if (!text.isEmpty() && onFinal)
            onFinal(TranscriptSegment{QUuid::createUuid(), speaker_, start, text});
    } else {
        // The latest partial is remembered so that recover() can save it as a final segment if the
        // analyzer dies before finalizing it.
        if (text.isEmpty())
            pendingVolatile_.reset();
        else
            pendingVolatile_ = TranscriptSegment{QUuid::createUuid(), speaker_, start, text};
        if (onVolatile)
            onVolatile(text);
    }
}

void LiveTranscriber::ended(int generation, const QString &reason)
{
    if (generation != generation_ || finishing_)
        return;
    log("ERROR", " " + reason);
    recover(reason, false, {});
}

void LiveTranscriber::scheduleWatchdog()
{
    const quint64 token = watchdogToken_;
    clock_->after(kWatchdogPeriod, this, [this, token] {
        if (token != watchdogToken_)
            return;
        // The next check is scheduled only when this one is done, including any restart it began,
        // so checks never overlap.
        checkForStall([this, token] {
            if (token == watchdogToken_)
                scheduleWatchdog();
        });
    });
}

void LiveTranscriber::checkForStall(std::function<void()> done)
{
    if (!finishing_ && analyzer_) {
        double loud;
        {
            // The lock must be released before recover(), whose closeInput() takes the same
            // non-recursive mutex.
            std::lock_guard guard(lock_);
            loud = loudSecondsSinceResult_;
        }
        if (loud >= kStallSeconds)
            return recover(QStringLiteral("no words for %1s of speech").arg(qint64(loud)), true, std::move(done));
    }
    done();
}

void LiveTranscriber::recover(const QString &reason, bool isStall, std::function<void()> done)
{
    // Only one restart runs at a time. The extra caller's callback still runs, since the watchdog
    // relies on it to schedule its next check.
    if (finishing_ || recovering_) {
        if (done)
            done();
        return;
    }
    recovering_ = true;
    ++generation_;
    if (pendingVolatile_) {
        const TranscriptSegment segment = *pendingVolatile_;
        pendingVolatile_.reset();
        if (onVolatile)
            onVolatile(QString());
        if (onFinal)
            onFinal(segment);
    }
    if (results_)
        results_->active = false;
    results_.reset();
    auto restart = std::make_shared<Restart>();
    restart->reason = reason;
    restart->isStall = isStall;
    // The old analyzer is held here until leave() cancels it. With analyzer_ null meanwhile, the
    // watchdog sees nothing to check.
    restart->old = std::exchange(analyzer_, nullptr);
    restart->done = std::move(done);
    // No analyzer reads the old input any more; until a launch makes a new
    // one, fed audio is only counted.
    closeInput();
    attempt(restart);
}

void LiveTranscriber::attempt(std::shared_ptr<Restart> restart)
{
    if (finishing_)
        return leave(restart);
    // If every launch fails from a count of 0, tries run at once and then after waits of 1, 2, 3
    // and 4 s; the fifth failure ends up here. Afterwards no analyzer is left and feed() only
    // counts.
    if (failuresInARow_ >= kMaxFailures) {
        log("ERROR", QStringLiteral(" gave up after %1 failed restarts").arg(failuresInARow_));
        if (onGaveUp)
            onGaveUp(kGaveUpMessage);
        return leave(restart);
    }
    ++restart->attempt;
    log("INFO", QStringLiteral(" restarting analyzer (%1), try %2").arg(restart->reason).arg(restart->attempt));

    auto go = [this, restart] {
        launch([this, restart](std::optional<AudioFormat>, const QString &error) {
            if (!error.isEmpty()) {
                ++failuresInARow_;
                log("ERROR", " restart failed: " + error);
                return attempt(restart);
            }
            // The count stays raised until handle() receives a result. Otherwise an analyzer that
            // starts well but ends at once would be restarted forever.
            if (!finishing_ && !restart->isStall)
                ++failuresInARow_;
            leave(restart);
        });
    };
    if (restart->attempt > 1) {
        clock_->after(restart->attempt - 1, this, [this, restart, go] {
            if (finishing_)
                return leave(restart);
            go();
        });
    } else {
        go();
    }
}

// Every restart ends here, whether it succeeded, gave up or was overtaken by finishing.
// recovering_ is cleared before the callback, so a new restart is possible from then on.
void LiveTranscriber::leave(std::shared_ptr<Restart> restart)
{
    if (restart->old)
        restart->old->cancelAndFinishNow();
    restart->old.reset();
    recovering_ = false;
    if (restart->done)
        restart->done();
}
