/*
 * Lets the user speak a question: microphone buffers pass through a track pipeline to a live
 * transcriber, whose text is written into the host's draft until a pause sends it. Starting takes
 * two asynchronous steps, first the transcriber and then the microphone. Each listen has its own
 * number in listen_, and callbacks that carry an older one change nothing in the newer listen.
 * settingUp_, listening_ and finishing_ mark the phases. A transcriber that is done with moves to
 * ending_, where it stays alive until its last callback has come.
 */
#include "ui/ask/ask_dictation.h"

#include "library/app_log.h"
#include "library/library_writes.h"
#include "speech/capture_error.h"
#include "speech/sound_work.h"
#include "recording/live_transcriber.h"
#include "recording/mic_source.h"
#include "speech/speech_assets.h"
#include "recording/track_pipeline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>

#include <utility>

namespace {

// Never destroyed at exit: the app model may still reach it then.
AskDictation *instance = nullptr;

void log(const QString &level, const QString &message)
{
    AppLog::write(level, QStringLiteral("ask"), message);
}

} // namespace

const QString AskDictation::kDictationBusy = QStringLiteral("Finish dictation before asking by voice.");
const QString AskDictation::kCannotListen =
    QStringLiteral("Install the speech model (the package \"pocketsphinx-en-us\") to ask by voice.");

AskDictation::AskDictation() = default;
AskDictation::~AskDictation() = default;

AskDictation &AskDictation::shared()
{
    if (!instance)
        instance = new AskDictation();
    return *instance;
}

AskDictation *AskDictation::existing()
{
    // Gives null when nothing has been built yet, for callers that must not create the object just
    // by asking.
    return instance;
}

void AskDictation::resetShared()
{
    if (instance) {
        // Stopping first lets the microphone and pipeline go through the normal release. The
        // pointer is cleared before the destructor runs, so code reached from there finds no
        // instance.
        instance->stop();
        delete std::exchange(instance, nullptr);
    }
}

QString AskDictation::trackFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A runtime folder that is named but does not exist counts as missing, and the user's cache
    // folder is used instead.
    if (base.isEmpty() || !QDir(base).exists())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base + QStringLiteral("/pelko");
}

void AskDictation::after(double seconds, std::function<void()> fn)
{
    // Without a scheduler the function is dropped, not run at once.
    if (host.scheduler)
        host.scheduler->after(seconds, std::move(fn));
}

void AskDictation::fail(const QString &message)
{
    if (host.showError)
        host.showError(message);
}

void AskDictation::start()
{
    if (host.dictationActive && host.dictationActive()) {
        fail(kDictationBusy);
        return;
    }
    // A second start while one is under way does nothing, so two microphones are not opened.
    if (listening_ || settingUp_)
        return;
    // No microphone permission on this system: a microphone that cannot open
    // fails at its start below.
    const bool speech = SpeechAssets::isInstalled();
    const std::optional<QString> locale = speech ? SpeechAssets::resolvedLocale() : std::nullopt;
    if (!speech || !locale) {
        log(QStringLiteral("ERROR"), QStringLiteral("can't listen mic=true speech=%1").arg(speech ? "true" : "false"));
        fail(kCannotListen);
        return;
    }

    const QString draft = host.draft ? host.draft() : QString();
    // Text already typed stays in front of what is spoken: the draft "Ask about" and the words
    // "the budget" give "Ask about the budget".
    prefix_ = draft.isEmpty() ? QString() : draft + ' ';
    finals_.clear();
    volatile_.clear();
    // From here on, callbacks of earlier listens fail their comparison with listen_.
    const int token = ++listen_;
    // A send still waiting belongs to the listen before: it is dropped now.
    if (finishing_) {
        finishing_ = false;
        emit changed();
    }

    auto transcriber = std::make_shared<LiveTranscriber>(Speaker::me);
    // Taken before the shared pointer is moved into transcriber_ below, which leaves the local one
    // empty.
    LiveTranscriber *raw = transcriber.get();
    QPointer<AskDictation> self(this);
    // Results still count while finishing, because the last words arrive after the microphone has
    // stopped.
    const auto current = [self, token] {
        return self && self->listen_ == token && (self->listening_ || self->finishing_);
    };
    transcriber->onFinal = [self, current](const TranscriptSegment &segment) {
        if (!current())
            return;
        // Final pieces add up: "send the" and then "plan" give "send the plan". The volatile text
        // is cleared because the final piece replaces it; otherwise the words would show twice.
        self->finals_ += (self->finals_.isEmpty() ? QString() : QStringLiteral(" ")) + segment.text;
        self->volatile_.clear();
        self->heardText();
    };
    transcriber->onVolatile = [self, current](const QString &text) {
        if (!current())
            return;
        // Each guess replaces the one before it, so it is assigned and not appended.
        self->volatile_ = text;
        self->heardText();
    };
    // Starts high so that the first level below it becomes the room's floor at once.
    floor_ = 1.0f;
    peak_ = 0;
    transcriber_ = std::move(transcriber);
    settingUp_ = true;
    raw->start(*locale, [self, token, raw](std::optional<AudioFormat> format, const QString &error) {
        if (!self)
            return;
        if (self->listen_ != token) {
            // stop() came while the analyzer was starting: no microphone opens.
            raw->cancel();
            self->drop(raw);
            return;
        }
        self->transcriberStarted(token, format, error);
    });
}

