#pragma once
#include <QString>

#include <memory>

struct sf_private_tag;

// A track file being recorded: 16 kHz mono 16-bit little-endian PCM in a CAF
// container. Float samples beyond ±1 are clipped, not wrapped. The header is
// brought up to date with every write, so a file cut off by a crash still
// opens with the audio written so far.
class TrackFile
{
public:
    static constexpr int sampleRate = 16000;
    static constexpr int channels = 1;

    // Creates (or replaces) the file; nothing, with `error` filled, on failure.
    static std::unique_ptr<TrackFile> create(const QString &path, QString *error);
    ~TrackFile();
    TrackFile(const TrackFile &) = delete;
    TrackFile &operator=(const TrackFile &) = delete;

    // Appends mono float samples; false, with `error` filled, when not all were written.
    bool write(const float *samples, qint64 frames, QString *error);
    qint64 framesWritten() const { return frames_; }
    // Brings the header up to date a last time and closes the file; false,
    // with `error` filled, when the header or the close did not reach the
    // disk (libsndfile's own close keeps that to itself). It waits for the
    // disk: never on the main thread. A second call does nothing.
    bool close(QString *error = nullptr);

private:
    explicit TrackFile(sf_private_tag *file) : file_(file) {}
    sf_private_tag *file_;
    qint64 frames_ = 0;
};
