/*
 * Finds one address for an action run and hands it to the desktop. Links the agent reported come
 * first and must pass webLink(); when none does, the run's app name is looked up in two fixed
 * tables, the desktop scheme before the web page. canOpen() and open() follow the same order, so a
 * change to one must be made in the other.
 */
#include "agents/action_links.h"

#include "agents/url_opener.h"

#include <QHash>

namespace ActionLinks {

namespace {

const QHash<QString, QString> &schemes()
{
    // The keys must equal ActionRun::app letter for letter, case included. An app without an entry
    // here goes straight to its web page.
    static const QHash<QString, QString> table{
        {QStringLiteral("Todoist"), QStringLiteral("todoist://")},
        {QStringLiteral("Linear"), QStringLiteral("linear://")},
        {QStringLiteral("Slack"), QStringLiteral("slack://open")},
        {QStringLiteral("Notion"), QStringLiteral("notion://")},
    };
    return table;
}

const QHash<QString, QString> &homes()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("Todoist"), QStringLiteral("https://app.todoist.com/app/today")},
        {QStringLiteral("Linear"), QStringLiteral("https://linear.app/")},
        {QStringLiteral("Gmail"), QStringLiteral("https://mail.google.com/mail/u/0/#drafts")},
        {QStringLiteral("Google Drive"), QStringLiteral("https://drive.google.com/")},
        {QStringLiteral("Google Calendar"), QStringLiteral("https://calendar.google.com/")},
        {QStringLiteral("Notion"), QStringLiteral("https://www.notion.so/")},
        {QStringLiteral("Slack"), QStringLiteral("https://app.slack.com/")},
        {QStringLiteral("ClickUp"), QStringLiteral("https://app.clickup.com/")},
        {QStringLiteral("Asana"), QStringLiteral("https://app.asana.com/")},
        {QStringLiteral("GitHub"), QStringLiteral("https://github.com/")},
        {QStringLiteral("Jira"), QStringLiteral("https://id.atlassian.com/")},
        {QStringLiteral("HubSpot"), QStringLiteral("https://app.hubspot.com/")},
        {QStringLiteral("Attio"), QStringLiteral("https://app.attio.com/")},
        {QStringLiteral("Trello"), QStringLiteral("https://trello.com/")},
        {QStringLiteral("Monday"), QStringLiteral("https://monday.com/")},
    };
    return table;
}

} // namespace

std::optional<QUrl> webLink(const QString &address)
{
    // StrictMode turns down a malformed address that the default mode would try to repair.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    // Only web links: a link in a desktop scheme, even a work app's own, a
    // file or a script is never opened.
    const QString scheme = url.scheme().toLower();
    // An address such as "https:page" parses but has no host, so it is refused too.
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    return std::nullopt;
}

std::optional<QUrl> itemLink(const ActionRun &run)
{
    for (const ActionRun::Item &item : run.items) {
        if (!item.url)
            continue;
        // A refused link does not end the search; a later item may still have a usable one.
        if (auto url = webLink(*item.url))
            return url;
    }
    return std::nullopt;
}

std::optional<QUrl> appURL(const QString &app)
{
    if (const auto it = schemes().constFind(app); it != schemes().cend()) {
        const QUrl url(*it);
        // Without a handler the scheme would open nothing, so the lookup falls through to the web
        // page.
        if (url.isValid() && UrlOpener::current().hasHandler(url))
            return url;
    }
    if (const auto it = homes().constFind(app); it != homes().cend()) {
        const QUrl url(*it);
        if (url.isValid())
            return url;
    }
    return std::nullopt;
}

QStringList appSchemes()
{
    QStringList result;
    for (const QString &url : schemes())
        result.append(QUrl(url).scheme());
    result.sort();
    return result;
}

bool canOpen(const ActionRun &run)
{
    return itemLink(run) || appURL(run.app);
}

bool open(const ActionRun &run)
{
    std::optional<QUrl> url = itemLink(run);
    if (!url)
        url = appURL(run.app);
    return url && UrlOpener::current().open(*url);
}

} // namespace ActionLinks