// Moves the current transcriber to ending_, so that a new listen can have its own while the old
// one still makes callbacks. With finish false the caller must see to its end: nothing here
// removes it from the list.
void AskDictation::retire(bool finish)
{
    if (!transcriber_)
        return;
    LiveTranscriber *raw = transcriber_.get();
    ending_.push_back(std::move(transcriber_));
    if (finish)
        finishRetired(raw);
}

void AskDictation::finishRetired(LiveTranscriber *raw)
{
    QPointer<AskDictation> self(this);
    raw->finish([self, raw] {
        if (self)
            self->drop(raw);
    });
}

void AskDictation::drop(LiveTranscriber *transcriber)
{
    // Later: the transcriber may still be inside the call that got here.
    QPointer<AskDictation> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, transcriber] {
            // The pointer is just compared, not followed, so a second drop of the same transcriber
            // finds no match and does no harm.
            if (self)
                std::erase_if(self->ending_, [&](const auto &t) { return t.get() == transcriber; });
        },
        Qt::QueuedConnection);
}

void AskDictation::transcriberStarted(int token, std::optional<AudioFormat> format, const QString &error)
{
    settingUp_ = false;
    LiveTranscriber *transcriber = transcriber_.get();
    // The order matters: retire() puts the transcriber into ending_, and drop() removes it from
    // there and nowhere else.
    const auto abandon = [this, transcriber] {
        transcriber->cancel();
        retire(false);
        drop(transcriber);
    };
    // A missing format is a failure even without an error text, and then gets a text of its own.
    if (!error.isEmpty() || !format) {
        const QString text = error.isEmpty() ? QStringLiteral("The speech model did not start.") : error;
        log(QStringLiteral("ERROR"), QStringLiteral("start failed: ") + text);
        abandon();
        fail(text);
        return;
    }

    const QString folder = trackFolder();
    // The pipeline holds a plain pointer, so the transcriber must outlive the last buffer.
    // releaseAudio() sees to that by finishing it after the microphone has stopped.
    LiveTranscriber *feedTo = transcriber;
    QPointer<AskDictation> self(this);
    auto pipeline = std::make_shared<TrackPipeline>(
        folder + QStringLiteral("/ask.caf"), format,
        [feedTo](const AudioBuffer &buffer, float level) { feedTo->feed(buffer, level); },
        // The audio thread, possibly after this object went.
        [self, token](float value) {
            // Posted to the application object because this one may be gone by then; self is
            // tested when the call runs on that object's thread, not on the audio thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, token, value] {
                    if (self && self->listen_ == token && self->listening_)
                        self->level(value);
                },
                Qt::QueuedConnection);
        });

    // Making the folder and the track file waits for the disk, opening the
    // microphone for the sound server: off the main thread, still setting
    // up meanwhile.
    settingUp_ = true;
    auto mic = std::make_shared<MicSource>(QStringLiteral("ask-mic"));
    SoundWork::run(
        this,
        [mic, pipeline, folder]() -> QString {
            // The folder holds recorded speech, so its rights are narrowed to the owner at each
            // start, also when it existed before. Failing at either step ends the start with an
            // error.
            if (!LibraryWrites::makeFolder(folder)
                || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                return QStringLiteral("Cannot make the folder ") + folder;
            // Opened before the microphone starts, so that the first buffer finds the pipeline
            // ready.
            pipeline->open();
            try {
                mic->start([pipeline](const AudioBuffer &buffer) { pipeline->ingest(buffer); });
            } catch (const CaptureError &e) {
                // The error travels back as text; an empty string means that the microphone is
                // running.
                return e.description();
            }
            return {};
        },
        [this, token, transcriber, mic, pipeline](const QString &error) {
            micOpened(token, transcriber, mic, pipeline, error);
        },
        [mic, pipeline](const QString &) {
            // Uses neither this object nor the transcriber, just what the work itself may have
            // opened.
            mic->stop();
            SoundWork::release(pipeline);
        });
}

