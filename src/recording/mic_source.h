#pragma once
#include "speech/sound_server.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

// Captures the microphone: the input the user chose in the settings
// ("microphoneDeviceUID"), else the server's default source. When the audio
// configuration changes (the stream was moved, suspended or ended, or the
// default input changed) it opens the stream again, retrying a failed restart
// after 1, 2, 3 and 4 s. Lives on the main thread; buffers arrive on the
// sound server's thread.
class MicSource : public QObject
{
    Q_OBJECT
public:
    static constexpr int framesPerBuffer = 4096;
    static constexpr int maxRestartAttempts = 5;

    explicit MicSource(const QString &label, SoundServer &server = SoundServer::shared(), QObject *parent = nullptr);
    ~MicSource() override;

    // Starts capture; throws CaptureError::micUnavailable.
    void start(std::function<void(const AudioBuffer &)> onBuffer);
    // Stops capture for good.
    void stop();

    QString label() const { return label_; }
    int buffers() const { return buffers_.load(); }
    bool running() const { return stream_ != nullptr; }
    // The wait between restart attempts grows by this much per attempt.
    void setRetryUnit(std::chrono::milliseconds unit) { retryUnit_ = unit; }

private:
    void startEngine();
    void restart(int attempt);
    void postConfigurationChange();  // any thread
    void configurationChanged();
    void stopEngine();
    void log(const QString &level, const QString &message) const;

    SoundServer &server_;
    const QString label_;
    std::function<void(const AudioBuffer &)> onBuffer_;
    int subscription_ = 0;
    bool observing_ = false;
    std::atomic<int> buffers_{0};
    std::atomic<bool> changePending_{false};
    bool stopped_ = false;
    // The restart series now under way; a new configuration change starts a
    // new series and ends the retries of the older one.
    int series_ = 0;
    std::unique_ptr<CaptureStream> stream_;
    std::chrono::milliseconds retryUnit_{1000};
};
