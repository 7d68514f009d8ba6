#include "platform/vdir_calendar_watcher.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

constexpr int kSettleMs = 500;

} // namespace

VdirCalendarWatcher::VdirCalendarWatcher(const QString &root, QObject *parent)
    : QObject(parent)
    , root_(QDir::cleanPath(QDir(root).absolutePath()))
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &VdirCalendarWatcher::changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        rewatch();
        if (!settle_.isActive())
            settle_.start();
    });
    rewatch();
}

void VdirCalendarWatcher::rewatch()
{
    QSet<QString> wanted;
    if (QFileInfo(root_).isDir()) {
        wanted.insert(root_);
        const QDir dir(root_);
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            wanted.insert(dir.filePath(name));
    } else {
        QString above = QFileInfo(root_).path();
        while (!QFileInfo(above).isDir() && above != QFileInfo(above).path())
            above = QFileInfo(above).path();
        if (QFileInfo(above).isDir())
            wanted.insert(above);
    }
    const QStringList current = watcher_.directories();
    QStringList gone;
    for (const QString &path : current) {
        if (!wanted.contains(path))
            gone << path;
    }
    if (!gone.isEmpty())
        watcher_.removePaths(gone);
    QStringList added;
    for (const QString &path : std::as_const(wanted)) {
        if (!current.contains(path))
            added << path;
    }
    if (!added.isEmpty())
        watcher_.addPaths(added);
}
