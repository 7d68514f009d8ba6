#pragma once
#include "speech/sound_server.h"

#include <QStringList>

#include <chrono>
#include <mutex>

// A sound server held in memory: sources, sinks and defaults are set by hand,
// audio and stream events are pushed in by the caller, and every attempt to
// open a stream is recorded. Callbacks run on the thread that pushes.
class MemorySoundServer : public SoundServer
{
public:
    using Clock = std::chrono::steady_clock;

    // Waits for the streams still opening in the background and takes in
    // their answers, so that none opens on a server that is gone.
    ~MemorySoundServer() override;

    void setSources(std::vector<SoundSource> sources);
    void setSinks(std::vector<SoundSink> sinks);
    void setDefaultSource(std::optional<QString> name);  // reports DefaultSourceChanged when it changes
    void setDefaultSink(std::optional<QString> name);    // reports DefaultSinkChanged when it changes
    void setReachable(bool reachable);
    // The next `count` opens fail with `failure` (a negative count: all of them).
    void failOpens(int count, CaptureFailure failure = {CaptureFailure::Stage::Connect, 6, QStringLiteral("Connection refused")});

    // Hands a buffer to every open stream of the source; returns how many got it.
    int play(const QString &source, const AudioBuffer &buffer);
    void sendStreamEvent(const QString &source, StreamEvent event);

    // Playback: streams play only when the test moves the clock. advance()
    // pulls that many seconds from every open playback stream (what a stream
    // does not fill is silence) and returns the frames each one gave.
    std::vector<std::vector<float>> advance(double seconds);
    int playbackStreams() const;  // open ones
    int playbackOpens() const;    // ever opened
    void failPlaybackOpens(bool fail);

    int openAttempts() const;
    std::vector<Clock::time_point> openTimes() const;
    QStringList liveStreams() const;  // sources of the open streams
    QStringList streamNames() const;  // names of the open streams
    int listenerCount() const;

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
    class Stream;
    friend class Stream;
    class Output;
    friend class Output;
    void notify(ServerEvent event);

    mutable std::recursive_mutex mutex_;
    std::vector<SoundSource> sources_;
    std::vector<SoundSink> sinks_;
    std::optional<QString> defaultSource_;
    std::optional<QString> defaultSink_;
    bool reachable_ = true;
    int failuresLeft_ = 0;
    CaptureFailure failure_;
    std::vector<Clock::time_point> openTimes_;
    std::vector<Stream *> streams_;
    std::vector<Output *> outputs_;
    int playbackOpens_ = 0;
    bool failPlayback_ = false;
    std::vector<std::pair<int, std::function<void(ServerEvent)>>> listeners_;
    int nextToken_ = 1;
};
