#include "recording/audio_archive.h"

#include <QFileInfo>

namespace AudioArchive {

std::optional<QString> playableURL(const QString &folder, const QString &track)
{
    for (const char *ext : {"m4a", "caf"}) {
        const QString path = folder + QLatin1Char('/') + track + QLatin1Char('.') + QLatin1String(ext);
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

void packAll(const QString &)
{
    // Packing lands with the FFmpeg encoder.
}

} // namespace AudioArchive
