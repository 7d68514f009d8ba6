/*
 * Takes the buffers of one source through conversion, the track file, the level meter and the
 * feed, in that order. The stages hang together loosely: a failed write drops the file, and
 * metering and feeding go on without it. The lock is held through a whole buffer, callbacks
 * included, so stopTaking() and close() return only when no callback is running, and a callback
 * that called either would deadlock. The error text has its own lock, taken inside the first and
 * never the other way round.
 */
#include "recording/track_pipeline.h"

#include "library/app_log.h"

#include <QFileInfo>

#include <cmath>

TrackPipeline::TrackPipeline(const QString &fileURL, std::optional<AudioFormat> analyzerFormat, Feed feed, LevelAction onLevel)
    : fileURL_(fileURL), analyzerFormat_(analyzerFormat), feed_(std::move(feed)), onLevel_(std::move(onLevel))
{
    std::lock_guard guard(lock_);
    if (analyzerFormat_ && *analyzerFormat_ != workFormat) {
        toAnalyzer_ = std::make_unique<AudioConverter>(workFormat, *analyzerFormat_);
        if (!toAnalyzer_->valid())
            toAnalyzer_.reset();
    }
}

TrackPipeline::~TrackPipeline()
{
    close();
}

void TrackPipeline::open()
{
    std::lock_guard guard(lock_);
    // An earlier error also bars a new attempt: create() removes whatever is at the path, which
    // would throw away the audio kept after a failed write.
    if (closed_ || file_ || !fileError().isEmpty())
        return;
    QString error;
    file_ = TrackFile::create(fileURL_, &error);
    if (!file_)
        recordFileError(QStringLiteral("couldn't create ") + error);
}

void TrackPipeline::ingest(const AudioBuffer &buffer)
{
    std::lock_guard guard(lock_);
    if (closed_ || buffer.frames() == 0)
        return;
    // Built on the first buffer and again only when the source changes format, because a new
    // converter loses the resampler's state.
    if (!toWork_ || toWork_->from() != buffer.format)
        toWork_ = std::make_unique<AudioConverter>(buffer.format, workFormat);
    const AudioBuffer *work = toWork_->convert(buffer);
    // Null also covers a resampler that has taken the frames but given none back yet, so such a
    // buffer does not count as received audio.
    if (!work)
        return;
    receivedAudio_ = true;

    if (file_) {
        QString error;
        if (!file_->write(work->samples.data(), work->frames(), &error)) {
            recordFileError(QStringLiteral("write failed: ") + error);
            file_.reset();  // stop writing into a file that refuses; keep what it holds
        }
    }

    const float value = level(*work);
    if (onLevel_)
        onLevel_(value);

    if (!feed_)
        return;
    if (toAnalyzer_) {
        if (const AudioBuffer *converted = toAnalyzer_->convert(*work))
            feed_(*converted, value);
    } else {
        feed_(*work, value);
    }
}

void TrackPipeline::stopTaking()
{
    std::lock_guard guard(lock_);
    closed_ = true;
    feed_ = nullptr;
    onLevel_ = nullptr;
}

void TrackPipeline::close()
{
    std::lock_guard guard(lock_);
    // Set even when there is no file, so that an open() arriving late creates none.
    closed_ = true;
    if (!file_)
        return;
    QString error;
    if (!file_->close(&error))
        recordFileError(QStringLiteral("couldn't finish the file: ") + error);
    file_.reset();
}

QString TrackPipeline::fileError() const
{
    std::lock_guard guard(errorLock_);
    return fileError_;
}

void TrackPipeline::recordFileError(const QString &error)
{
    {
        std::lock_guard guard(errorLock_);
        if (!fileError_.isEmpty())
            return;  // once per pipeline
        fileError_ = error;
    }
    // Logged after the error lock is released, so fileError() does not wait for the log.
    AppLog::write(QStringLiteral("ERROR"), QStringLiteral("audio"),
                  QStringLiteral("track file ") + QFileInfo(fileURL_).fileName() + QStringLiteral(": ") + error);
}

float TrackPipeline::level(const AudioBuffer &buffer)
{
    const qint64 frames = buffer.frames();
    if (frames <= 0)
        return 0.0f;
    const int stride = buffer.format.channels;
    double sum = 0.0;
    for (qint64 i = 0; i < frames; ++i) {
        // Measures the first channel of each frame only.
        const double sample = buffer.samples[size_t(i * stride)];
        sum += sample * sample;
    }
    const double rms = std::sqrt(sum / double(frames));
    // The floor of 0.00001 keeps the logarithm away from zero: silence gives -100 dB, which is -1
    // here and is clamped to 0. An rms of 0.1 is -20 dB, so (-20 + 55) / 45, about 0.78.
    const double value = (20.0 * std::log10(std::max(rms, 0.00001)) + 55.0) / 45.0;
    return float(std::clamp(value, 0.0, 1.0));
}
