/*
 * Keeps the memory folder's people, projects, promises and ideas as parsed lists in step with
 * their Markdown files. A scan of file states decides what to read again, and a cache of pages
 * lets unchanged ones skip parsing. The same reading is done in two ways: reload and refresh work
 * on the calling thread, while pollFiles works on a worker with copies and takeIn puts its result
 * into the store. Counters of loads and queued edits tell a background result that was overtaken
 * by a change made here, so it is dropped or taken in without its promises. Project pages are made
 * and renamed on the library's writer and then read back.
 */
#include "memory/memory_store.h"

#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/library_writes.h"
#include "library/line_breaks.h"
#include "library/shown_text.h"
#include "library/text_utils.h"
#include "library/workers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QUuid>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <tuple>

namespace {

std::unique_ptr<MemoryStore> &sharedSlot()
{
    // Made on first use. The slot outlives the store in it, so shared() can fill it again after a
    // reset.
    static std::unique_ptr<MemoryStore> slot;
    return slot;
}

// Written only where promises.md is missing. No line here starts with a tick box, so parsePromise
// finds no promise in a new file; keep it so when changing the text.
const QString kPromisesHeader = QStringLiteral(
    "# Promises\n\nOpen loops from your meetings and notes. Tick a box when it's done.\n\n");
const QString kIdeasHeader = QStringLiteral("# Ideas\n\nContent ideas from your meetings and notes, newest first.\n\n");

// Replaces a large value, dropping the old one on a worker: freeing
// thousands of parsed items would hold this thread for a frame.
template <typename T>
void replaceFreeingElsewhere(T &member, T value)
{
    // After the swap the parameter holds the old value, and the task below does nothing but carry
    // it: the value goes when the pool drops the task.
    std::swap(member, value);
    Workers::pool()->start([old = std::move(value)] {});
}

void logUnreadable(const QString &path)
{
    AppLog::write(QStringLiteral("ERROR"), QStringLiteral("memory"),
                  QStringLiteral("cannot read ") + path + QStringLiteral(" as UTF-8; left it unchanged"));
}

// True means the value differed and was stored. Callers emit their changed signal only then, so a
// reload that finds the same content stays silent towards the views.
template <typename T>
bool assignIfChanged(T &member, T value)
{
    if (member == value)
        return false;
    member = std::move(value);
    return true;
}

} // namespace

// Makes the store on first use, and again when the one in the slot has no library_. In that second
// case the new store is built before the assignment destroys the old one, whose destructor may
// wait for queued writes.
MemoryStore &MemoryStore::shared()
{
    auto &slot = sharedSlot();
    if (!slot || !slot->library_) {
        ContextLibrary &library = ContextLibrary::shared();
        slot = std::make_unique<MemoryStore>(library.root() + QStringLiteral("/memory"));
        slot->library_ = &library;
        MemoryStore *store = slot.get();
        // The store is the context object of this connection, so Qt drops the connection with the
        // store and the captured pointer is never used after it. The lambda only sets marks; the
        // work that depends on the captures is left for later.
        connect(&library, &ContextLibrary::capturesChanged, store, [store] {
            store->capturesChanged_ = true;
            store->addressesStale_ = true;
        });
    }
    return *slot;
}

void MemoryStore::resetShared()
{
    // Destroying the store runs its destructor, which can block until queued writes have ended.
    // The next shared() starts with an empty store.
    sharedSlot().reset();
}

// Reads nothing: the lists stay empty until one of the bootstrap calls or a reload. Paths are
// built by adding "/..." to the root, so it is given without a slash at its end.
MemoryStore::MemoryStore(const QString &root, QObject *parent)
    : QObject(parent)
    , root_(root)
{
}

MemoryStore::~MemoryStore()
{
    // The count drops only in promisesWriteEnded, so above zero means an edit the list may already
    // show has not been reported as written yet.
    if (promisesEditsPending_ > 0)
        BackgroundWriter::shared().waitFor(promisesPath());
    BackgroundWriter::shared().waitFor(root_ + QStringLiteral("/projects"));  // pages being made or renamed
}

void MemoryStore::setStatus(const std::optional<QString> &status)
{
    if (assignIfChanged(status_, status))
        emit statusChanged();
}

QString MemoryStore::promisesPath() const
{
    return root_ + QStringLiteral("/promises.md");
}

QString MemoryStore::ideasPath() const
{
    return root_ + QStringLiteral("/ideas.md");
}

// The kind's raw name is also its folder: a project with the slug "atlas" lives at
// "<root>/projects/atlas.md".
QString MemoryStore::pagePath(MemoryEntity::Kind kind, const QString &slug) const
{
    return root_ + QLatin1Char('/') + MemoryEntity::raw(kind) + QLatin1Char('/') + slug + QStringLiteral(".md");
}

// --- Shared file helpers -------------------------------------------------------

QMutex &MemoryStore::lockOf(FileKind kind)
{
    // One lock for each kind of file, shared by all stores in the process. The kind's number is
    // the index, so a further kind needs a larger array. The mutexes are not recursive: code that
    // holds one must not call anything that takes the same one.
    static QMutex locks[3];
    return locks[int(kind)];
}

