/*
 * Lists the apps an engine's action can go to and makes the short names and paths shown for them.
 * all() builds its list anew at each call, so a change in the connectors shows the next time it is
 * read. app() searches that list and falls back on name() for a key it does not find.
 */
#include "ui/engines/engine_apps.h"

#include "agents/connectors.h"
#include "library/text_utils.h"

#include <QDir>

namespace EngineApps {

QList<App> all()
{
    QList<App> apps{
        // Reminders are the to-dos of the calendar folder here: the icon is
        // the desktop's Reminders app when one is known, else its tile.
        {QStringLiteral("reminders"), QStringLiteral("Reminders"), AppIcon::Source::app(QStringLiteral("Reminders")),
         QStringLiteral("adds the tasks after you check the list")},
        {QStringLiteral("mail"), QStringLiteral("Email"),
         AppIcon::Source::defaultApp(QStringLiteral("mailto"), QStringLiteral("mail")),
         QStringLiteral("opens a draft, you press Send")},
        {QStringLiteral("calendar"), QStringLiteral("Calendar"),
         AppIcon::Source::defaultApp(QStringLiteral("webcal"), QStringLiteral("calendar")),
         QStringLiteral("books it after you confirm the time")},
    };
    // The id is lower-cased because app() compares it with a lower-cased key.
    for (const Connector &connector : Connectors::shared().usable())
        apps << App{connector.app.toLower(), connector.app, AppIcon::Source::app(connector.app),
                    QStringLiteral("prepares it, you confirm before it's sent")};
    return apps;
}

App app(const QString &key)
{
    const QString lower = key.toLower();
    // The first match wins, so a built-in target comes before a connector with the same id.
    for (const App &candidate : all())
        if (candidate.id == lower)
            return candidate;
    // The placeholder keeps the key as it was given; only the shown name gets a capital.
    const QString shown = name(key);
    return {key, shown, AppIcon::Source::app(shown), QStringLiteral("connect it in Claude to use it")};
}

QString name(const QString &key)
{
    const QString lower = key.toLower();
    if (lower == QStringLiteral("mail") || lower == QStringLiteral("email"))
        return QStringLiteral("Email");
    if (lower == QStringLiteral("reminders"))
        return QStringLiteral("Reminders");
    if (lower == QStringLiteral("calendar"))
        return QStringLiteral("Calendar");
    if (key.isEmpty())
        return key;
    return key.left(1).toUpper() + key.mid(1);
}

QString tilde(const QString &path)
{
    const QString shortened = TextUtils::homeShortened(path);
    if (shortened.size() <= 32)
        return shortened;
    QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.startsWith(QLatin1Char('/')))
        components.prepend(QStringLiteral("/"));
    // A long path ending in "/projects/work/engines/recap.md" becomes "…/work/engines/recap.md".
    // The lower bound of 0 covers paths with fewer than three components.
    return QStringLiteral("…/") + components.mid(qMax<qsizetype>(0, components.size() - 3)).join(QLatin1Char('/'));
}

} // namespace EngineApps
