/*
 * Keeps a variable's absolute folders in their given order, duplicates included; the fallback is
 * returned as it is, neither cleaned nor checked.
 */
#include "library/xdg_folders.h"

#include <QDir>

namespace XdgFolders {

QStringList fromVariable(const char *name, const QStringList &fallback)
{
    QStringList folders;
    for (const QString &folder : qEnvironmentVariable(name).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    }
    return folders.isEmpty() ? fallback : folders;
}

} // namespace XdgFolders
