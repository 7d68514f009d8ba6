#include "recording/system_audio_source.h"

#include "library/app_log.h"
#include "speech/capture_error.h"

#include <QTimer>

#include <exception>

namespace {
const QString kTag = QStringLiteral("system");
}

SystemAudioSource::SystemAudioSource(SoundServer &server) : server_(server)
{
    control_.setObjectName(QStringLiteral("app.pelko.system-audio.control"));
    context_ = new QObject;
    context_->moveToThread(&control_);
    control_.start();
}

SystemAudioSource::~SystemAudioSource()
{
    stop();
    control_.quit();
    control_.wait();
    delete context_;
}

void SystemAudioSource::onControl(const std::function<void()> &work)
{
    if (QThread::currentThread() == &control_) {
        work();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        context_,
        [&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void SystemAudioSource::setTiming(std::chrono::milliseconds debounce, std::chrono::milliseconds retryUnit)
{
    onControl([&] {
        debounce_ = debounce;
        retryUnit_ = retryUnit;
    });
}

bool SystemAudioSource::running()
{
    bool value = false;
    onControl([&] { value = running_; });
    return value;
}

bool SystemAudioSource::hasTap()
{
    bool value = false;
    onControl([&] { value = tap_ != nullptr; });
    return value;
}

std::optional<QString> SystemAudioSource::defaultOutputDeviceUID(SoundServer &server)
{
    const auto name = server.defaultSinkName();
    if (!name || name->isEmpty())
        return std::nullopt;
    return name;
}

void SystemAudioSource::start(std::function<void(const AudioBuffer &)> onBuffer)
{
    onControl([&] {
        onBuffer_ = std::move(onBuffer);
        startTap();
        running_ = true;
        listener_ = server_.subscribe([this](ServerEvent event) {
            if (event == ServerEvent::DefaultSinkChanged)
                QMetaObject::invokeMethod(context_, [this] { scheduleRebuild(); }, Qt::QueuedConnection);
        });
    });
}

void SystemAudioSource::startTap()
{
    if (!onBuffer_)
        throw CaptureError::systemAudio(QStringLiteral("no consumer"));
    const auto output = defaultOutputDeviceUID(server_);
    QString monitor;
    if (output) {
        for (const SoundSink &sink : server_.sinks())
            if (sink.name == *output)
                monitor = sink.monitorSource;
    }
    if (monitor.isEmpty())
        throw CaptureError::systemAudio(QStringLiteral("no output device"));

    CaptureRequest request;
    request.source = monitor;
    request.streamName = streamName;
    request.framesPerBuffer = framesPerBuffer;
    request.onBuffer = onBuffer_;  // a copy: the stream never reads a field of the source

    CaptureFailure failure;
    tap_ = server_.openCapture(request, &failure);
    if (!tap_) {
        if (failure.stage == CaptureFailure::Stage::Format)
            throw CaptureError::systemAudio(QStringLiteral("format %1").arg(failure.status));
        if (failure.stage == CaptureFailure::Stage::Create)
            throw CaptureError::systemAudio(QStringLiteral("tap %1").arg(failure.status));
    }
    AppLog::write(QStringLiteral("INFO"), kTag,
                  QStringLiteral("tap start status=%1 output=%2").arg(tap_ ? 0 : failure.status).arg(*output));
    if (!tap_)
        throw CaptureError::systemAudio(QStringLiteral("permission denied or device busy (%1)").arg(failure.status));
}

void SystemAudioSource::stopTap()
{
    tap_.reset();
}

void SystemAudioSource::schedule(std::chrono::milliseconds delay, int attempt)
{
    const quint64 id = ++lastSchedule_;
    pendingRebuild_ = id;
    QTimer::singleShot(delay, context_, [this, id, attempt] {
        if (pendingRebuild_ != id)
            return;  // cancelled, or replaced by a newer change
        pendingRebuild_ = 0;
        rebuild(attempt);
    });
}

void SystemAudioSource::scheduleRebuild()
{
    if (!running_)
        return;
    schedule(debounce_, 1);
}

void SystemAudioSource::rebuild(int attempt)
{
    if (!running_)
        return;
    AppLog::write(QStringLiteral("INFO"), kTag,
                  QStringLiteral("output device changed; rebuilding tap (attempt %1)").arg(attempt));
    stopTap();
    try {
        startTap();
    } catch (const CaptureError &error) {
        AppLog::write(QStringLiteral("ERROR"), kTag, QStringLiteral("rebuild failed: ") + error.description());
        if (attempt < maxRebuildAttempts)
            schedule(retryUnit_ * attempt, attempt + 1);
    }
}

void SystemAudioSource::stop()
{
    onControl([&] {
        running_ = false;
        pendingRebuild_ = 0;
        if (listener_) {
            server_.unsubscribe(listener_);
            listener_ = 0;
        }
        stopTap();
        onBuffer_ = nullptr;
    });
}
