#pragma once
#include "speech/sound_server.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Records what the computer plays (the other side of a call): a capture stream
// named "Corvalint Bar System Audio" on the monitor of the default output.
// When the default output changes, the stream is rebuilt on the new output
// 0.5 s after the last change, and a failed rebuild is retried after 1, 2, 3
// and 4 s. Start and rebuilds run in order on a control thread of the
// source's own; buffers arrive on the sound server's thread. stop() and the
// destructor never wait for a rebuild under way: it finishes on the control
// thread, which closes the stream it opened late; nor for the server as the
// stream closes (on SoundWork's threads); nor for a buffer being handed on.
// No buffer is handed on once stop() has told so.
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
    // `onBuffer` are valid during the call only. Waits for the server.
    void start(std::function<void(const AudioBuffer &)> onBuffer);
    // Returns at once; `stopped` runs on the main thread once no buffer is
    // handed on any more (the stream itself may still be closing).
    void stop(std::function<void()> stopped = {});

    bool running() const;
    bool hasTap() const;  // a stream is recording now

    // Test timing; the app uses 500 ms and 1 s.
    void setTiming(std::chrono::milliseconds debounce, std::chrono::milliseconds retryUnit);

    // The name of the default output, or nothing.
    static std::optional<QString> defaultOutputDeviceUID(SoundServer &server);

private:
    struct State;
    std::shared_ptr<State> state_;
};
