/*
 * Loads one capture's tracks, plays them through a TimelinePlayer and publishes the position.
 * load() probes the files on a worker thread and loaded() makes the result playable; startPlayer()
 * then opens a stream in the background and opened() adopts it, after which a timer drives
 * report(). Since answers arrive late, three counters tell whether they still count: generation_
 * for probes, opening_ for streams and position reports, placing_ for the place read by a stop.
 * Whatever makes an answer obsolete raises its counter, and the answer is then dropped on arrival.
 */
#include "ui/capture/playback.h"

#include "library/app_log.h"
#include "library/workers.h"
#include "recording/audio_archive.h"
#include "speech/sound_server.h"
#include "speech/sound_work.h"
#include "recording/timeline_player.h"
#include "recording/track_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

const QList<float> Playback::speeds = {1.0f, 1.25f, 1.5f, 2.0f};

Playback &Playback::shared()
{
    // Created on first use and never deleted, so its destructor does not run at exit.
    static auto *instance = new Playback();
    return *instance;
}

QStringList Playback::audioFiles(const QString &folder)
{
    QStringList files;
    for (const QString track : {QStringLiteral("me"), QStringLiteral("them")}) {
        if (const auto file = AudioArchive::playableURL(folder, track))
            files.append(*file);
    }
    return files;
}

QStringList Playback::audioFiles(const CaptureRecord &record) { return audioFiles(record.folder); }

Playback::Probe Playback::probeFiles(const QStringList &files)
{
    Probe probe;
    for (const QString &file : files) {
        const double length = TrackReader::playableLength(file);
        if (length <= 0)
            continue;  // only a track that really plays counts
        probe.files.append(file);
        // The longest track sets the length: tracks of 60.0 s and 61.5 s give 61.5.
        probe.duration = std::max(probe.duration, length);
    }
    return probe;
}

Playback::Playback(SoundServer *server, Prober prober, QObject *parent)
    : QObject(parent), server_(server), prober_(std::move(prober))
{
    reports_.setInterval(100);
    connect(&reports_, &QTimer::timeout, this, &Playback::report);
}

Playback::~Playback()
{
    SoundWork::release(std::move(player_));
}

QList<double> Playback::speedList() const
{
    QList<double> list;
    for (float s : speeds)
        list.append(double(s));
    return list;
}

// Path, size and modification time stand in for the content, so load() can notice a changed track
// without decoding it.
QList<Playback::FileStamp> Playback::stamps(const QStringList &files)
{
    QList<FileStamp> list;
    for (const QString &file : files) {
        const QFileInfo info(file);
        list.append({file, info.size(), info.lastModified()});
    }
    return list;
}

void Playback::load(const CaptureRecord &record) { load(record.folder); }

void Playback::load(const QString &folder)
{
    const QString id = QFileInfo(QDir::cleanPath(folder)).fileName();
    const QStringList files = audioFiles(folder);
    std::optional<double> resumeAt;
    if (captureID_ == id) {
        // The same capture: loaded again only when its tracks changed, and
        // then it goes on from where it was paused.
        if (isPlaying_ || stamps(files) == stamps_)
            return;
        // Saved before unload() sets the position back to 0; loaded() seeks there once the tracks
        // are probed.
        if (currentTime_ > 0)
            resumeAt = currentTime_;
    }
    unload();
    setCaptureID(id);
    stamps_ = stamps(files);
    if (files.isEmpty())
        return;
    loading_ = true;
    pendingSeek_ = resumeAt;
    // Read after unload() has raised the counter, so it is this load's own number and probes of
    // earlier loads no longer match.
    const quint64 generation = generation_;
    QPointer<Playback> self(this);
    Prober prober = prober_;
    Workers::pool()->start([self, prober, files, generation] {
        const Probe probe = prober(files);
        // Posted to the application object because this player may be gone by now; the QPointer is
        // tested only when the call runs there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, probe] {
                if (self)
                    self->loaded(generation, probe);
            },
            Qt::QueuedConnection);
    });
}

