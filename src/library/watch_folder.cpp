/*
 * Decides whether a folder may be watched by comparing paths as text. Links can give one folder
 * two paths, so each side is first expanded to its spellings, and a match between any pair
 * refuses. Root and home are tested before the app's own folders, and the first match gives the
 * reason returned.
 */
#include "library/watch_folder.h"

#include "library/app_log.h"
#include "library/calendar_source.h"
#include "library/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>

namespace {

// Both spellings of a folder: as written (cleaned) and with links resolved
// as far as it exists (a watch folder may be made after the engine).
QStringList spellings(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    QStringList list{clean};
    QString existing = clean;
    QString rest;
    // Climbs to the nearest part that exists, keeping the missing tail in `rest`. For
    // "/home/ann/in/new", with "in" a link to "/data" and "new" not made yet, `rest` is "/new" and
    // the resolved spelling "/data/new".
    while (!QFileInfo::exists(existing) && existing != QStringLiteral("/") && !existing.isEmpty()) {
        rest.prepend(QLatin1Char('/') + QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (!real.isEmpty()) {
        // Cleaning again matters when `real` is "/": "//new" becomes "/new".
        const QString resolved = QDir::cleanPath(real + rest);
        if (resolved != clean)
            list << resolved;
    }
    return list;
}

bool isWithin(const QString &path, const QString &folder)
{
    // The added slash keeps "/home/ann2" out of "/home/ann"; the root already ends in one.
    return path == folder || path.startsWith(folder == QStringLiteral("/") ? folder : folder + QLatin1Char('/'));
}

// A folder that is no watch folder, and how a refusal names it.
struct Kept
{
    QString path;
    QString name;
};

QList<Kept> keptFolders(const QString &libraryRoot)
{
    QList<Kept> kept{{libraryRoot, QStringLiteral("the library")},
                     {QFileInfo(Settings::defaultPath()).path(), QStringLiteral("the app's settings folder")},
                     {QFileInfo(AppLog::url()).path(), QStringLiteral("the app's log folder")},
                     {QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Pelko"),
                      QStringLiteral("the app's cache folder")},
                     {calendarFilesRoot(), QStringLiteral("the calendars folder")}};
    // The spoken question's track and the agents' scratch folders.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        for (const char *name : {"/pelko", "/pelko-claude", "/pelko-codex"})
            kept.append({runtime + QLatin1String(name), QStringLiteral("the app's runtime folder")});
    return kept;
}

} // namespace

namespace WatchFolder {

std::optional<QString> refusal(const QString &folder, const QString &libraryRoot)
{
    const QStringList watched = spellings(folder);
    const QStringList homes = spellings(QDir::homePath());
    for (const QString &path : watched) {
        if (path == QStringLiteral("/"))
            return QStringLiteral("the root folder");
        for (const QString &home : homes) {
            // Equal paths must be settled first: isWithin holds for them too, and path.at below
            // needs a character after home's slash. With home "/home/ann", "/home/ann/.ssh" has
            // its dot at index 10 and no slash after it, so it is the hidden folder itself;
            // "/home/ann/.config/x" has a slash at 17, so it lies inside one.
            if (path == home)
                return QStringLiteral("the home folder");
            if (isWithin(home, path))
                return QStringLiteral("a folder that holds the home folder");
            // Dot folders of home belong to programs: keys, settings, mail.
            if (isWithin(path, home) && path.at(home.size() + (home == QStringLiteral("/") ? 0 : 1)) == QLatin1Char('.'))
                return path.indexOf(QLatin1Char('/'), home.size() + 1) < 0
                           ? QStringLiteral("a hidden folder of the home folder")
                           : QStringLiteral("inside a hidden folder of the home folder");
        }
    }
    for (const Kept &kept : keptFolders(libraryRoot)) {
        // An empty path would seem to hold every absolute path, since isWithin would then test
        // only for a leading "/".
        if (kept.path.isEmpty())
            continue;
        for (const QString &keptPath : spellings(kept.path))
            for (const QString &path : watched) {
                // The kept folder itself also passes this test and is reported as inside.
                if (isWithin(path, keptPath))
                    return QStringLiteral("inside ") + kept.name;
                if (isWithin(keptPath, path))
                    return QStringLiteral("a folder that holds ") + kept.name;
            }
    }
    return std::nullopt;
}

} // namespace WatchFolder
