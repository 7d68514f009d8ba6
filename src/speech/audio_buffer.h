#pragma once
#include <QtGlobal>

#include <vector>

// Audio as it flows through the recording: interleaved 32-bit float samples.
struct AudioFormat
{
    int sampleRate = 16000;
    int channels = 1;
    bool operator==(const AudioFormat &) const = default;
};

struct AudioBuffer
{
    AudioFormat format;
    std::vector<float> samples;  // interleaved, frames() * format.channels values

    qint64 frames() const { return format.channels > 0 ? qint64(samples.size()) / format.channels : 0; }
    double duration() const { return format.sampleRate > 0 ? double(frames()) / format.sampleRate : 0.0; }
};
