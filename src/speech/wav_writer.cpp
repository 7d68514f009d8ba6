/*
 * Turns captured audio into a 16-bit PCM WAV file. create() makes the file with a 44-byte header
 * that announces no samples, write() converts each buffer and appends it, and finish() returns to
 * the start to write the header again with the real size. The byte count links these steps: it
 * grows only after a complete append and is what the final header reports. Nothing here locks, so
 * calls on one writer must not overlap.
 */
#include "speech/wav_writer.h"

#include "library/library_writes.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>

namespace {

void fail(WavWriterError *error, WavWriterError::Kind kind, qint64 value = 0, const QString &fileError = {})
{
    if (error)
        *error = WavWriterError{kind, value, fileError};
}

void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Full scale maps to ±32767; beyond it is clipped, and a NaN (which no
// comparison catches) becomes silence rather than an undefined conversion.
qint16 fromUnit(double x)
{
    if (std::isnan(x))
        return 0;
    // 0.5 becomes 16383.5 and rounds to 16384, -0.5 to -16384. Both ends stop at 32767 in size, so
    // -32768 does not come out of here.
    const double y = x < -1 ? -32767.0 : std::min(x, 1.0) * 32767.0;
    return qint16(std::round(y));  // std::round: halves away from zero
}

double roundedRate(double sampleRate)
{
    return std::round(sampleRate);
}

} // namespace

// The view borrows the samples: the buffer must outlive it and must not be resized meanwhile.
PcmBufferView PcmBufferView::of(const AudioBuffer &buffer)
{
    PcmBufferView view;
    view.format = Format::float32;
    view.channels = buffer.format.channels;
    view.frames = buffer.frames();
    view.interleaved = true;
    view.data = {buffer.samples.data()};
    return view;
}

QString WavWriterError::description() const
{
    switch (kind) {
    case Kind::invalidChannelCount:
        return QStringLiteral("Invalid WAV channel count: %1.").arg(value);
    case Kind::unsupportedFormat:
        return QStringLiteral("Unsupported PCM buffer format: %1.").arg(value);
    case Kind::alreadyFinished:
        return QStringLiteral("The WAV writer has already finished.");
    case Kind::formatChanged:
        return QStringLiteral("The capture audio format changed while writing WAV data.");
    case Kind::missingAudioData:
        return QStringLiteral("The capture buffer did not contain readable audio data.");
    case Kind::fileTooLarge:
        return QStringLiteral("The captured WAV file exceeded the WAV size limit.");
    case Kind::file:
        return fileError;
    }
    return {};
}

PcmWavWriter::PcmWavWriter(const QString &path, double sampleRate, int channelCount)
    : file_(path), sampleRate_(sampleRate), channelCount_(channelCount)
{
}

std::unique_ptr<PcmWavWriter> PcmWavWriter::create(const QString &path, double sampleRate, int channelCount,
                                                   WavWriterError *error)
{
    if (channelCount < 1) {
        fail(error, WavWriterError::Kind::invalidChannelCount, channelCount);
        return nullptr;
    }
    // A rate that is not finite cannot be converted to the header's integer field, and zero
    // describes no playable sound; 16000 replaces them instead of failing the recording.
    if (!std::isfinite(sampleRate) || sampleRate <= 0)
        sampleRate = 16000;
    std::unique_ptr<PcmWavWriter> writer(new PcmWavWriter(path, sampleRate, channelCount));
    if (!LibraryWrites::makeFolder(QFileInfo(path).absolutePath())) {
        fail(error, WavWriterError::Kind::file, 0, QStringLiteral("cannot make the folder of ") + path);
        return nullptr;
    }
    // Asked before the removal below, so a refused path keeps the file it has.
    if (const auto refused = LibraryWrites::refusal(path)) {
        fail(error, WavWriterError::Kind::file, 0, *refused);
        return nullptr;
    }
    // NewOnly fails on an existing file, so the old one has to go first.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        fail(error, WavWriterError::Kind::file, 0, QStringLiteral("cannot replace ") + path);
        return nullptr;
    }
    // Created owner-only from the first byte: the recording holds the user's voice.
    if (!writer->file_.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !writer->file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || writer->file_.write(header(sampleRate, channelCount, 0)) != 44 || !writer->file_.flush()) {
        fail(error, WavWriterError::Kind::file, 0, writer->file_.errorString());
        return nullptr;
    }
    return writer;
}

// Any error is dropped here; a caller that needs to know whether the header was patched calls
// finish() itself beforehand.
PcmWavWriter::~PcmWavWriter()
{
    finish();
}

