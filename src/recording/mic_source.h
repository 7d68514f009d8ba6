#pragma once
#include "speech/sound_server.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Captures the microphone: the input the user chose in the settings
// ("microphoneDeviceUID"), else the server's default source. When the audio
// configuration changes (the stream was moved, suspended or ended, or the
// default input changed) it opens the stream again, retrying a failed restart
// after 1, 2, 3 and 4 s. Lives on the main thread; start() waits for the
// server and so runs on another thread, and a restart opens the new stream on
// SoundWork's threads, and so does closing a stream (stop, restart, the
// source going). Buffers arrive on the sound server's thread. stop() and the
// destructor never wait: a buffer being handed on meanwhile is finished on
// the server's thread, and no buffer is handed on once stop() has told so;
// a stream that opens once the source stopped (or is gone) is closed unheard.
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
    // Stops capture for good and returns at once. `stopped` runs on the
    // main thread once no buffer is handed on any more (the stream itself
    // may still be closing).
    void stop(std::function<void()> stopped = {});

    QString label() const { return label_; }
    int buffers() const;
    bool running() const { return stream_ != nullptr; }
    // The wait between restart attempts grows by this much per attempt.
    void setRetryUnit(std::chrono::milliseconds unit) { retryUnit_ = unit; }

private:
    // What the streams' callbacks reach; outlives the source while a late
    // stream is still open.
    struct Feed;
    struct Reopened
    {
        std::shared_ptr<CaptureStream> stream;  // null: it failed
        QString error;
    };
    // Opens a stream on the chosen input; waits for the server (never on the
    // main thread). Throws CaptureError::micUnavailable.
    static std::shared_ptr<CaptureStream> open(SoundServer &server, const std::shared_ptr<Feed> &feed);
    void restart(int attempt);
    void reopened(int attempt, int series, Reopened result);
    void configurationChanged();
    // Lets go of the consumer, the server's notices and the stream, on the
    // sound work's threads: a buffer being handed on holds the feed, and
    // the server holds its notices, while they run.
    void detach(std::function<void()> detached);
    void log(const QString &level, const QString &message) const;

    SoundServer &server_;
    const QString label_;
    const std::shared_ptr<Feed> feed_;
    int subscription_ = 0;
    bool observing_ = false;
    bool stopped_ = false;
    // The restart series now under way; a new configuration change starts a
    // new series and ends the retries of the older one.
    int series_ = 0;
    std::shared_ptr<CaptureStream> stream_;
    std::chrono::milliseconds retryUnit_{1000};
};
