/*
 * Adds up seconds and bytes, testing the totals a buffer would lead to before keeping it.
 */
#include "speech/startup_buffer.h"

#include <cmath>

bool SpeechStartupBuffer::append(const AudioBuffer &buffer)
{
    if (overflowed)
        return false;
    // A rate of zero or less gives NaN, which fails the finite check below and so counts as an
    // overflow.
    const double d = buffer.format.sampleRate > 0 ? double(buffer.frames()) / buffer.format.sampleRate : NAN;
    const qint64 b = qint64(buffer.samples.size() * sizeof(float));
    if (std::isfinite(d) && d >= 0 && duration + d <= maximumDuration && bytes + b <= maximumBytes) {
        buffers.push_back(buffer);
        duration += d;
        bytes += b;
        return true;
    }
    clear();
    overflowed = true;
    return false;
}

void SpeechStartupBuffer::clear()
{
    buffers.clear();
    duration = 0;
    bytes = 0;
}
