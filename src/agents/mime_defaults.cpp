#include "agents/mime_defaults.h"

#include "library/desktop_entry.h"
#include "library/text_utils.h"
#include "library/xdg_folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace MimeDefaults {

namespace {

// The groups of a desktop-style key file ("[Name]") with their keys, in lower
// case, and the semicolon-separated lists they hold. A missing or unreadable
// file has none; lines that are neither a group nor a key are passed over.
using Group = QHash<QString, QStringList>;
QHash<QString, Group> readKeyFile(const QString &path)
{
    QHash<QString, Group> groups;
    // Regular files only: a pipe or a device in these folders is passed over.
    const std::optional<QByteArray> bytes = TextUtils::readFile(path);
    if (!bytes)
        return groups;
    QString group;
    bool inGroup = false;
    for (const QByteArray &raw : bytes->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            group = QString::fromUtf8(line.mid(1, line.size() - 2));
            inGroup = true;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inGroup || equals <= 0)
            continue;
        QStringList items;
        for (const QByteArray &item : line.mid(equals + 1).split(';')) {
            const QString trimmed = QString::fromUtf8(item).trimmed();
            if (!trimmed.isEmpty())
                items.append(trimmed);
        }
        groups[group].insert(QString::fromUtf8(line.left(equals)).trimmed().toLower(), items);
    }
    return groups;
}

struct Folders
{
    QStringList lists;         // the mimeapps.list files, most important first
    QStringList applications;  // the applications folders, most important first
};

Folders folders()
{
    const QString home = QDir::homePath();
    Folders found;
    found.applications =
        XdgFolders::fromVariable("XDG_DATA_HOME", {home + QStringLiteral("/.local/share")})
        + XdgFolders::fromVariable("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    for (QString &folder : found.applications)
        folder += QStringLiteral("/applications");
    QStringList desktops;
    for (const QString &desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops.append(desktop.toLower());
    const QStringList listFolders = XdgFolders::fromVariable("XDG_CONFIG_HOME", {home + QStringLiteral("/.config")})
                                    + XdgFolders::fromVariable("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")})
                                    + found.applications;
    for (const QString &folder : listFolders) {
        for (const QString &desktop : desktops)
            found.lists.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        found.lists.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return found;
}

// Whether the entry of an id lies in one applications folder: "a-b.desktop"
// may also be "b.desktop" in its subfolder "a".
bool entryIn(const QString &folder, const QString &id)
{
    if (QFileInfo(folder + QLatin1Char('/') + id).isFile())
        return true;
    for (qsizetype dash = id.indexOf(QLatin1Char('-')); dash > 0; dash = id.indexOf(QLatin1Char('-'), dash + 1)) {
        const QString sub = folder + QLatin1Char('/') + id.left(dash);
        if (QFileInfo(sub).isDir() && entryIn(sub, id.mid(dash + 1)))
            return true;
    }
    return false;
}

bool installed(const Folders &found, const QString &id)
{
    // An id names an entry; it never leads out of the applications folders.
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
        return false;
    return std::any_of(found.applications.cbegin(), found.applications.cend(),
                       [&](const QString &folder) { return entryIn(folder, id); });
}

// The applications of one folder that say they open the type: its
// "mimeinfo.cache", or where there is none (a user's own folder, as a rule)
// the MimeType of each of its entries, by id.
QStringList associated(const QString &folder, const QString &type)
{
    const QString cache = folder + QStringLiteral("/mimeinfo.cache");
    if (QFileInfo::exists(cache))
        return readKeyFile(cache).value(QStringLiteral("MIME Cache")).value(type);
    QStringList ids;
    QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString id = QDir(folder).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
        const std::optional<DesktopEntry> entry = DesktopEntry::read(path, id);
        if (entry && entry->mimeTypes.contains(type, Qt::CaseInsensitive))
            ids.append(id);
    }
    ids.sort();
    return ids;
}

} // namespace

QString defaultApplication(const QString &mimeType)
{
    const QString type = mimeType.trimmed().toLower();
    if (type.isEmpty())
        return {};
    const Folders found = folders();
    QList<QHash<QString, Group>> lists;
    for (const QString &path : found.lists)
        lists.append(readKeyFile(path));
    const QString defaults = QStringLiteral("Default Applications");
    // The first installed default of the most important list that names one,
    // then the old-style "defaults.list" of the applications folders.
    for (const auto &list : std::as_const(lists)) {
        for (const QString &id : list.value(defaults).value(type)) {
            if (installed(found, id))
                return id;
        }
    }
    for (const QString &folder : found.applications) {
        for (const QString &id : readKeyFile(folder + QStringLiteral("/defaults.list")).value(defaults).value(type)) {
            if (installed(found, id))
                return id;
        }
    }
    // Else the most preferred of the applications tied to the type: those
    // the lists add, then those that say they open it, less those a list
    // removed (a list removes what less important ones and the entries add).
    QSet<QString> removed;
    for (const auto &list : std::as_const(lists)) {
        for (const QString &id : list.value(QStringLiteral("Removed Associations")).value(type))
            removed.insert(id);
        for (const QString &id : list.value(QStringLiteral("Added Associations")).value(type)) {
            if (!removed.contains(id) && installed(found, id))
                return id;
        }
    }
    for (const QString &folder : found.applications) {
        for (const QString &id : associated(folder, type)) {
            if (!removed.contains(id) && installed(found, id))
                return id;
        }
    }
    return {};
}

} // namespace MimeDefaults