QByteArray PcmWavWriter::header(double sampleRate, int channelCount, quint32 dataByteCount)
{
    const auto rate = quint32(roundedRate(sampleRate));
    QByteArray out;
    out.reserve(44);
    out.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 remaining header bytes plus the data, so
    // 1000 bytes of samples give 1036.
    put32(out, dataByteCount + 36);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    put32(out, 16);
    put16(out, 1);
    put16(out, quint16(channelCount));
    put32(out, rate);
    // Bytes per second, then bytes per frame: 16000 Hz in stereo gives 64000 and 4.
    put32(out, rate * quint32(channelCount) * 2);
    put16(out, quint16(channelCount * 2));
    put16(out, 16);
    out.append("data", 4);
    put32(out, dataByteCount);
    return out;
}

std::optional<QByteArray> PcmWavWriter::pcm16(const PcmBufferView &buffer, WavWriterError *error)
{
    using Format = PcmBufferView::Format;
    const qint64 frames = buffer.frames;
    const int channels = buffer.channels;
    // Tested ahead of format and data, so an empty buffer yields empty bytes and no error, even
    // without a data pointer.
    if (frames <= 0 || channels <= 0)
        return QByteArray();
    // The second test catches raw values past the end of the enum.
    if (buffer.format == Format::other || int(buffer.format) > int(Format::int32)) {
        fail(error, WavWriterError::Kind::unsupportedFormat, qint64(buffer.format));
        return std::nullopt;
    }
    // Each block is checked before the conversion starts, so the loop below does not meet a null
    // pointer.
    const size_t blocks = buffer.interleaved ? 1 : size_t(channels);
    for (size_t i = 0; i < blocks; ++i) {
        if (i >= buffer.data.size() || !buffer.data[i]) {
            fail(error, WavWriterError::Kind::missingAudioData);
            return std::nullopt;
        }
    }
    QByteArray out(frames * channels * 2, Qt::Uninitialized);
    char *dst = out.data();
    for (qint64 f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const void *block = buffer.interleaved ? buffer.data[0] : buffer.data[size_t(c)];
            // Frame 3, channel 1 of a stereo buffer is sample 7 when interleaved, and sample 3 of
            // the second block when planar. The output is interleaved in both cases.
            const qint64 index = buffer.interleaved ? f * channels + c : f;
            qint16 v = 0;
            switch (buffer.format) {
            case Format::float32:
                v = fromUnit(double(static_cast<const float *>(block)[index]));
                break;
            case Format::float64:
                v = fromUnit(static_cast<const double *>(block)[index]);
                break;
            // Copied without scaling, so -32768 survives here, unlike in the other formats.
            case Format::int16:
                v = static_cast<const qint16 *>(block)[index];
                break;
            case Format::int32:
                // The largest value gives exactly 1.0 and so 32767; the smallest falls just below
                // -1 and is clipped to -32767.
                v = fromUnit(double(static_cast<const qint32 *>(block)[index]) / 2147483647.0);
                break;
            case Format::other:
                break;
            }
            qToLittleEndian(v, dst);
            dst += 2;
        }
    }
    return out;
}

bool PcmWavWriter::write(const PcmBufferView &buffer, WavWriterError *error)
{
    if (finished_) {
        fail(error, WavWriterError::Kind::alreadyFinished);
        return false;
    }
    // The header holds one channel count for the whole file, so another count would misalign the
    // frames that follow. The sample format may differ between buffers, as each is converted on
    // its own.
    if (buffer.channels != channelCount_) {
        fail(error, WavWriterError::Kind::formatChanged);
        return false;
    }
    const auto bytes = pcm16(buffer, error);
    if (!bytes)
        return false;
    if (bytes->isEmpty())
        return true;
    // Added in 64 bits, since a 32-bit sum could wrap past the check. At the limit itself,
    // 4294967259 + 36 is 4294967295, the most the RIFF size field can hold.
    if (quint64(dataByteCount_) + quint64(bytes->size()) > maximumDataBytes) {
        fail(error, WavWriterError::Kind::fileTooLarge);
        return false;
    }
    if (file_.write(*bytes) != bytes->size()) {
        fail(error, WavWriterError::Kind::file, 0, file_.errorString());
        return false;
    }
    dataByteCount_ += quint32(bytes->size());
    return true;
}

bool PcmWavWriter::finish(WavWriterError *error)
{
    if (finished_)
        return true;
    // Set before the patching, so a failure is not retried: later calls return true, and only the
    // first call's result tells whether the header was written.
    finished_ = true;
    const bool ok = file_.seek(0) && file_.write(header(sampleRate_, channelCount_, dataByteCount_)) == 44 && file_.flush();
    if (!ok)
        fail(error, WavWriterError::Kind::file, 0, file_.errorString());
    file_.close();
    return ok;
}
