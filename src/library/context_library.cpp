#include "library/context_library.h"

#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/library_writes.h"
#include "library/text_utils.h"
#include "library/workers.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

namespace {

std::unique_ptr<ContextLibrary> &sharedSlot()
{
    static std::unique_ptr<ContextLibrary> slot;
    return slot;
}

// Per capture folder while background saves of its meta.json are under way:
// how many were queued (each save knows its place) and up to which one a
// synchronous save has written over them.
struct SaveOrder
{
    int queued = 0;
    int floor = 0;
};
QHash<QString, SaveOrder> &saveOrder()
{
    static QHash<QString, SaveOrder> order;  // main thread only
    return order;
}

} // namespace

ContextLibrary::Done ContextLibrary::toContext(QObject *context, Done done)
{
    if (!context || !done)
        return done;
    return [to = QPointer<QObject>(context), done = std::move(done)](bool ok, const QString &reason) {
        if (to)
            done(ok, reason);
    };
}

// What the views show, kept watched: the captures and folders each viewer
// shows, where each shown capture lies, a stamp of the files views read of
// it, and the changes noted there since the last look.
struct ContextLibrary::Shown
{
    QHash<const QObject *, QStringList> captures;  // by viewer
    QHash<const QObject *, QString> folders;       // by viewer
    QHash<QString, QString> captureIn;             // capture folder -> id
    QHash<QString, QByteArray> stamps;             // by capture id
    QSet<QString> changedCaptures;
    QSet<QString> changedFolders;
    bool otherChange = false;  // a change the library's own reloads take in
};

struct ContextLibrary::MadeWhileLoading
{
    QMutex mutex;
    QSet<QString> names;
};

