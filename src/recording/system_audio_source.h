#pragma once
#include "speech/sound_server.h"

#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>

// Records what the computer plays (the other side of a call): a capture stream
// named "Corvalint Bar System Audio" on the monitor of the default output.
// When the default output changes, the stream is rebuilt on the new output
// 0.5 s after the last change, and a failed rebuild is retried after 1, 2, 3
// and 4 s. Start, stop and rebuilds run in order on a control thread of the
// source's own; buffers arrive on the sound server's thread.
class SystemAudioSource
{
public:
    static constexpr int framesPerBuffer = 4096;
    static constexpr int maxRebuildAttempts = 5;
    static inline const QString streamName = QStringLiteral("Corvalint Bar System Audio");

    explicit SystemAudioSource(SoundServer &server = SoundServer::shared());
    ~SystemAudioSource();
    SystemAudioSource(const SystemAudioSource &) = delete;
    SystemAudioSource &operator=(const SystemAudioSource &) = delete;

    // Starts capture; throws CaptureError::systemAudio. The buffers handed to
    // `onBuffer` are valid during the call only.
    void start(std::function<void(const AudioBuffer &)> onBuffer);
    void stop();

    bool running();
    bool hasTap();  // a stream is recording now

    // Test timing; the app uses 500 ms and 1 s.
    void setTiming(std::chrono::milliseconds debounce, std::chrono::milliseconds retryUnit);

    // The name of the default output, or nothing.
    static std::optional<QString> defaultOutputDeviceUID(SoundServer &server);

private:
    void onControl(const std::function<void()> &work);  // runs work on the control thread and waits
    void startTap();
    void stopTap();
    void scheduleRebuild();
    void rebuild(int attempt);
    void schedule(std::chrono::milliseconds delay, int attempt);

    SoundServer &server_;
    QThread control_;
    QObject *context_ = nullptr;  // lives on the control thread

    // Touched on the control thread only.
    std::function<void(const AudioBuffer &)> onBuffer_;
    int listener_ = 0;
    quint64 pendingRebuild_ = 0;  // the scheduled rebuild that may still run; 0: none
    quint64 lastSchedule_ = 0;
    bool running_ = false;
    std::unique_ptr<CaptureStream> tap_;
    std::chrono::milliseconds debounce_{500};
    std::chrono::milliseconds retryUnit_{1000};
};
