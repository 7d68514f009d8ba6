#include "library/watch_folder.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Both spellings of a folder: as written (cleaned) and with links resolved
// as far as it exists (a watch folder may be made after the engine).
QStringList spellings(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    QStringList list{clean};
    QString existing = clean;
    QString rest;
    while (!QFileInfo::exists(existing) && existing != QStringLiteral("/") && !existing.isEmpty()) {
        rest.prepend(QLatin1Char('/') + QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (!real.isEmpty()) {
        const QString resolved = QDir::cleanPath(real + rest);
        if (resolved != clean)
            list << resolved;
    }
    return list;
}

bool isWithin(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder == QStringLiteral("/") ? folder : folder + QLatin1Char('/'));
}

} // namespace

namespace WatchFolder {

std::optional<QString> refusal(const QString &folder, const QString &libraryRoot)
{
    const QStringList watched = spellings(folder);
    const QStringList libraries = spellings(libraryRoot);
    const QStringList homes = spellings(QDir::homePath());
    for (const QString &path : watched) {
        if (path == QStringLiteral("/"))
            return QStringLiteral("the root folder");
        if (homes.contains(path))
            return QStringLiteral("the home folder");
        for (const QString &library : libraries)
            if (isWithin(path, library))
                return QStringLiteral("inside the library");
    }
    return std::nullopt;
}

} // namespace WatchFolder
