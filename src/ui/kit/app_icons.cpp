#include "ui/kit/app_icons.h"

#include "agents/url_opener.h"
#include "library/media_file.h"
#include "library/meeting_link.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "library/xdg_folders.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMutex>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

// --- Desktop entries -------------------------------------------------------------------

namespace {

// A file of an app's icon, and the sizes its theme folder holds it for
// (any: a scalable picture, a file named by path, an unthemed pixmap).
struct IconFile
{
    enum class Kind { fixed, scalable, threshold, any };
    QString path;
    Kind kind = Kind::any;
    int size = 0;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    int scale = 1;

    bool operator==(const IconFile &) const = default;
};

// Where icon themes are looked up: the theme the desktop names (hicolor when
// none), the folders themes sit in and the folders of unthemed pixmaps, as
// the main thread knows them when a look starts.
struct IconSearch
{
    QString theme;
    QStringList bases;
    QStringList pixmaps;

    bool operator==(const IconSearch &) const = default;
};

// The icon theme's folders of one theme, and the themes it inherits.
struct Theme
{
    QList<IconFile> dirs;  // path: the folder below the theme's, e.g. "48x48/apps"
    QStringList inherits;
};

// A theme's index.theme, from the first base folder that has one.
Theme readTheme(const QString &name, const QStringList &bases)
{
    Theme theme;
    for (const QString &base : bases) {
        const auto bytes = TextUtils::readFile(base + QLatin1Char('/') + name + QStringLiteral("/index.theme"),
                                               TextUtils::kMetadataReadCap);
        if (!bytes)
            continue;
        QHash<QString, QHash<QString, QString>> groups;
        QString group;
        for (const QByteArray &raw : bytes->split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
                group = line.mid(1, line.size() - 2);
            else if (const qsizetype equals = line.indexOf(QLatin1Char('=')); equals > 0 && !line.startsWith(QLatin1Char('#')))
                groups[group].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
        const auto list = [](const QString &value) {
            QStringList items;
            for (const QString &item : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (!item.trimmed().isEmpty())
                    items << item.trimmed();
            return items;
        };
        const QHash<QString, QString> &main = groups[QStringLiteral("Icon Theme")];
        theme.inherits = list(main.value(QStringLiteral("Inherits")));
        for (const QString &dir :
             list(main.value(QStringLiteral("Directories"))) + list(main.value(QStringLiteral("ScaledDirectories")))) {
            const QHash<QString, QString> keys = groups.value(dir);
            const int size = keys.value(QStringLiteral("Size")).toInt();
            if (size <= 0)
                continue;
            IconFile folder;
            folder.path = dir;
            folder.size = size;
            const QString type = keys.value(QStringLiteral("Type"), QStringLiteral("Threshold"));
            folder.kind = type == QLatin1String("Fixed")      ? IconFile::Kind::fixed
                          : type == QLatin1String("Scalable") ? IconFile::Kind::scalable
                                                              : IconFile::Kind::threshold;
            folder.minSize = keys.value(QStringLiteral("MinSize"), QString::number(size)).toInt();
            folder.maxSize = keys.value(QStringLiteral("MaxSize"), QString::number(size)).toInt();
            folder.threshold = keys.value(QStringLiteral("Threshold"), QStringLiteral("2")).toInt();
            folder.scale = std::max(1, keys.value(QStringLiteral("Scale"), QStringLiteral("1")).toInt());
            theme.dirs << folder;
        }
        break;
    }
    return theme;
}

bool isIconFile(const QString &file)
{
    return file.endsWith(QLatin1String(".png")) || file.endsWith(QLatin1String(".svg"))
           || file.endsWith(QLatin1String(".xpm"));
}

// Finds icons by name in the themes, as the desktop's icon theme rules
// have it: the named theme, the ones it inherits, then hicolor; the first
// theme that has the name gives all its sizes of it. Each theme's folders
// are listed once, when a name is first looked for in it.
class IconThemes
{
public:
    explicit IconThemes(IconSearch search)
        : search_(std::move(search))
    {
    }
    QList<IconFile> find(const QString &name);

private:
    struct Listed
    {
        QHash<QString, QList<IconFile>> icons;
        QStringList inherits;
    };
    QList<IconFile> inTheme(const QString &theme, const QString &name, QStringList &visited);
    const Listed &listed(const QString &theme);

    IconSearch search_;
    QHash<QString, Listed> themes_;
};

QList<IconFile> IconThemes::find(const QString &name)
{
    // A name not found stands for its shorter forms ("app-beta" for "app").
    for (QString wanted = name; !wanted.isEmpty();) {
        QStringList visited;
        const QStringList order{search_.theme.isEmpty() ? QStringLiteral("hicolor") : search_.theme,
                                QStringLiteral("hicolor")};
        for (const QString &theme : order)
            if (auto found = inTheme(theme, wanted, visited); !found.isEmpty())
                return found;
        const qsizetype dash = wanted.lastIndexOf(QLatin1Char('-'));
        wanted = dash > 0 ? wanted.left(dash) : QString();
    }
    // An icon outside any theme: the pixmaps folders.
    for (const QString &folder : search_.pixmaps)
        for (const QString &suffix : {QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".xpm")})
            if (TextUtils::isRegularFile(folder + QLatin1Char('/') + name + suffix))
                return {IconFile{folder + QLatin1Char('/') + name + suffix}};
    return {};
}

QList<IconFile> IconThemes::inTheme(const QString &theme, const QString &name, QStringList &visited)
{
    if (visited.contains(theme))
        return {};
    visited << theme;
    const Listed &files = listed(theme);
    if (auto found = files.icons.value(name); !found.isEmpty())
        return found;
    for (const QString &parent : files.inherits)
        if (auto found = inTheme(parent, name, visited); !found.isEmpty())
            return found;
    return {};
}

// A theme's icons by name, its folders listed once per look.
const IconThemes::Listed &IconThemes::listed(const QString &theme)
{
    if (const auto it = themes_.constFind(theme); it != themes_.constEnd())
        return *it;
    Listed &listed = themes_[theme];
    const Theme read = readTheme(theme, search_.bases);
    listed.inherits = read.inherits;
    for (const IconFile &dir : read.dirs) {
        for (const QString &base : search_.bases) {
            const QString folder = base + QLatin1Char('/') + theme + QLatin1Char('/') + dir.path;
            for (const QString &file : QDir(folder).entryList(QDir::Files | QDir::Readable, QDir::Name)) {
                if (!isIconFile(file))
                    continue;
                IconFile found = dir;
                found.path = folder + QLatin1Char('/') + file;
                listed.icons[file.left(file.size() - 4)] << found;
            }
        }
    }
    return listed;
}

// The icon theme's distance of a folder's sizes from the size wanted: none
// when it holds that size.
int sizeDistance(const IconFile &file, int wanted)
{
    const int scale = file.scale;
    switch (file.kind) {
    case IconFile::Kind::fixed:
        return std::abs(file.size * scale - wanted);
    case IconFile::Kind::scalable:
        if (wanted < file.minSize * scale)
            return file.minSize * scale - wanted;
        return wanted > file.maxSize * scale ? wanted - file.maxSize * scale : 0;
    case IconFile::Kind::threshold:
        if (wanted < (file.size - file.threshold) * scale)
            return file.minSize * scale - wanted;
        return wanted > (file.size + file.threshold) * scale ? wanted - file.maxSize * scale : 0;
    case IconFile::Kind::any:
        return 0;
    }
    return 0;
}

// The file of an icon that suits `side` best: one whose folder holds the
// size, else the nearest, the larger of two as near.
std::optional<IconFile> bestFile(const QList<IconFile> &files, int side)
{
    std::optional<IconFile> best;
    int nearest = std::numeric_limits<int>::max();
    for (const IconFile &file : files) {
        const int distance = sizeDistance(file, side);
        if (distance < nearest || (distance == nearest && best && file.size > best->size)) {
            nearest = distance;
            best = file;
        }
    }
    return best;
}

// An icon drawn to fit a square of `side`: a scalable one at that size, a
// picture larger than it made smaller, a smaller one as it is. Reads and
// decodes on the calling thread (QImage alone, never a pixmap); null when
// there is none or it cannot be read.
QImage drawIcon(const QList<IconFile> &files, int side)
{
    const auto file = bestFile(files, side);
    if (!file)
        return {};
    const auto bytes = TextUtils::readFile(file->path);
    if (!bytes)
        return {};
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer); // reads: the bytes the bounded reader read
    const bool scalable = file->path.endsWith(QLatin1String(".svg")) || reader.format() == "svg";
    if (scalable && reader.size().isValid())
        reader.setScaledSize(reader.size().scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (!scalable && (image.width() > side || image.height() > side))
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// What is installed, as the last look found it. Looked at on a worker of its
// own: a look reads every entry of the applications folders, and checks the
// folders beside them, which on the main thread held a row's first frame.
struct Index
{
    QList<DesktopEntry> entries;
    // The files of each entry's icon (by its Icon key, a theme name or a
    // path), found on the worker: drawing one reads no folder.
    QHash<QString, QList<IconFile>> icons;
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
// pixmap folders sit in, the folders of the icons named by path, the icon
// themes' own folders (an install that adds icons renews the theme's cache
// there once they are in), and the configuration folders that hold the
// desktop's default applications.
QStringList watchedFolders(const QStringList &dirs, const Index &index, const QStringList &themeFolders)
{
    QStringList watched = themeFolders;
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
std::optional<Look> lookAt(const QStringList &dirs, const IconSearch &desktop, const QHash<QString, QDateTime> &stamps,
                           const QStringList &watched)
{
    Look look;
    Index &index = look.index;
    // Taken before the folders are read: a change while they are read shows
    // at the next look.
    look.stamps = folderStamps(dirs, watched);
    if (look.stamps == stamps)
        return std::nullopt;
    // Icon themes are looked up in the icon folders beside every
    // applications folder, also those that appeared after launch, before
    // the ones the desktop names.
    IconSearch search{desktop.theme, {}, {}};
    for (const QString &dir : dirs) {
        if (QFileInfo(dir + QStringLiteral("/icons")).isDir())
            search.bases << dir + QStringLiteral("/icons");
        if (QFileInfo(dir + QStringLiteral("/pixmaps")).isDir())
            search.pixmaps << dir + QStringLiteral("/pixmaps");
    }
    search.bases << desktop.bases;
    search.pixmaps << desktop.pixmaps;
    search.bases.removeDuplicates();
    search.pixmaps.removeDuplicates();
    IconThemes themes(search);
    QSet<QString> seen;
    for (const QString &dir : dirs) {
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
            if (entry->icon.isEmpty() || index.icons.contains(entry->icon))
                continue;
            if (!QDir::isAbsolutePath(entry->icon))
                index.icons.insert(entry->icon, themes.find(entry->icon));
            else if (TextUtils::isRegularFile(entry->icon))
                index.icons.insert(entry->icon, {IconFile{entry->icon}});
        }
    }
    index.calendarID = defaultAppFor(calendarType);
    QStringList themeFolders;
    for (const QString &base : search.bases)
        for (const QString &theme : {search.theme, QStringLiteral("hicolor")})
            if (!theme.isEmpty() && QFileInfo(base + QLatin1Char('/') + theme).isDir())
                themeFolders << base + QLatin1Char('/') + theme;
    look.watched = watchedFolders(dirs, index, themeFolders);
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

// The desktop's icon theme and Qt's own folders for themes and pixmaps (a
// theme in the resources is none of the desktop's). Main thread: the
// platform's theme is asked there.
IconSearch desktopIcons()
{
    IconSearch search{QIcon::themeName(), {}, QIcon::fallbackSearchPaths()};
    for (const QString &path : QIcon::themeSearchPaths())
        if (!path.startsWith(QLatin1Char(':')))
            search.bases << path;
    return search;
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
    watcher->setFuture(QtConcurrent::run(&pool, &lookAt, state.dirs, desktopIcons(), state.stamps, state.watched));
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
    if (auto found = lookAt(dataDirs(), desktopIcons(), state.stamps, state.watched))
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
    QHash<AppIcon::Source, QList<IconFile>> icons;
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

// The files of an entry's icon, as the look found them.
QList<IconFile> iconOf(const DesktopEntry &entry)
{
    return entry.icon.isEmpty() ? QList<IconFile>() : looks().index.icons.value(entry.icon);
}

// The files of the icons the views were given, by token, for the image
// provider, which answers on the image loader's threads.
struct Published
{
    QMutex mutex;
    QHash<QString, QList<IconFile>> files;
};

Published &published()
{
    static Published shared;
    return shared;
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

namespace {
QList<IconFile> filesOf(const AppIcon::Source &source)
{
    auto &icons = caches().icons;
    if (const auto it = icons.constFind(source); it != icons.constEnd())
        return *it;
    const auto entry = AppIcons::locate(source);
    if (!entry)
        return {};
    const QList<IconFile> files = iconOf(*entry);
    if (!files.isEmpty())
        icons.insert(source, files);  // only found icons: a later call looks again
    return files;
}
} // namespace

bool AppIcons::hasImage(const AppIcon::Source &source)
{
    return !filesOf(source).isEmpty();
}

QIcon AppIcons::image(const AppIcon::Source &source)
{
    QIcon icon;
    for (const IconFile &file : filesOf(source)) {
        const bool sized = file.kind == IconFile::Kind::fixed || file.kind == IconFile::Kind::threshold;
        icon.addFile(file.path, sized ? QSize(file.size, file.size) : QSize());  // reads: a file the look found
    }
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
    return hasImage(AppIcon::Source::app(name));
}

QPixmap AppIcons::menuImage(const AppIcon::Source &source, int size)
{
    const QImage drawn = drawIcon(filesOf(source), size);
    return drawn.isNull() ? QPixmap() : QPixmap::fromImage(drawn);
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
    if (hasImage(source))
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
    if (source && look.kind == AppIcons::Look::Kind::image) {
        Published &shown = published();
        QMutexLocker lock(&shown.mutex);
        shown.files.insert(token, filesOf(*source));
    }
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
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

QImage AppIconImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const int side = std::max({requestedSize.width(), requestedSize.height(), 16});
    QList<IconFile> files;
    {
        Published &shown = published();
        QMutexLocker lock(&shown.mutex);
        files = shown.files.value(QUrl::fromPercentEncoding(id.toUtf8()));
    }
    QImage image = drawIcon(files, side);
    if (image.isNull()) {
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (size)
        *size = image.size();
    return image;
}
