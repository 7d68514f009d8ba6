/*
 * Turns raw folder notifications into one delayed signal. Each notification recomputes the watched
 * set at once and starts the settle timer unless it is already running; its timeout is changed().
 */
#include "platform/vdir_calendar_watcher.h"

#include <QDir>
#include <QFileInfo>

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
    connect(&watcher_, &FolderWatch::changed, this, [this] {
        rewatch();
        // A running timer is not restarted, so steady changes cannot postpone the signal:
        // notifications at 0, 200 and 400 ms give one changed() at about 500 ms.
        if (!settle_.isActive())
            settle_.start();
    });
    rewatch();
}

void VdirCalendarWatcher::rewatch()
{
    QStringList wanted;
    bool tree = false;
    if (QFileInfo(root_).isDir()) {
        tree = true;
        wanted << root_;
        const QDir dir(root_);
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            wanted << dir.filePath(name);
    } else {
        // The climb ends at the top, which is its own parent.
        QString above = QFileInfo(root_).path();
        while (!QFileInfo(above).isDir() && above != QFileInfo(above).path())
            above = QFileInfo(above).path();
        if (QFileInfo(above).isDir())
            wanted << above;
    }
    complete_ = watcher_.setFolders(wanted) && tree;
    watched_ = wanted;
}
