#pragma once
#include "platform/inotify_folder_watch.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

// Tells when a vdir calendar tree changes: it watches the root and every
// calendar folder in it (folders added later too), files written in place
// included, and, while the root does not exist, the nearest folder above
// it, so that a root made later is seen. A burst of changes (a sync writing
// many files) comes out as one changed() about half a second after the
// first of them.
class VdirCalendarWatcher : public QObject
{
    Q_OBJECT
public:
    explicit VdirCalendarWatcher(const QString &root, QObject *parent = nullptr);

    // The folders watched now (tests).
    QStringList watched() const { return watched_; }
    // Every folder of the tree is watched: no change goes untold.
    bool complete() const { return complete_; }

signals:
    void changed();

private:
    void rewatch();

    QString root_;
    InotifyFolderWatch watcher_;
    QStringList watched_;
    bool complete_ = false;
    QTimer settle_{this};
};
