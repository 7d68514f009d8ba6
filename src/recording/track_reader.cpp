/*
 * Decodes the audio stream of a file with FFmpeg and resamples it to mono float at the rate asked
 * for. read() pulls from a queue of decoded samples and calls decodeMore() until the queue holds
 * enough or the track is over; decodeMore() moves packets from the demuxer to the decoder and
 * frames through the resampler into the queue. Opening and seeking both leave the reader in a
 * placing state, in which take() drops or pads samples until the queue begins exactly at the
 * target. seek() therefore has to reset the demuxer position, decoder, resampler and queue
 * together.
 */
#include "recording/track_reader.h"

#include "library/media_file.h"
#include "library/text_utils.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

// Owns every FFmpeg object of the reader. The free functions accept null pointers, so open() may
// give up at any step and let the destructor release what exists by then.
struct TrackReader::State
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *swr = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int stream = -1;
    int rate = 16000;
    std::vector<float> pending;  // decoded, not yet read
    size_t pendingOffset = 0;
    bool demuxerDone = false;  // the decoder has been told the end
    bool ended = false;        // nothing more will be decoded
    // After opening or seeking: the sample the reader must stand at, placed
    // by the timestamp of the first frame decoded.
    bool placing = true;
    qint64 target = 0;

    ~State()
    {
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    AVStream *audio() const { return format->streams[stream]; }

    bool resetResampler()
    {
        // Starting afresh also discards samples the old resampler held back, which after a seek
        // belong to another place in the track.
        swr_free(&swr);
        AVChannelLayout in;
        // A decoder may know the number of channels but not their order; the default layout for
        // that number is used then, with mono as the least.
        if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&in, std::max(1, codec->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&in, &codec->ch_layout);
        AVChannelLayout out = AV_CHANNEL_LAYOUT_MONO;
        const int status = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, rate, &in, codec->sample_fmt,
                                               codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        return status >= 0 && swr_init(swr) >= 0;
    }

    // Appends converted samples that start at sample `first` of the track,
    // dropping or padding while placing.
    void take(const float *samples, qint64 count, qint64 first)
    {
        // With a target of 16000, a chunk of 1024 samples starting at 15000 loses its first 1000
        // and keeps 24. One ending at or before 16000 is dropped whole, and one starting at 16500
        // gets 500 zeros in front.
        if (placing) {
            if (first >= target) {
                // The track starts later than asked: what lies before is silence.
                pending.insert(pending.end(), size_t(first - target), 0.0f);
            } else if (first + count <= target) {
                // Still short of the target: remember where this chunk ended, so a following frame
                // without a timestamp can be placed after it.
                nextFirst = first + count;
                return;
            } else {
                samples += target - first;
                count -= target - first;
            }
            placing = false;
        }
        // Once placed, samples are simply appended and later timestamps are not looked at.
        pending.insert(pending.end(), samples, samples + count);
    }
    qint64 nextFirst = 0;  // where the next frame starts while placing, when it has no timestamp
};

TrackReader::TrackReader(std::unique_ptr<State> state) : d(std::move(state)) {}
TrackReader::~TrackReader() = default;

std::unique_ptr<TrackReader> TrackReader::open(const QString &path, int sampleRate, QString *error)
{
    auto fail = [&](const QString &why) -> std::unique_ptr<TrackReader> {
        if (error)
            *error = why;
        return nullptr;
    };
    // A track that does not decode is skipped, and playing reports nothing:
    // FFmpeg's complaints about broken packets and guessed lengths are noise.
    av_log_set_level(AV_LOG_FATAL);
    auto state = std::make_unique<State>();
    state->rate = sampleRate;
    // A FIFO or a device in place of a track would block or never end.
    if (!TextUtils::isRegularFile(path))
        return fail(QStringLiteral("not a regular file: %1").arg(path));
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&state->format, name.constData(), nullptr, nullptr) < 0) // reads: after isRegularFile
        return fail(QStringLiteral("cannot open %1").arg(path));
    if (avformat_find_stream_info(state->format, nullptr) < 0)
        return fail(QStringLiteral("cannot read %1").arg(path));
    const AVCodec *decoder = nullptr;
    state->stream = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (state->stream < 0 || !decoder)
        return fail(QStringLiteral("no audio in %1").arg(path));
    state->codec = avcodec_alloc_context3(decoder);
    if (!state->codec || avcodec_parameters_to_context(state->codec, state->audio()->codecpar) < 0 ||
        avcodec_open2(state->codec, decoder, nullptr) < 0)
        return fail(QStringLiteral("cannot decode %1").arg(path));
    if (!state->resetResampler())
        return fail(QStringLiteral("cannot convert %1").arg(path));
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->packet || !state->frame)
        return fail(QStringLiteral("out of memory"));
    return std::unique_ptr<TrackReader>(new TrackReader(std::move(state)));
}

double TrackReader::declaredDuration() const
{
    const AVStream *s = d->audio();
    // The stream's own length comes first, counted in its time base; the container's, which covers
    // all streams, is the fallback and is counted in AV_TIME_BASE units.
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
        return double(s->duration) * av_q2d(s->time_base);
    if (d->format->duration != AV_NOPTS_VALUE && d->format->duration > 0)
        return double(d->format->duration) / AV_TIME_BASE;
    return -1;
}