// Has three outcomes: the fallback when nothing is at the path, the text when it reads as UTF-8,
// and nullopt when something is there that cannot be read. A caller must not write after nullopt,
// or it would replace content it never saw.
std::optional<QString> MemoryStore::textForRewrite(const QString &path, const std::optional<QString> &fallback)
{
    const QFileInfo info(path);
    // exists() follows a link, so a link to a missing target counts as absent there. The second
    // test keeps such a link from being taken for a free path.
    if (!info.exists() && !info.isSymLink())
        return fallback;
    // Read as LF text; writeFile puts the file's own breaks back.
    if (auto text = TextUtils::readUtf8(path))
        return LineBreaks::toLf(*text);
    logUnreadable(path);
    return std::nullopt;
}

std::optional<QByteArray> MemoryStore::bytesForRewrite(const QString &path, const std::optional<EditedBytes> &known)
{
    auto bytes = TextUtils::readFile(path);
    // Bytes equal to the known ones need no UTF-8 check: the promises were parsed from them, so
    // they have been decoded before. Other bytes are checked in full, since an edit of them has to
    // leave valid text.
    if (bytes && ((known && known->sameAs(*bytes)) || bytes->isValidUtf8()))
        return bytes;
    logUnreadable(path);
    return std::nullopt;
}

bool MemoryStore::writeFile(const QString &path, const QString &text)
{
    // A page the user or another program wrote keeps its line breaks.
    if (LineBreaks::writeKeepingBreaks(path, text))
        return true;
    AppLog::write(QStringLiteral("ERROR"), QStringLiteral("memory"), QStringLiteral("could not write ") + path);
    return false;
}

QString MemoryStore::newIdentifierSuffix()
{
    // Six hex digits allow about 16.7 million values, so a repeat is unlikely but possible. Where
    // two promises share an id, the index points to the first.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')).toLower().left(6);
}

// The day is the local one: 23:30 UTC falls on the next day for a user two hours ahead.
QString MemoryStore::day(const QDateTime &moment)
{
    return TextUtils::dayStamp(moment.toLocalTime().date());
}

// --- Start and reload ----------------------------------------------------------

void MemoryStore::bootstrap()
{
    // The files come first, so the scan in reload sees them with their headers. All of this runs
    // on the calling thread and blocks it; bootstrapInBackground is the way round that.
    makeFiles(root_);
    reload(true);
    emit loaded();
}

void MemoryStore::bootstrapInBackground()
{
    // A worker may hold a file's lock through a whole rewrite of it (a big
    // promises.md): the files are made on a worker, then read.
    auto *watcher = new QFutureWatcher<void>(this);
    // Connected before setFuture, so a task that ends at once is not missed. The watcher is a
    // child of the store and goes with it if the store is destroyed first.
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        readFirst();
    });
    // The root is copied into the task, which therefore touches no member of the store.
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [root = root_] { makeFiles(root); }));
}

// Ends with one loaded() for the whole start, however many reads it takes. It calls itself only
// while no read has been taken in, because views told to load before that would find empty lists.
void MemoryStore::readFirst()
{
    readInBackground({}, [this](bool taken) {
        if (taken)
            emit loaded();
        else if (!isLoaded())
            readFirst();  // overtaken by a write here: read again
        else
            emit loaded();  // a newer read was taken in first
    });
}

// Static and given only the root, so it can run on a worker. Existing files keep their content:
// just the missing ones get a header.
void MemoryStore::makeFiles(const QString &root)
{
    LibraryWrites::makeFolder(root);
    LibraryWrites::makeFolder(root + QStringLiteral("/people"));
    LibraryWrites::makeFolder(root + QStringLiteral("/projects"));
    for (const auto &[path, header, kind] :
         {std::tuple{root + QStringLiteral("/promises.md"), kPromisesHeader, FileKind::promises},
          std::tuple{root + QStringLiteral("/ideas.md"), kIdeasHeader, FileKind::ideas}}) {
        // Held over both the check and the write, so a writer that takes the same lock cannot
        // create the file in between and have it replaced by a bare header.
        const QMutexLocker lock(&lockOf(kind));
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            writeFile(path, header);
    }
}

// The .md entries of a folder, sorted by name (so the listing order, which
// breaks ties in the sort of pages, is the same on every file system), each
// with its state. One pass over the folder, each file looked up from the
// open folder: the poll does this for thousands of pages every half minute.
QList<QPair<QString, MemoryStore::FileState>> MemoryStore::markdownStates(const QString &folder)
{
    QList<QPair<QString, FileState>> result;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    // A folder that cannot be opened gives the same empty list as one without pages.
    if (!dir)
        return result;
    const int at = ::dirfd(dir);
    const QString prefix = folder + QLatin1Char('/');
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // Compared with case: "notes.MD" is not taken for a page.
        if (!name.ends_with(".md"))
            continue;
        FileState state;
        struct stat info;
        // With no flags the call follows a link, so the state is that of the page it points to and
        // an edit there is noticed. When the look-up fails the entry is still listed, with a
        // default state.
        if (::fstatat(at, entry->d_name, &info, 0) == 0)
            state = stateFrom(info);
        result.append({prefix + QFile::decodeName(entry->d_name), state});
    }
    ::closedir(dir);
    // readdir promises no order. Without the sort, two scans of an unchanged folder could differ
    // and set off a needless reload.
    std::sort(result.begin(), result.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return result;
}

// A missing file gets the default state, so two scans without it agree, and its appearing or
// vanishing shows as a change.
MemoryStore::FileState MemoryStore::stateOf(const QString &path)
{
    return fingerprintOf(path).value_or(Fingerprint{}).state;
}

