#include "recording/system_audio_source.h"

#include "library/app_log.h"
#include "speech/capture_error.h"
#include "speech/sound_work.h"

#include <QThread>
#include <QTimer>

#include <exception>
#include <mutex>

namespace {

const QString kTag = QStringLiteral("system");

// Hands a stream's buffers on until closed; streams hold it, so one that
// opened after its source stopped hands on nothing.
class Gate
{
public:
    explicit Gate(std::function<void(const AudioBuffer &)> consumer) : consumer_(std::move(consumer)) {}
    void deliver(const AudioBuffer &buffer)
    {
        std::lock_guard guard(lock_);
        if (consumer_)
            consumer_(buffer);
    }
    void close()
    {
        std::lock_guard guard(lock_);
        consumer_ = nullptr;
    }

private:
    std::mutex lock_;
    std::function<void(const AudioBuffer &)> consumer_;
};

} // namespace

// Everything the control thread works on; it outlives the source while a
// rebuild still waits for the server.
struct SystemAudioSource::State : std::enable_shared_from_this<State>
{
    explicit State(SoundServer &server) : server(server) {}

    SoundServer &server;
    QObject *context = nullptr;  // lives on the control thread

    // Read and changed on any thread.
    mutable std::mutex lock;
    bool running = false;
    std::shared_ptr<Gate> gate;
    std::unique_ptr<CaptureStream> tap;
    int listener = 0;
    std::chrono::milliseconds debounce{500};
    std::chrono::milliseconds retryUnit{1000};

    // Control thread only.
    quint64 pendingRebuild = 0;  // the scheduled rebuild that may still run; 0: none
    quint64 lastSchedule = 0;

    void onControl(const std::function<void()> &work);  // runs work on the control thread and waits
    std::unique_ptr<CaptureStream> openTap(const std::shared_ptr<Gate> &to);
    void scheduleRebuild();
    void schedule(std::chrono::milliseconds delay, int attempt);
    void rebuild(int attempt);
    void stop(std::function<void()> stopped);
};