bool TrackReader::decodeMore()
{
    // True means a step was made, not that the queue grew: the frame may have been dropped while
    // placing, or still sit in the resampler. Callers loop and check the queue themselves.
    State &s = *d;
    if (s.ended)
        return false;
    for (;;) {
        const int received = avcodec_receive_frame(s.codec, s.frame);
        if (received == 0) {
            qint64 first = s.nextFirst;
            if (s.placing && s.frame->best_effort_timestamp != AV_NOPTS_VALUE) {
                const AVStream *stream = s.audio();
                const qint64 start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
                // Timestamps count from the stream's start time, in its time base. With a base of
                // 1/48000 and a start of 0, timestamp 72000 is 1.5 s, or sample 24000 at 16 kHz.
                first = qint64(std::llround(double(s.frame->best_effort_timestamp - start) * av_q2d(stream->time_base) * s.rate));
            }
            // An upper bound that includes what the resampler kept from earlier frames; the number
            // really written is `got`.
            const int room = swr_get_out_samples(s.swr, s.frame->nb_samples);
            std::vector<float> converted(size_t(std::max(room, 0)));
            auto *out = reinterpret_cast<uint8_t *>(converted.data());
            const int got = swr_convert(s.swr, &out, room, const_cast<const uint8_t **>(s.frame->extended_data),
                                        s.frame->nb_samples);
            av_frame_unref(s.frame);
            if (got > 0)
                s.take(converted.data(), got, first);
            return true;
        }
        if (received == AVERROR_EOF) {
            // Whatever the resampler still holds ends the track.
            std::vector<float> tail(4096);
            auto *out = reinterpret_cast<uint8_t *>(tail.data());
            const int got = swr_convert(s.swr, &out, int(tail.size()), nullptr, 0);
            if (got > 0)
                s.take(tail.data(), got, s.nextFirst);
            // Set even when the tail gave samples: they are reported now, and the next call
            // returns false at once.
            s.ended = true;
            return got > 0;
        }
        if (received != AVERROR(EAGAIN)) {
            avcodec_flush_buffers(s.codec);  // a broken frame: go on with the next packet
        }
        // After a flush the decoder asks for input again, even past the end of the file; stopping
        // here keeps the loop from running on.
        if (s.demuxerDone) {
            s.ended = true;
            return false;
        }
        // The decoder wants more input.
        const int readStatus = av_read_frame(s.format, s.packet);
        if (readStatus < 0) {
            // A null packet puts the decoder into draining: it hands out the frames it still
            // delays, then reports the end. A read error is treated like the end of the file.
            avcodec_send_packet(s.codec, nullptr);
            s.demuxerDone = true;
            continue;
        }
        // Packets of other streams are thrown away. The result of sending is not checked, so a
        // packet the decoder refuses is skipped.
        if (s.packet->stream_index == s.stream)
            avcodec_send_packet(s.codec, s.packet);
        av_packet_unref(s.packet);
    }
}

size_t TrackReader::read(float *out, size_t frames)
{
    State &s = *d;
    while (s.pending.size() - s.pendingOffset < frames && decodeMore()) {
    }
    const size_t available = std::min(frames, s.pending.size() - s.pendingOffset);
    std::memcpy(out, s.pending.data() + s.pendingOffset, available * sizeof(float));
    s.pendingOffset += available;
    // Erasing the front moves everything behind it, so it waits until the queue is used up or more
    // than 65536 read samples have piled up.
    if (s.pendingOffset > 65536 || s.pendingOffset == s.pending.size()) {
        s.pending.erase(s.pending.begin(), s.pending.begin() + ptrdiff_t(s.pendingOffset));
        s.pendingOffset = 0;
    }
    return available;
}

bool TrackReader::seek(double seconds)
{
    State &s = *d;
    // NaN, infinities and negative times all become the start.
    const double at = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    const AVStream *stream = s.audio();
    const qint64 start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const qint64 timestamp = start + qint64(at / av_q2d(stream->time_base));
    // Seeking backward lands at or before the sample, and the rest is decoded and dropped. If that
    // fails, going to the start of the stream still reaches the target, only with more to decode.
    if (av_seek_frame(s.format, s.stream, timestamp, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(s.format, s.stream, start, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Clears frames from the old position and also the drained state, without which a decoder that
    // had reached the end would take no more packets.
    avcodec_flush_buffers(s.codec);
    if (!s.resetResampler())
        return false;
    s.pending.clear();
    s.pendingOffset = 0;
    s.demuxerDone = false;
    s.ended = false;
    s.placing = true;
    s.target = qint64(std::llround(at * s.rate));
    s.nextFirst = 0;
    return true;
}

double TrackReader::playableLength(const QString &path)
{
    auto reader = open(path, 16000);
    if (!reader)
        return -1;
    // It must really decode: at least one sample comes out.
    float probe[256];
    const size_t first = reader->read(probe, 256);
    if (first == 0)
        return -1;
    const double declared = reader->declaredDuration();
    if (declared > 0)
        return declared;
    // The probe has already consumed these samples, so the count begins with them. 40000 frames in
    // all make 2.5 s.
    qint64 frames = qint64(first);
    std::vector<float> chunk(16000);
    while (const size_t got = reader->read(chunk.data(), chunk.size()))
        frames += qint64(got);
    return double(frames) / 16000.0;
}
