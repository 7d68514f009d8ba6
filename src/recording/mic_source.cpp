#include "recording/mic_source.h"

#include "library/app_log.h"
#include "library/settings.h"
#include "speech/capture_error.h"
#include "speech/microphone_devices.h"

#include <QTimer>

MicSource::MicSource(const QString &label, SoundServer &server, QObject *parent)
    : QObject(parent), server_(server), label_(label)
{
}

MicSource::~MicSource()
{
    stopped_ = true;
    if (subscription_)
        server_.unsubscribe(subscription_);
    stream_.reset();
}

void MicSource::log(const QString &level, const QString &message) const
{
    AppLog::write(level, label_, message);
}

void MicSource::start(std::function<void(const AudioBuffer &)> onBuffer)
{
    onBuffer_ = std::move(onBuffer);
    // Linux asks no permission for the microphone: always "authorized" (3).
    log(QStringLiteral("INFO"), QStringLiteral("start permission=3"));
    startEngine();
    observing_ = true;
    subscription_ = server_.subscribe([this](ServerEvent event) {
        if (event == ServerEvent::DefaultSourceChanged)
            postConfigurationChange();
    });
}

void MicSource::postConfigurationChange()
{
    // A device change often comes as several notices at once: restart once.
    if (!changePending_.exchange(true))
        QMetaObject::invokeMethod(this, &MicSource::configurationChanged, Qt::QueuedConnection);
}

void MicSource::configurationChanged()
{
    changePending_ = false;
    if (stopped_ || !observing_)
        return;
    log(QStringLiteral("INFO"), QStringLiteral("audio configuration changed; restarting mic"));
    ++series_;
    restart(1);
}

void MicSource::startEngine()
{
    const QString selection = Settings::shared().string(QStringLiteral("microphoneDeviceUID"));
    const auto device = MicrophoneDevices::resolve(selection, MicrophoneDevices::available(server_),
                                                   MicrophoneDevices::defaultInputID(server_));
    if (!device)
        throw CaptureError::micUnavailable(QStringLiteral("no input device"));

    // The resolved device may be the default even when it is no listed input.
    std::optional<SoundSource> source;
    for (const SoundSource &candidate : server_.sources())
        if (candidate.index == *device)
            source = candidate;
    if (!source)
        throw CaptureError::micUnavailable(QStringLiteral("no input device"));

    log(QStringLiteral("INFO"), QStringLiteral("input device=%1 selection=%2")
                                    .arg(*device)
                                    .arg(selection.isEmpty() ? QStringLiteral("system default") : selection));

    if (source->format.sampleRate <= 0 || source->format.channels <= 0) {
        log(QStringLiteral("ERROR"), QStringLiteral("no input format"));
        throw CaptureError::micUnavailable(QStringLiteral("no input device"));
    }

    CaptureRequest request;
    request.source = source->name;
    request.streamName = label_;
    request.format = source->format;
    request.framesPerBuffer = framesPerBuffer;
    request.onBuffer = [this](const AudioBuffer &buffer) {
        const int count = ++buffers_;
        if (count == 1 || count % 500 == 0)
            log(QStringLiteral("INFO"), QStringLiteral("buffers=%1 frames=%2 rate=%3")
                                            .arg(count)
                                            .arg(buffer.frames())
                                            .arg(buffer.format.sampleRate));
        if (onBuffer_)
            onBuffer_(buffer);
    };
    request.onEvent = [this](StreamEvent) { postConfigurationChange(); };

    CaptureFailure failure;
    stream_ = server_.openCapture(request, &failure);
    if (!stream_) {
        log(QStringLiteral("ERROR"), QStringLiteral("engine start failed: ") + failure.message);
        throw CaptureError::micUnavailable(failure.message);
    }
    const AudioFormat format = stream_->format();
    log(QStringLiteral("INFO"),
        QStringLiteral("engine running format=%1Hz/%2ch").arg(format.sampleRate).arg(format.channels));
}

void MicSource::stopEngine()
{
    stream_.reset();
}

void MicSource::restart(int attempt)
{
    if (stopped_)
        return;
    stopEngine();
    try {
        startEngine();
    } catch (const CaptureError &error) {
        log(QStringLiteral("ERROR"),
            QStringLiteral("restart failed (attempt %1): %2").arg(attempt).arg(error.description()));
        // A retry of a series that a newer change replaced must not tear
        // down the stream that the newer series opened.
        if (attempt < maxRestartAttempts)
            QTimer::singleShot(retryUnit_ * attempt, this, [this, attempt, series = series_] {
                if (series == series_)
                    restart(attempt + 1);
            });
    }
}

void MicSource::stop()
{
    stopped_ = true;
    if (subscription_) {
        server_.unsubscribe(subscription_);
        subscription_ = 0;
    }
    observing_ = false;
    stopEngine();
    log(QStringLiteral("INFO"), QStringLiteral("stop buffers=%1").arg(buffers_.load()));
}
