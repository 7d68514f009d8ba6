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
    // A scheme is letters, digits, "+", "-" and "."; anything else is not
    // worth asking about.
    static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    const QString name = url.scheme().toLower();
    if (!scheme.match(name).hasMatch())
        return false;
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + name});
    if (!query.waitForStarted(3000))
        return false;
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
           && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