std::optional<MemoryStore::Fingerprint> MemoryStore::fingerprintOf(const QString &path)
{
    // The inode tells an atomic rewrite from the file it replaced even
    // within one tick of the file system's clock.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // The second value is the inode's change time, not the modification time in the state:
    // programs can set the latter back, as copying tools do, while the former moves on with each
    // change.
    return Fingerprint{stateFrom(info), qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

MemoryStore::FileState MemoryStore::stateFrom(const struct stat &info)
{
    // Inode, modification time in nanoseconds, and size. Scans are compared by these, so a file
    // counts as unchanged only when all three agree.
    return {quint64(info.st_ino), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            qint64(info.st_size)};
}

std::optional<MemoryStore::Fingerprint> MemoryStore::settledFingerprint(const QString &path)
{
    // File times come from a clock that moves in ticks (up to two seconds
    // on some file systems): a change in the same tick as the last one
    // leaves the time as it was. Past that, any change moves it on.
    constexpr qint64 kTickNs = 2'000'000'000;
    // Read before the file is looked up: a change that comes in between has a later time than this
    // and fails the test below.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    auto print = fingerprintOf(path);
    // For a file changed at second 10, a look at 11.5 compares 10 with 9.5 and gives nothing,
    // while one at 12.5 compares it with 10.5 and gives the fingerprint. A change time in the
    // future gives nothing either.
    if (print && print->changedNs < now - kTickNs)
        return print;
    return std::nullopt;
}

// Looks up states only and opens no file's content. It has to be taken before the files are read:
// a change made during the reading then differs from the recorded state and is found by the next
// scan.
MemoryStore::Scan MemoryStore::scanOf(const QString &root)
{
    Scan result;
    result.people = markdownStates(root + QLatin1Char('/') + MemoryEntity::raw(MemoryEntity::Kind::person));
    result.projects = markdownStates(root + QLatin1Char('/') + MemoryEntity::raw(MemoryEntity::Kind::project));
    result.promises = stateOf(root + QStringLiteral("/promises.md"));
    result.ideas = stateOf(root + QStringLiteral("/ideas.md"));
    return result;
}

void MemoryStore::reload(bool force)
{
    Scan now = scan();
    // With nothing changed on disk no page is opened. The companies are still brought up to date,
    // since they also depend on captures, which can change while these files do not.
    if (!force && scanned_ && now == *scanned_) {
        updateCompanies(false, false);
        return;
    }
    refresh(now, {}, force);
}

// The worker's half of a poll: it uses only its arguments and returns a result for takeIn. A list
// left unset in the result means the store keeps the one it has, so "unchanged" and "now empty"
// stay apart. The page cache comes by value and goes back updated.
MemoryStore::Polled MemoryStore::pollFiles(const QString &root, const std::optional<Scan> &before,
                                           QHash<QString, CachedPage> pages, const QSet<QString> &touched,
                                           const Lists &loaded)
{
    Polled polled;
    polled.now = scanOf(root);
    // Lists are compared here, so taking them in costs the main thread no
    // comparison of thousands of items.
    const auto ifChanged = [](auto list, const auto &old) {
        // The old list is only borrowed for the comparison; the new one is moved out when it
        // differs.
        return list == old ? std::nullopt : std::optional(std::move(list));
    };
    // promises.md is read when it changed, and once more after a read that
    // came too soon after its last change to prove anything, as soon as
    // that change lies far enough back (a change within the same tick of
    // the file system's clock shows up then too).
    const QString promises = root + QStringLiteral("/promises.md");
    if (!before || polled.now.promises != before->promises || touched.contains(promises)
        || (loaded.promisesSource.bytes && !loaded.promisesSource.proof && settledFingerprint(promises))) {
        // The bytes already held are passed along: if the file still has them, readPromises parses
        // nothing and returns no list, only the source with a proof where there is one.
        PromisesRead read = readPromises(promises, loaded.promisesSource.bytes);
        polled.promisesRead = true;
        polled.promisesSource = std::move(read.source);
        if (read.list) {
            polled.promises = ifChanged(std::move(*read.list), loaded.promises);
            // The index holds positions, so it travels with its list. When the lists are equal the
            // store's own index still fits.
            if (polled.promises)
                polled.promiseIndex = std::move(read.index);
        }
    }
    // The result may still carry promises here: a second read made only for its proof can find
    // other content under an unchanged state. That is why takeIn handles promises in its unchanged
    // branch too.
    if (before && polled.now == *before && touched.isEmpty())
        return polled;
    polled.changed = true;
    // Both calls update the same page cache, so they run one after the other. Each drops only
    // vanished pages of its own kind.
    polled.people = ifChanged(loadEntities(root, MemoryEntity::Kind::person, polled.now.people, touched, false, pages),
                              loaded.people);
    polled.projects = ifChanged(
        loadEntities(root, MemoryEntity::Kind::project, polled.now.projects, touched, false, pages), loaded.projects);
    // The map holds positions in this very list and has to be replaced together with it.
    if (polled.projects)
        polled.projectOfCapture = projectsByCapture(*polled.projects);
    const QString ideas = root + QStringLiteral("/ideas.md");
    if (!before || polled.now.ideas != before->ideas || touched.contains(ideas))
        polled.ideas = ifChanged(loadIdeas(ideas), loaded.ideas);
    // Returned even when no list differs: a page that was saved again with equal content has a new
    // state to remember.
    polled.pages = std::move(pages);
    return polled;
}

// Starts pollFiles on a worker and takes in its result on the store's side, unless the store has
// moved on meanwhile. The callback gets true when the result was taken in and false when it was
// dropped; a dropped read is not repeated here.
void MemoryStore::readInBackground(const QSet<QString> &touched, const std::function<void(bool)> &then)
{
    // These copies mark the moment the read began. They are compared when it ends to see what
    // happened in between.
    const std::optional<Scan> before = scanned_;
    const quint64 loads = loads_;
    const quint64 edits = promisesEditsQueued_;
    // The files written elsewhere and not read back yet are read too.
    const quint64 noted = writesNoted_;
    QSet<QString> reading = touched;
    for (auto it = unreadWrites_.cbegin(); it != unreadWrites_.cend(); ++it)
        reading.insert(it.key());
    auto *watcher = new QFutureWatcher<Polled>(this);
    connect(watcher, &QFutureWatcher<Polled>::finished, this, [this, watcher, before, loads, edits, noted,
                                                               touched = reading, then] {
        watcher->deleteLater();
        if (loads != loads_ || scanned_ != before) {
            then(false);  // read before a write made here
            return;
        }
        // Only writes noted before the read began are settled by it. If the count stood at 5 then,
        // an entry numbered 7 stays and is read next time.
        unreadWrites_.removeIf([noted](QHash<QString, quint64>::iterator entry) { return entry.value() <= noted; });
        Polled polled = watcher->result();
        if (edits != promisesEditsQueued_ || promisesEditsPending_ > 0) {
            // promises.md as read lacks an edit still on its way there: the
            // list keeps its promises, and the end of that edit says what
            // the file holds.
            if (touched.contains(promisesPath()))
                promisesReloadNeeded_ = true;  // asked for: read once that edit has ended
            polled.promises.reset();
            polled.promisesRead = false;
            // Putting the earlier state back lets the next scan see promises.md as changed;
            // otherwise the content dropped here would count as known.
            if (before)
                polled.now.promises = before->promises;
        }
        takeIn(std::move(polled));
        then(true);
    });
    // The worker gets copies of the lists and the cache, so the store can go on changing its
    // members while the files are read.
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [root = root_, before, pages = pages_, touched = reading,
                                          loaded = Lists{people_, projects_, promises_, promisesSource_, ideas_}] {
        return pollFiles(root, before, pages, touched, loaded);
    }));
}

