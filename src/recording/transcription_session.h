#pragma once
#include "library/capture_record.h"
#include "speech/audio_buffer.h"

#include <QString>

#include <functional>
#include <optional>

// A live transcriber of one speaker. The owner sets the callbacks, opens it with
// the format it will feed, feeds converted buffers from the audio thread, starts
// it, and finishes it when the recording stops. Callbacks run on the main thread.
class TranscriptionSession
{
public:
    virtual ~TranscriptionSession() = default;

    std::function<void(const TranscriptSegment &)> onFinal;
    std::function<void(const QString &)> onVolatile;  // empty text clears
    std::function<void(const QString &)> onGaveUp;

    // Prepares the input so feeding may begin before the analyzer runs.
    virtual void open(const AudioFormat &format) = 0;
    // Launches the analyzer; `done` gets the format fed buffers must have, or
    // an error text. Called and completed on the main thread.
    virtual void start(const QString &locale,
                       std::function<void(std::optional<AudioFormat> format, const QString &error)> done) = 0;
    // Any thread (the audio thread); never blocks.
    virtual void feed(const AudioBuffer &buffer, float level) = 0;
    // Ends the input and waits (at most 2 s) for the last results; `done` runs
    // on the main thread.
    virtual void finish(std::function<void()> done) = 0;
    // Abandons a transcriber whose start failed.
    virtual void cancel() = 0;
};
