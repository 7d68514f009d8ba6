/*
 * Wraps libswresample for interleaved float audio. The constructor decides between three states:
 * unusable, a plain copy when both formats are equal, or a configured resampler; convert() follows
 * that choice. Its result lives in one output buffer that every call reuses, so a caller must
 * finish with it before converting again.
 */
#include "speech/audio_converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

AudioConverter::AudioConverter(const AudioFormat &from, const AudioFormat &to) : from_(from), to_(to)
{
    output_.format = to;
    // Leaves the converter invalid, and convert() then returns nothing for any input.
    if (from.sampleRate <= 0 || from.channels <= 0 || to.sampleRate <= 0 || to.channels <= 0)
        return;
    if (from == to) {
        // With no resampler allocated, the null pointer is what tells convert() to copy.
        valid_ = true;  // a plain copy
        return;
    }
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, from.channels);
    av_channel_layout_default(&outLayout, to.channels);
    int status = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_FLT, to.sampleRate, &inLayout, AV_SAMPLE_FMT_FLT,
                                     from.sampleRate, 0, nullptr);
    if (status >= 0 && swr_) {
        // Mixing down averages the channels instead of summing them, so a
        // full-scale stereo signal stays full scale in mono.
        av_opt_set_double(swr_, "rematrix_maxval", 1.0, 0);
        // Options count only if set before this call.
        status = swr_init(swr_);
    }
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    valid_ = status >= 0 && swr_;
    if (!valid_)
        swr_free(&swr_);
}

AudioConverter::~AudioConverter()
{
    swr_free(&swr_);
}

const AudioBuffer *AudioConverter::convert(const AudioBuffer &input)
{
    if (!valid_ || input.format != from_)
        return nullptr;
    const qint64 frames = input.frames();
    if (frames <= 0)
        return nullptr;
    if (!swr_) {
        // Copies whole frames only: 5 samples of stereo are 2 frames, so the fifth is left out.
        output_.samples.assign(input.samples.begin(), input.samples.begin() + frames * from_.channels);
        return &output_;
    }
    // Room for the converted frames plus a margin for what the resampler held back.
    const qint64 capacity = qint64(double(to_.sampleRate) / from_.sampleRate * double(frames)) + 64;
    // For 480 frames from 48 kHz to 16 kHz the capacity is 160 + 64 = 224 frames.
    output_.samples.resize(size_t(capacity) * size_t(to_.channels));
    auto *out = reinterpret_cast<uint8_t *>(output_.samples.data());
    const auto *in = reinterpret_cast<const uint8_t *>(input.samples.data());
    const int converted = swr_convert(swr_, &out, int(capacity), &in, int(frames));
    if (converted <= 0)
        return nullptr;
    // Cut back to what was really converted, since frames() is worked out from the size of this
    // vector.
    output_.samples.resize(size_t(converted) * size_t(to_.channels));
    return &output_;
}
