#include "speech/speech_analyzer.h"

#include "speech/capture_error.h"

#include <QLocale>
#include <QTimer>

#include <chrono>
#include <cmath>

QString speechUnavailable(const QString &detail)
{
    return CaptureError::speech(detail).description();
}

QString sampleRateText(double hz)
{
    // Whole rates keep one decimal, so 16000 gives "16000.0"; others take the shortest form that
    // reads back as the same number, so 22050.5 stays "22050.5".
    if (std::isfinite(hz) && hz == std::floor(hz) && std::abs(hz) < 1e15)
        return QString::number(hz, 'f', 1);
    return QString::number(hz, 'g', QLocale::FloatingPointShortest);
}

bool SpeechInput::write(const AudioBuffer &buffer)
{
    {
        std::lock_guard guard(mutex_);
        // Checked under the same lock as the push, so no buffer can slip in behind the end.
        if (finished_)
            return false;
        queue_.push_back(buffer);
        queuedFrames_ += buffer.frames();
    }
    ready_.notify_one();
    return true;
}

void SpeechInput::finish()
{
    {
        std::lock_guard guard(mutex_);
        finished_ = true;
    }
    // Wakes all waiting readers, since the end concerns each of them, while a buffer serves just
    // one.
    ready_.notify_all();
}

bool SpeechInput::isFinished() const
{
    std::lock_guard guard(mutex_);
    return finished_;
}

qint64 SpeechInput::queuedFrames() const
{
    std::lock_guard guard(mutex_);
    return queuedFrames_;
}

SpeechInput::Read SpeechInput::read(AudioBuffer &out, int waitMs)
{
    std::unique_lock guard(mutex_);
    // The condition is tested before waiting, so a buffer already queued returns at once, and a
    // spurious wake-up goes back to waiting.
    ready_.wait_for(guard, std::chrono::milliseconds(waitMs), [this] { return !queue_.empty() || finished_; });
    // Comes before the test of finished_, so audio written before finish() is still delivered:
    // with two buffers queued, reads give buffer, buffer, ended.
    if (!queue_.empty()) {
        out = std::move(queue_.front());
        queue_.pop_front();
        queuedFrames_ -= out.frames();
        return Read::buffer;
    }
    return finished_ ? Read::ended : Read::empty;
}

namespace {

std::mutex sharedEngineMutex;
std::shared_ptr<SpeechEngine> sharedEngine;

// Stands in until the app hands in the real engine: knows no locale, so a
// transcriber reports that speech is unavailable.
class NoSpeechEngine : public SpeechEngine
{
public:
    QStringList supportedLocales() const override { return {}; }
    QStringList installedLocales() const override { return {}; }
    std::optional<AudioFormat> bestAudioFormat(const QString &) const override { return std::nullopt; }
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const QString &) override { return nullptr; }
    QString installHint(const QString &) const override { return QStringLiteral("no speech recognizer is set up"); }
};

class SystemClock : public TranscriberClock
{
public:
    void after(double seconds, QObject *context, std::function<void()> fn) override
    {
        // QTimer runs on the monotonic clock; Precise keeps 1 s pauses at 1 s.
        const int ms = int(std::lround(std::max(0.0, seconds) * 1000));
        // A negative delay becomes 0 ms, and even then the function runs from the event loop, not
        // inside this call. If the context is destroyed first, it does not run.
        QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(fn));
    }
};

} // namespace

std::shared_ptr<SpeechEngine> SpeechEngine::shared()
{
    std::lock_guard guard(sharedEngineMutex);
    if (!sharedEngine)
        sharedEngine = std::make_shared<NoSpeechEngine>();
    // The caller gets its own reference, so the engine outlives a later setShared() for as long as
    // it is held.
    return sharedEngine;
}

void SpeechEngine::setShared(std::shared_ptr<SpeechEngine> engine)
{
    std::lock_guard guard(sharedEngineMutex);
    sharedEngine = std::move(engine);
}

TranscriberClock &TranscriberClock::system()
{
    static SystemClock clock;
    return clock;
}