// Puts a finished poll into the store. The pages, both entity lists and their look-ups are
// replaced before the first signal, so a slot that asks for a person or a project gets an answer
// that fits the new lists.
void MemoryStore::takeIn(Polled polled)
{
    const auto takePromises = [this, &polled] {
        if (polled.promises)
            setPromises(std::move(*polled.promises), std::move(polled.promisesSource), true,
                        std::move(polled.promiseIndex));
        else if (polled.promisesRead)
            promisesSource_ = std::move(polled.promisesSource);  // the same promises, maybe other bytes or a proof
    };
    // The scan equals the one held, so neither scanned_ nor the load count moves. A read of
    // promises.md made for its proof is still taken.
    if (!polled.changed) {
        takePromises();
        updateCompanies(false, false);
        return;
    }
    // Only a result read since the last change here is taken in: the lists
    // it differs from are these.
    ++loads_;
    scanned_ = polled.now;
    replaceFreeingElsewhere(pages_, std::move(polled.pages));
    if (polled.people)
        replaceFreeingElsewhere(people_, std::move(*polled.people));
    if (polled.projects) {
        replaceFreeingElsewhere(projects_, std::move(*polled.projects));
        projectOfCapture_ = std::move(polled.projectOfCapture);
    }
    // Has to follow both replacements above, as the index holds positions in the new lists.
    indexEntities();
    if (polled.people)
        emit peopleChanged();
    if (polled.projects)
        emit projectsChanged();
    takePromises();
    if (polled.ideas) {
        replaceFreeingElsewhere(ideas_, std::move(*polled.ideas));
        emit ideasChanged();
    }
    updateCompanies(polled.people.has_value(), false);
}

// The future finishes when the read has ended, whether its result was taken in or dropped. Calls
// made while a poll is running get that poll's future.
QFuture<void> MemoryStore::poll()
{
    // One poll at a time: a slow disk never piles them up.
    if (polling_.isValid() && !polling_.isFinished())
        return polling_;
    // Shared because a QPromise can only be moved, while the std::function that holds the lambda
    // needs one that can be copied.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    polling_ = done->future();
    // A stale result is dropped: the next poll looks again.
    readInBackground({}, [done](bool) { done->finish(); });
    return polling_;
}