namespace {

QStringList listEntries(const QString &folder)
{
    // Hidden entries count; "." and ".." do not. Sorted by name so the order
    // is the same on every file system.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

ContextLibrary &ContextLibrary::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<ContextLibrary>(rootFromEnvironment());
    return *slot;
}

void ContextLibrary::resetShared()
{
    auto &slot = sharedSlot();
    if (slot)
        slot->waitForPacking();
    slot.reset();
}

QString ContextLibrary::shownRoot() const
{
    return TextUtils::homeShortened(root_);
}

QString ContextLibrary::rootFromEnvironment()
{
    const QString env = qEnvironmentVariable("PELKO_ROOT");
    if (!env.isEmpty())
        return QFileInfo(env).absoluteFilePath();
    return QDir::homePath() + QStringLiteral("/Pelko");
}

ContextLibrary::ContextLibrary(const QString &root, QObject *parent)
    : QObject(parent)
    , root_(root)
    , shown_(std::make_unique<Shown>())
{
    LibraryWrites::keep(root_);
}

ContextLibrary::~ContextLibrary()
{
    waitForPacking();
    // Its folders may go once it is gone (tests): the queued saves land first.
    BackgroundWriter::shared().waitForAll();
    LibraryWrites::release(root_);
}

QString ContextLibrary::capturesFolder() const
{
    return root_ + QStringLiteral("/captures");
}

void ContextLibrary::bootstrap()
{
    for (const char *sub : {"", "/captures", "/engines", "/voices"})
        LibraryWrites::makeFolder(root_ + QLatin1String(sub));
    installDefaultEnginesIfNeeded();
    const QStringList entries = listEntries(capturesFolder());
    Scan scan = scanCaptures(capturesFolder(), entries, damagedLogged_);
    recoverAndClean(scan.records);
    damagedLogged_ = std::move(scan.damaged);
    assignCaptures(CaptureIndex(CaptureList(std::move(scan.records))));
    startPacking(entries);
    reloadEngines(true);
    reloadVoices();
    if (hooks.startMemory)
        hooks.startMemory();
    startPoll();
}

void ContextLibrary::bootstrapInBackground(std::function<void()> loaded)
{
    for (const char *sub : {"", "/captures", "/engines", "/voices"})
        LibraryWrites::makeFolder(root_ + QLatin1String(sub));
    installDefaultEnginesIfNeeded();
    reloadEngines(true);
    reloadVoices();
    if (hooks.startMemory)
        hooks.startMemory();
    // The worker hands back the list ready to use: sorted, each record in its
    // shared place. Only the captures made while it read are added here.
    struct Loaded
    {
        CaptureIndex captures;
        QHash<QString, QString> damaged;
        QStringList entries;
    };
    auto *watcher = new QFutureWatcher<Loaded>(this);
    // A capture started while the worker reads is neither taken for
    // unfinished nor packed, its tracks being written: createCapture() notes
    // its name before making its folder, and the worker drops the names
    // noted once it has listed the folders.
    madeWhileLoading_ = std::make_shared<MadeWhileLoading>();
    connect(watcher, &QFutureWatcher<Loaded>::finished, this, [this, watcher, loaded = std::move(loaded)] {
        watcher->deleteLater();
        madeWhileLoading_.reset();
        Loaded result = watcher->result();
        const QStringList entries = std::move(result.entries);
        damagedLogged_ = std::move(result.damaged);
        // Captures made while the scan ran (a recording started at once)
        // stay in the list, after those of the same start.
        CaptureIndex read = std::move(result.captures);
        if (!captures_.list().isEmpty()) {
            CaptureList list = read.list();
            for (const CaptureRecord &made : captures_.list()) {
                if (read.placeOf(made.idView()) >= 0)
                    continue;
                const auto at = std::partition_point(list.begin(), list.end(), [&](const CaptureRecord &r) {
                    return r.meta.startedAt >= made.meta.startedAt;
                });
                list.insert(at - list.begin(), made);
            }
            read = CaptureIndex(std::move(list));
        }
        assignCaptures(std::move(read));
        startPacking(entries);
        startPoll();
        if (loaded)
            loaded();
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [folder = capturesFolder(), made = madeWhileLoading_, damaged = damagedLogged_] {
        QStringList entries = listEntries(folder);
        {
            const QMutexLocker lock(&made->mutex);
            entries.removeIf([&](const QString &entry) { return made->names.contains(entry); });
        }
        Scan scan = scanCaptures(folder, entries, damaged);
        recoverAndClean(scan.records);
        CaptureIndex captures{CaptureList(std::move(scan.records))};
        return Loaded{std::move(captures), std::move(scan.damaged), std::move(entries)};
    }));
}

void ContextLibrary::startPacking(const QStringList &entries)
{
    waitForPacking();
    if (!hooks.packTracks)
        return;
    const QString folder = capturesFolder();
    packing_ = QtConcurrent::run(Workers::pool(), [folder, entries, pack = hooks.packTracks] {
        for (const QString &entry : entries)
            pack(folder + QLatin1Char('/') + entry);
    });
}

void ContextLibrary::waitForPacking()
{
    if (packing_.isValid())
        packing_.waitForFinished();
}

namespace {

// A change is taken in shortly after it is reported (a burst of writes makes
// one reload), and once more a little later, for writes that ended while the
// first reload was still reading.
constexpr int kChangeDelayMs = 250;
constexpr int kConfirmDelayMs = 2000;
// The look for changes no event told of: a file of a big folder written in
// place, a file system that reports nothing. With a folder watch that tells
// of files written in place, only the last is left to it.
constexpr int kFallbackMs = 30000;
constexpr int kFallbackWatchedMs = 10 * 60 * 1000;
// Engine and voice files are watched one by one (a write in place shows at
// once), up to this many in each folder; the rest show at the next look.
constexpr int kFilesWatchedPerFolder = 500;

// What a view reads of a capture folder, as it stands: each file's name,
// inode, size and change time, so any write or replacement moves it.
QByteArray filesStamp(const QString &folder)
{
    QByteArray stamp;
    const auto add = [&stamp](const QString &path) {
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return;
        stamp += QFile::encodeName(path) + ' ' + QByteArray::number(quint64(info.st_ino)) + ' '
                 + QByteArray::number(qint64(info.st_size)) + ' ' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
                 + QByteArray::number(qint64(info.st_mtim.tv_nsec)) + '\n';
    };
    for (const char *name : {"/meta.json", "/notes.md", "/screen.md", "/session.json"})
        add(folder + QLatin1String(name));
    const QString handoffs = folder + QStringLiteral("/handoffs");
    for (const QString &entry : QDir(handoffs).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        add(handoffs + QLatin1Char('/') + entry);
    return stamp;
}

// What the watch knows of a path from one look: its inode (none when
// nothing is there) and whether it is a folder.
struct PathFacts
{
    std::optional<quint64> inode;
    bool folder = false;
};

PathFacts factsOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {quint64(info.st_ino), S_ISDIR(info.st_mode)};
}

} // namespace

struct ContextLibrary::Watch
{
    explicit Watch(QObject *owner)
        : fallback(owner)
        , change(owner)
        , confirm(owner)
    {
    }
    QFileSystemWatcher watcher;
    std::unique_ptr<FolderWatch> folders;
    QTimer fallback;
    QTimer change;
    QTimer confirm;
    QHash<QString, quint64> inodes;  // each watched path → what it was when watched
    // What the last whole look listed besides the views' paths (never empty
    // once a whole look was made: the root is in it), and what the looks
    // found of each path wanted since.
    QStringList listed;
    QHash<QString, PathFacts> facts;
};

void ContextLibrary::startPoll()
{
    watch_ = std::make_unique<Watch>(this);
    watch_->fallback.setInterval(kFallbackMs);
    connect(&watch_->fallback, &QTimer::timeout, this, &ContextLibrary::tick);
    watch_->fallback.start();
    watch_->change.setSingleShot(true);
    watch_->change.setInterval(kChangeDelayMs);
    connect(&watch_->change, &QTimer::timeout, this, [this] {
        // A change of what views show alone (a hand-off, a note, a thread)
        // needs none of the library's reloads.
        if (takeShownChanges())
            return;
        tick();
        watch_->confirm.start();
    });
    watch_->confirm.setSingleShot(true);
    watch_->confirm.setInterval(kConfirmDelayMs);
    connect(&watch_->confirm, &QTimer::timeout, this, &ContextLibrary::tick);
    connect(&watch_->watcher, &QFileSystemWatcher::directoryChanged, this, &ContextLibrary::noteChange);
    connect(&watch_->watcher, &QFileSystemWatcher::fileChanged, this, &ContextLibrary::noteChange);
    if (hooks.folderWatch && (watch_->folders = hooks.folderWatch()))
        connect(watch_->folders.get(), &FolderWatch::changed, this, &ContextLibrary::noteChange);
    watchFolders();
}

void ContextLibrary::noteChange(const QString &path)
{
    const QString folder = path.endsWith(QStringLiteral("/handoffs")) ? path.chopped(9) : path;
    bool shown = false;
    if (const auto id = shown_->captureIn.constFind(folder); id != shown_->captureIn.cend()) {
        shown_->changedCaptures.insert(*id);
        shown = true;
    }
    for (const QString &followed : std::as_const(shown_->folders)) {
        if (followed == path) {
            shown_->changedFolders.insert(path);
            shown = true;
        }
    }
    // The root and the captures folder itself are watched for the library's
    // own reloads too.
    if (!shown || path.isEmpty())
        shown_->otherChange = true;
    if (watch_ && !watch_->change.isActive())
        watch_->change.start();
}

// The root (a folder made, removed or replaced there), the engines and
// voices folders and each of their files, and what the memory names: its
// folders (a page added, removed or replaced) and its single files. A path
// that now holds another file or folder than when it was watched (a sync
// tool replaced it) is watched anew at the next whole look. A view shown or
// gone looks only at the paths new to the watch: with a long list shown
// (Today's notes), looking at each again would cost its disk reads at every
// change of what one view shows.
void ContextLibrary::watchFolders(Look look)
{
    if (!watch_)
        return;
    const bool all = look == Look::all || watch_->listed.isEmpty();
    if (all) {
        QStringList listed{root_, enginesFolder(), voicesFolder()};
        for (const QString &folder : {enginesFolder(), voicesFolder()}) {
            const QStringList files = QDir(folder).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
            for (qsizetype i = 0; i < files.size() && i < kFilesWatchedPerFolder; ++i)
                listed.append(folder + QLatin1Char('/') + files.at(i));
        }
        if (hooks.memoryPaths)
            listed += hooks.memoryPaths();
        watch_->listed = std::move(listed);
    }
    const QStringList paths = watch_->listed + shownPaths();
    QHash<QString, PathFacts> facts;
    QHash<QString, quint64> wanted;
    QStringList folders;
    for (const QString &path : paths) {
        if (facts.contains(path))
            continue;
        const auto known = all ? watch_->facts.cend() : watch_->facts.constFind(path);
        const PathFacts found = known != watch_->facts.cend() ? *known : factsOf(path);
        facts.insert(path, found);
        if (!found.inode)
            continue;
        wanted.insert(path, *found.inode);
        if (found.folder)
            folders << path;
    }
    watch_->facts = std::move(facts);
    if (watch_->folders) {
        const int interval = watch_->folders->setFolders(folders, all) ? kFallbackWatchedMs : kFallbackMs;
        if (watch_->fallback.interval() != interval)
            watch_->fallback.start(interval);
    }
    QFileSystemWatcher &watcher = watch_->watcher;
    const QStringList watched = watcher.files() + watcher.directories();
    QStringList gone;
    for (const QString &path : watched) {
        const auto now = wanted.constFind(path);
        if (now == wanted.cend() || *now != watch_->inodes.value(path))
            gone.append(path);
    }
    if (!gone.isEmpty())
        watcher.removePaths(gone);
    const QSet<QString> kept = QSet<QString>(watched.cbegin(), watched.cend()) - QSet<QString>(gone.cbegin(), gone.cend());
    watch_->inodes.removeIf([&](QHash<QString, quint64>::iterator entry) { return !kept.contains(entry.key()); });
    QStringList added;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (!kept.contains(it.key()))
            added.append(it.key());
    }
    if (added.isEmpty())
        return;
    // A path that cannot be watched is left to the slow look.
    const QStringList failed = watcher.addPaths(added);
    for (const QString &path : std::as_const(added)) {
        if (!failed.contains(path))
            watch_->inodes.insert(path, wanted.value(path));
    }
}