void SystemAudioSource::State::onControl(const std::function<void()> &work)
{
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        context,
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

SystemAudioSource::SystemAudioSource(SoundServer &server) : state_(std::make_shared<State>(server))
{
    auto *control = new QThread;
    control->setObjectName(QStringLiteral("app.pelko.system-audio.control"));
    // The thread ends once the source is gone and what it runs has returned.
    QObject::connect(control, &QThread::finished, control, &QObject::deleteLater);
    state_->context = new QObject;
    state_->context->moveToThread(control);
    control->start();
}

SystemAudioSource::~SystemAudioSource()
{
    state_->stop({});
    // A rebuild waiting for the server finishes on the control thread, which
    // then ends; nothing here waits for it.
    QMetaObject::invokeMethod(
        state_->context,
        [state = state_] {
            state->context->deleteLater();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
}

void SystemAudioSource::setTiming(std::chrono::milliseconds debounce, std::chrono::milliseconds retryUnit)
{
    std::lock_guard guard(state_->lock);
    state_->debounce = debounce;
    state_->retryUnit = retryUnit;
}

bool SystemAudioSource::running() const
{
    std::lock_guard guard(state_->lock);
    return state_->running;
}

bool SystemAudioSource::hasTap() const
{
    std::lock_guard guard(state_->lock);
    return state_->tap != nullptr;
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
    State &state = *state_;
    state.onControl([&] {
        if (!onBuffer)
            throw CaptureError::systemAudio(QStringLiteral("no consumer"));
        auto gate = std::make_shared<Gate>(std::move(onBuffer));
        std::unique_ptr<CaptureStream> tap = state.openTap(gate);
        const int listener = state.server.subscribe([weak = state.weak_from_this()](ServerEvent event) {
            if (event != ServerEvent::DefaultSinkChanged)
                return;
            if (const auto self = weak.lock())
                QMetaObject::invokeMethod(
                    self->context,
                    [weak] {
                        if (const auto state = weak.lock())
                            state->scheduleRebuild();
                    },
                    Qt::QueuedConnection);
        });
        std::lock_guard guard(state.lock);
        state.running = true;
        state.gate = std::move(gate);
        state.tap = std::move(tap);
        state.listener = listener;
    });
}

std::unique_ptr<CaptureStream> SystemAudioSource::State::openTap(const std::shared_ptr<Gate> &to)
{
    const auto output = defaultOutputDeviceUID(server);
    QString monitor;
    if (output) {
        for (const SoundSink &sink : server.sinks())
            if (sink.name == *output)
                monitor = sink.monitorSource;
    }
    if (monitor.isEmpty())
        throw CaptureError::systemAudio(QStringLiteral("no output device"));

    CaptureRequest request;
    request.source = monitor;
    request.streamName = streamName;
    request.framesPerBuffer = framesPerBuffer;
    request.onBuffer = [to](const AudioBuffer &buffer) { to->deliver(buffer); };

    CaptureFailure failure;
    std::unique_ptr<CaptureStream> opened = server.openCapture(request, &failure);
    if (!opened) {
        if (failure.stage == CaptureFailure::Stage::Format)
            throw CaptureError::systemAudio(QStringLiteral("format %1").arg(failure.status));
        if (failure.stage == CaptureFailure::Stage::Create)
            throw CaptureError::systemAudio(QStringLiteral("tap %1").arg(failure.status));
    }
    AppLog::write(QStringLiteral("INFO"), kTag,
                  QStringLiteral("tap start status=%1 output=%2").arg(opened ? 0 : failure.status).arg(*output));
    if (!opened)
        throw CaptureError::systemAudio(QStringLiteral("permission denied or device busy (%1)").arg(failure.status));
    return opened;
}

void SystemAudioSource::State::schedule(std::chrono::milliseconds delay, int attempt)
{
    const quint64 id = ++lastSchedule;
    pendingRebuild = id;
    QTimer::singleShot(delay, context, [weak = weak_from_this(), id, attempt] {
        const auto state = weak.lock();
        if (!state || state->pendingRebuild != id)
            return;  // gone, cancelled, or replaced by a newer change
        state->pendingRebuild = 0;
        state->rebuild(attempt);
    });
}

void SystemAudioSource::State::scheduleRebuild()
{
    std::chrono::milliseconds delay;
    {
        std::lock_guard guard(lock);
        if (!running)
            return;
        delay = debounce;
    }
    schedule(delay, 1);
}

void SystemAudioSource::State::rebuild(int attempt)
{
    std::unique_ptr<CaptureStream> old;
    std::shared_ptr<Gate> to;
    std::chrono::milliseconds unit;
    {
        std::lock_guard guard(lock);
        if (!running)
            return;
        old = std::move(tap);
        to = gate;
        unit = retryUnit;
    }
    AppLog::write(QStringLiteral("INFO"), kTag,
                  QStringLiteral("output device changed; rebuilding tap (attempt %1)").arg(attempt));
    old.reset();
    std::unique_ptr<CaptureStream> late;
    try {
        std::unique_ptr<CaptureStream> opened = openTap(to);
        std::lock_guard guard(lock);
        // Stopped while the server answered: the new stream closes here.
        if (running && gate == to)
            tap = std::move(opened);
        else
            late = std::move(opened);
    } catch (const CaptureError &error) {
        AppLog::write(QStringLiteral("ERROR"), kTag, QStringLiteral("rebuild failed: ") + error.description());
        if (attempt < maxRebuildAttempts)
            schedule(unit * attempt, attempt + 1);
    }
}

// Any thread; never waits for the control thread, the server or a buffer
// being handed on.
void SystemAudioSource::State::stop(std::function<void()> stopped)
{
    std::unique_ptr<CaptureStream> closing;
    std::shared_ptr<Gate> closed;
    int token = 0;
    {
        std::lock_guard guard(lock);
        running = false;
        closing = std::move(tap);
        closed = std::exchange(gate, nullptr);
        token = std::exchange(listener, 0);
    }
    // Closing the stream waits for the server.
    SoundWork::release(std::move(closing));
    // Closing the gate waits for a buffer being handed on, letting go of the
    // server's notices for the server: on the sound work's threads too.
    SoundWork::runThen(
        [closed, token, &server = server] {
            if (closed)
                closed->close();
            if (token)
                server.unsubscribe(token);
        },
        std::move(stopped));
    // A rebuild scheduled but not begun is dropped.
    QMetaObject::invokeMethod(
        context,
        [weak = weak_from_this()] {
            if (const auto state = weak.lock())
                state->pendingRebuild = 0;
        },
        Qt::QueuedConnection);
}

void SystemAudioSource::stop(std::function<void()> stopped)
{
    state_->stop(std::move(stopped));
}
