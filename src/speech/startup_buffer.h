#pragma once
#include "speech/audio_buffer.h"

#include <vector>

// The microphone's buffers captured before the analyzer can take them, held
// in order so the first words of a dictation are not lost. Bounded by a
// duration and a byte count (both inclusive); the first buffer past either
// limit empties it for good: it refuses everything after that.
struct SpeechStartupBuffer
{
    std::vector<AudioBuffer> buffers;
    double duration = 0;  // seconds held
    qint64 bytes = 0;     // bytes of sample data held
    bool overflowed = false;
    double maximumDuration = 10.0;
    qint64 maximumBytes = 8 * 1024 * 1024;

    // True when held, false when refused.
    bool append(const AudioBuffer &buffer);
    // Empties the running totals; an overflow stays marked.
    void clear();
};