void Playback::loaded(quint64 generation, const Probe &probe)
{
    if (generation != generation_ || !captureID_)
        return;  // overtaken by another load
    loading_ = false;
    // Nothing playable: the capture stays loaded but not ready. Its stamps are kept, so loading it
    // again does nothing until its files change.
    if (probe.files.isEmpty() || probe.duration <= 0) {
        pendingSeek_.reset();
        pendingPlay_ = false;
        return;
    }
    files_ = probe.files;
    setDuration(probe.duration);
    // Length and readiness must be set before the kept requests run: seek() limits the place by
    // duration_, and with loading_ already false both calls would otherwise return without effect.
    setReady(true);
    // What was asked while loading, in order: the place, then playing.
    if (const auto seekTo = std::exchange(pendingSeek_, std::nullopt))
        seek(*seekTo);
    if (std::exchange(pendingPlay_, false))
        play();
}

void Playback::unload()
{
    // Raising both counters discards a probe still running and a place still being read, so
    // neither can write into the next capture.
    ++generation_;
    ++placing_;
    loading_ = false;
    pendingSeek_.reset();
    pendingPlay_ = false;
    stopPlayer();
    files_.clear();
    stamps_.clear();
    setCaptureID(std::nullopt);
    setReady(false);
    setPlaying(false);
    setCurrentTime(0);
    setDuration(0);
    setFailure({});
}

void Playback::play()
{
    if (!isReady_) {
        if (loading_)
            pendingPlay_ = true;
        return;
    }
    if (isPlaying_)
        return;  // also a second press while the stream opens
    // Set before the stream is open, so that a second press returns above and pause() or a speed
    // change can act on the pending start.
    setPlaying(true);
    startPlayer();
}

void Playback::pause()
{
    pendingPlay_ = false;
    stopAtPlace();  // a stream still opening is dropped when it comes
    setPlaying(false);
}

void Playback::seek(double seconds)
{
    const double low = std::isnan(seconds) || seconds < 0 ? 0.0 : seconds;
    // With a length of 60 s, 75 becomes 59.9 and -5 becomes 0; NaN also becomes 0, and a length
    // under 0.1 s leaves only 0.
    const double high = std::max(0.0, duration_ - 0.1);
    // A stop may still be reading its place; this keeps that answer from overwriting the one asked
    // for here.
    ++placing_;
    setCurrentTime(std::min(low, high));
    if (!isReady_) {
        // The length is still 0 while loading, so the raw value is kept and limited again in
        // loaded().
        if (loading_)
            pendingSeek_ = seconds;
        return;
    }
    if (isPlaying_) {
        // The old place is of no interest here, so the stream is dropped without reading it and
        // the new one opens at currentTime_.
        stopPlayer();
        startPlayer();
    }
}

void Playback::setSpeed(float speed)
{
    if (speed == speed_)
        return;
    speed_ = speed;
    emit speedChanged();
    if (isPlaying_) {
        // With a stream open, this begins reading its place and startPlayer() waits for the
        // answer, so the new speed continues from what was heard. With none open yet,
        // startPlayer() can open at currentTime_ at once, unless an earlier stop is still
        // settling.
        stopAtPlace();
        startPlayer();
    }
}

void Playback::startPlayer()
{
    setStarting(true);
    if (settling_ > 0) {
        // A stop still reads where it got to: the play starts from there.
        playWhenSettled_ = true;
        return;
    }
    const quint64 open = ++opening_;
    struct Started
    {
        std::shared_ptr<TimelinePlayer> player;
        QString error;
    };
    SoundServer *server = server_ ? server_ : &SoundServer::shared();
    // The player travels in the answer, so that no copy of it is let go of
    // on the main thread but the one chosen to.
    SoundWork::run(
        this,
        [files = files_, from = currentTime_, speed = double(speed_), server] {
            Started started{std::make_shared<TimelinePlayer>(files, from, speed), {}};
            // opened() recognises a failure by a non-empty error alone, so a refusal without a
            // reason must be given one.
            if (!started.player->start(*server, &started.error) && started.error.isEmpty())
                started.error = QStringLiteral("no reason given");
            return started;
        },
        [this, open](Started started) { opened(open, std::move(started.player), started.error); },
        [](Started started) { SoundWork::release(std::move(started.player)); });
}

