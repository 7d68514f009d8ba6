/*
 * Mixes several track files into one mono stream, changes its tempo and plays it, while telling
 * the position in the recording. A worker thread runs decode(), which fills a ring; the playback
 * stream drains it through fill(), which wakes the worker when room frees up. fill() does not wait
 * for audio: it notes missing frames as gaps in runs_, and position() and finished() use those
 * runs to turn the stream's played count into audio heard. The ring, runs and counters are guarded
 * by mutex_.
 */
#include "recording/timeline_player.h"

#include "recording/track_reader.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kChunk = 1024;                 // frames decoded per step
constexpr size_t kRingFrames = 16000 / 2;       // half a second ahead of the stream

} // namespace

// Builds the chain abuffer, atempo, abuffersink. A tempo of exactly 1.0 needs no graph and samples
// are copied through; if building the chain fails, graph_ ends up null and process() gives
// nothing.
TempoStretch::TempoStretch(int sampleRate, double tempo) : rate_(sampleRate), bypass_(tempo == 1.0)
{
    if (bypass_)
        return;
    graph_ = avfilter_graph_alloc();
    frame_ = av_frame_alloc();
    if (!graph_ || !frame_)
        return;
    // The time base of one sample lets pts count samples: at 16000 Hz, pts 1024 is 64 ms.
    const QByteArray sourceArgs =
        QStringLiteral("sample_rate=%1:sample_fmt=flt:channel_layout=mono:time_base=1/%1").arg(sampleRate).toLatin1();
    const QByteArray tempoArgs = QByteArray::number(tempo, 'g', 6);
    AVFilterContext *atempo = nullptr;
    bool ok = avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", sourceArgs.constData(),
                                           nullptr, graph_) >= 0 &&
              avfilter_graph_create_filter(&atempo, avfilter_get_by_name("atempo"), "tempo",
                                           ("tempo=" + tempoArgs).constData(), nullptr, graph_) >= 0 &&
              avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                           graph_) >= 0;
    if (ok) {
        // process() reads the output as packed floats, so the sink accepts no other format. This
        // has to be set before the graph is configured.
        const AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
        ok = av_opt_set_int_list(sink_, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN) >= 0 &&
             avfilter_link(source_, 0, atempo, 0) >= 0 && avfilter_link(atempo, 0, sink_, 0) >= 0 &&
             avfilter_graph_config(graph_, nullptr) >= 0;
    }
    // Frees the filters too and nulls graph_; source_ and sink_ belong to the graph and are not
    // freed on their own.
    if (!ok)
        avfilter_graph_free(&graph_);
}

// Both calls accept a null pointer, as left by the bypass.
TempoStretch::~TempoStretch()
{
    avfilter_graph_free(&graph_);
    av_frame_free(&frame_);
}

// Appends to `out` without clearing it. A call may add nothing, since atempo holds samples back
// until it has enough; `end` makes it give out the rest, and no samples may follow.
void TempoStretch::process(const float *samples, size_t count, bool end, std::vector<float> &out)
{
    if (bypass_) {
        out.insert(out.end(), samples, samples + count);
        return;
    }
    if (!graph_)
        return;
    if (count > 0) {
        AVFrame *input = av_frame_alloc();
        input->format = AV_SAMPLE_FMT_FLT;
        input->sample_rate = rate_;
        input->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        input->nb_samples = int(count);
        input->pts = pts_;
        // Timestamps run on across calls, so the filter sees one unbroken stream.
        pts_ += qint64(count);
        if (av_frame_get_buffer(input, 0) >= 0) {
            std::memcpy(input->data[0], samples, count * sizeof(float));
            // KEEP_REF leaves this function its own reference, which the free below releases.
            av_buffersrc_add_frame_flags(source_, input, AV_BUFFERSRC_FLAG_KEEP_REF);
        }
        av_frame_free(&input);
    }
    if (end)
        av_buffersrc_add_frame_flags(source_, nullptr, 0);
    // Stops on a negative result, which means either that more input is needed or that the stream
    // has ended.
    while (av_buffersink_get_frame(sink_, frame_) >= 0) {
        const auto *data = reinterpret_cast<const float *>(frame_->data[0]);
        out.insert(out.end(), data, data + frame_->nb_samples);
        av_frame_unref(frame_);
    }
}

// A negative start becomes 0, and a tempo of zero or less becomes 1.
TimelinePlayer::TimelinePlayer(QStringList files, double from, double tempo)
    : files_(std::move(files)), from_(std::max(0.0, from)), tempo_(tempo > 0 ? tempo : 1.0),
      ring_(kRingFrames)
{
}

