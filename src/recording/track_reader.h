#pragma once
#include <QString>

#include <memory>
#include <vector>

// Reads a track file (the .caf being recorded or its packed .m4a, or any
// audio FFmpeg reads) as mono 32-bit float samples at one rate, from the
// start or from any exact sample. Not thread-safe: one thread at a time.
class TrackReader
{
public:
    // Opens the file's first audio stream; nullptr when it has none or cannot
    // be opened or decoded, with the reason in *error when given.
    static std::unique_ptr<TrackReader> open(const QString &path, int sampleRate, QString *error = nullptr);
    ~TrackReader();
    TrackReader(const TrackReader &) = delete;
    TrackReader &operator=(const TrackReader &) = delete;

    // The length the file declares, in seconds; negative when it declares none.
    double declaredDuration() const;
    // Writes up to `frames` frames; fewer only at the end of the track (0 once
    // it is over). A packet that does not decode is skipped.
    size_t read(float *out, size_t frames);
    // Stands at the sample at `seconds` (the start for a negative time): the
    // file seeks to the packet before it, and what is decoded up to the
    // sample is dropped. False when the file cannot seek.
    bool seek(double seconds);

    // The length in seconds of a track that really decodes: the declared one
    // when the file declares it, otherwise counted by decoding it whole.
    // Negative when the file cannot be opened or decoded.
    static double playableLength(const QString &path);

    struct State;

private:
    explicit TrackReader(std::unique_ptr<State> state);
    bool decodeMore();
    std::unique_ptr<State> d;
};