void MemoryStore::refresh(const Scan &now, const QSet<QString> &touched, bool all)
{
    const bool first = !scanned_;
    // Copied before scanned_ is overwritten; the checks for promises and ideas further down need
    // the earlier states.
    const Scan before = scanned_.value_or(Scan{});
    scanned_ = now;
    // Background reads still under way started from the old lists, and this makes them drop their
    // results.
    ++loads_;
    const bool peopleChanged = assignIfChanged(
        people_, loadEntities(root_, MemoryEntity::Kind::person, now.people, touched, all, pages_));
    const bool projectsChanged =
        assignIfChanged(projects_, loadEntities(root_, MemoryEntity::Kind::project, now.projects, touched, all, pages_));
    if (projectsChanged)
        projectOfCapture_ = projectsByCapture(projects_);
    // Indexed before the signals, so slots that look up an entity do not use positions from the
    // old lists. The signals below are written with this-> because the local flags have the same
    // names.
    indexEntities();
    if (peopleChanged)
        emit this->peopleChanged();
    if (projectsChanged)
        emit this->projectsChanged();
    // No rescan is asked for: scanned_ already has the state taken before this read. With edits
    // pending, the reload is put off until they end.
    if (all || first || now.promises != before.promises || touched.contains(promisesPath()))
        reloadPromises(false);
    if (all || first || now.ideas != before.ideas || touched.contains(ideasPath())) {
        if (assignIfChanged(ideas_, loadIdeas()))
            emit ideasChanged();
    }
    // Companies are drawn from the people and the captures' attendees.
    updateCompanies(all || first || peopleChanged, all || first);
}

void MemoryStore::reloadPromises(bool rescan)
{
    // The file lacks edits the list already shows, so reading it now would undo a tick on screen.
    // The mark makes promisesWriteEnded read it after the last pending edit.
    if (promisesEditsPending_ > 0) {
        promisesReloadNeeded_ = true;
        return;
    }
    // The state is taken before the read, so a change that falls between the two is still seen by
    // the next scan.
    if (rescan && scanned_)
        scanned_->promises = stateOf(promisesPath());
    takePromisesRead(readPromises(promisesPath(), promisesSource_.bytes));
}

void MemoryStore::takePromisesRead(PromisesRead read)
{
    // No list means the file still has the bytes that were known: the promises stay, no signal
    // goes out, and only the source is renewed.
    if (read.list)
        setPromises(std::move(*read.list), std::move(read.source), false, std::move(read.index));
    else
        promisesSource_ = std::move(read.source);
}

// Used once the last pending edit has ended and the file may differ from the list. The state and
// the content come from one task and are taken in together.
void MemoryStore::reloadPromisesInBackground()
{
    const quint64 edits = promisesEditsQueued_;
    using Read = std::pair<FileState, PromisesRead>;
    auto *watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcher<Read>::finished, this, [this, watcher, edits] {
        watcher->deleteLater();
        // The reload mark stays set on this path, and that is what makes the newer edit's end
        // start another read.
        if (edits != promisesEditsQueued_)
            return;  // a newer edit reads again when it ends
        auto [state, read] = watcher->result();
        promisesReloadNeeded_ = false;
        // A poll that began before this read may hold older promises; it is now dropped.
        ++loads_;
        if (scanned_)
            scanned_->promises = state;
        takePromisesRead(std::move(read));
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [path = promisesPath(), known = promisesSource_.bytes] {
        const FileState state = stateOf(path);  // before the read: a change after it shows
        return Read{state, readPromises(path, known)};
    }));
}

void MemoryStore::reloadIdeas()
{
    if (scanned_)
        scanned_->ideas = stateOf(ideasPath());
    if (assignIfChanged(ideas_, loadIdeas()))
        emit ideasChanged();
}

// With known set, the caller has already found the list to differ and the comparison, a walk over
// both lists, is skipped. Without it an equal list ends the call with no signal.
void MemoryStore::setPromises(PromiseList list, PromisesSource source, bool known,
                              std::optional<PromiseIndex> index)
{
    // Taken even when the promises turn out equal: text outside them may have changed, and later
    // edits are made on these bytes.
    promisesSource_ = std::move(source);
    if (known)
        replaceFreeingElsewhere(promises_, std::move(list));
    else if (promises_ == list)
        return;
    else
        replaceFreeingElsewhere(promises_, std::move(list));
    if (index) {
        // Made where the list was read: a look-up here need not walk it.
        replaceFreeingElsewhere(promiseAt_, std::move(*index));
        promiseAtStale_ = false;
    } else {
        // Only marked: promiseIndex builds the index when it is next asked for.
        promiseAtStale_ = true;
    }
    promisesEdited();
}

// Gives the position in promises_, or -1 for an unknown id. With repeated ids it is the first
// one's. The index is rebuilt here only if marked stale, so an edit that keeps its promise's id
// costs no walk.
qsizetype MemoryStore::promiseIndex(const QString &id) const
{
    if (promiseAtStale_) {
        replaceFreeingElsewhere(promiseAt_, indexOf(promises_));
        promiseAtStale_ = false;
    }
    return promiseAt_.value(id, -1);
}

// The pointer leads into promises_ and is good only until the list next changes; do not keep it
// across a return to the event loop.
const PromiseItem *MemoryStore::promise(const QString &id) const
{
    const qsizetype at = promiseIndex(id);
    return at < 0 ? nullptr : &promises_.at(at);
}

void MemoryStore::promisesEdited()
{
    // Slot 0 is for due promises without the soon ones, slot 1 with them. All four caches are
    // cleared before the signal, because slots may ask for the due list at once. The memo of due
    // dates can stay: its keys are the date texts themselves, not the promises.
    dueCache_[0].reset();
    dueCache_[1].reset();
    dueCountCache_[0].reset();
    dueCountCache_[1].reset();
    emit promisesChanged();
}

