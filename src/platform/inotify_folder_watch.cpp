/*
 * Keeps one inotify watch per folder and turns its events into changed() signals. setFolders()
 * builds the next set of watches beside the old one, drops those no longer needed and then
 * rebuilds byDescriptor_, through which readEvents() finds the folder of an event. Without an
 * inotify descriptor there is no notifier and setFolders() answers false.
 */
#include "platform/inotify_folder_watch.h"

#include <QFile>
#include <QSet>

#include <optional>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// IN_ONLYDIR is a flag, not an event: adding a watch fails if the path is not a folder.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
                             | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::optional<quint64> folderInode(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return quint64(info.st_ino);
}

} // namespace

InotifyFolderWatch::InotifyFolderWatch(QObject *parent)
    : FolderWatch(parent)
    , fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (fd_ < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &InotifyFolderWatch::readEvents);
}

InotifyFolderWatch::~InotifyFolderWatch()
{
    // The notifier goes first, so that it never listens on a closed descriptor.
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

bool InotifyFolderWatch::setFolders(const QStringList &folders, bool recheck)
{
    if (fd_ < 0)
        return false;
    bool all = true;
    QHash<QString, Watched> next;
    for (const QString &folder : folders) {
        // Without a recheck a live watch is kept without touching the disk; a folder whose watch
        // has ended still goes through the steps below.
        if (!recheck) {
            if (const auto kept = folders_.constFind(folder); kept != folders_.cend() && kept->descriptor >= 0) {
                next.insert(folder, *kept);
                continue;
            }
        }
        const auto inode = folderInode(folder);
        if (!inode) {
            all = false;
            continue;
        }
        const auto kept = folders_.constFind(folder);
        // The same inode means the watched folder is still the one at this path.
        if (kept != folders_.cend() && kept->inode == *inode && kept->descriptor >= 0) {
            next.insert(folder, *kept);
            continue;
        }
        // A new folder, or another one in its place: inotify_add_watch
        // gives the descriptor of the folder the path leads to now.
        const int descriptor = inotify_add_watch(fd_, QFile::encodeName(folder).constData(), kEvents);
        if (descriptor < 0) {
            all = false;
            continue;
        }
        next.insert(folder, Watched{descriptor, *inode});
    }
    // Compared by descriptor, not by path: a folder now reached by another path keeps its
    // descriptor, and removing it for the old path would end the new watch too.
    QSet<int> stays;
    for (const Watched &watched : std::as_const(next))
        stays.insert(watched.descriptor);
    for (auto it = folders_.cbegin(); it != folders_.cend(); ++it) {
        if (!stays.contains(it->descriptor) && it->descriptor >= 0)
            inotify_rm_watch(fd_, it->descriptor);
    }
    folders_ = std::move(next);
    byDescriptor_.clear();
    for (auto it = folders_.cbegin(); it != folders_.cend(); ++it)
        byDescriptor_.insert(it->descriptor, it.key());
    return all;
}

void InotifyFolderWatch::readEvents()
{
    // Every event waiting is read; each folder is told of once.
    QStringList touched;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        // The descriptor does not block, so read() fails once no event waits, and that ends the
        // loop.
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // An event is followed by len bytes of name, padding included: with a len of 16 the
            // next one starts 32 bytes on.
            at += ssize_t(sizeof(inotify_event) + event->len);
            const auto found = byDescriptor_.constFind(event->wd);
            // Events still queued for a watch that setFolders() removed end up here.
            if (found == byDescriptor_.cend())
                continue;
            if (!touched.contains(*found))
                touched << *found;
            // The watch ended with its folder: it is made again at the next
            // setFolders() for the folder now at that path, if any.
            if (event->mask & IN_IGNORED) {
                folders_[*found].descriptor = -1;
                byDescriptor_.remove(event->wd);
            }
        }
    }
    // Sent after the reading, so a slot that calls setFolders() cannot change the maps in the
    // middle of it.
    for (const QString &folder : std::as_const(touched))
        emit changed(folder);
}