void AskDictation::micOpened(int token, LiveTranscriber *transcriber, std::shared_ptr<MicSource> mic,
                             std::shared_ptr<TrackPipeline> pipeline, const QString &error)
{
    // Comes here for a failed microphone or for a listen that was stopped meanwhile. In the second
    // case settingUp_ must be left alone, because it may already belong to a newer listen.
    if (listen_ != token || !error.isEmpty()) {
        mic->stop();
        SoundWork::release(std::move(pipeline));
        transcriber->cancel();
        if (listen_ == token) {
            // The microphone did not open.
            settingUp_ = false;
            log(QStringLiteral("ERROR"), QStringLiteral("start failed: ") + error);
            retire(false);
            drop(transcriber);
            fail(error);
        } else {
            // stop() came while the microphone opened: the transcriber is retired already.
            drop(transcriber);
        }
        return;
    }
    settingUp_ = false;
    pipeline_ = std::move(pipeline);
    mic_ = std::move(mic);
    listening_ = true;
    log(QStringLiteral("INFO"), QStringLiteral("listening"));
    // Both times start far in the past, as nothing has been heard yet. The test for empty text in
    // watch() keeps this from counting as a pause, and the first words set lastText_.
    lastVoice_ = lastText_ = -1e18;
    emit changed();
    watch();
}

QString AskDictation::heard() const
{
    QStringList parts;
    if (!finals_.isEmpty())
        parts << finals_;
    if (!volatile_.isEmpty())
        parts << volatile_;
    return parts.join(' ');
}

void AskDictation::heardText()
{
    // The draft is rebuilt from its parts each time, so a corrected guess takes the place of the
    // old one instead of following it.
    if (host.setDraft)
        host.setDraft(prefix_ + heard());
    lastText_ = now();
}

void AskDictation::level(float value)
{
    // The floor falls at once to a quieter level but climbs by at most 0.002 per value, so speech
    // hardly lifts it. With a floor of 0.10, a level of 0.30 moves it to 0.102, and the level is
    // then compared with 0.102 plus voiceAboveFloor.
    floor_ = value < floor_ ? value : std::min(floor_ + 0.002f, value);
    peak_ = std::max(peak_, value);
    if (value > floor_ + voiceAboveFloor)
        lastVoice_ = now();
}

void AskDictation::watch()
{
    if (!host.scheduler)
        return;
    // Keeps a single timer: a pending one is cancelled before the next is set.
    if (watch_)
        host.scheduler->cancel(watch_);
    const int token = listen_;
    QPointer<AskDictation> self(this);
    watch_ = host.scheduler->after(watchInterval, [self, token] {
        if (!self)
            return;
        // This timer has fired, so its handle is cleared before anything below can try to cancel
        // it.
        self->watch_ = 0;
        if (!self->listening_ || self->listen_ != token)
            return;
        // Silence before the first word does not end the listen, however long it lasts, so an
        // empty question is not sent from here.
        if (self->heard().trimmed().isEmpty())
            return self->watch();
        const double t = self->now();
        // Either pause is enough. The first needs a quiet room and text that has settled; the
        // second looks at the text alone, for rooms where noise keeps renewing lastVoice_.
        const bool voicePause = t - self->lastVoice_ > silenceToSend && t - self->lastText_ > textSettle;
        const bool textPause = t - self->lastText_ > quietTextToSend;
        if (!voicePause && !textPause)
            return self->watch();
        log(QStringLiteral("INFO"), QStringLiteral("pause heard (%1 quiet, room %2, peak %3), finishing")
                                        .arg(voicePause ? QStringLiteral("voice") : QStringLiteral("text"))
                                        .arg(QString::asprintf("%.2f", self->floor_))
                                        .arg(QString::asprintf("%.2f", self->peak_)));
        self->finishAndSend();
    });
}

