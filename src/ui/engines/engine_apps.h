#pragma once
#include "ui/kit/app_icons.h"

#include <QList>
#include <QString>

// The apps an action engine can target: the three built-in targets, then one
// per usable work-app connector. Also the short display form of a file path
// that the engine screens show. Main thread only (reads the connectors).
namespace EngineApps {

struct App
{
    QString id;    // lower-case app key, as an action result names it
    QString name;  // display name
    AppIcon::Source icon;
    QString note;  // what happens to the engine's output there
    bool operator==(const App &) const = default;
};

// Reminders, Mail, Calendar, then the usable connectors in catalogue order.
QList<App> all();
// The first target whose id is the key in lower case; otherwise a placeholder
// named after the key.
App app(const QString &key);
// "Email" for mail and email, "Reminders", "Calendar"; otherwise the key with
// its first character upper-cased.
QString name(const QString &key);
// The path with the home folder as "~"; past 32 characters "…/" and the last
// three path components.
QString tilde(const QString &path);

} // namespace EngineApps
