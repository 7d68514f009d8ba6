#pragma once
#include <QString>

#include <sndfile.h>

#include <optional>
#include <stdexcept>

// Track files of a capture: "<track>.caf" (16 kHz mono 16-bit little-endian PCM)
// while recording, packed afterwards into "<track>.m4a" (AAC, 16 kHz mono,
// 32 kbit/s). Stateless; packing runs on background threads only, and never on
// a folder whose recording is still writing its tracks.
namespace AudioArchive {

constexpr int sampleRate = 16000;
constexpr int channels = 1;
constexpr int archiveBitRate = 32000;

// The format of track files: CAF, 16000 Hz, one channel, 16-bit little-endian
// integer PCM.
SF_INFO recordingSettings();

// Creates (or truncates) a track file with recordingSettings() and returns it
// open for writing; nullptr on failure, with the reason in *error when given.
// The header is rewritten after every write, so a track cut short by a crash
// still reads back with every frame written before it. Close with sf_close().
SNDFILE *createTrackFile(const QString &path, QString *error = nullptr);

// The file to play for a track ("me" or "them"): the .m4a, else the .caf.
std::optional<QString> playableURL(const QString &folder, const QString &track);

// Packs every "*.caf" directly inside the folder, one after another. Reports
// nothing: each track's result is logged with the tag "audio", and a track
// that fails keeps its .caf for the next attempt.
void packAll(const QString &folder);

// The steps behind packAll, reachable for tests only.
namespace detail {

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
    QString description() const { return QString::fromUtf8(what()); }
};

// Packs one "<name>.caf" into "<name>.m4a" by way of "<name>.partial.m4a".
void pack(const QString &cafPath);

// Encodes the source track into a new M4A at the destination and returns the
// number of frames read; a source without frames returns 0 and creates no
// file. Throws Failure when reading, encoding, writing or finalising fails;
// the destination may then be left incomplete.
qint64 copy(const QString &source, const QString &destination);

} // namespace detail

} // namespace AudioArchive
