#include "recording/capture_session.h"

#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/workers.h"
#include "recording/audio_archive.h"
#include "recording/call_detector.h"
#include "speech/capture_error.h"
#include "speech/sound_work.h"
#include "recording/live_transcriber.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace {

const QString kCaptureTag = QStringLiteral("capture");

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Lower-cased maximal runs of letters; anything else separates words.
QSet<QString> wordSet(const QString &text)
{
    QSet<QString> words;
    QString current;
    for (const QChar c : text.toLower()) {
        if (c.isLetter()) {
            current += c;
        } else if (!current.isEmpty()) {
            words.insert(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        words.insert(current);
    return words;
}

QMutex packingLock;
QList<QFuture<void>> &packingTasks()
{
    static QList<QFuture<void>> tasks;
    return tasks;
}

// The capture's record as the library holds it now. A page may save a title
// (or another field) while the recording runs; every save made here starts
// from that record so it never puts the session's older copy back.
CaptureRecord latest(const CaptureRecord &own)
{
    const auto stored = ContextLibrary::shared().record(own.id());
    return stored && stored->folder == own.folder ? *stored : own;
}

} // namespace

const QString CaptureSession::kNoModelNotice =
    QStringLiteral("The speech model is not installed yet. Audio is being recorded.");
const QString CaptureSession::kMicOnlyNotice =
    QStringLiteral("Recording your mic only. Check the sound output in your system's sound settings to record the call.");
const QString CaptureSession::kTranscriptOffPrefix = QStringLiteral("Live transcript is off: ");
const QString CaptureSession::kNotSavingPrefix = QStringLiteral("This recording is not being saved: ");

void CaptureSession::Unsaved::add(const QString &thing, const QString &reason)
{
    QMutexLocker guard(&lock);
    if (!what.contains(thing))
        what << thing;
    if (why.isEmpty())
        why = reason;
}

ContextLibrary::WriteFailed CaptureSession::failedAs(const QString &thing) const
{
    return [unsaved = unsaved_, thing](const QString &reason) { unsaved->add(thing, reason); };
}

ContextLibrary::WriteFailed CaptureSession::failedWhileRecording(const QString &thing)
{
    return [self = QPointer<CaptureSession>(this), thing](const QString &reason) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, thing, reason] {
                if (self && !self->halted_)
                    self->setNotice(kNotSavingPrefix + thing + QStringLiteral(" (") + reason + QLatin1Char(')'));
            },
            Qt::QueuedConnection);
    };
}

