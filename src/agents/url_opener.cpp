#include "agents/url_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>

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

QString DesktopUrlOpener::defaultHandler(const QString &scheme) const
{
    // A scheme is letters, digits, "+", "-" and "."; anything else is not
    // worth asking about.
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    const QString name = scheme.toLower();
    if (!pattern.match(name).hasMatch())
        return {};
    return defaultHandlerForType(QStringLiteral("x-scheme-handler/") + name);
}

QString DesktopUrlOpener::defaultHandlerForType(const QString &mimeType) const
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9+.-]*/[a-z0-9][a-z0-9+.-]*$"));
    if (!pattern.match(mimeType).hasMatch())
        return {};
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

bool UrlOpener::launch(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
