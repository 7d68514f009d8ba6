/*
 * Vets a path before the app writes a file or makes a folder there, against a counted table of
 * kept roots. refusal() and makeFolder() both make the path absolute, find the root it lies under
 * and walk down from that root looking for links that lead out; a path under no kept root skips
 * that walk. refusal() then also examines what is at the path itself. The table and the record of
 * logged refusals share one mutex, which is let go before links are resolved or the log is
 * written.
 */
#include "library/library_writes.h"

#include "library/app_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <sys/stat.h>

namespace LibraryWrites {

namespace {

// Guards roots() and the set in logOnce(). It is not recursive, so rootOf() and logOnce() must not
// be called with it held.
QMutex mutex;
// Never destroyed: a library made for the whole run releases its root while
// the process exits, after this file's statics would be gone.
QHash<QString, int> &roots()
{
    static auto *kept = new QHash<QString, int>;
    return *kept;
}

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isWithin(const QString &path, const QString &folder)
{
    // The slash keeps a sibling out: "/home/library/a" is not within "/home/lib". The folder "/"
    // already ends in one and gets no second.
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// The kept root the path lies below, as written and as the disk resolves it.
struct Root
{
    QString given;
    QString resolved;
};

std::optional<Root> rootOf(const QString &path)
{
    QStringList kept;
    {
        QMutexLocker lock(&mutex);
        // Works on a copy of the keys, so that resolving each root on disk does not hold up keep()
        // and release().
        kept = roots().keys();
    }
    for (const QString &root : kept) {
        const QString resolved = QFileInfo(root).canonicalFilePath();
        if (isWithin(path, root))
            return Root{root, resolved.isEmpty() ? root : resolved};
        // A path may already be written through the resolved root. The resolved form is then also
        // `given`, because linkOut() cuts the path by the length of `given`, which must be a
        // prefix of it.
        if (!resolved.isEmpty() && isWithin(path, resolved))
            return Root{resolved, resolved};
    }
    return std::nullopt;
}

// A link on the way from the root to the path that leads out of the root.
std::optional<QString> linkOut(const QString &path, const Root &root)
{
    // The root itself is not tested, so it may be a link. For the root "/lib" and the path
    // "/lib/a/b.md" the walk tests "/lib/a", then "/lib/a/b.md".
    const QStringList parts = path.mid(root.given.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = root.given;
    for (const QString &part : parts) {
        at += QLatin1Char('/') + part;
        struct stat info {};
        // lstat looks at the link and not at its target; stat would hide the very thing searched
        // for.
        if (::lstat(QFile::encodeName(at).constData(), &info) != 0)
            return std::nullopt;  // the rest is made by the write, inside
        if (!S_ISLNK(info.st_mode))
            continue;
        // Follows the whole chain of links and is empty when the end does not exist. A link to
        // another place inside the root passes.
        const QString target = QFileInfo(at).canonicalFilePath();
        const QString name = AppLog::name(at.mid(root.given.size() + 1));
        if (target.isEmpty())
            return name + QStringLiteral(" is a link that leads nowhere");
        if (!isWithin(target, root.resolved))
            return name + QStringLiteral(" is a link to a place outside the library");
    }
    return std::nullopt;
}

void logOnce(const QString &path, const QString &why)
{
    // Grows for the whole run, so the same refusal coming back later is not logged again.
    static auto *logged = new QSet<QString>;
    {
        QMutexLocker lock(&mutex);
        const QString key = path + QLatin1Char('\n') + why;
        if (logged->contains(key))
            return;
        logged->insert(key);
    }
    AppLog::write(QStringLiteral("ERROR"), QStringLiteral("files"),
                  QStringLiteral("not written %1: %2").arg(AppLog::name(path), why));
}

} // namespace

void keep(const QString &root)
{
    QMutexLocker lock(&mutex);
    ++roots()[cleanAbsolute(root)];
}

void release(const QString &root)
{
    QMutexLocker lock(&mutex);
    const QString clean = cleanAbsolute(root);
    // Cleaned as in keep(), so that both spellings of a root meet in one entry. A release without
    // a matching entry does nothing.
    if (auto it = roots().find(clean); it != roots().end() && --*it <= 0)
        roots().erase(it);
}

std::optional<QString> refusal(const QString &path, Way way)
{
    // A leading colon marks a Qt resource, which is no file on disk. These cases return without a
    // log line.
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')))
        return QStringLiteral("no file");
    const QString clean = cleanAbsolute(path);
    std::optional<QString> why;
    if (const auto root = rootOf(clean))
        why = linkOut(clean, *root);
    if (!why) {
        struct stat info {};
        // stat follows links, so a permitted link is judged by its target. When it fails, for
        // instance because nothing is there yet, the write is not refused here.
        if (::stat(QFile::encodeName(clean).constData(), &info) == 0) {
            if (!S_ISREG(info.st_mode))
                why = QStringLiteral("not a regular file");
            else if (way == Way::InPlace && info.st_nlink > 1)
                why = QStringLiteral("the file has other names (hard links)");
        }
    }
    if (why)
        logOnce(clean, *why);
    return why;
}

bool makeFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString clean = cleanAbsolute(path);
    if (const auto root = rootOf(clean)) {
        if (const auto why = linkOut(clean, *root)) {
            logOnce(clean, *why);
            return false;
        }
    }
    return QDir().mkpath(clean) && QFileInfo(clean).isDir();
}

} // namespace LibraryWrites