TimelinePlayer::~TimelinePlayer()
{
    stream_.reset();  // no fill() runs after this
    {
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

bool TimelinePlayer::start(SoundServer &server, QString *error)
{
    // Decoding begins before the stream opens, to give the ring a head start. If opening fails,
    // the worker stays until the destructor stops it. Call start() once: assigning over a running
    // std::thread terminates the program.
    worker_ = std::thread([this] { decode(); });
    PlaybackRequest request;
    request.streamName = QStringLiteral("Playback");
    request.format = AudioFormat{sampleRate, 1};
    request.fill = [this](float *out, size_t frames) { return fill(out, frames); };
    stream_ = server.openPlayback(request, error);
    return stream_ != nullptr;
}

// Returns how many frames were really written, fewer than `frames` when the ring runs short.
size_t TimelinePlayer::fill(float *out, size_t frames)
{
    size_t given = 0;
    {
        std::lock_guard lock(mutex_);
        given = std::min(frames, ringCount_);
        for (size_t i = 0; i < given; ++i)
            out[i] = ring_[(ringStart_ + i) % ring_.size()];
        ringStart_ = (ringStart_ + given) % ring_.size();
        ringCount_ -= given;
        // Extends the last run if it is of the same kind, else begins one at the current totals.
        // With 600 frames in the ring and 1024 asked for at the start, this notes 600 real frames
        // from 0, then a gap of 424 from 600.
        auto addRun = [&](qint64 length, bool real) {
            if (length <= 0)
                return;
            if (!runs_.empty() && runs_.back().real == real)
                runs_.back().length += length;
            else
                runs_.push_back({streamFrames_, realFrames_, length, real});
            streamFrames_ += length;
            if (real)
                realFrames_ += length;
        };
        addRun(qint64(given), true);
        addRun(qint64(frames - given), false);
    }
    // Notified after the lock is released, so the worker does not wake only to block on it.
    wake_.notify_all();
    return given;
}

void TimelinePlayer::decode()
{
    std::vector<std::unique_ptr<TrackReader>> readers;
    for (const QString &file : files_) {
        // A file that cannot be opened or moved to the start position is left out; the others
        // still play.
        if (auto reader = TrackReader::open(file, sampleRate)) {
            if (reader->seek(from_))
                readers.push_back(std::move(reader));
        }
    }
    TempoStretch stretch(sampleRate, tempo_);
    std::vector<float> mixed(kChunk), part(kChunk), out;
    // With nothing to play the loop still runs once and sets decoded_, so finished() can become
    // true.
    bool end = readers.empty() || !stretch.valid();
    while (true) {
        size_t longest = 0;
        if (!end) {
            std::fill(mixed.begin(), mixed.end(), 0.0f);
            for (auto &reader : readers) {
                const size_t got = reader->read(part.data(), kChunk);
                for (size_t i = 0; i < got; ++i)
                    mixed[i] += part[i];
                // The longest read sets the length of the chunk; tracks that ended earlier add
                // nothing to the zeroed mix.
                longest = std::max(longest, got);
            }
            // Sums can leave the range: 0.8 and 0.5 make 1.3, which is cut to 1.
            for (size_t i = 0; i < longest; ++i)
                mixed[i] = std::clamp(mixed[i], -1.0f, 1.0f);
            // The pass in which no reader gives a frame still goes on to process(), which flushes
            // the tail.
            end = longest == 0;
        }
        out.clear();
        if (stretch.valid())
            stretch.process(mixed.data(), longest, end, out);
        // Hand the result over as room frees up in the ring.
        size_t handed = 0;
        // Taken only after reading and stretching, so fill() does not wait for file work.
        std::unique_lock lock(mutex_);
        while (handed < out.size()) {
            wake_.wait(lock, [&] { return stopping_ || ringCount_ < ring_.size(); });
            if (stopping_)
                return;
            // With 7500 of 8000 places taken and 1200 frames to hand over, 500 go in now and 700
            // wait for fill().
            const size_t n = std::min(out.size() - handed, ring_.size() - ringCount_);
            for (size_t i = 0; i < n; ++i)
                ring_[(ringStart_ + ringCount_ + i) % ring_.size()] = out[handed + i];
            ringCount_ += n;
            handed += n;
        }
        producedFrames_ += qint64(out.size());
        if (end) {
            // Set under the same lock as the final producedFrames_, so finished() cannot pair it
            // with an older total.
            decoded_ = true;
            return;
        }
        if (stopping_)
            return;
    }
}

// The caller holds mutex_. With 600 real frames, a gap of 424 and 1000 real ones, `played` 1100
// gives 600 + 76 = 676. `played` must not go back: once old runs are dropped, a value before the
// first one kept gives 0.
qint64 TimelinePlayer::heardRealFrames(qint64 played)
{
    // Audio frames among the first `played` frames of the stream.
    qint64 real = 0;
    for (const Run &run : runs_) {
        if (run.streamStart >= played)
            break;
        real = run.realStart + (run.real ? std::min(run.length, played - run.streamStart) : 0);
    }
    // Runs wholly heard are summed up in the last of them: forget the older.
    while (runs_.size() > 2 && runs_[1].streamStart + runs_[1].length <= played)
        runs_.erase(runs_.begin());
    return real;
}

double TimelinePlayer::position()
{
    // Asked before locking, so mutex_, which fill() needs, is not held during a call into the
    // stream.
    const qint64 played = stream_ ? stream_->playedFrames() : 0;
    std::lock_guard lock(mutex_);
    // Heard frames are counted after stretching, so the tempo scales them back to recording time:
    // 16000 frames at 16000 Hz and tempo 1.5, started from 10 s, give 11.5 s.
    return from_ + double(heardRealFrames(played)) * tempo_ / sampleRate;
}

bool TimelinePlayer::finished()
{
    const qint64 played = stream_ ? stream_->playedFrames() : 0;
    std::lock_guard lock(mutex_);
    // An empty ring is not enough, as the stream may still hold frames it has taken but not
    // played.
    return decoded_ && ringCount_ == 0 && heardRealFrames(played) >= producedFrames_;
}
