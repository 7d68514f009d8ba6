#include "ui/kit/app_icons.h"

#include "agents/url_opener.h"
#include "library/media_file.h"
#include "library/meeting_link.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "library/xdg_folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

// --- Desktop entries -------------------------------------------------------------------

namespace {

// What is installed, as the last look found it. Looked at on a worker of its
// own: a look reads every entry of the applications folders, and checks the
// folders beside them, which on the main thread held a row's first frame.
struct Index
{
    QList<DesktopEntry> entries;
    QStringList themes;                // the "icons" folders beside them
    QStringList pixmaps;               // the "pixmaps" folders beside them
    QSet<QString> iconFiles;           // the entries' icons given by a path that are files
    QString calendarID;                // the desktop's calendar app, without ".desktop"

    bool operator==(const Index &) const = default;
};

// A look: what is installed, when the folders it read last changed, and the
// folders whose change calls for the next.
struct Look
{
    Index index;
    QHash<QString, QDateTime> stamps;  // each applications and watched folder, and when it last changed
    QStringList watched;
};

struct Looks
{
    Index index;
    QHash<QString, QDateTime> stamps;
    QStringList dirs;     // the data folders of the last look asked for
    QStringList watched;  // the folders the last look named
    bool running = false;
    bool wanted = false;  // asked again while one runs
    QFileSystemWatcher *watcher = nullptr;
};

Looks &looks()
{
    static Looks state;
    return state;
}

// When each applications folder and each folder watched last changed.
QHash<QString, QDateTime> folderStamps(const QStringList &dirs, const QStringList &watched)
{
    QHash<QString, QDateTime> stamps;
    QStringList folders = watched;
    for (const QString &dir : dirs)
        folders << dir + QStringLiteral("/applications");
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        stamps.insert(folder, info.isDir() ? info.lastModified() : QDateTime());
    }
    return stamps;
}

// The desktop entry id of the default application for a MIME type.
QString defaultAppFor(const QString &mimeType)
{
    QString id = UrlOpener::current().defaultHandlerForType(mimeType);
    if (id.endsWith(QStringLiteral(".desktop")))
        id.chop(int(qstrlen(".desktop")));
    return id;
}

const QString calendarType = QStringLiteral("text/calendar");

// The folder itself, or the nearest one above it that is there: a folder
// that does not exist yet is seen coming by the folder it comes in.
QString watchable(QString path)
{
    while (!QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).path();
        if (up == path)
            break;
        path = up;
    }
    return path;
}

// Where a change means the next look may find something else: the
// applications folders and their subfolders, the data folders the icon and
// pixmap folders sit in, the folders of the icons named by path, and the
// configuration folders that hold the desktop's default applications.
QStringList watchedFolders(const QStringList &dirs, const Index &index)
{
    QStringList watched;
    for (const QString &dir : dirs) {
        const QString root = dir + QStringLiteral("/applications");
        watched << watchable(root) << watchable(dir);
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            watched << it.next();
    }
    for (const DesktopEntry &entry : index.entries)
        if (QDir::isAbsolutePath(entry.icon))
            watched << watchable(QFileInfo(entry.icon).path());
    const QString home = QDir::homePath();
    for (const QString &config : XdgFolders::fromVariable("XDG_CONFIG_HOME", {home + QStringLiteral("/.config")})
                                     + XdgFolders::fromVariable("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")}))
        watched << watchable(config);
    watched.removeDuplicates();
    watched.sort();
    return watched;
}

