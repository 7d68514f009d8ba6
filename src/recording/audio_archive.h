#pragma once
#include <QString>

#include <optional>

// Track files of a capture: "<track>.caf" (16 kHz mono 16-bit little-endian PCM)
// while recording, packed afterwards into "<track>.m4a" (AAC, 16 kHz mono,
// 32 kbit/s). Stateless; packing runs on background threads only.
namespace AudioArchive {

constexpr int sampleRate = 16000;
constexpr int channels = 1;
constexpr int archiveBitRate = 32000;

// The file to play for a track ("me" or "them"): the .m4a, else the .caf.
std::optional<QString> playableURL(const QString &folder, const QString &track);

// Packs every "*.caf" directly inside the folder, one after another.
void packAll(const QString &folder);

} // namespace AudioArchive