void AskDictation::releaseAudio()
{
    // The microphone stops without waiting for a buffer it is handing on:
    // the transcriber that buffer reaches is kept until none comes any
    // more, and then finished (kept until its last results are in).
    // Closing the track file waits for the disk: the pipeline closes it as
    // it goes, on the sound work's threads. Nothing reads the file after.
    std::shared_ptr<LiveTranscriber> transcriber = transcriber_;
    // The copy above is taken first because this call empties transcriber_. Passing false puts off
    // the finish until the microphone has stopped, so late buffers still reach a transcriber that
    // is running.
    retire(false);
    auto stopped = [self = QPointer<AskDictation>(this), transcriber, pipeline = std::move(pipeline_)]() mutable {
        SoundWork::release(std::move(pipeline));
        if (self && transcriber)
            self->finishRetired(transcriber.get());
    };
    // Without a microphone there is nothing to wait for, so the same clean-up runs at once.
    if (const std::shared_ptr<MicSource> mic = std::exchange(mic_, nullptr))
        mic->stop(std::move(stopped));
    else
        stopped();
}

void AskDictation::finishAndSend()
{
    if (!listening_)
        return;
    if (watch_ && host.scheduler)
        host.scheduler->cancel(watch_);
    watch_ = 0;
    // Set before the audio is released, and with listen_ unchanged, so that results arriving from
    // now on still enter the draft.
    listening_ = false;
    finishing_ = true;
    emit changed();
    releaseAudio();
    const int token = listen_;
    waitToSend(token, now() + sendWait);
}

void AskDictation::waitToSend(int token, double deadline)
{
    if (listen_ != token)
        return;
    // Volatile text may still change, so the send is put off in steps of sendPoll until it has
    // become final. At the deadline the draft goes out as it stands.
    if (!volatile_.isEmpty() && now() < deadline) {
        QPointer<AskDictation> self(this);
        after(sendPoll, [self, token, deadline] {
            if (self)
                self->waitToSend(token, deadline);
        });
        return;
    }
    // Cleared before the submit, so that a result arriving later is refused and cannot write the
    // old question into the draft again.
    finishing_ = false;
    emit changed();
    const QString draft = host.draft ? host.draft() : QString();
    log(QStringLiteral("INFO"), QStringLiteral("send draft=%1 chars").arg(draft.size()));
    // If the host does not want the question asked, nothing is submitted and the spoken text is
    // left in the draft.
    if (host.pillAsks && host.pillAsks() && host.submit)
        host.submit();
}

void AskDictation::stop()
{
    if (watch_ && host.scheduler)
        host.scheduler->cancel(watch_);
    watch_ = 0;
    if (finishing_) {
        finishing_ = false;
        // Makes the pending waitToSend() return without submitting.
        ++listen_;
        emit changed();
    }
    if (settingUp_) {
        // The analyzer is still starting: its end finds a newer token and
        // opens nothing.
        settingUp_ = false;
        ++listen_;
        // Just parks the transcriber. The callback that finds the newer number cancels and drops
        // it.
        retire(false);
        return;
    }
    if (!listening_)
        return;
    listening_ = false;
    // Unlike finishAndSend(), this moves the number on before the audio is released, so the last
    // results no longer change the draft and nothing is sent.
    ++listen_;
    const QString draft = host.draft ? host.draft() : QString();
    log(QStringLiteral("INFO"), QStringLiteral("stop draft=%1 chars").arg(draft.size()));
    emit changed();
    releaseAudio();
}

void AskDictation::toggle()
{
    // A second press sends what was heard instead of throwing it away. The start below is queued
    // and so runs after the caller has returned; while setting up, it finds settingUp_ set and
    // does nothing.
    if (listening_) {
        finishAndSend();
        return;
    }
    QPointer<AskDictation> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->start();
        },
        Qt::QueuedConnection);
}