// Builds the sorted list of one kind, opening only pages that are new, changed, touched or wanted
// by "all". The rest come from the cache, which is updated in place and ends up holding just the
// files listed for this kind.
QList<MemoryEntity> MemoryStore::loadEntities(const QString &root, MemoryEntity::Kind kind,
                                              const QList<QPair<QString, FileState>> &files,
                                              const QSet<QString> &touched, bool all, QHash<QString, CachedPage> &pages)
{
    QList<MemoryEntity> list;
    QSet<QString> present;
    for (const auto &[path, state] : files) {
        present.insert(path);
        const auto cached = pages.constFind(path);
        // A touched page is read even when its state matches, so a write known to have happened
        // does not depend on the file's time having moved.
        if (!all && cached != pages.constEnd() && cached->state == state && !touched.contains(path)) {
            // An entry without an entity is a page that could not be read. It stays out of the
            // list and is not tried again until its state changes, it is touched or a full load is
            // asked for.
            if (cached->entity)
                list.append(*cached->entity);
            continue;
        }
        const auto text = TextUtils::readUtf8(path);
        std::optional<MemoryEntity> parsed;
        if (text) {
            const MarkdownDoc doc = MarkdownDoc::parse(*text);
            // Fields are held cut to what a view lays out; writers of the
            // page edit the file's own text, which keeps them whole.
            const auto field = [&doc](const char *key) {
                return ShownText::cut(doc.field(QString::fromLatin1(key)), ShownText::kName);
            };
            MemoryEntity e;
            e.kind = kind;
            e.url = path;
            // Drops the ".md": "atlas.md" becomes "atlas", the slug that links and pagePath use.
            e.id = QFileInfo(path).fileName().chopped(3);
            e.name = field("name");
            if (e.name.isEmpty())
                e.name = e.id;
            e.lastSeen = field("last_seen");
            for (const QString &bullet : doc.bullets(QStringLiteral("About")))
                e.about.append(ShownText::cut(bullet, ShownText::kDescription));
            for (const QString &bullet : doc.bullets(QStringLiteral("Timeline"))) {
                TimelineEntry entry = TimelineEntry::parse(bullet);
                entry.text = ShownText::cut(entry.text, ShownText::kDescription);
                if (entry.source)
                    entry.source->title = ShownText::cut(entry.source->title, ShownText::kName);
                e.timeline.append(std::move(entry));
            }
            if (kind == MemoryEntity::Kind::person) {
                e.role = field("role");
                e.company = field("company");
                QStringList parts;
                // Empty parts are left out, so a role without a company shows no dangling dot.
                for (const QString &part : {e.role, e.company}) {
                    if (!part.isEmpty())
                        parts.append(part);
                }
                e.subtitle = parts.join(QStringLiteral(" \u00B7 "));
                // The address field is passed whole and each address is cut only after matching;
                // cutting the field first could split one.
                for (const QString &address : emails(doc.field(QStringLiteral("email")), *text))
                    e.emails.append(ShownText::cut(address, ShownText::kName));
            } else {
                e.subtitle = field("status");
            }
            parsed = std::move(e);
            list.append(*parsed);
        }
        // Stored with the state from the listing, which is older than the read. If the page
        // changed in between, the next scan's state differs and it is read again. Failed reads are
        // stored too, without an entity.
        pages.insert(path, {state, std::move(parsed)});
    }
    // Pages of this kind that are gone leave the cache.
    const QString folder = root + QLatin1Char('/') + MemoryEntity::raw(kind) + QLatin1Char('/');
    // The cache holds both kinds, so the folder prefix keeps this pass off the other kind's pages.
    for (auto it = pages.begin(); it != pages.end();) {
        if (it.key().startsWith(folder) && !present.contains(it.key()))
            it = pages.erase(it);
        else
            ++it;
    }
    // Latest last_seen first, compared as text, so year-first days sort by date and pages without
    // one come last. Equal days go by name in descending order: "Beta" before "Alpha". Full ties
    // keep the file name order they arrived in.
    std::stable_sort(list.begin(), list.end(), [](const MemoryEntity &a, const MemoryEntity &b) {
        if (a.lastSeen != b.lastSeen)
            return a.lastSeen > b.lastSeen;
        return a.name > b.name;
    });
    return list;
}

// --- Pages ---------------------------------------------------------------------

std::optional<MemoryEntity> MemoryStore::entity(MemoryEntity::Kind kind, const QString &id) const
{
    // Answers from the index without a walk and returns a copy, so the caller may keep it after
    // the lists change.
    const bool person = kind == MemoryEntity::Kind::person;
    const QHash<QString, qsizetype> &at = person ? personAt_ : projectAt_;
    if (const auto it = at.constFind(id); it != at.cend())
        return (person ? people_ : projects_).at(*it);
    return std::nullopt;
}

std::optional<MemoryEntity> MemoryStore::projectOfCapture(const QString &captureID) const
{
    // The map holds positions in projects_; one past the end of the list gives no project.
    if (const auto it = projectOfCapture_.constFind(captureID); it != projectOfCapture_.cend() && *it < projects_.size())
        return projects_.at(*it);
    return std::nullopt;
}

