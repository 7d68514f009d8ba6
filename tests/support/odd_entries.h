#pragma once
// Files that no program should have put where the app reads, made on demand.
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QString>

#include <sys/stat.h>

namespace TestSupport {

// Makes a special file at `path`: "zero" or "urandom" (a link to that
// device), "fifo", "socket" (listened on by `server`, which must outlive the
// use) or "folder". False when it could not be made or the kind is unknown.
inline bool makeSpecialFile(const QString &kind, const QString &path, QLocalServer &server)
{
    if (kind == "zero" || kind == "urandom")
        return QFile::link("/dev/" + kind, path);
    if (kind == "fifo")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == "socket")
        return server.listen(path);
    if (kind == "folder")
        return QDir().mkpath(path);
    return false;
}

} // namespace TestSupport
