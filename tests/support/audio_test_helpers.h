#pragma once
// Small signal helpers shared by the recording tests.
#include "speech/sound_server.h"
#include "speech/audio_buffer.h"
#include "recording/audio_archive.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <sndfile.h>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace AudioTest {

// The descriptor this process holds open on the file, or -1: a track file
// still open, or closed.
inline int openDescriptor(const QString &path)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &entry : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (!file.isEmpty() && QFile::symLinkTarget(descriptors.filePath(entry)) == file)
            return entry.toInt();
    }
    return -1;
}

// A disk that is full from now on for a file held open: whatever is written
// through the descriptor open on it fails (ENOSPC), the file itself stays as
// it was. False when no descriptor is open on it.
inline bool fillDiskUnder(const QString &path)
{
    const int open = openDescriptor(path);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    const bool done = open >= 0 && full >= 0 && ::dup2(full, open) == open;
    if (full >= 0)
        ::close(full);
    return done;
}

// A sine tone, the same on every channel.
inline AudioBuffer tone(AudioFormat format, double seconds, double frequency = 440.0, double amplitude = 0.5)
{
    AudioBuffer buffer{format, {}};
    const qint64 frames = qint64(seconds * format.sampleRate);
    buffer.samples.resize(size_t(frames * format.channels));
    for (qint64 i = 0; i < frames; ++i) {
        const float value = float(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / format.sampleRate));
        for (int c = 0; c < format.channels; ++c)
            buffer.samples[size_t(i * format.channels + c)] = value;
    }
    return buffer;
}

// Cuts a buffer into pieces of `frames` frames (the last one may be shorter).
inline std::vector<AudioBuffer> split(const AudioBuffer &whole, qint64 frames)
{
    std::vector<AudioBuffer> pieces;
    const qint64 total = whole.frames();
    for (qint64 start = 0; start < total; start += frames) {
        const qint64 count = std::min(frames, total - start);
        AudioBuffer piece{whole.format, {}};
        piece.samples.assign(whole.samples.begin() + start * whole.format.channels,
                             whole.samples.begin() + (start + count) * whole.format.channels);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

struct SoundFile
{
    SF_INFO info{};
    std::vector<float> samples;  // first channel
    bool ok = false;
};

inline SoundFile readSoundFile(const QString &path)
{
    SoundFile file;
    SNDFILE *handle = sf_open(QFile::encodeName(path).constData(), SFM_READ, &file.info);
    if (!handle)
        return file;
    std::vector<float> all(size_t(file.info.frames * file.info.channels));
    const sf_count_t read = sf_readf_float(handle, all.data(), file.info.frames);
    sf_close(handle);
    for (sf_count_t i = 0; i < read; ++i)
        file.samples.push_back(all[size_t(i * file.info.channels)]);
    file.ok = true;
    return file;
}

inline double rms(const std::vector<float> &samples, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

// Writes a 16-bit WAV file (for paplay).
inline bool writeWav(const QString &path, const AudioBuffer &buffer)
{
    SF_INFO info{};
    info.samplerate = buffer.format.sampleRate;
    info.channels = buffer.format.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *handle = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!handle)
        return false;
    sf_writef_float(handle, buffer.samples.data(), buffer.frames());
    sf_close(handle);
    return true;
}

// Why the test sound server cannot be used ("pelko_out" and the virtual
// microphone's "pelko_micsink", fed with paplay); empty when it can.
inline QString testServerProblem(SoundServer &server)
{
    if (!server.available())
        return "No PulseAudio server: run `eval \"$(bash scripts/test-services.sh)\"` first";
    bool out = false, micsink = false;
    for (const SoundSink &sink : server.sinks()) {
        out |= sink.name == "pelko_out";
        micsink |= sink.name == "pelko_micsink";
    }
    if (!out || !micsink)
        return "The test sinks pelko_out and pelko_micsink are missing: run scripts/test-services.sh";
    if (QStandardPaths::findExecutable("paplay").isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty())
        return "paplay and pactl are needed (pulseaudio-utils)";
    return {};
}

// Writes "<track>.caf" into the folder with the app's track writer: a tone of
// the given length at 16 kHz; with `packed`, packs it to "<track>.m4a" (the
// .caf goes). Returns the path written, empty on failure.
inline QString writeToneTrack(const QString &folder, const QString &track, double seconds, double frequency,
                              bool packed, double amplitude = 0.4)
{
    QDir().mkpath(folder);
    const QString caf = folder + "/" + track + ".caf";
    SNDFILE *file = AudioArchive::createTrackFile(caf);
    if (!file)
        return {};
    const AudioBuffer buffer = tone(AudioFormat{AudioArchive::sampleRate, 1}, seconds, frequency, amplitude);
    sf_writef_float(file, buffer.samples.data(), buffer.frames());
    sf_close(file);
    if (!packed)
        return caf;
    try {
        AudioArchive::detail::pack(caf);
    } catch (const AudioArchive::detail::Failure &) {
        return {};
    }
    return folder + "/" + track + ".m4a";
}

} // namespace AudioTest