void ContextLibrary::tick()
{
    // The look also finds what no event told of in the shown captures.
    for (auto it = shown_->stamps.cbegin(); it != shown_->stamps.cend(); ++it)
        shown_->changedCaptures.insert(it.key());
    takeShownChanges();
    // Captures are never reloaded by the poll.
    reloadEngines(false);
    reloadVoices();
    if (hooks.reloadMemory)
        hooks.reloadMemory();
    watchFolders();
    emit pollTick();
}

CaptureRecord ContextLibrary::newRecord(CaptureKind kind, const QString &title, const QStringList &sources,
                                        const QDateTime &at)
{
    const QString base = TextUtils::folderStamp(at) + QLatin1Char('-') + CaptureKinds::raw(kind);
    QString candidate = capturesFolder() + QLatin1Char('/') + base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink() || reserved_.contains(candidate); ++n)
        candidate = capturesFolder() + QLatin1Char('/') + base + QLatin1Char('-') + QString::number(n);
    if (madeWhileLoading_) {
        const QMutexLocker lock(&madeWhileLoading_->mutex);
        madeWhileLoading_->names.insert(QFileInfo(candidate).fileName());
    }
    CaptureRecord record;
    record.folder = candidate;
    record.meta.title = title;
    record.meta.kind = kind;
    record.meta.startedAt = wholeSeconds(at);
    record.meta.sources = sources;
    return record;
}

CaptureRecord ContextLibrary::newRecord(const CaptureMeta &meta)
{
    CaptureRecord record = newRecord(meta.kind, meta.title, meta.sources, meta.startedAt);
    const QDateTime startedAt = record.meta.startedAt;
    record.meta = meta;
    record.meta.startedAt = startedAt;  // in whole seconds
    return record;
}

CaptureRecord ContextLibrary::reserveCapture(CaptureKind kind, const QString &title, const QStringList &sources,
                                             const QDateTime &at)
{
    CaptureRecord record = newRecord(kind, title, sources, at);
    reserved_.insert(record.folder);
    return record;
}