// The desktop as it is now; nothing when no folder changed since the look
// that found `stamps` and named `watched`. Runs on the worker, or at once
// for a click.
std::optional<Look> lookAt(const QStringList &dirs, const QHash<QString, QDateTime> &stamps, const QStringList &watched)
{
    Look look;
    Index &index = look.index;
    // Taken before the folders are read: a change while they are read shows
    // at the next look.
    look.stamps = folderStamps(dirs, watched);
    if (look.stamps == stamps)
        return std::nullopt;
    QSet<QString> seen;
    for (const QString &dir : dirs) {
        if (QFileInfo(dir + QStringLiteral("/icons")).isDir())
            index.themes << dir + QStringLiteral("/icons");
        if (QFileInfo(dir + QStringLiteral("/pixmaps")).isDir())
            index.pixmaps << dir + QStringLiteral("/pixmaps");
        const QString root = dir + QStringLiteral("/applications");
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString &file : files) {
            // The desktop file id: the path below "applications", "/" as "-".
            QString id = file.mid(root.size() + 1);
            id.chop(int(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            seen.insert(id);  // a hidden entry also hides the ones after it
            const auto entry = DesktopEntry::read(file, id);
            if (!entry || entry->hidden)
                continue;
            index.entries.append(*entry);
            if (QDir::isAbsolutePath(entry->icon) && TextUtils::isRegularFile(entry->icon))
                index.iconFiles.insert(entry->icon);
        }
    }
    index.calendarID = defaultAppFor(calendarType);
    look.watched = watchedFolders(dirs, index);
    return look;
}

// Keeps what a look found, and watches the folders it named. A folder
// watched anew may have changed before its watch began: one more look then
// reads it as it is with the watch in place. (A folder that cannot be
// watched is asked for once, not at each look.)
void keep(Look look)
{
    Looks &state = looks();
    if (look.watched != state.watched) {
        const QSet<QString> now(look.watched.cbegin(), look.watched.cend());
        const QSet<QString> had(state.watched.cbegin(), state.watched.cend());
        QStringList gone, added;
        for (const QString &folder : state.watched)
            if (!now.contains(folder))
                gone << folder;
        for (const QString &folder : look.watched)
            if (!had.contains(folder))
                added << folder;
        if (!gone.isEmpty())
            state.watcher->removePaths(gone);
        if (!added.isEmpty())
            state.watcher->addPaths(added);
        state.watched = std::move(look.watched);
        if (!added.isEmpty())
            DesktopEntries::lookAgain();
    }
    state.stamps = std::move(look.stamps);
    if (look.index == state.index)
        return;
    state.index = std::move(look.index);
    emit DesktopEntries::notifier().changed();
}

void lookNow()
{
    Looks &state = looks();
    if (!state.watcher) {
        state.watcher = new QFileSystemWatcher(&DesktopEntries::notifier());
        QObject::connect(state.watcher, &QFileSystemWatcher::directoryChanged, state.watcher,
                         [] { DesktopEntries::lookAgain(); });
    }
    state.running = true;
    state.wanted = false;
    state.dirs = DesktopEntries::dataDirs();
    static QThreadPool &pool = Workers::lastingPool(1);
    auto *watcher = new QFutureWatcher<std::optional<Look>>(&DesktopEntries::notifier());
    QObject::connect(watcher, &QFutureWatcher<std::optional<Look>>::finished, watcher, [watcher] {
        watcher->deleteLater();
        Looks &state = looks();
        state.running = false;
        if (std::optional<Look> found = watcher->result())
            keep(std::move(*found));
        if (state.wanted)
            lookNow();
    });
    watcher->setFuture(QtConcurrent::run(&pool, &lookAt, state.dirs, state.stamps, state.watched));
}

// The folders to look in changed (another home, other XDG folders): the
// watched ones are not those.
void followDataDirs()
{
    if (DesktopEntries::dataDirs() != looks().dirs)
        DesktopEntries::lookAgain();
}

} // namespace