void Playback::opened(quint64 open, std::shared_ptr<TimelinePlayer> player, const QString &error)
{
    if (open != opening_) {
        // Paused, moved or sped up meanwhile: this stream closes where it may wait.
        SoundWork::release(std::move(player));
        return;
    }
    setStarting(false);
    if (!error.isEmpty()) {
        SoundWork::release(std::move(player));
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("playback"),
                      QStringLiteral("can't play %1: the sound server refused the stream: %2")
                          .arg(AppLog::name(captureIDText()), AppLog::name(error)));
        setFailure(QStringLiteral("Couldn't play the recording: the sound server refused it (%1).").arg(error));
        setPlaying(false);
        return;
    }
    player_ = std::move(player);
    setFailure({});
    reports_.start();
}

void Playback::stopPlayer()
{
    reports_.stop();
    // Makes both a stream still opening and a report already asked obsolete, even when there is no
    // player to release.
    ++opening_;
    playWhenSettled_ = false;
    setStarting(false);
    SoundWork::release(std::exchange(player_, nullptr));
}

void Playback::stopAtPlace()
{
    // Taken out before stopPlayer(), which would otherwise release it before its position is read.
    // stopPlayer() must still run without a player, to cancel a stream that is opening.
    std::shared_ptr<TimelinePlayer> player = std::exchange(player_, nullptr);
    stopPlayer();
    if (!player)
        return;
    const quint64 place = ++placing_;
    ++settling_;
    SoundWork::run(
        this,
        [player = std::move(player)]() mutable {
            const double at = player->position();
            player.reset();  // closes the stream and ends decoding here
            return at;
        },
        [this, place](double at) {
            // Counted down even when the place is obsolete, because a waiting play depends on it:
            // after a switch to another capture the old place is ignored, yet the play asked there
            // can start.
            --settling_;
            if (place == placing_)
                setCurrentTime(std::min(at, duration_));
            if (settling_ == 0 && std::exchange(playWhenSettled_, false))
                startPlayer();
        });
}

void Playback::report()
{
    // One question at a time: ticks that come while an answer is outstanding are skipped, so slow
    // answers do not pile up.
    if (!player_ || reading_)
        return;
    // Where the listener is, and whether the end was heard, are asked of
    // the sound server.
    struct Heard
    {
        double at = 0;
        bool finished = false;
    };
    reading_ = true;
    SoundWork::run(
        this, [player = player_] { return Heard{player->position(), player->finished()}; },
        [this, open = opening_](Heard heard) {
            // Cleared before the check below, or an obsolete answer would block the reports of the
            // next stream.
            reading_ = false;
            if (open != opening_ || !player_)
                return;  // stopped, moved or sped up meanwhile
            if (heard.finished)
                reachedEnd();
            else
                setCurrentTime(std::min(heard.at, duration_));
        });
}

void Playback::reachedEnd()
{
    // A place still being read must not undo the return to 0 below.
    ++placing_;
    stopPlayer();
    setPlaying(false);
    setCurrentTime(0);  // back to the start; the next play begins there
}

// Like the setters below, it signals only a real change, and stores the value first so that
// connected slots read the new one.
void Playback::setCaptureID(const std::optional<QString> &id)
{
    if (captureID_ == id)
        return;
    captureID_ = id;
    emit captureIDChanged();
}

void Playback::setReady(bool ready)
{
    if (isReady_ == ready)
        return;
    isReady_ = ready;
    emit isReadyChanged();
}

void Playback::setPlaying(bool playing)
{
    if (isPlaying_ == playing)
        return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void Playback::setStarting(bool starting)
{
    if (isStarting_ == starting)
        return;
    isStarting_ = starting;
    emit isStartingChanged();
}

void Playback::setCurrentTime(double time)
{
    if (currentTime_ == time)
        return;
    currentTime_ = time;
    emit currentTimeChanged();
}

void Playback::setDuration(double duration)
{
    if (duration_ == duration)
        return;
    duration_ = duration;
    emit durationChanged();
}

void Playback::setFailure(const QString &failure)
{
    if (failure_ == failure)
        return;
    failure_ = failure;
    emit failureChanged();
}