void ContextLibrary::holdAnnouncements()
{
    ++held_;
}

void ContextLibrary::releaseAnnouncements()
{
    if (held_ > 0 && --held_ == 0 && changedWhileHeld_) {
        changedWhileHeld_ = false;
        emit capturesChanged();
    }
}

void ContextLibrary::announceCaptures()
{
    // Every view that follows the list looks at all of it again: a batch
    // tells once, at its end.
    if (held_ > 0) {
        changedWhileHeld_ = true;
        return;
    }
    emit capturesChanged();
}

void ContextLibrary::madeElsewhere(const CaptureRecord &record)
{
    reserved_.remove(record.folder);
    insertLoaded(record);
}

void ContextLibrary::unreserve(const CaptureRecord &record)
{
    reserved_.remove(record.folder);
}

CaptureRecord ContextLibrary::createCapture(CaptureKind kind, const QString &title, const QStringList &sources,
                                            const QDateTime &at)
{
    CaptureMeta meta;
    meta.kind = kind;
    meta.title = title;
    meta.sources = sources;
    meta.startedAt = at;
    return createCapture(meta);
}

CaptureRecord ContextLibrary::createCapture(const CaptureMeta &meta)
{
    CaptureRecord record = newRecord(meta);
    LibraryWrites::makeFolder(record.folder);
    // The folder is there; its meta.json need not hold up the caller.
    listNewCapture(record);
    return record;
}

CaptureRecord ContextLibrary::createCaptureInBackground(const CaptureMeta &meta)
{
    CaptureRecord record = newRecord(meta);
    // Its name is taken until the folder is there, for a capture made next.
    const QString folder = record.folder;
    reserved_.insert(folder);
    BackgroundWriter::shared().makeFolder(folder, this, [this, folder](bool ok, const QString &reason) {
        reserved_.remove(folder);
        if (!ok)
            AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                          QStringLiteral("Cannot save %1: %2").arg(folder, reason));
    });
    listNewCapture(record);
    return record;
}

void ContextLibrary::listNewCapture(const CaptureRecord &record)
{
    const QString folder = record.folder;
    BackgroundWriter::shared().write(folder + QStringLiteral("/meta.json"), record.meta.encode(), this,
                                     [folder](bool ok, const QString &reason) {
                                         if (!ok)
                                             AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                                                           QStringLiteral("Cannot save %1: %2").arg(folder, reason));
                                     });
    insertLoaded(record);
}

void ContextLibrary::saveInBackground(const CaptureRecord &record, WriteFailed failed)
{
    saveQueued(record, failed ? Done([failed](bool ok, const QString &reason) {
        if (!ok)
            failed(reason);
    }) : Done());
}

void ContextLibrary::saveWhenWritten(const CaptureRecord &record, QObject *context, Done done)
{
    saveQueued(record, toContext(context, std::move(done)));
}

void ContextLibrary::saveQueued(const CaptureRecord &record, Done done)
{
    const QString id = record.id();
    int order = 0;
    if (const qsizetype i = placeOf(id); i >= 0) {
        OnDisk &held = onDisk_[id];
        if (held.saves++ == 0)
            held.record = captures_.list().at(i);
        order = ++saveOrder()[record.folder].queued;
        captures_.replace(i, record);
        announceCaptures();
    }
    const QString path = record.folder + QStringLiteral("/meta.json");
    BackgroundWriter::shared().write(path, record.meta.encode(), this, [this, record, id, order, done](bool ok, const QString &reason) {
        if (!ok)
            AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                          QStringLiteral("Cannot save %1: %2").arg(record.folder, reason));
        // Told once the loaded record is what the file holds.
        const auto tell = qScopeGuard([&] {
            if (done)
                done(ok, reason);
        });
        const auto held = onDisk_.find(id);
        if (held == onDisk_.end())
            return;
        // A synchronous save since then wrote over it.
        if (ok && order > saveOrder().value(record.folder).floor)
            held->record = record;
        const CaptureRecord onDisk = held->record;
        if (--held->saves == 0) {
            onDisk_.erase(held);
            saveOrder().remove(record.folder);
        }
        if (ok)
            return;
        // The newest save failed: the loaded record goes back to what the
        // file holds.
        for (qsizetype i = 0; i < captures_.list().size(); ++i) {
            if (captures_.list().at(i) == record) {
                captures_.replace(i, onDisk);
                announceCaptures();
                break;
            }
        }
    });
}

bool ContextLibrary::save(const CaptureRecord &record, QString *error)
{
    QString reason;
    const QString path = record.folder + QStringLiteral("/meta.json");
    // An earlier background save of the file must not land after this one.
    BackgroundWriter::shared().waitFor(path);
    const bool written = TextUtils::writeAtomically(path, record.meta.encode(), &reason);
    if (error)
        *error = reason;
    if (!written) {
        // The loaded record stays what the file holds.
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                      QStringLiteral("Cannot save %1: %2").arg(record.folder, reason));
        return false;
    }
    const QString id = record.id();
    if (const auto held = onDisk_.find(id); held != onDisk_.end()) {
        held->record = record;
        SaveOrder &seen = saveOrder()[record.folder];
        seen.floor = seen.queued;
    }
    if (const qsizetype i = placeOf(id); i >= 0) {
        captures_.replace(i, record);
        announceCaptures();
    }
    return written;
}

