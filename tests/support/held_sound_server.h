#pragma once
// A sound server that answers only when the test lets it: every call that
// would wait for a real server (connecting, listing, opening or closing a
// capture or playback stream, a playback's place, letting go of notices)
// waits until release(). A call made on the main thread never waits: it is noted
// in mainThreadCalls() and answered at once, so a caller that still blocks
// the main thread shows up as a failure, not a hang; so does one that waits
// on the main thread for another thread's call: a call left waiting for half
// a minute goes on by itself and is noted in unreleased(). Whatever the test
// checks itself, a call made on the main thread at any time, set-up and
// tear-down included, fails the test that owns the server when it goes.
#include "memory_sound_server.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>

class HeldSoundServer : public SoundServer
{
public:
    MemorySoundServer inner;  // what the server holds once it answers

    ~HeldSoundServer() override;

    void hold();
    void release();
    int waiting() const;  // calls waiting now
    QStringList mainThreadCalls() const;
    QStringList unreleased() const;

    bool available() override;
    std::vector<SoundSource> sources() override;
    std::vector<SoundSink> sinks() override;
    std::optional<QString> defaultSourceName() override;
    std::optional<QString> defaultSinkName() override;
    std::unique_ptr<CaptureStream> openCapture(const CaptureRequest &request, CaptureFailure *failure) override;
    std::unique_ptr<PlaybackStream> openPlayback(const PlaybackRequest &request, QString *error) override;
    int subscribe(std::function<void(ServerEvent)> listener) override;
    void unsubscribe(int token) override;

private:
    class HeldStream;
    class HeldPlayback;
    void gate(const char *call);

    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool held_ = false;
    int waiting_ = 0;
    QStringList mainThreadCalls_;
    QStringList unreleased_;
};
