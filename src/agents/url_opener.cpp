#include "agents/url_opener.h"

#include "agents/mime_defaults.h"
#include "library/workers.h"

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
    // One look-up at a time, apart from the shared pool: the app asks about
    // a score of schemes as it starts, and each look-up reads the desktop's
    // lists of default applications.
    std::unique_ptr<QThreadPool> lookups = Workers::ownPool(1);
    // At exit only the look-up under way is waited for.
    ~HandlerCache() { lookups->clear(); }
};

HandlerCache &handlerCache()
{
    static HandlerCache cache;
    return cache;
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
        cache.lookups->start([scheme] {
            HandlerCache &cache = handlerCache();
            {
                QMutexLocker lock(&cache.mutex);
                if (cache.answers.contains(scheme)) {  // a link was opened first and asked at once
                    cache.pending.remove(scheme);
                    return;
                }
            }
            const QString answer = MimeDefaults::defaultApplication(QStringLiteral("x-scheme-handler/") + scheme);
            QMutexLocker lock(&cache.mutex);
            if (cache.pending.remove(scheme))
                cache.answers.insert(scheme, answer);
        });
    }
    return std::nullopt;
}

// The answer now: a link about to be opened cannot wait for its turn in the
// background, where a score of schemes may still be queued before it.
QString handlerNow(const QString &scheme)
{
    if (const auto answer = cachedHandler(scheme))
        return *answer;
    const QString answer = MimeDefaults::defaultApplication(QStringLiteral("x-scheme-handler/") + scheme);
    HandlerCache &cache = handlerCache();
    QMutexLocker lock(&cache.mutex);
    cache.answers.insert(scheme, answer);
    return answer;
}

} // namespace

QString DesktopUrlOpener::defaultHandler(const QString &scheme) const
{
    return cachedHandler(scheme.toLower()).value_or(QString());
}

std::optional<QString> DesktopUrlOpener::knownHandler(const QString &scheme) const
{
    return cachedHandler(scheme.toLower());
}

void DesktopUrlOpener::prefetch(const QStringList &schemes)
{
    for (const QString &scheme : schemes)
        cachedHandler(scheme.toLower());
}

void DesktopUrlOpener::clearCache()
{
    HandlerCache &cache = handlerCache();
    cache.lookups->clear();  // look-ups not started yet are asked again when needed
    QMutexLocker lock(&cache.mutex);
    cache.answers.clear();
    cache.pending.clear();
}

QString DesktopUrlOpener::defaultHandlerForType(const QString &mimeType) const
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9+.-]*/[a-z0-9][a-z0-9+.-]*$"));
    if (!pattern.match(mimeType).hasMatch())
        return {};
    return MimeDefaults::defaultApplication(mimeType);
}

bool UrlOpener::launch(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool DesktopUrlOpener::open(const QUrl &url)
{
    // xdg-open is only started here: with no program for a scheme it fails
    // later, where no one sees it. A link whose scheme has no program (a
    // mailto: link on a desktop without a mail app) fails now, even when
    // the look-up begun at start has not come to it yet; web links and
    // files always have xdg-open's own fall-backs.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file")
        && handlerNow(scheme).isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}