namespace DesktopEntries {

QStringList dataDirs()
{
    QStringList dirs;
    dirs << XdgFolders::fromVariable("XDG_DATA_HOME", {QDir::homePath() + QStringLiteral("/.local/share")});
    dirs << XdgFolders::fromVariable("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    dirs << dirs.first() + QStringLiteral("/flatpak/exports/share")
         << QStringLiteral("/var/lib/flatpak/exports/share");
    dirs.removeDuplicates();
    return dirs;
}

Notifier &notifier()
{
    static auto *instance = new Notifier();  // lives as long as the process
    return *instance;
}

const QList<DesktopEntry> &installed()
{
    followDataDirs();
    return looks().index.entries;
}

const QList<DesktopEntry> &installedNow()
{
    Looks &state = looks();
    if (!state.watcher)
        lookAgain();  // the watch begins with it
    if (auto found = lookAt(dataDirs(), state.stamps, state.watched))
        keep(std::move(*found));
    return state.index.entries;
}

namespace {
std::optional<DesktopEntry> byExactID(const QList<DesktopEntry> &entries, const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    for (const DesktopEntry &entry : entries)
        if (entry.id == id)
            return entry;
    return std::nullopt;
}
} // namespace

std::optional<DesktopEntry> calendarApp()
{
    const QList<DesktopEntry> &entries = installed();
    return byExactID(entries, looks().index.calendarID);
}

std::optional<DesktopEntry> calendarAppNow()
{
    const QString id = defaultAppFor(calendarType);
    return byExactID(installedNow(), id);
}

void lookAgain()
{
    Looks &state = looks();
    if (state.running)
        state.wanted = true;
    else
        lookNow();
}

bool current()
{
    return !looks().running && !looks().wanted;
}

} // namespace DesktopEntries

// --- Sources -------------------------------------------------------------------------------

AppIcon::Source AppIcon::Source::defaultApp(const QString &scheme, const QString &fallbackApp)
{
    return {Kind::defaultApp, scheme, fallbackApp};
}
AppIcon::Source AppIcon::Source::path(const QString &path) { return {Kind::path, path, {}}; }
AppIcon::Source AppIcon::Source::app(const QString &name) { return {Kind::app, name, {}}; }
AppIcon::Source AppIcon::Source::bundle(const QString &id) { return {Kind::bundle, id, {}}; }
AppIcon::Source AppIcon::Source::pelko() { return {}; }

QString AppIcon::Source::token() const
{
    switch (kind) {
    case Kind::defaultApp: return QStringLiteral("default:") + value + QLatin1Char(':') + fallback;
    case Kind::path: return QStringLiteral("path:") + value;
    case Kind::app: return QStringLiteral("app:") + value;
    case Kind::bundle: return QStringLiteral("bundle:") + value;
    case Kind::pelko: return QStringLiteral("pelko");
    }
    return {};
}

std::optional<AppIcon::Source> AppIcon::Source::fromToken(const QString &token)
{
    if (token == QStringLiteral("pelko"))
        return pelko();
    const QString kind = token.section(QLatin1Char(':'), 0, 0);
    const QString rest = token.mid(kind.size() + 1);
    if (!token.contains(QLatin1Char(':')) || rest.isEmpty())
        return std::nullopt;
    if (kind == QStringLiteral("app"))
        return app(rest);
    if (kind == QStringLiteral("bundle"))
        return bundle(rest);
    if (kind == QStringLiteral("path"))
        return path(rest);
    if (kind == QStringLiteral("default"))
        return defaultApp(rest.section(QLatin1Char(':'), 0, 0), rest.section(QLatin1Char(':'), 1));
    return std::nullopt;
}

size_t qHash(const AppIcon::Source &source, size_t seed)
{
    return qHashMulti(seed, int(source.kind), source.value, source.fallback);
}

// --- The table -----------------------------------------------------------------------------

namespace {

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

const QColor kWhite = QColor::fromRgbF(1, 1, 1);

struct Caches
{
    QHash<AppIcon::Source, QIcon> icons;
    QHash<AppIcon::Source, QString> names;
};

Caches &caches()
{
    static Caches c;
    // What was kept may name an app that is gone, and a missing app may
    // have come: asked again once the installed apps change.
    [[maybe_unused]] static const auto followed = QObject::connect(
        &DesktopEntries::notifier(), &DesktopEntries::Notifier::changed, &DesktopEntries::notifier(), [] { c = {}; });
    return c;
}

std::optional<DesktopEntry> entryWhere(const std::function<bool(const DesktopEntry &)> &match)
{
    for (const DesktopEntry &entry : DesktopEntries::installed())
        if (match(entry))
            return entry;
    return std::nullopt;
}

bool same(const QString &a, const QString &b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<DesktopEntry> byID(const QString &id)
{
    return entryWhere([&](const DesktopEntry &e) { return same(e.id, id); });
}

std::optional<DesktopEntry> appNamed(const QString &name)
{
    if (const AppIcons::Known *row = AppIcons::known(name)) {
        for (const QString &id : row->bundleIDs + row->desktopIDs)
            if (auto entry = byID(id))
                return entry;
    }
    // Any entry the user would call by that name, or whose file is named so.
    return entryWhere([&](const DesktopEntry &e) { return same(e.name, name) || same(e.id, name); });
}

// Theme icons are looked up in the icon folders beside every applications
// folder, also those that appeared after launch.
void followIconFolders()
{
    // Without a desktop theme (no desktop session, offscreen) the freedesktop
    // fallback theme still holds the apps' icons.
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    const QStringList &themes = looks().index.themes;
    const QStringList &pixmaps = looks().index.pixmaps;
    QStringList search = themes;
    for (const QString &path : QIcon::themeSearchPaths())
        if (!search.contains(path))
            search << path;
    if (search != QIcon::themeSearchPaths())
        QIcon::setThemeSearchPaths(search);
    QStringList fallback = pixmaps;
    for (const QString &path : QIcon::fallbackSearchPaths())
        if (!fallback.contains(path))
            fallback << path;
    if (fallback != QIcon::fallbackSearchPaths())
        QIcon::setFallbackSearchPaths(fallback);
}

QIcon iconOf(const DesktopEntry &entry)
{
    if (entry.icon.isEmpty())
        return {};
    if (QDir::isAbsolutePath(entry.icon))
        return looks().index.iconFiles.contains(entry.icon) ? QIcon(entry.icon) : QIcon(); // reads: a file the look found regular
    followIconFolders();
    return QIcon::hasThemeIcon(entry.icon) ? QIcon::fromTheme(entry.icon) : QIcon();
}

} // namespace

const QList<AppIcons::Known> &AppIcons::table()
{
    static const QList<Known> rows = {
        {"linear", "line.3.diagonal", rgb(0.37, 0.42, 0.82), {"com.linear"}, {"linear"}},
        {"slack", "number", rgb(0.29, 0.08, 0.29), {"com.tinyspeck.slackmacgap"}, {"com.slack.Slack", "slack"}},
        {"notion", "doc.richtext", kWhite, {"notion.id"}, {"notion-app", "notion-app-enhanced"}},
        {"todoist", "checkmark", rgb(0.89, 0.26, 0.2), {"com.todoist.mac.Todoist"}, {"com.todoist.Todoist", "todoist"}},
        {"asana", "circle.grid.cross", rgb(0.94, 0.42, 0.42), {"com.asana.app"}, {"asana"}},
        {"jira", "square.stack.3d.up", rgb(0.0, 0.32, 0.8), {"com.atlassian.jira.mac"}, {"jira"}},
        {"clickup", "chevron.up", rgb(0.48, 0.41, 0.93), {"com.clickup.desktop-app"}, {"clickup"}},
        {"github", "chevron.left.forwardslash.chevron.right", rgb(0.14, 0.16, 0.18), {"com.github.GitHubClient"},
         {"io.github.shiftey.Desktop", "github-desktop"}},
        {"hubspot", "person.crop.rectangle.stack", rgb(1.0, 0.48, 0.35), {"com.hubspot.desktop"}, {}},
        {"attio", "person.crop.rectangle.stack", kWhite, {"com.attio.desktop"}, {}},
        {"gmail", "envelope", kWhite, {"com.google.Gmail"}, {}},
        {"monday", "rectangle.split.3x1", rgb(1.0, 0.24, 0.34), {"com.monday.desktop"}, {}},
        {"trello", "rectangle.split.2x1", rgb(0.0, 0.47, 0.75), {"com.atlassian.trello"}, {}},
        {"google calendar", "calendar", rgb(0.26, 0.52, 0.96), {"com.google.Calendar"}, {}},
        {"google drive", "folder", rgb(0.12, 0.64, 0.39), {"com.google.drivefs"}, {}},
        {"zoom", "video.fill", rgb(0.04, 0.36, 1.0), {"us.zoom.xos"}, {"us.zoom.Zoom", "Zoom", "zoom"}},
        {"teams", "person.2.fill", rgb(0.29, 0.33, 0.74), {"com.microsoft.teams2", "com.microsoft.teams"},
         {"com.github.IsmaelMartinez.teams_for_linux", "teams-for-linux"}},
        {"microsoft teams", "person.2.fill", rgb(0.29, 0.33, 0.74), {"com.microsoft.teams2", "com.microsoft.teams"},
         {"com.github.IsmaelMartinez.teams_for_linux", "teams-for-linux"}},
        {"webex", "video.fill", rgb(0.0, 0.44, 0.82),
         {"Cisco-Systems.Spark", "com.cisco.webexmeetingsapp", "com.webex.meetingmanager"}, {"webex"}},
        {"facetime", "video.fill", rgb(0.2, 0.78, 0.35), {"com.apple.FaceTime"}, {}},
        {"discord", "headphones", rgb(0.35, 0.4, 0.95), {"com.hnc.Discord"}, {"com.discordapp.Discord", "discord"}},
        {"loom", "video.fill", rgb(0.38, 0.33, 0.96), {"com.loom.desktop"}, {}},
        {"around", "video.fill", rgb(0.12, 0.12, 0.12), {"co.teamport.around"}, {}},
        {"whereby", "video.fill", rgb(0.39, 0.33, 0.95), {}, {}},
        {"chrome", "globe", kWhite, {"com.google.Chrome"}, {"google-chrome", "com.google.Chrome"}},
        {"safari", "safari", kWhite, {"com.apple.Safari"}, {}},
        {"arc", "globe", kWhite, {"company.thebrowser.Browser"}, {}},
        {"brave", "globe", kWhite, {"com.brave.Browser"}, {"brave-browser"}},
        {"edge", "globe", kWhite, {"com.microsoft.edgemac"}, {"com.microsoft.Edge", "microsoft-edge"}},
        {"firefox", "globe", kWhite, {"org.mozilla.firefox"}, {"firefox", "firefox-esr"}},
        {"notes", "note.text", rgb(1.0, 0.8, 0.0), {"com.apple.Notes"}, {"org.gnome.Notes"}},
        {"calendar", "calendar", kWhite, {"com.apple.iCal"}, {"org.gnome.Calendar", "org.kde.korganizer"}},
        {"mail", "envelope.fill", rgb(0.1, 0.5, 1.0), {"com.apple.mail"},
         {"org.mozilla.Thunderbird", "thunderbird", "org.gnome.Evolution", "org.kde.kmail2"}},
        {"reminders", "checklist", kWhite, {"com.apple.reminders"}, {"org.gnome.Todo"}},
        {"messages", "message.fill", rgb(0.2, 0.78, 0.35), {"com.apple.MobileSMS"}, {}},
    };
    return rows;
}

const AppIcons::Known *AppIcons::known(const QString &name)
{
    const QString key = name.toLower();
    for (const Known &row : table())
        if (row.name == key)
            return &row;
    return nullptr;
}

std::optional<DesktopEntry> AppIcons::locate(const AppIcon::Source &source)
{
    using K = AppIcon::Source::Kind;
    switch (source.kind) {
    case K::defaultApp: {
        QString id = UrlOpener::current().defaultHandler(source.value);
        if (id.endsWith(QStringLiteral(".desktop")))
            id.chop(int(qstrlen(".desktop")));
        if (auto entry = byID(id))
            return entry;
        return source.fallback.isEmpty() ? std::nullopt : appNamed(source.fallback);
    }
    case K::path: {
        const QFileInfo info(source.value);
        if (!info.isFile())
            return std::nullopt;
        if (info.suffix() == QStringLiteral("desktop")) {
            auto entry = DesktopEntry::read(info.filePath(), info.completeBaseName());
            return entry && !entry->hidden ? entry : std::nullopt;
        }
        DesktopEntry entry;
        entry.id = entry.name = info.completeBaseName();
        entry.path = info.filePath();
        return entry;
    }
    case K::app:
        return appNamed(source.value);
    case K::bundle: {
        const QString &id = source.value;
        if (auto entry = byID(id))
            return entry;
        if (auto entry = entryWhere([&](const DesktopEntry &e) { return same(e.startupWMClass, id); }))
            return entry;
        return entryWhere([&](const DesktopEntry &e) { return same(e.exec, id); });
    }
    case K::pelko:
        return std::nullopt;
    }
    return std::nullopt;
}

QIcon AppIcons::image(const AppIcon::Source &source)
{
    auto &icons = caches().icons;
    if (const auto it = icons.constFind(source); it != icons.constEnd())
        return *it;
    const auto entry = locate(source);
    if (!entry)
        return {};
    const QIcon icon = iconOf(*entry);
    if (!icon.isNull())
        icons.insert(source, icon);  // only found icons: a later call looks again
    return icon;
}

QString AppIcons::name(const AppIcon::Source &source, const QString &fallback)
{
    auto &names = caches().names;
    if (const auto it = names.constFind(source); it != names.constEnd())
        return *it;
    // While the desktop's handler of a scheme is still being looked up, the
    // app found now is a stand-in: it is shown, not kept.
    const bool settled = source.kind != AppIcon::Source::Kind::defaultApp
                         || UrlOpener::current().knownHandler(source.value).has_value();
    const auto entry = locate(source);
    if (!entry)
        return fallback;  // the caller's own word; not kept, the app may come later
    const QString name = entry->name.isEmpty() ? entry->id : entry->name;
    if (settled)
        names.insert(source, name);
    return name;
}

QString AppIcons::defaultAppName(const QString &scheme)
{
    if (UrlOpener::current().defaultHandler(scheme).isEmpty())
        return {};
    return name(AppIcon::Source::defaultApp(scheme, QString()), QString());
}

QString AppIcons::withMailApp(const QString &verb, const QString &neutral)
{
    const QString app = defaultAppName(QStringLiteral("mailto"));
    return verb + QLatin1Char(' ') + (app.isEmpty() ? neutral : app);
}

bool AppIcons::knows(const QString &name)
{
    if (name.toLower() == QStringLiteral("google meet") || known(name))
        return true;
    return !image(AppIcon::Source::app(name)).isNull();
}

QPixmap AppIcons::menuImage(const AppIcon::Source &source, int size)
{
    const QIcon icon = image(source);
    return icon.isNull() ? QPixmap() : icon.pixmap(size, size);
}

std::optional<AppIcon::Source> AppIcons::meeting(const std::optional<QString> &name,
                                                 const std::optional<QString> &bundleID)
{
    if (name && (name->toLower() == QStringLiteral("google meet") || known(*name)))
        return AppIcon::Source::app(*name);
    if (bundleID && !bundleID->isEmpty())
        return AppIcon::Source::bundle(*bundleID);
    if (name)
        return AppIcon::Source::app(*name);
    return std::nullopt;
}

AppIcon::Source AppIcons::forEvent(const PrepEvent &event)
{
    if (event.link) {
        if (const auto app = MeetingLink::app(*event.link)) {
            if (const auto source = meeting(*app, std::nullopt))
                return *source;
        }
    }
    return AppIcon::Source::app(QStringLiteral("Calendar"));
}

std::optional<AppIcon::Source> AppIcons::forTarget(const AskTarget &target)
{
    switch (target.kind) {
    case AskTarget::Kind::reminders:
        return AppIcon::Source::app(QStringLiteral("Reminders"));
    case AskTarget::Kind::mail:
        return AppIcon::Source::defaultApp(QStringLiteral("mailto"), QStringLiteral("mail"));
    case AskTarget::Kind::calendar:
        return AppIcon::Source::defaultApp(QStringLiteral("webcal"), QStringLiteral("calendar"));
    case AskTarget::Kind::connector:
        if (target.connector && knows(target.connector->app))
            return AppIcon::Source::app(target.connector->app);
        return std::nullopt;
    }
    return std::nullopt;
}

AppIcons::Look AppIcons::look(const AppIcon::Source &source)
{
    using K = AppIcon::Source::Kind;
    const QColor faintWhite = QColor::fromRgbF(1, 1, 1, 0.18f);
    if (source.kind == K::app && source.value.toLower() == QStringLiteral("google meet"))
        return {Look::Kind::meetLogo, kWhite, QColor::fromRgbF(0, 0, 0, 0.1f), {}, {}};
    if (source.kind == K::pelko)
        return {Look::Kind::mark, kWhite, faintWhite, {}, QColor(Qt::black)};
    if (!image(source).isNull())
        return {Look::Kind::image, {}, {}, {}, {}};
    const Known *row = source.kind == K::app          ? known(source.value)
                       : source.kind == K::defaultApp ? known(source.fallback)
                                                      : nullptr;
    const QColor tile = row ? row->tile : QColor::fromRgbF(0.22f, 0.22f, 0.22f);
    const QString symbol = row ? row->symbol : QStringLiteral("app.connected.to.app.below.fill");
    return {Look::Kind::tile, tile, faintWhite, symbol, tile == kWhite ? QColor(Qt::black) : QColor(Qt::white)};
}

void AppIcons::clearCaches()
{
    caches() = {};
}

// --- QML ----------------------------------------------------------------------------------------

AppIconsQml::AppIconsQml()
{
    caches();  // forgets what it kept first, when the installed apps change
    // The views ask again.
    connect(&DesktopEntries::notifier(), &DesktopEntries::Notifier::changed, this, [this] {
        ++revision_;
        emit revisionChanged();
    });
    DesktopEntries::lookAgain();  // the first look, before a view asks
}

AppIconsQml &AppIconsQml::shared()
{
    static auto *instance = new AppIconsQml();  // lives as long as the process
    return *instance;
}

QVariantMap AppIconsQml::look(const QString &token, int) const
{
    const auto source = AppIcon::Source::fromToken(token);
    const AppIcons::Look look = AppIcons::look(source.value_or(AppIcon::Source::app(QString())));
    static const char *kinds[] = {"meet", "mark", "image", "tile"};
    return {
        {QStringLiteral("kind"), QString::fromLatin1(kinds[int(look.kind)])},
        {QStringLiteral("tile"), look.tile},
        {QStringLiteral("edge"), look.edge},
        {QStringLiteral("symbol"), look.symbol},
        {QStringLiteral("symbolColor"), look.symbolColor},
        {QStringLiteral("image"), QStringLiteral("image://appicon/")
                                      + QString::fromLatin1(QUrl::toPercentEncoding(token))},
    };
}

QString AppIconsQml::name(const QString &token, const QString &fallback, int) const
{
    const auto source = AppIcon::Source::fromToken(token);
    return source ? AppIcons::name(*source, fallback) : fallback;
}

AppIconImageProvider::AppIconImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
}

QPixmap AppIconImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    const int side = std::max({requestedSize.width(), requestedSize.height(), 16});
    const auto source = AppIcon::Source::fromToken(QUrl::fromPercentEncoding(id.toUtf8()));
    QPixmap pixmap = source ? AppIcons::menuImage(*source, side) : QPixmap();
    if (pixmap.isNull()) {
        pixmap = QPixmap(side, side);
        pixmap.fill(Qt::transparent);
    }
    if (size)
        *size = pixmap.size();
    return pixmap;
}