std::optional<QString> CaptureSession::unsaved() const
{
    QMutexLocker guard(&unsaved_->lock);
    if (unsaved_->what.isEmpty())
        return std::nullopt;
    // Named in one order, whichever write failed first.
    QStringList what = unsaved_->what;
    const QStringList order{QStringLiteral("the audio"), QStringLiteral("the end time"), QStringLiteral("the transcript")};
    std::sort(what.begin(), what.end(),
              [&order](const QString &a, const QString &b) { return order.indexOf(a) < order.indexOf(b); });
    QString things = what.last();
    if (what.size() > 1)
        things = what.mid(0, what.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + what.last();
    QString reason = unsaved_->why;
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return QStringLiteral("Couldn't save ") + things
           + (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason + QLatin1Char('.'));
}

void CaptureSession::checkTrackFiles()
{
    for (const auto &[speaker, pipeline] : pipelines_) {
        const QString error = pipeline->fileError();
        if (error.isEmpty())
            continue;
        unsaved_->add(QStringLiteral("the audio"), error);
        if (!trackFailureShown_ && !halted_) {
            trackFailureShown_ = true;
            setNotice(kNotSavingPrefix + QStringLiteral("the audio (") + error + QLatin1Char(')'));
        }
    }
}

CaptureSession::CaptureSession(const CaptureRecord &record, bool includeSystemAudio)
    : CaptureSession(record, includeSystemAudio, Services())
{
}

CaptureSession::CaptureSession(const CaptureRecord &record, bool includeSystemAudio, Services services, QObject *parent)
    : QObject(parent),
      record_(record),
      server_(services.server ? *services.server : SoundServer::shared()),
      ownScheduler_(services.scheduler ? nullptr : std::make_unique<QtScheduler>()),
      scheduler_(services.scheduler ? *services.scheduler : *ownScheduler_),
      speech_(services.speech ? std::move(*services.speech) : SessionSpeech::standard()),
      mic_(std::make_shared<MicSource>(QStringLiteral("capture-mic"), server_)),
      system_(std::make_shared<SystemAudioSource>(server_)),
      includeSystemAudio_(includeSystemAudio)
{
    for (int i = 0; i < kLevelBars; ++i)
        levels_ << 0.0f;
}

CaptureSession::~CaptureSession()
{
    // Nothing may reach the session from an audio thread once it is gone:
    // stop the sources and close the pipelines before anything else goes.
    cancelTimers();
    if (!halted_ && !sourcesOpening_) {  // sources still opening are stopped once open
        mic_->stop();
        system_->stop();
    }
    // Nothing reaches the transcribers from a pipeline now (a source still
    // opening may yet hand it buffers); it closes its track file as it
    // goes, which waits for the disk.
    for (auto &[speaker, pipeline] : pipelines_) {
        pipeline->stopTaking();
        SoundWork::release(std::move(pipeline));
    }
    pipelines_.clear();
    // The saves of the capture report back to the session (whenSaved).
    if (!record_.folder.isEmpty())
        BackgroundWriter::shared().waitFor(record_.folder);
}

void CaptureSession::setRecord(const CaptureRecord &record)
{
    if (record_ == record)
        return;
    record_ = record;
    emit recordChanged();
}

// --- Start -------------------------------------------------------------------

void CaptureSession::start(std::function<void(std::optional<QString> error)> done)
{
    // Linux asks no permission for the microphone, so the only wait is the
    // speech model.
    QPointer<CaptureSession> self(this);
    auto resume = [self, done](std::optional<SessionSpeech::Warmed> warmed) {
        if (!self)
            return;
        self->resumeStart(std::move(warmed), done);
    };
    if (speech_.warm)
        speech_.warm(resume);
    else
        resume(std::nullopt);
}

void CaptureSession::resumeStart(std::optional<SessionSpeech::Warmed> warmed,
                                 std::function<void(std::optional<QString>)> done)
{
    // Halted while waiting for the model: the recording is over before it
    // began. Open nothing and schedule nothing.
    if (halted_) {
        AppLog::write(QStringLiteral("INFO"), kCaptureTag,
                      QStringLiteral("start abandoned ") + record_.id() + QStringLiteral(" (already halted)"));
        if (done)
            done(std::nullopt);
        return;
    }
    started_ = true;

    QPointer<CaptureSession> self(this);
    if (!warmed || !speech_.makeTranscriber) {
        setNotice(kNoModelNotice);
    } else {
        for (Speaker speaker : {Speaker::me, Speaker::them}) {
            auto transcriber = speech_.makeTranscriber(speaker);
            if (!transcriber)
                continue;
            transcriber->onFinal = [self](const TranscriptSegment &segment) {
                if (self)
                    self->append(segment);
            };
            transcriber->onVolatile = [self, speaker](const QString &text) {
                if (self)
                    self->setVolatile(speaker, text);
            };
            transcriber->onGaveUp = [self](const QString &text) {
                if (self)
                    self->setNotice(text);
            };
            transcriber->open(warmed->format);
            transcribers_[speaker] = std::move(transcriber);
        }
    }
    setTranscribing(!transcribers_.empty());

    for (Speaker speaker : {Speaker::me, Speaker::them}) {
        const QString file = QDir(record_.folder).filePath(Speakers::trackName(speaker) + QStringLiteral(".caf"));
        std::optional<AudioFormat> analyzerFormat;
        TrackPipeline::Feed feed;
        if (auto it = transcribers_.find(speaker); it != transcribers_.end()) {
            analyzerFormat = warmed->format;
            TranscriptionSession *transcriber = it->second.get();
            feed = [transcriber](const AudioBuffer &buffer, float level) { transcriber->feed(buffer, level); };
        }
        // Levels arrive on audio threads; the pipelines are closed before
        // the session goes away, so `this` outlives every call.
        auto onLevel = [this, speaker](float level) {
            QMetaObject::invokeMethod(this, [this, speaker, level] { storeLevel(speaker, level); },
                                      Qt::QueuedConnection);
        };
        pipelines_[speaker] = std::make_shared<TrackPipeline>(file, analyzerFormat, std::move(feed), std::move(onLevel));
    }

    // Creating the track files waits for the disk, opening the streams for
    // the sound server: both off the main thread, the files before the
    // streams so that the first samples have them. The work keeps the
    // sources and pipelines alive; when the session is gone by the time they
    // opened, they are stopped there.
    sourcesOpening_ = true;
    struct Opened
    {
        std::optional<QString> micError;
        bool systemStarted = false;
    };
    const std::optional<QString> speechLocale =
        warmed && !transcribers_.empty() ? std::optional<QString>(warmed->locale) : std::nullopt;
    SoundWork::run(
        this,
        [mic = mic_, system = includeSystemAudio_ ? system_ : nullptr, me = pipelines_[Speaker::me],
         them = pipelines_[Speaker::them], folder = record_.folder] {
            Opened opened;
            // The capture's folder may still be being made by the library's writer.
            BackgroundWriter::shared().waitFor(folder);
            me->open();
            them->open();
            try {
                mic->start([me](const AudioBuffer &buffer) { me->ingest(buffer); });
            } catch (const CaptureError &error) {
                opened.micError = error.description();
                return opened;
            }
            if (system) {
                try {
                    system->start([them](const AudioBuffer &buffer) { them->ingest(buffer); });
                    opened.systemStarted = true;
                } catch (const CaptureError &) {
                    // The source logs the cause.
                }
            }
            return opened;
        },
        [this, speechLocale, done](const Opened &opened) {
            sourcesOpened(opened.micError, opened.systemStarted, speechLocale, done);
        },
        [mic = mic_, system = system_](const Opened &) {
            mic->stop();
            system->stop();
        });
}

void CaptureSession::sourcesOpened(const std::optional<QString> &micError, bool systemStarted,
                                   const std::optional<QString> &speechLocale,
                                   std::function<void(std::optional<QString>)> done)
{
    sourcesOpening_ = false;
    if (halted_) {
        // Stopped while the streams opened: the recording is over already.
        mic_->stop();
        system_->stop();
        AppLog::write(QStringLiteral("INFO"), kCaptureTag,
                      QStringLiteral("start abandoned ") + record_.id() + QStringLiteral(" (halted while opening)"));
        if (done)
            done(std::nullopt);
        return;
    }
    if (micError) {
        if (done)
            done(*micError);
        return;
    }
    if (includeSystemAudio_) {
        setSystemAudioActive(systemStarted);
        if (!systemStarted)
            setNotice(kMicOnlyNotice);
    } else {
        setSystemAudioActive(false);
    }

    AppLog::write(QStringLiteral("INFO"), kCaptureTag,
                  QStringLiteral("started ") + record_.id() + QStringLiteral(" system=") + flag(systemAudioActive_)
                      + QStringLiteral(" transcribing=") + flag(transcribing_));

    CaptureRecord updated = latest(record_);
    updated.meta.sources = systemAudioActive_ ? QStringList{QStringLiteral("mic"), QStringLiteral("system")}
                                              : QStringList{QStringLiteral("mic")};
    setRecord(updated);
    ContextLibrary::shared().saveInBackground(record_);

    scheduleLevelTick();
    scheduleSave();

    if (speechLocale)
        startSpeech(*speechLocale);
    if (done)
        done(std::nullopt);
}

void CaptureSession::startSpeech(const QString &locale)
{
    speechStarting_ = true;
    struct Progress
    {
        int pending = 0;
        std::vector<std::pair<Speaker, QString>> failures;
    };
    auto progress = std::make_shared<Progress>();
    std::vector<std::pair<Speaker, TranscriptionSession *>> starting;
    for (auto &[speaker, transcriber] : transcribers_)
        starting.emplace_back(speaker, transcriber.get());
    progress->pending = int(starting.size());

    QPointer<CaptureSession> self(this);
    for (const auto &[who, transcriber] : starting) {
        const Speaker speaker = who;  // a copy: clang 14 cannot capture a structured binding
        transcriber->start(locale, [self, progress, speaker](std::optional<AudioFormat> format, const QString &error) {
            if (!format || !error.isEmpty())
                progress->failures.emplace_back(speaker, error);
            if (--progress->pending == 0 && self)
                self->speechStarted(progress->failures);
        });
    }
}

void CaptureSession::speechStarted(const std::vector<std::pair<Speaker, QString>> &failures)
{
    for (const auto &[speaker, error] : failures) {
        if (auto it = transcribers_.find(speaker); it != transcribers_.end()) {
            it->second->cancel();
            retired_.push_back(std::move(it->second));
            transcribers_.erase(it);
        }
        setNotice(kTranscriptOffPrefix + error);
    }
    setTranscribing(!transcribers_.empty());
    speechStarting_ = false;
    auto waiting = std::move(afterSpeechStart_);
    afterSpeechStart_.clear();
    for (auto &fn : waiting)
        fn();
}

// --- Running -----------------------------------------------------------------

void CaptureSession::append(const TranscriptSegment &segment)
{
    if (segment.speaker == Speaker::me && isEcho(segment, segments_))
        return;
    segments_.append(segment);
    dirty_ = true;
    emit segmentsChanged();
}

bool CaptureSession::isEcho(const TranscriptSegment &segment, const QList<TranscriptSegment> &earlier)
{
    const QSet<QString> words = wordSet(segment.text);
    if (words.size() < 3)
        return false;
    for (auto it = earlier.crbegin(); it != earlier.crend(); ++it) {
        if (it->speaker != Speaker::them)
            continue;
        if (segment.start - it->start > 20.0)
            return false;
        if (std::abs(it->start - segment.start) < 8.0) {
            const QSet<QString> theirs = wordSet(it->text);
            int common = 0;
            for (const QString &word : words)
                common += theirs.contains(word) ? 1 : 0;
            if (double(common) / double(words.size()) > 0.6)
                return true;
        }
    }
    return false;
}

int CaptureSession::wordCount(const QList<TranscriptSegment> &segments)
{
    int count = 0;
    for (const TranscriptSegment &segment : segments)
        count += int(segment.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    return count;
}

int CaptureSession::wordCount() const
{
    return wordCount(segments_);
}

void CaptureSession::watchMeter(QObject *context, std::function<void()> changed)
{
    connect(this, &CaptureSession::levelsChanged, context, changed);
    connect(this, &CaptureSession::systemAudioActiveChanged, context, changed);
}

void CaptureSession::storeLevel(Speaker speaker, float level)
{
    latestLevel_[speaker] = level;
}

void CaptureSession::tickLevels()
{
    const auto latest = [this](Speaker speaker) {
        auto it = latestLevel_.find(speaker);
        return it == latestLevel_.end() ? 0.0f : it->second;
    };
    checkTrackFiles();
    const float value = std::max(latest(Speaker::me), latest(Speaker::them));
    QList<float> next = levels_.mid(1);
    next.append(value);
    if (next == levels_)
        return;
    levels_ = std::move(next);
    emit levelsChanged();
}

void CaptureSession::flush()
{
    if (!dirty_)
        return;
    dirty_ = false;
    ContextLibrary::writeTranscriptInBackground(segments_, record_, failedWhileRecording(QStringLiteral("the transcript")));
}

void CaptureSession::scheduleLevelTick()
{
    levelTimer_ = scheduler_.after(kLevelInterval, [this] {
        levelTimer_ = 0;
        tickLevels();
        scheduleLevelTick();
    });
}

void CaptureSession::scheduleSave()
{
    saveTimer_ = scheduler_.after(kSaveInterval, [this] {
        saveTimer_ = 0;
        flush();
        scheduleSave();
    });
}

void CaptureSession::cancelTimers()
{
    if (levelTimer_)
        scheduler_.cancel(levelTimer_);
    if (saveTimer_)
        scheduler_.cancel(saveTimer_);
    levelTimer_ = saveTimer_ = 0;
}

void CaptureSession::setVolatile(Speaker speaker, const QString &text)
{
    auto it = volatile_.find(speaker);
    if (it != volatile_.end() && it->second == text)
        return;
    volatile_[speaker] = text;
    emit volatileChanged();
}

void CaptureSession::setNotice(const QString &text)
{
    if (notice_ == text)
        return;
    notice_ = text;
    emit noticeChanged();
}

void CaptureSession::setSystemAudioActive(bool active)
{
    if (systemAudioActive_ == active)
        return;
    systemAudioActive_ = active;
    emit systemAudioActiveChanged();
}

void CaptureSession::setTranscribing(bool on)
{
    if (transcribing_ == on)
        return;
    transcribing_ = on;
    emit transcribingChanged();
}

void CaptureSession::noteCallApp(const QString &name, const std::optional<QString> &bundleID)
{
    if (!isCall_)
        return;
    if (record_.meta.callApp) {
        if (!CallDetector::isBrowser(record_.meta.callAppBundleID) || CallDetector::isBrowser(bundleID))
            return;
    }
    const auto app = CallDetector::callApp(name, bundleID, std::nullopt);
    if (!app)
        return;
    CaptureRecord updated = latest(record_);
    updated.meta.callApp = app->name;
    updated.meta.callAppBundleID = app->bundleID.value_or(QString());
    setRecord(updated);
    ContextLibrary::shared().saveInBackground(record_);
}

// --- Halt and stop -------------------------------------------------------------

QList<TranscriptSegment> CaptureSession::leftoverPartials() const
{
    QList<TranscriptSegment> list;
    const double seconds = record_.meta.startedAt.msecsTo(QDateTime::currentDateTime()) / 1000.0;
    for (const auto &[speaker, text] : volatile_) {
        if (text.isEmpty())
            continue;
        TranscriptSegment segment;
        segment.speaker = speaker;
        segment.start = seconds;
        segment.text = text;
        list << segment;
    }
    return list;
}

void CaptureSession::halt()
{
    if (halted_)
        return;
    halted_ = true;
    cancelTimers();
    if (!sourcesOpening_) {  // else they are stopped once open
        mic_->stop();
        system_->stop();
    }
    closeTracks();

    CaptureRecord updated = latest(record_);
    updated.meta.endedAt = wholeSeconds(QDateTime::currentDateTime());
    setRecord(updated);
    ContextLibrary::shared().saveInBackground(record_, failedAs(QStringLiteral("the end time")));

    // The last partial words are kept on disk too, so an interrupted stop
    // loses nothing.
    ContextLibrary::writeTranscriptInBackground(segments_ + leftoverPartials(), record_,
                                                failedAs(QStringLiteral("the transcript")));
}

void CaptureSession::closeTracks()
{
    // Closing a track file brings its header up to date and waits for the
    // disk: on the sound work's threads, as opening it did. A closed
    // pipeline takes nothing the sources may still hand on; what
    // follows the stop waits for the closes (whenTracksClosed).
    std::vector<std::shared_ptr<TrackPipeline>> closing;
    for (const auto &[speaker, pipeline] : pipelines_)
        closing.push_back(pipeline);
    tracksClosing_ = true;
    SoundWork::run(
        this,
        [closing] {
            for (const auto &pipeline : closing)
                pipeline->close();
            return true;
        },
        [this](bool) {
            tracksClosing_ = false;
            checkTrackFiles();
            auto waiting = std::exchange(afterTracksClosed_, {});
            for (auto &then : waiting)
                then();
        });
}

void CaptureSession::whenTracksClosed(std::function<void()> then)
{
    if (tracksClosing_)
        afterTracksClosed_.push_back(std::move(then));
    else
        then();
}

void CaptureSession::stop(std::function<void(const CaptureRecord &record)> done)
{
    halt();
    if (stopping_) {
        // A second stop waits for nothing new: the first one finishes the work.
        if (done)
            done(record_);
        return;
    }
    stopping_ = true;
    QPointer<CaptureSession> self(this);
    // The sources stop without waiting for a buffer they are handing on;
    // once the tracks are closed none reaches a transcriber, and the tracks
    // are complete before anything goes on from them.
    auto afterSpeech = [self, done] {
        if (!self)
            return;
        self->whenTracksClosed([self, done] {
            if (self)
                self->finishTranscribers([self, done] {
                    if (self)
                        self->completeStop(done);
                });
        });
    };
    if (speechStarting_)
        afterSpeechStart_.push_back(afterSpeech);
    else
        afterSpeech();
}

void CaptureSession::finishTranscribers(std::function<void()> then)
{
    std::vector<TranscriptionSession *> running;
    for (auto &[speaker, transcriber] : transcribers_)
        running.push_back(transcriber.get());
    if (running.empty()) {
        then();
        return;
    }
    auto pending = std::make_shared<int>(int(running.size()));
    for (TranscriptionSession *transcriber : running) {
        transcriber->finish([pending, then] {
            if (--*pending == 0)
                then();
        });
    }
}

void CaptureSession::completeStop(std::function<void(const CaptureRecord &)> done)
{
    const QString folder = record_.folder;
    auto them = pipelines_.find(Speaker::them);
    if (them == pipelines_.end() || !them->second->receivedAudio()) {
        // A silent track goes on the library's writer, before any move of
        // the folder to the Trash.
        BackgroundWriter::shared().remove(QDir(folder).filePath(QStringLiteral("them.caf")));
    }

    checkTrackFiles();

    for (const TranscriptSegment &segment : leftoverPartials())
        append(segment);
    if (!volatile_.empty()) {
        volatile_.clear();
        emit volatileChanged();
    }

    AppLog::write(QStringLiteral("INFO"), kCaptureTag,
                  QStringLiteral("stopped ") + record_.id() + QStringLiteral(" segments=")
                      + QString::number(segments_.size()) + QStringLiteral(" words=") + QString::number(wordCount()));
    setRecord(latest(record_));
    ContextLibrary::shared().saveInBackground(record_, failedAs(QStringLiteral("the end time")));
    dirty_ = false;
    ContextLibrary::writeTranscriptInBackground(segments_, record_, failedAs(QStringLiteral("the transcript")));
    // Whoever goes on with the capture (the clean-up of an empty one, the
    // librarian, the engines) reads these files: hand it over once they are
    // written, without holding up the main thread meanwhile.
    ContextLibrary::whenSaved(record_.folder, this, [this, done, folder] {
        if (!ContextLibrary::shared().record(record_.id()))
            ContextLibrary::shared().reloadCaptures();  // made outside the library
        setRecord(latest(record_));  // a title saved from a page meanwhile
        if (done)
            done(record_);
        // The tracks are packed once the capture was taken over: one removed
        // as empty meanwhile leaves nothing to pack.
        if (!QFileInfo(folder).isDir())
            return;
        QMutexLocker guard(&packingLock);
        auto &tasks = packingTasks();
        tasks.removeIf([](const QFuture<void> &task) { return task.isFinished(); });
        tasks << QtConcurrent::run(Workers::pool(), [folder] { AudioArchive::packAll(folder); });
    });
}

void CaptureSession::waitForPacking()
{
    QList<QFuture<void>> tasks;
    {
        QMutexLocker guard(&packingLock);
        tasks = packingTasks();
    }
    for (QFuture<void> &task : tasks)
        task.waitForFinished();
}

// --- Speech ------------------------------------------------------------------

SessionSpeech SessionSpeech::standard()
{
    SessionSpeech speech;
    // Settling the model only looks for its files: quick enough for the
    // main thread.
    speech.warm = [](WarmDone done) { done(SpeechAssets::warm()); };
    speech.makeTranscriber = [](Speaker speaker) -> std::unique_ptr<TranscriptionSession> {
        return std::make_unique<LiveTranscriber>(speaker);
    };
    return speech;
}