// When several projects link the same capture, the first in the list wins. The list is sorted by
// last_seen, so that is the project seen most recently.
QHash<QString, qsizetype> MemoryStore::projectsByCapture(const QList<MemoryEntity> &projects)
{
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < projects.size(); ++i) {
        for (const TimelineEntry::CaptureLink &link : TimelineEntry::firstPerCapture(projects.at(i).timeline)) {
            if (!at.contains(link.captureID))
                at.insert(link.captureID, i);
        }
    }
    return at;
}

// Positions fit only the lists they were made from, so this has to run after each replacement of
// people_ or projects_.
void MemoryStore::indexEntities()
{
    const auto index = [](const QList<MemoryEntity> &list) {
        QHash<QString, qsizetype> at;
        for (qsizetype i = 0; i < list.size(); ++i)
            if (!at.contains(list.at(i).id))
                at.insert(list.at(i).id, i);
        return at;
    };
    personAt_ = index(people_);
    projectAt_ = index(projects_);
}

QList<CaptureRecord> MemoryStore::captures(const QString &personSlug) const
{
    const auto person = entity(MemoryEntity::Kind::person, personSlug);
    // An unknown slug gives an empty list.
    return person ? capturesWith(*person, ContextLibrary::shared().captures()) : QList<CaptureRecord>();
}

QList<CaptureRecord> MemoryStore::capturesWith(const MemoryEntity &person, const CaptureList &captures)
{
    // Over every capture of a big library: nothing is copied for a capture
    // that does not match. Ids are looked up by their hash first; a name or
    // an address is lower-cased only when its length could match (lowering
    // keeps the length of every character but U+0130).
    QSet<QString> linked;
    // The hashes are made from string views, as for the captures below, so a capture that is not
    // linked needs no string of its own. Two ids can share a hash, so the set of ids has the last
    // word.
    QSet<size_t> linkedHashes;
    for (const TimelineEntry::CaptureLink &link : TimelineEntry::firstPerCapture(person.timeline)) {
        linked.insert(link.captureID);
        linkedHashes.insert(qHash(QStringView(link.captureID)));
    }
    const QString name = person.name.toLower();
    QSet<QString> addresses;
    QSet<qsizetype> addressLengths;
    for (const QString &address : person.emails) {
        const QString lowered = address.toLower();
        addresses.insert(lowered);
        addressLengths.insert(lowered.size());
    }
    const auto mayMatch = [](const QString &text, auto &&lengthMatches) {
        // U+0130 lowers to two characters, so a text holding it may match a name one longer than
        // itself; such texts pass whatever their length.
        return lengthMatches(text.size()) || text.contains(QChar(0x130));
    };
    const auto isLinked = [&](const CaptureRecord &capture) {
        const QStringView id = capture.idView();
        return linkedHashes.contains(qHash(id)) && linked.contains(id.toString());
    };

    QList<CaptureRecord> result;
    for (const auto &capture : captures) {
        // These two kinds are left out even when the person's timeline links them.
        if (capture.meta.kind == CaptureKind::prep || capture.meta.kind == CaptureKind::session)
            continue;
        // Tried in order of cost: the link in the timeline, then the attendee's name, then the
        // address. The first match ends the search, so a capture is listed once.
        bool match = isLinked(capture);
        if (!match && capture.meta.attendees) {
            for (const QString &attendee : *capture.meta.attendees) {
                if (mayMatch(attendee, [&](qsizetype n) { return n == name.size(); }) && attendee.toLower() == name) {
                    match = true;
                    break;
                }
            }
        }
        if (!match && capture.meta.attendeeEmails && !addresses.isEmpty()) {
            for (const QString &address : *capture.meta.attendeeEmails) {
                if (mayMatch(address, [&](qsizetype n) { return addressLengths.contains(n); })
                    && addresses.contains(address.toLower())) {
                    match = true;
                    break;
                }
            }
        }
        if (match)
            result.append(capture);
    }
    return result;
}

// The future gives the new page's slug, or an empty string when it could not be written. The slug
// is chosen on the writer, where the files can be checked, so it is not known when this returns.
QFuture<QString> MemoryStore::createProject(const QString &name)
{
    auto done = std::make_shared<QPromise<QString>>();
    done->start();
    const QString folder = root_ + QStringLiteral("/projects");
    // Both are shared between the update, which fills them after a successful write, and the end
    // callback, which reads them later.
    auto written = std::make_shared<QString>();
    auto slug = std::make_shared<QString>();
    // Queued under the folder: two pages made one after the other never
    // take the same slug.
    writePage(
        folder,
        [folder, name, written, slug](const BackgroundWriter::Disk &write, QString *error) {
            LibraryWrites::makeFolder(folder);
            // Held from the choice of the slug to the write, so code that takes the same lock
            // cannot claim the name in between.
            const QMutexLocker lock(&lockOf(FileKind::pages));
            QString base = TextUtils::slugified(name);
            // A name with nothing a slug can be made of still needs a file name.
            if (base.isEmpty())
                base = QStringLiteral("project");
            QString chosen = base;
            // With "atlas.md" and "atlas-2.md" there, a second try finds 2 taken and 3 free, so
            // the page becomes "atlas-3.md".
            for (int n = 2; QFileInfo::exists(folder + QLatin1Char('/') + chosen + QStringLiteral(".md")); ++n)
                chosen = base + QLatin1Char('-') + QString::number(n);
            MarkdownDoc doc;
            doc.setField(QStringLiteral("name"), name, false);
            doc.setField(QStringLiteral("status"), QString(), false);
            // The name is put on one line, since a line break in it would end the heading and
            // spill the rest into the page.
            doc.preamble = {QString(), QStringLiteral("# ") + MemoryText::oneLine(name), QString()};
            const QString path = folder + QLatin1Char('/') + chosen + QStringLiteral(".md");
            if (!write(path, doc.render().toUtf8(), error))
                return false;  // no slug for a page that was never written
            *written = path;
            *slug = chosen;
            return true;
        },
        written, QStringLiteral("Couldn't create the project"),
        [done, slug](bool ok) {
            if (ok)
                AppLog::write(QStringLiteral("INFO"), QStringLiteral("memory"), QStringLiteral("created project ") + *slug);
            done->addResult(ok ? *slug : QString());
            done->finish();
        });
    return done->future();
}

