#pragma once
#include "speech/audio_buffer.h"

#include <QFile>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Samples as a capture device may hand them over: one of four linear PCM
// formats, interleaved (one block) or planar (one block per channel).
struct PcmBufferView
{
    enum class Format { other = 0, float32 = 1, float64 = 2, int16 = 3, int32 = 4 };
    Format format = Format::float32;
    int channels = 1;
    qint64 frames = 0;
    bool interleaved = true;
    std::vector<const void *> data;  // one block when interleaved, else one per channel (null = missing)

    static PcmBufferView of(const AudioBuffer &buffer);
};

struct WavWriterError
{
    enum class Kind { invalidChannelCount, unsupportedFormat, alreadyFinished, formatChanged, missingAudioData, fileTooLarge, file };
    Kind kind = Kind::file;
    qint64 value = 0;  // the channel count or the format's raw value
    QString fileError;

    QString description() const;
};

// A RIFF/WAVE file of 16-bit PCM that grows buffer by buffer and carries a
// well-formed header all along: sizes 0 at first, patched by finish() (or on
// destruction). Readable and writable by its owner only. Float samples beyond
// full scale are clipped to ±32767; NaN is written as silence.
class PcmWavWriter
{
public:
    static constexpr quint32 maximumDataBytes = 4294967259u;  // 2^32 - 1 - 36

    // Replaces any file at `path`; nothing when the file cannot be made.
    static std::unique_ptr<PcmWavWriter> create(const QString &path, double sampleRate, int channelCount,
                                                WavWriterError *error = nullptr);
    ~PcmWavWriter();

    bool write(const PcmBufferView &buffer, WavWriterError *error = nullptr);
    bool write(const AudioBuffer &buffer, WavWriterError *error = nullptr) { return write(PcmBufferView::of(buffer), error); }
    // Patches the header and closes the file; a second call does nothing.
    bool finish(WavWriterError *error = nullptr);

    QString path() const { return file_.fileName(); }
    quint32 dataByteCount() const { return dataByteCount_; }

    static QByteArray header(double sampleRate, int channelCount, quint32 dataByteCount);
    // The buffer's samples as little-endian 16-bit integers, frame by frame.
    static std::optional<QByteArray> pcm16(const PcmBufferView &buffer, WavWriterError *error);

private:
    PcmWavWriter(const QString &path, double sampleRate, int channelCount);
    QFile file_;
    double sampleRate_;
    int channelCount_;
    quint32 dataByteCount_ = 0;
    bool finished_ = false;
};