bool ContextLibrary::deleteCapture(const CaptureRecord &record)
{
    if (!trash(record.folder))
        return false;
    forget(record);
    return true;
}

void ContextLibrary::deleteCaptureInBackground(const CaptureRecord &record, QObject *context, Done done)
{
    done = toContext(context, std::move(done));
    trashInBackground(record.folder, this, [this, record, done](bool ok, const QString &reason) {
        if (ok)
            forget(record);
        if (done)
            done(ok, reason);
    });
}

bool ContextLibrary::trash(const QString &path, QString *error)
{
    QString reason;
    // On the thread of moves, after the writes queued for the path.
    if (BackgroundWriter::shared().trashAndWait(path, &reason))
        return true;
    notTrashed(path, reason);
    if (error)
        *error = reason;
    return false;
}

void ContextLibrary::trashInBackground(const QString &path, QObject *context, Done done,
                                       std::function<void()> afterMove)
{
    done = toContext(context, std::move(done));
    QPointer<ContextLibrary> self(this);
    // Moves have a thread of their own, in order with the writes of the path.
    BackgroundWriter::shared().trash(path, this, [path, done, self](bool moved, const QString &reason) {
        if (!moved && self)
            self->notTrashed(path, reason);
        if (done)
            done(moved, reason);
    }, std::move(afterMove));
}

void ContextLibrary::notTrashed(const QString &path, const QString &reason)
{
    AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                  QStringLiteral("could not move %1 to the Trash: %2").arg(path, reason));
    emit notRemoved(QStringLiteral("Couldn't move \"%1\" to the Trash: %2").arg(QFileInfo(path).fileName(), reason));
}

void ContextLibrary::insertLoaded(const CaptureRecord &record)
{
    // The order of a full reload: newest start first, folder names in
    // ascending order among equal starts.
    const QString id = record.id();
    if (placeOf(id) >= 0)
        return;
    const CaptureList &list = captures_.list();
    auto at = std::find_if(list.cbegin(), list.cend(), [&](const CaptureRecord &other) {
        return other.meta.startedAt < record.meta.startedAt
               || (other.meta.startedAt == record.meta.startedAt && other.id() > id);
    });
    captures_.insert(at - list.cbegin(), record);
    announceCaptures();
}

void ContextLibrary::forget(const CaptureRecord &record)
{
    const qsizetype place = placeOf(record.id());
    if (place < 0)
        return;
    captures_.removeAt(place);
    announceCaptures();
}

std::optional<CaptureRecord> ContextLibrary::record(const QString &id) const
{
    return captures_.record(id);
}

qsizetype ContextLibrary::placeOf(const QString &id) const
{
    return captures_.placeOf(id);
}

void ContextLibrary::reloadCaptures()
{
    Scan scan = scanCaptures(capturesFolder(), listEntries(capturesFolder()), damagedLogged_);
    damagedLogged_ = std::move(scan.damaged);
    assignCaptures(CaptureIndex(CaptureList(std::move(scan.records))));
}

ContextLibrary::Scan ContextLibrary::scanCaptures(const QString &folder, const QStringList &entries,
                                                  const QHash<QString, QString> &damagedLogged)
{
    Scan scan;
    for (const QString &entry : entries) {
        const QString path = folder + QLatin1Char('/') + entry;
        const QString metaPath = path + QStringLiteral("/meta.json");
        const auto bytes = readMetaBytes(metaPath);
        if (!bytes)
            continue;
        const auto meta = CaptureMeta::decode(*bytes);
        if (!meta) {
            // Once per change of the file, not at every reload.
            const QFileInfo info(metaPath);
            const QString seen = QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('/')
                                 + QString::number(info.size()) + QLatin1Char('/') + QString::number(qHash(*bytes));
            if (damagedLogged.value(metaPath) != seen)
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                              QStringLiteral("skipped capture with unreadable ") + AppLog::name(metaPath));
            scan.damaged.insert(metaPath, seen);
            continue;
        }
        scan.records.append(CaptureRecord{path, *meta});
    }
    std::stable_sort(scan.records.begin(), scan.records.end(), [](const CaptureRecord &a, const CaptureRecord &b) {
        return a.meta.startedAt > b.meta.startedAt;
    });
    return scan;
}

void ContextLibrary::assignCaptures(CaptureIndex captures)
{
    if (captures.list() == captures_.list())
        return;
    captures_ = std::move(captures);
    announceCaptures();
}

bool ContextLibrary::isEmpty(const CaptureRecord &record)
{
    if (record.meta.kind != CaptureKind::meeting && record.meta.kind != CaptureKind::thought)
        return false;

    // An empty capture goes to the Trash, so only what is missing or provably
    // empty counts as nothing: a file that is there but cannot be read or
    // decoded (not UTF-8, too large, a FIFO, no permission) may hold words.
    using TextUtils::ReadFailure;
    ReadFailure failure = ReadFailure::None;
    if (const auto bytes = TextUtils::readFile(record.folder + QStringLiteral("/transcript.json"),
                                               TextUtils::kDefaultReadCap, &failure)) {
        const auto segments = TranscriptSegment::decodeList(*bytes);
        if (!segments)
            return false;
        int words = 0;
        for (const auto &s : *segments)
            words += wordCount(s.text);
        if (words >= 3)
            return false;
    } else if (failure != ReadFailure::Missing) {
        return false;
    }

    if (const auto notes = TextUtils::readUtf8(record.folder + QStringLiteral("/notes.md"), TextUtils::kDefaultReadCap,
                                               &failure)) {
        if (!notes->trimmed().isEmpty())
            return false;
    } else if (failure != ReadFailure::Missing) {
        return false;
    }

    const QFileInfo handoffs(record.folder + QStringLiteral("/handoffs"));
    if (!handoffs.exists() && !handoffs.isSymLink())
        return true;
    // A folder that cannot be listed, or a file in its place, is not nothing.
    if (!handoffs.isDir() || !handoffs.isReadable() || !handoffs.isExecutable())
        return false;
    return listEntries(handoffs.filePath()).isEmpty();
}