// Changes the name inside the page, not its file: the slug stays, so links to the project still
// lead to it. The future gives false only when the update failed.
QFuture<bool> MemoryStore::renameProject(const QString &slug, const QString &name)
{
    auto done = std::make_shared<QPromise<bool>>();
    done->start();
    const QString clean = cleanProjectName(name);
    // A blank name is no change rather than an error, so the future is finished at once with true.
    if (clean.isEmpty()) {
        done->addResult(true);
        done->finish();
        return done->future();
    }
    const QString path = pagePath(MemoryEntity::Kind::project, slug);
    auto written = std::make_shared<QString>();
    writePage(
        path,
        [path, clean, written](const BackgroundWriter::Disk &write, QString *error) {
            // Covers the read as well as the write: an edit made between them by another holder of
            // this lock would be lost.
            const QMutexLocker lock(&lockOf(FileKind::pages));
            const QFileInfo info(path);
            if (!info.exists() && !info.isSymLink()) {
                *error = QStringLiteral("its page is gone");
                return false;
            }
            const auto original = TextUtils::readUtf8(path);
            if (!original) {
                logUnreadable(path);
                *error = QStringLiteral("its page cannot be read as UTF-8");
                return false;
            }
            MarkdownDoc doc = MarkdownDoc::parse(LineBreaks::toLf(*original));
            // written stays empty here, and writePage takes that as success with nothing to read
            // back.
            if (doc.field(QStringLiteral("name")) == clean)
                return true;  // nothing to write
            doc.setField(QStringLiteral("name"), clean, false);
            // Only the first top heading follows the name; later ones belong to the user's text.
            for (QString &line : doc.preamble) {
                if (line.startsWith(QLatin1String("# "))) {
                    line = QStringLiteral("# ") + clean;
                    break;
                }
            }
            // The page keeps the line breaks it has.
            if (!write(path, LineBreaks::carried(*original, doc.render()).toUtf8(), error))
                return false;
            *written = path;
            return true;
        },
        written, QStringLiteral("Couldn't rename the project"),
        [done](bool ok) {
            done->addResult(ok);
            done->finish();
        });
    return done->future();
}

// Line breaks are folded first and the ends trimmed after, so a name of nothing but breaks and
// blanks comes out empty.
QString MemoryStore::cleanProjectName(const QString &name)
{
    return TextUtils::trimBlanks(MemoryText::oneLine(name));
}

// Queues a page update under the key and calls ended exactly once on each path: false after a
// failure, which is also logged and signalled, true otherwise. After a write it waits for the
// read-back, so whoever waits on the future can expect the lists to have been brought up to date.
void MemoryStore::writePage(const QString &key, BackgroundWriter::Update update,
                            const std::shared_ptr<QString> &written, const QString &failure,
                            const std::function<void(bool)> &ended)
{
    BackgroundWriter::shared().update(key, std::move(update), this,
                                      [this, written, failure, ended](bool ok, const QString &error) {
        if (!ok) {
            const QString message = failure + (error.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + error);
            AppLog::write(QStringLiteral("ERROR"), QStringLiteral("memory"), message);
            emit pageNotSaved(message);
            ended(false);
            return;
        }
        if (written->isEmpty()) {
            ended(true);
            return;
        }
        readBack({*written}, [ended] { ended(true); });
    });
}

// Collects addresses from the field first, then from the whole page, lower-cased and without
// repeats. The page's text normally contains the field too, so the check for repeats is what keeps
// those from being listed twice.
QStringList MemoryStore::emails(const QString &field, const QString &text)
{
    // A match has to end in a dot and at least two letters, so the full stop of a sentence after
    // an address is not taken with it.
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"));
    QStringList result;
    for (const QString *source : {&field, &text}) {
        for (auto it = pattern.globalMatch(*source); it.hasNext();) {
            const QString address = it.next().captured().toLower();
            if (!result.contains(address))
                result.append(address);
        }
    }
    return result;
}

// --- MemoryEntity ----------------------------------------------------------------

QString MemoryEntity::raw(Kind kind)
{
    // These names are the folders on disk and also the first part of link targets such as
    // "people/<slug>". Changing one would cut the store off from existing files and links.
    return kind == Kind::person ? QStringLiteral("people") : QStringLiteral("projects");
}

// The reverse of raw(): the match is exact and minds case, and other text gives nullopt rather
// than a default kind.
std::optional<MemoryEntity::Kind> MemoryEntity::kindFromRaw(const QString &raw)
{
    if (raw == QLatin1String("people"))
        return Kind::person;
    if (raw == QLatin1String("projects"))
        return Kind::project;
    return std::nullopt;
}
