#pragma once
#include "speech/audio_buffer.h"

#include <memory>

struct SwrContext;

// Converts float audio from one rate and channel count to another, keeping the
// resampler's state from buffer to buffer so a stream converts seamlessly.
class AudioConverter
{
public:
    AudioConverter(const AudioFormat &from, const AudioFormat &to);
    ~AudioConverter();
    AudioConverter(const AudioConverter &) = delete;
    AudioConverter &operator=(const AudioConverter &) = delete;

    bool valid() const { return valid_; }
    const AudioFormat &from() const { return from_; }
    const AudioFormat &to() const { return to_; }

    // Converts one buffer of the source format. Returns the converted audio
    // (valid until the next call), or nothing when the conversion failed or
    // produced no frame yet (the resampler holds a few frames back at first).
    const AudioBuffer *convert(const AudioBuffer &input);

private:
    AudioFormat from_;
    AudioFormat to_;
    SwrContext *swr_ = nullptr;
    bool valid_ = false;
    AudioBuffer output_;
};