namespace {

// Writes a capture's hand-off file, on whatever thread.
bool writeHandoffFile(const QString &folder, const QString &path, const QString &text,
                      const BackgroundWriter::Disk &disk, QString *error)
{
    // Checked before the folder is made: through a capture folder that links
    // out of the library, making it would already write outside.
    if (const auto refused = LibraryWrites::refusal(path)) {
        if (error)
            *error = *refused;
        return false;
    }
    LibraryWrites::makeFolder(folder);
    return disk(path, text.toUtf8(), error);
}

} // namespace

bool ContextLibrary::writeHandoff(const QString &text, const QString &engineID, const CaptureRecord &record,
                                  QString *error)
{
    const QString folder = record.folder + QStringLiteral("/handoffs");
    const QString path = folder + QLatin1Char('/') + engineID + QStringLiteral(".md");
    if (!writeHandoffFile(folder, path, text, TextUtils::writeAtomically, error))
        return false;
    handoffWritten(record);
    return true;
}

void ContextLibrary::writeHandoffInBackground(const QString &text, const QString &engineID,
                                              const CaptureRecord &record, QObject *context, Done done)
{
    const QString folder = record.folder + QStringLiteral("/handoffs");
    const QString path = folder + QLatin1Char('/') + engineID + QStringLiteral(".md");
    done = toContext(context, std::move(done));
    BackgroundWriter::shared().update(
        path,
        [folder, path, text](const BackgroundWriter::Disk &disk, QString *error) {
            return writeHandoffFile(folder, path, text, disk, error);
        },
        this,
        [this, record, path, done](bool ok, const QString &reason) {
            if (ok)
                handoffWritten(record);
            else
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                              QStringLiteral("could not write ") + AppLog::name(path) + QStringLiteral(": ") + reason);
            if (done)
                done(ok, reason);
        });
}

void ContextLibrary::handoffWritten(const CaptureRecord &record)
{
    // Told now, and not again when the watch sees the write.
    const QString id = record.id();
    if (shown_->stamps.contains(id))
        shown_->stamps.insert(id, filesStamp(record.folder));
    watchFolders();  // its hand-offs folder may be new
    emit captureFilesChanged(id);
}

// --- What views show -------------------------------------------------------

void ContextLibrary::showCaptures(const QObject *viewer, const QStringList &ids)
{
    if (!viewer)
        return;
    if (!shown_->captures.contains(viewer) && !shown_->folders.contains(viewer))
        connect(viewer, &QObject::destroyed, this, [this, viewer] { forgetViewer(viewer); });
    QStringList &kept = shown_->captures[viewer];
    if (kept == ids)
        return;
    kept = ids;
    if (ids.isEmpty())
        shown_->captures.remove(viewer);
    watchFolders(Look::newPaths);
}

void ContextLibrary::showFolder(const QObject *viewer, const QString &folder)
{
    if (!viewer)
        return;
    if (!shown_->captures.contains(viewer) && !shown_->folders.contains(viewer))
        connect(viewer, &QObject::destroyed, this, [this, viewer] { forgetViewer(viewer); });
    if (shown_->folders.value(viewer) == folder && shown_->folders.contains(viewer) == !folder.isEmpty())
        return;
    if (folder.isEmpty())
        shown_->folders.remove(viewer);
    else
        shown_->folders.insert(viewer, folder);
    watchFolders(Look::newPaths);
}

void ContextLibrary::forgetViewer(const QObject *viewer)
{
    const bool had = shown_->captures.remove(viewer) + shown_->folders.remove(viewer) > 0;
    if (had)
        watchFolders(Look::newPaths);
}

QStringList ContextLibrary::shownPaths() const
{
    QSet<QString> ids;
    for (const QStringList &list : std::as_const(shown_->captures))
        for (const QString &id : list)
            ids.insert(id);
    QHash<QString, QString> captureIn;
    QHash<QString, QByteArray> stamps;
    QStringList paths;
    for (const QString &id : std::as_const(ids)) {
        const qsizetype at = placeOf(id);
        if (at < 0)
            continue;
        const QString folder = captures_.list().at(at).folder;
        captureIn.insert(folder, id);
        // A capture shown anew is told of from what its files are now.
        stamps.insert(id, shown_->stamps.contains(id) ? shown_->stamps.value(id) : filesStamp(folder));
        paths << folder << folder + QStringLiteral("/handoffs");
    }
    shown_->captureIn = std::move(captureIn);
    shown_->stamps = std::move(stamps);
    for (const QString &folder : std::as_const(shown_->folders))
        if (!paths.contains(folder))
            paths << folder;
    return paths;
}

