#pragma once
#include "speech/sound_server.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Changes the speed of mono float audio without changing its pitch: FFmpeg's
// "atempo" filter, a time-domain overlap-add stretch. A tempo of 1 passes the
// samples through untouched.
class TempoStretch
{
public:
    TempoStretch(int sampleRate, double tempo);
    ~TempoStretch();
    TempoStretch(const TempoStretch &) = delete;
    TempoStretch &operator=(const TempoStretch &) = delete;

    bool valid() const { return bypass_ || graph_; }
    // Feeds samples (none with `end` true: the input is over) and appends
    // whatever comes out to `out`.
    void process(const float *samples, size_t count, bool end, std::vector<float> &out);

private:
    int rate_;
    bool bypass_;
    struct AVFilterGraph *graph_ = nullptr;
    struct AVFilterContext *source_ = nullptr;
    struct AVFilterContext *sink_ = nullptr;
    struct AVFrame *frame_ = nullptr;
    qint64 pts_ = 0;
};

// Plays the tracks of a capture mixed into one timeline (each sample the sum
// of the tracks', clipped to full scale; a shorter track falls silent at its
// end) from a position at a tempo, into a playback stream of the sound
// server. A worker thread decodes ahead of the stream into a small buffer, so
// the capture is never held whole in memory. Stopping is destroying it: the
// stream and whatever it still queues go at once.
class TimelinePlayer
{
public:
    static constexpr int sampleRate = 16000;

    TimelinePlayer(QStringList files, double from, double tempo);
    ~TimelinePlayer();
    TimelinePlayer(const TimelinePlayer &) = delete;
    TimelinePlayer &operator=(const TimelinePlayer &) = delete;

    // Opens the stream on the server and starts decoding; false with the
    // server's reason when the stream cannot be opened. Waits for the
    // server: never called on the main thread.
    bool start(SoundServer &server, QString *error = nullptr);

    // The timeline time of the sample the listener hears now.
    double position();
    // True once everything up to the end of the longest track has been heard.
    bool finished();

private:
    size_t fill(float *out, size_t frames);
    void decode();
    qint64 heardRealFrames(qint64 played);

    const QStringList files_;
    const double from_;
    const double tempo_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<float> ring_;  // decoded audio waiting for the stream
    size_t ringStart_ = 0;
    size_t ringCount_ = 0;
    bool stopping_ = false;
    bool decoded_ = false;       // the worker reached the end of every track
    qint64 producedFrames_ = 0;  // audio frames the worker made
    // Which frames of the stream carried audio (the rest was silence while
    // the worker was behind, or after the end): runs of stream frames.
    struct Run
    {
        qint64 streamStart = 0;
        qint64 realStart = 0;  // audio frames handed out before this run
        qint64 length = 0;
        bool real = false;
    };
    std::vector<Run> runs_;
    qint64 streamFrames_ = 0;
    qint64 realFrames_ = 0;

    std::thread worker_;
    std::unique_ptr<PlaybackStream> stream_;
};
