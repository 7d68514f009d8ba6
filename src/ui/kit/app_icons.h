#pragma once
#include "agents/ask_target.h"
#include "library/desktop_entry.h"
#include "library/prep_event.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QQuickImageProvider>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace DesktopEntries {
// Where applications and their icons are installed, in search order:
// $XDG_DATA_HOME, each of $XDG_DATA_DIRS, then the Flatpak export folders.
QStringList dataDirs();
// Every entry of the "applications" folders that is not hidden, by id; the
// first folder that has an id wins. As the last look found them (none before
// the first is in). The folders are watched: a change in one (an app or an
// icon installed or removed, another default app chosen) starts a look on a
// worker, which says changed() when it found something else. A call starts a
// look only when the folders to look in are others (another home or XDG
// folders). Main thread only.
const QList<DesktopEntry> &installed();
// The same read at once where it is called (when a folder changed since), for
// a user's click that starts an app, which must not miss one installed a
// moment ago.
const QList<DesktopEntry> &installedNow();
// The desktop's calendar app (the default application for "text/calendar"),
// as the last look found it; none when it has none or it is not installed.
std::optional<DesktopEntry> calendarApp();
// The same read at once, for a click that starts it.
std::optional<DesktopEntry> calendarAppNow();
// Asks for a look without reading the list.
void lookAgain();
// Whether no look is under way or asked for (tests wait for it).
bool current();

class Notifier : public QObject
{
    Q_OBJECT
signals:
    // A look found the installed apps changed.
    void changed();
};
Notifier &notifier();
} // namespace DesktopEntries

// Which app an icon is meant for.
class AppIcon
{
public:
    struct Source
    {
        enum class Kind { defaultApp, path, app, bundle, pelko };
        Kind kind = Kind::pelko;
        // defaultApp: the URL scheme; path: a file; app: the name the user
        // sees, in any letter case; bundle: an application id as the call
        // detector stores it (desktop id, Flatpak id, window class or program).
        QString value;
        // defaultApp: the known app (a row of AppIcons' table) that stands in
        // when the desktop names no handler for the scheme.
        QString fallback;

        static Source defaultApp(const QString &scheme, const QString &fallbackApp);
        static Source path(const QString &path);
        static Source app(const QString &name);
        static Source bundle(const QString &id);
        static Source pelko();

        bool operator==(const Source &) const = default;

        // A text form for QML: "app:Zoom", "bundle:us.zoom.Zoom", "path:/…",
        // "default:mailto:mail", "pelko".
        QString token() const;
        static std::optional<Source> fromToken(const QString &token);
    };
};

size_t qHash(const AppIcon::Source &source, size_t seed = 0);

// The one lookup for the apps captures come from and actions go to: their
// desktop entry, icon and display name, with a table of well-known apps that
// gives their ids (to find them when installed) and a tile colour and symbol
// (to draw them when not). Icons and names found are kept per source, except
// for a scheme whose handler is still being looked up; a missing app gives
// the caller's fallback each time. The installed apps are looked at on a
// worker (DesktopEntries): until they are known an app reads as missing, and
// what was kept is forgotten when they change. Main thread only.
class AppIcons
{
public:
    struct Known
    {
        QString name;  // lower-case key
        QString symbol;
        QColor tile;
        QStringList bundleIDs;   // the other platform's identifiers
        QStringList desktopIDs;  // desktop entry and Flatpak ids on Linux
    };
    // The known apps, in table order.
    static const QList<Known> &table();
    static const Known *known(const QString &name);

    // What an AppIcon draws for a source.
    struct Look
    {
        enum class Kind { meetLogo, mark, image, tile };
        Kind kind = Kind::tile;
        QColor tile;         // the tile's fill (logo and mark: white)
        QColor edge;         // the tile's border
        QString symbol;      // drawn on a tile
        QColor symbolColor;  // black on an exactly white tile, else white
    };

    static std::optional<DesktopEntry> locate(const AppIcon::Source &source);
    // Whether an installed app's icon was found for the source (from what the
    // last look found: nothing is read).
    static bool hasImage(const AppIcon::Source &source);
    // The icon's files at their sizes; null when none is found. Reads them.
    static QIcon image(const AppIcon::Source &source);
    static QString name(const AppIcon::Source &source, const QString &fallback);
    // The Name of the desktop entry that handles a URL scheme (e.g. "mailto");
    // empty when none is set, not known yet, or it has no entry.
    static QString defaultAppName(const QString &scheme);
    // The mail program's words: "<verb> <Name>", else "<verb> <neutral>".
    static QString withMailApp(const QString &verb, const QString &neutral);
    static bool knows(const QString &name);
    static QPixmap menuImage(const AppIcon::Source &source, int size);
    static std::optional<AppIcon::Source> meeting(const std::optional<QString> &name,
                                                  const std::optional<QString> &bundleID);
    // A calendar event's icon: the meeting app of its link, else Calendar.
    static AppIcon::Source forEvent(const PrepEvent &event);
    // The icon of where an answer's action goes.
    static std::optional<AppIcon::Source> forTarget(const AskTarget &target);
    static Look look(const AppIcon::Source &source);

    // Tests: forgets the kept icons and names.
    static void clearCaches();
};

// AppIcons for QML, as the "AppIcons" singleton of "Pelko".
class AppIconsQml : public QObject
{
    Q_OBJECT
    // Counts the changes of the installed apps: a binding that reads it with
    // look() or name() is evaluated again when an app's icon becomes known.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    static AppIconsQml &shared();
    int revision() const { return revision_; }
    // {kind: "meet" | "mark" | "image" | "tile", tile, edge, symbol, symbolColor, image}
    Q_INVOKABLE QVariantMap look(const QString &token, int revision = 0) const;
    Q_INVOKABLE QString name(const QString &token, const QString &fallback, int revision = 0) const;

signals:
    void revisionChanged();

private:
    AppIconsQml();
    int revision_ = 0;
};

// "image://appicon/<token>": the icon of an app, at the requested size (a
// transparent square when it has none), for a token AppIconsQml::look gave
// as an image. Its files are read and drawn off the main thread.
class AppIconImageProvider : public QQuickImageProvider
{
public:
    AppIconImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