bool ContextLibrary::takeShownChanges()
{
    const QSet<QString> captures = std::exchange(shown_->changedCaptures, {});
    const QSet<QString> folders = std::exchange(shown_->changedFolders, {});
    const bool onlyShown = !std::exchange(shown_->otherChange, false);
    if (!captures.isEmpty())
        watchFolders();  // a hand-offs folder made since
    for (const QString &id : captures) {
        const qsizetype at = placeOf(id);
        if (at < 0 || !shown_->stamps.contains(id))
            continue;
        const CaptureRecord loaded = captures_.list().at(at);
        const QByteArray stamp = filesStamp(loaded.folder);
        if (stamp == shown_->stamps.value(id))
            continue;
        shown_->stamps.insert(id, stamp);
        // While saves of ours are under way the loaded record is the newer.
        if (!onDisk_.contains(id)) {
            const auto meta = readMeta(loaded.folder);
            if (meta && !(*meta == loaded.meta)) {
                CaptureRecord record = loaded;
                record.meta = *meta;
                captures_.replace(at, record);
                announceCaptures();
            }
        }
        emit captureFilesChanged(id);
    }
    for (const QString &folder : folders)
        emit folderChanged(folder);
    return onlyShown && (!captures.isEmpty() || !folders.isEmpty());
}

QHash<QString, QString> ContextLibrary::handoffs(const CaptureRecord &record) const
{
    QHash<QString, QString> result;
    const QString folder = record.folder + QStringLiteral("/handoffs");
    for (const QString &entry : listEntries(folder)) {
        const QFileInfo info(folder + QLatin1Char('/') + entry);
        if (!info.isFile() || info.suffix() != QStringLiteral("md"))
            continue;
        if (const auto text = TextUtils::readUtf8(info.filePath()))
            result.insert(entry.chopped(3), *text);
    }
    return result;
}

// --- Transcripts -----------------------------------------------------------

std::optional<QByteArray> ContextLibrary::readMetaBytes(const QString &path)
{
    if (auto queued = BackgroundWriter::shared().pending(path))
        return queued;
    return TextUtils::readFile(path, TextUtils::kMetadataReadCap);
}

std::optional<CaptureMeta> ContextLibrary::readMeta(const QString &folder)
{
    const auto bytes = readMetaBytes(folder + QStringLiteral("/meta.json"));
    if (!bytes)
        return std::nullopt;
    return CaptureMeta::decode(*bytes);
}

std::optional<QList<TranscriptSegment>> ContextLibrary::readTranscript(const QString &folder)
{
    // Lines still on their way to the disk are what the file will hold.
    const QString path = folder + QStringLiteral("/transcript.json");
    std::optional<QByteArray> bytes = BackgroundWriter::shared().pending(path);
    if (!bytes)
        bytes = TextUtils::readFile(path);
    if (!bytes)
        return std::nullopt;
    return TranscriptSegment::decodeList(*bytes);
}

std::optional<QString> ContextLibrary::readNotes(const QString &folder)
{
    // Typed notes still on their way to the disk are what the file will hold.
    const QString path = folder + QStringLiteral("/notes.md");
    if (const auto queued = BackgroundWriter::shared().pending(path))
        return QString::fromUtf8(*queued);
    return TextUtils::readUtf8(path);
}

namespace {

// A capture's transcript files, and what each holds.
QList<std::pair<QString, QByteArray>> transcriptFiles(const QList<TranscriptSegment> &segments,
                                                      const CaptureRecord &record)
{
    return {{record.folder + QStringLiteral("/transcript.json"), TranscriptSegment::encodeList(segments)},
            {record.folder + QStringLiteral("/transcript.md"),
             ContextLibrary::transcriptMarkdown(segments, record.meta.title).toUtf8()}};
}

} // namespace

void ContextLibrary::writeTranscript(const QList<TranscriptSegment> &segments, const CaptureRecord &record)
{
    for (const auto &[path, bytes] : transcriptFiles(segments, record))
        TextUtils::writeAtomically(path, bytes);
}

void ContextLibrary::writeTranscriptInBackground(const QList<TranscriptSegment> &segments, const CaptureRecord &record,
                                                 WriteFailed failed)
{
    for (const auto &[path, bytes] : transcriptFiles(segments, record)) {
        // Logged from the writer's thread: also at quit, when no event loop runs.
        BackgroundWriter::shared().write(path, bytes, nullptr, [path = path, failed](bool ok, const QString &reason) {
            if (ok)
                return;
            AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                          QStringLiteral("Cannot save %1: %2").arg(path, reason));
            if (failed)
                failed(reason);
        });
    }
}

void ContextLibrary::whenSaved(const QString &folder, QObject *context, std::function<void()> then)
{
    const QStringList files{QStringLiteral("meta.json"), QStringLiteral("transcript.json"),
                            QStringLiteral("transcript.md")};
    auto left = std::make_shared<int>(int(files.size()));
    auto shared = std::make_shared<std::function<void()>>(std::move(then));
    for (const QString &file : files) {
        BackgroundWriter::shared().whenWritten(folder + QLatin1Char('/') + file, context, [left, shared] {
            if (--*left == 0)
                (*shared)();
        });
    }
}

QList<TranscriptSegment> ContextLibrary::merged(const QList<TranscriptSegment> &segments)
{
    QList<TranscriptSegment> sorted = segments;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TranscriptSegment &a, const TranscriptSegment &b) { return a.start < b.start; });
    QList<TranscriptSegment> result;
    for (const auto &s : sorted) {
        if (!result.isEmpty()) {
            auto &last = result.last();
            if (last.speaker == s.speaker && s.start - last.start < 45.0) {
                last.text += QLatin1Char(' ') + s.text;
                continue;
            }
        }
        result.append(s);
    }
    return result;
}

