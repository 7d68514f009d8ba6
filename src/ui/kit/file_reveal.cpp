/*
 * Asks the desktop to show or open local files without waiting for the file manager's reply.
 * showItems() sends the paths over the session bus and falls back to opening a folder when there
 * is no bus or the call fails. Both requests first check one shared handler, which takes them in
 * place of the desktop when set.
 */
#include "ui/kit/file_reveal.h"

#include "library/app_log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
std::function<void(const QString &, const QStringList &)> &testHandler()
{
    // Returned by reference, so setHandlerForTests() replaces the same object the requests read.
    static std::function<void(const QString &, const QStringList &)> handler;
    return handler;
}

void openFolderOf(const QString &path)
{
    const QFileInfo info(path);
    // A directory is opened itself; for a file it is the folder that holds it.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("ui"), QStringLiteral("could not open ") + folder);
}
} // namespace

namespace FileReveal {

void showItems(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    if (testHandler()) {
        testHandler()(QStringLiteral("show"), paths);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(paths.first());
        return;
    }
    QStringList uris;
    for (const QString &path : paths)
        uris << QUrl::fromLocalFile(path).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // The watcher has no parent, so the lambda must delete it. No reply within 5000 ms counts as
    // an error and leads to the fallback.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // Copied because the reply comes after this function has returned, when the caller's list may
    // be gone.
    const QString first = paths.first();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [first](QDBusPendingCallWatcher *w) {
        if (w->isError())
            openFolderOf(first);
        w->deleteLater();
    });
}

void open(const QString &path)
{
    if (testHandler()) {
        testHandler()(QStringLiteral("open"), {path});
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setHandlerForTests(std::function<void(const QString &, const QStringList &)> handler)
{
    testHandler() = std::move(handler);
}

} // namespace FileReveal
