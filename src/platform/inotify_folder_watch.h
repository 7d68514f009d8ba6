#pragma once
#include "library/folder_watch.h"

#include <QHash>
#include <QSocketNotifier>

#include <memory>

// FolderWatch through Linux's inotify: one watch per folder, which also
// reports files closed after writing, changed attributes and the folder
// itself moved or removed. Its events are read when the descriptor wakes
// the event loop; at rest it costs nothing.
class InotifyFolderWatch : public FolderWatch
{
    Q_OBJECT
public:
    explicit InotifyFolderWatch(QObject *parent = nullptr);
    ~InotifyFolderWatch() override;

    bool setFolders(const QStringList &folders, bool recheck = true) override;

private:
    void readEvents();
    struct Watched
    {
        int descriptor = -1;
        quint64 inode = 0;  // of the folder when watched
    };

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QHash<QString, Watched> folders_;
    QHash<int, QString> byDescriptor_;
};
