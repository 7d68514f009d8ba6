#include "recording/mic_source.h"

#include "library/app_log.h"
#include "library/settings.h"
#include "speech/capture_error.h"
#include "speech/microphone_devices.h"
#include "speech/sound_work.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <utility>
#include <mutex>

struct MicSource::Feed
{
    explicit Feed(const QString &label) : label(label) {}

    const QString label;
    std::atomic<int> buffers{0};
    std::atomic<bool> changePending{false};
    std::atomic<bool> closed{false};  // stopped: what still comes is dropped

    // Cleared when the source stops or goes: what a late stream hears goes
    // nowhere.
    std::mutex lock;
    std::function<void(const AudioBuffer &)> onBuffer;
    std::function<void()> changed;  // tells the source, on its thread

    void log(const QString &level, const QString &message) const { AppLog::write(level, label, message); }

    void deliver(const AudioBuffer &buffer)
    {
        const int count = ++buffers;
        if (count == 1 || count % 500 == 0)
            log(QStringLiteral("INFO"),
                QStringLiteral("buffers=%1 frames=%2 rate=%3").arg(count).arg(buffer.frames()).arg(buffer.format.sampleRate));
        if (closed)
            return;
        std::lock_guard guard(lock);
        if (onBuffer)
            onBuffer(buffer);
    }

    // Any thread. A device change often comes as several notices at once:
    // restart once.
    void configurationChanged()
    {
        if (closed || changePending.exchange(true))
            return;
        std::lock_guard guard(lock);
        if (changed)
            changed();
    }
};

MicSource::MicSource(const QString &label, SoundServer &server, QObject *parent)
    : QObject(parent), server_(server), label_(label), feed_(std::make_shared<Feed>(label))
{
}

MicSource::~MicSource()
{
    stopped_ = true;
    detach({});
}

int MicSource::buffers() const
{
    return feed_->buffers.load();
}

void MicSource::log(const QString &level, const QString &message) const
{
    AppLog::write(level, label_, message);
}

void MicSource::start(std::function<void(const AudioBuffer &)> onBuffer)
{
    {
        std::lock_guard guard(feed_->lock);
        feed_->onBuffer = std::move(onBuffer);
        // The source may be gone by the time a notice comes.
        feed_->changed = [self = QPointer<MicSource>(this)] {
            QMetaObject::invokeMethod(
                qApp,
                [self] {
                    if (self)
                        self->configurationChanged();
                },
                Qt::QueuedConnection);
        };
    }
    // Linux asks no permission for the microphone: always "authorized" (3).
    log(QStringLiteral("INFO"), QStringLiteral("start permission=3"));
    stream_ = open(server_, feed_);
    observing_ = true;
    subscription_ = server_.subscribe([feed = feed_](ServerEvent event) {
        if (event == ServerEvent::DefaultSourceChanged)
            feed->configurationChanged();
    });
}

void MicSource::configurationChanged()
{
    feed_->changePending = false;
    if (stopped_ || !observing_)
        return;
    log(QStringLiteral("INFO"), QStringLiteral("audio configuration changed; restarting mic"));
    ++series_;
    restart(1);
}

std::shared_ptr<CaptureStream> MicSource::open(SoundServer &server, const std::shared_ptr<Feed> &feed)
{
    const QString selection = Settings::shared().string(QStringLiteral("microphoneDeviceUID"));
    const auto device = MicrophoneDevices::resolve(selection, MicrophoneDevices::available(server),
                                                   MicrophoneDevices::defaultInputID(server));
    if (!device)
        throw CaptureError::micUnavailable(QStringLiteral("no input device"));

    // The resolved device may be the default even when it is no listed input.
    std::optional<SoundSource> source;
    for (const SoundSource &candidate : server.sources())
        if (candidate.index == *device)
            source = candidate;
    if (!source)
        throw CaptureError::micUnavailable(QStringLiteral("no input device"));

    feed->log(QStringLiteral("INFO"), QStringLiteral("input device=%1 selection=%2")
                                          .arg(*device)
                                          .arg(selection.isEmpty() ? QStringLiteral("system default") : selection));

    if (source->format.sampleRate <= 0 || source->format.channels <= 0) {
        feed->log(QStringLiteral("ERROR"), QStringLiteral("no input format"));
        throw CaptureError::micUnavailable(QStringLiteral("no input device"));
    }

    CaptureRequest request;
    request.source = source->name;
    request.streamName = feed->label;
    request.format = source->format;
    request.framesPerBuffer = framesPerBuffer;
    request.onBuffer = [feed](const AudioBuffer &buffer) { feed->deliver(buffer); };
    request.onEvent = [feed](StreamEvent) { feed->configurationChanged(); };

    CaptureFailure failure;
    std::shared_ptr<CaptureStream> stream = server.openCapture(request, &failure);
    if (!stream) {
        feed->log(QStringLiteral("ERROR"), QStringLiteral("engine start failed: ") + failure.message);
        throw CaptureError::micUnavailable(failure.message);
    }
    const AudioFormat format = stream->format();
    feed->log(QStringLiteral("INFO"),
              QStringLiteral("engine running format=%1Hz/%2ch").arg(format.sampleRate).arg(format.channels));
    return stream;
}

void MicSource::restart(int attempt)
{
    if (stopped_)
        return;
    // Closing the stream waits for the server too.
    SoundWork::release(std::exchange(stream_, nullptr));
    // Opening waits for the server: on its own threads. The answer comes
    // back here; a stream the source no longer wants closes as it arrives.
    SoundWork::run(
        this,
        [&server = server_, feed = feed_] {
            Reopened result;
            try {
                result.stream = open(server, feed);
            } catch (const CaptureError &error) {
                result.error = error.description();
            }
            return result;
        },
        [this, attempt, series = series_](Reopened result) { reopened(attempt, series, std::move(result)); },
        [](Reopened result) { SoundWork::release(std::move(result.stream)); });
}

void MicSource::reopened(int attempt, int series, Reopened result)
{
    // Stopped meanwhile, or a newer change opens its own stream: the late
    // one closes where closing may wait.
    if (stopped_ || series != series_) {
        SoundWork::release(std::move(result.stream));
        return;
    }
    if (result.stream) {
        stream_ = std::move(result.stream);
        return;
    }
    log(QStringLiteral("ERROR"), QStringLiteral("restart failed (attempt %1): %2").arg(attempt).arg(result.error));
    // A retry of a series that a newer change replaced must not tear down
    // the stream that the newer series opened.
    if (attempt < maxRestartAttempts)
        QTimer::singleShot(retryUnit_ * attempt, this, [this, attempt, series] {
            if (series == series_)
                restart(attempt + 1);
        });
}

void MicSource::detach(std::function<void()> detached)
{
    feed_->closed = true;
    observing_ = false;
    // Closing the stream waits for the server too.
    SoundWork::release(std::exchange(stream_, nullptr));
    SoundWork::runThen(
        [feed = feed_, &server = server_, subscription = std::exchange(subscription_, 0)] {
            {
                std::lock_guard guard(feed->lock);
                feed->onBuffer = nullptr;
                feed->changed = nullptr;
            }
            if (subscription)
                server.unsubscribe(subscription);
        },
        std::move(detached));
}

void MicSource::stop(std::function<void()> stopped)
{
    stopped_ = true;
    detach(std::move(stopped));
    log(QStringLiteral("INFO"), QStringLiteral("stop buffers=%1").arg(feed_->buffers.load()));
}