QString ContextLibrary::timestamp(double seconds)
{
    // Decoded segments are bounded already; this keeps the conversion defined
    // for any double a caller hands in.
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, TranscriptSegment::maxStart) : 0.0;
    const long long t = static_cast<long long>(std::floor(bounded));
    return QString::asprintf("%02lld:%02lld:%02lld", t / 3600, (t % 3600) / 60, t % 60);
}

QString ContextLibrary::transcriptMarkdown(const QList<TranscriptSegment> &segments, const QString &title)
{
    QStringList lines;
    lines << QStringLiteral("# ") + title << QString();
    for (const auto &s : merged(segments))
        lines << QLatin1Char('[') + timestamp(s.start) + QStringLiteral("] ") + Speakers::raw(s.speaker)
                     + QStringLiteral(": ") + s.text;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

int ContextLibrary::wordCount(const QString &text)
{
    int count = 0;
    bool inPiece = false;
    bool pieceHasWord = false;
    for (const char32_t cp : text.toUcs4()) {
        if (QChar::isSpace(cp)) {
            if (inPiece && pieceHasWord)
                ++count;
            inPiece = false;
            pieceHasWord = false;
            continue;
        }
        inPiece = true;
        if (QChar::isLetterOrNumber(cp))
            pieceHasWord = true;
    }
    if (inPiece && pieceHasWord)
        ++count;
    return count;
}

// --- Recovery and clean-up ---------------------------------------------------

namespace {
// The longest a recording is taken to have run when its end is recovered.
constexpr double kLongestRecoveredCapture = 72.0 * 3600.0;
// Tracks are written as the capture runs: 16 kHz mono 16-bit PCM.
constexpr double kTrackBytesPerSecond = 16000.0 * 2.0;

// How long the longest unpacked track of the folder ran, from its size: the
// header's bytes count as sound, so this never falls short.
std::optional<double> longestTrack(const QString &folder)
{
    std::optional<double> longest;
    for (const Speaker speaker : {Speaker::me, Speaker::them}) {
        const QFileInfo track(folder + QLatin1Char('/') + Speakers::trackName(speaker) + QStringLiteral(".caf"));
        if (track.isFile())
            longest = std::max(longest.value_or(0.0), double(track.size()) / kTrackBytesPerSecond);
    }
    return longest;
}
} // namespace

void ContextLibrary::recoverAndClean(QList<CaptureRecord> &records)
{
    for (CaptureRecord &record : records) {
        if (record.meta.endedAt)
            continue;
        const QString transcriptPath = record.folder + QStringLiteral("/transcript.json");
        const QList<TranscriptSegment> segments = readTranscript(record.folder).value_or(QList<TranscriptSegment>{});

        // A start later than any recording could run is damage, not speech:
        // trusting it would date the end thousands of years ahead.
        std::optional<double> last;
        for (const auto &s : segments) {
            if (s.start >= 0 && s.start <= kLongestRecoveredCapture)
                last = std::max(last.value_or(s.start), s.start);
        }
        std::optional<QDateTime> lastSpeech;
        if (last)
            lastSpeech = record.meta.startedAt.addMSecs(static_cast<qint64>(std::llround((*last + 5.0) * 1000.0)));
        std::optional<QDateTime> modified;
        const QFileInfo info(transcriptPath);
        if (info.exists() && info.lastModified().isValid())
            modified = info.lastModified();

        QDateTime end;
        if (lastSpeech && modified)
            end = std::max(*lastSpeech, *modified);
        else if (lastSpeech)
            end = *lastSpeech;
        else if (modified)
            end = *modified;
        else
            end = record.meta.startedAt.addSecs(60);
        // A copy of the folder dates the transcript the day it was copied: its
        // time counts only as far as the capture's own content reaches, the
        // last words heard or the sound its tracks hold (a minute when there is
        // neither).
        const std::optional<double> track = longestTrack(record.folder);
        double reach = 60.0;
        if (last || track)
            reach = std::min(std::max(last ? *last + 5.0 : 0.0, track.value_or(0.0)), kLongestRecoveredCapture);
        end = std::clamp(end, record.meta.startedAt, record.meta.startedAt.addMSecs(std::llround(reach * 1000.0)));

        CaptureMeta recovered = record.meta;
        recovered.endedAt = wholeSeconds(end);
        QString reason;
        if (!TextUtils::writeAtomically(record.folder + QStringLiteral("/meta.json"), recovered.encode(), &reason)) {
            // The record stays what the file holds.
            AppLog::write(QStringLiteral("ERROR"), QStringLiteral("library"),
                          QStringLiteral("Cannot save %1: %2").arg(record.folder, reason));
            continue;
        }
        record.meta = recovered;
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("library"),
                      QStringLiteral("recovered unfinished capture ") + AppLog::name(record.id()) + QStringLiteral(" segments=")
                          + QString::number(segments.size()));
    }

    records.removeIf([](const CaptureRecord &record) {
        if (!record.meta.endedAt || !isEmpty(record))
            return false;
        const bool moved = BackgroundWriter::shared().trashAndWait(record.folder);
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("library"),
                      QStringLiteral("moved empty capture ") + AppLog::name(record.id()) + QStringLiteral(" to the Trash"));
        return moved;
    });
}
