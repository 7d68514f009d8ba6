#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

// Tells when something changes inside a set of folders: an entry made,
// removed or renamed, or a file written in place, which a watch of the
// folder's own entry does not tell. The app hands in the system's backend;
// without one, the library looks for such changes on a timer.
class FolderWatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The folders watched from now on (a folder replaced since is watched
    // anew, unless `recheck` is false: then a folder already watched is
    // kept as it is, unlooked at). False when one of them could not be
    // watched: its changes then show only at the next look.
    virtual bool setFolders(const QStringList &folders, bool recheck = true) = 0;

signals:
    // Something in `folder` changed, or the folder itself went.
    void changed(const QString &folder);
};
