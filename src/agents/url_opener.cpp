#include "agents/url_opener.h"

#include <QDesktopServices>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>

#include <optional>

namespace {

std::shared_ptr<UrlOpener> &installed()
{
    static std::shared_ptr<UrlOpener> opener;
    return opener;
}

} // namespace

UrlOpener &UrlOpener::current()
{
    static DesktopUrlOpener desktop;
    if (const auto &opener = installed())
        return *opener;
    return desktop;
}

void UrlOpener::install(std::shared_ptr<UrlOpener> opener)
{
    installed() = std::move(opener);
}

bool DesktopUrlOpener::hasHandler(const QUrl &url) const
{
    return !defaultHandler(url.scheme()).isEmpty();
}

namespace {

struct HandlerCache
{
    QMutex mutex;
    QHash<QString, QString> answers;  // scheme → desktop entry id, "" for none
    QSet<QString> pending;
};

HandlerCache &handlerCache()
{
    static HandlerCache cache;
    return cache;
}

// "xdg-mime query default <type>": the desktop entry id, empty for none.
QString queryHandlerOfType(const QString &mimeType)
{
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForStarted(3000))
        return {};
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

// The cached answer, or nullopt after starting a look-up in the background.
std::optional<QString> cachedHandler(const QString &scheme)
{
    // A scheme is letters, digits, "+", "-" and "."; anything else is not
    // worth asking about.
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    if (!pattern.match(scheme).hasMatch())
        return QString();
    HandlerCache &cache = handlerCache();
    QMutexLocker lock(&cache.mutex);
    if (const auto it = cache.answers.constFind(scheme); it != cache.answers.cend())
        return *it;
    if (!cache.pending.contains(scheme)) {
        cache.pending.insert(scheme);
        QThreadPool::globalInstance()->start([scheme] {
            const QString answer = queryHandlerOfType(QStringLiteral("x-scheme-handler/") + scheme);
            HandlerCache &cache = handlerCache();
            QMutexLocker lock(&cache.mutex);
            if (cache.pending.remove(scheme))
                cache.answers.insert(scheme, answer);
        });
    }
    return std::nullopt;
}

} // namespace

QString DesktopUrlOpener::defaultHandler(const QString &scheme) const
{
    return cachedHandler(scheme.toLower()).value_or(QString());
}

void DesktopUrlOpener::prefetch(const QStringList &schemes)
{
    for (const QString &scheme : schemes)
        cachedHandler(scheme.toLower());
}

void DesktopUrlOpener::clearCache()
{
    HandlerCache &cache = handlerCache();
    QMutexLocker lock(&cache.mutex);
    cache.answers.clear();
    cache.pending.clear();
}

QString DesktopUrlOpener::defaultHandlerForType(const QString &mimeType) const
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9+.-]*/[a-z0-9][a-z0-9+.-]*$"));
    if (!pattern.match(mimeType).hasMatch())
        return {};
    return queryHandlerOfType(mimeType);
}

bool UrlOpener::launch(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
