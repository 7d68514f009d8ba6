#pragma once
#include "library/background_writer.h"
#include "library/capture_list.h"
#include "library/capture_record.h"
#include "memory/edited_bytes.h"
#include "memory/memory_items.h"
#include "memory/promise_list.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QPromise>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class ContextLibrary;
struct LibrarianOps;

// The memory: people and project pages, promises, ideas and the companies
// derived from e-mail addresses, all kept as markdown under <library>/memory
// that the user may edit by hand. One instance (shared()), used from the main
// thread; its file reading and the librarian's updates run on workers and
// are taken in there. The lists are reread only when the files changed (the
// library's 2 s poll); every write of a memory file rereads what it wrote.
// Ticks and snoozes change the list at once and reach promises.md through
// the library's background writer, in the order they were made.
struct stat;

class MemoryStore : public QObject
{
    Q_OBJECT
public:
    // The store of the shared library's root; made anew when the shared
    // library was replaced (tests reset it between cases).
    static MemoryStore &shared();
    static void resetShared();

    explicit MemoryStore(const QString &root, QObject *parent = nullptr);
    ~MemoryStore() override;  // waits for its edits of promises.md and its pages to land

    // The lists, as last loaded.
    const QList<MemoryEntity> &people() const { return people_; }
    const QList<MemoryEntity> &projects() const { return projects_; }
    // Shared with every copy: a copy for a worker costs a few pointers, and
    // a tick made while workers hold one copies only the tick's block.
    const PromiseList &promises() const { return promises_; }
    // The first promise of an id in that list, through an index kept with
    // it: rows look their promise up without a walk over the list, and
    // without a copy of it that would make every tick copy the whole list.
    // Valid until the list changes.
    const PromiseItem *promise(const QString &id) const;
    // Where that promise stands in the list; -1 when none.
    qsizetype promiseIndex(const QString &id) const;
    // The bytes of promises.md the list was drawn from, as edited here
    // since; none when the file was missing or not UTF-8 when last read.
    const std::optional<EditedBytes> &promisesBytes() const { return promisesSource_.bytes; }
    const QList<IdeaItem> &ideas() const { return ideas_; }
    const QList<Company> &companies() const { return companies_; }

    // The librarian's progress line ("Updating memory…" while it works).
    std::optional<QString> status() const { return status_; }
    void setStatus(const std::optional<QString> &status);

    QString root() const { return root_; }
    QString promisesPath() const;
    QString ideasPath() const;
    QString pagePath(MemoryEntity::Kind kind, const QString &slug) const;

    // Start and loading. reload(false) compares each memory file's name,
    // inode, modification time and size with the last load and parses only
    // the files that changed; reload(true) parses every file again. poll()
    // (the library's 2 s poll) does what reload(false) does on a worker and
    // takes the result in on this thread; a result that a write here made
    // stale meanwhile is dropped, the next poll looks again. Its future ends
    // once the result was taken in (or dropped). Signals fire only when a
    // list really changed.
    void bootstrap();
    // The same with every file read on a worker: the lists stay empty until
    // the first read is taken in, then `loaded` fires. The librarian's
    // updates wait for it, so none is drawn against an empty memory. The
    // files are made on a worker too: their locks are held by writers
    // through whole rewrites.
    void bootstrapInBackground();
    bool isLoaded() const { return scanned_.has_value(); }
    void reload(bool force);
    QFuture<void> poll();

    // Pages.
    std::optional<MemoryEntity> entity(MemoryEntity::Kind kind, const QString &id) const;
    // The first project whose timeline links the capture, by a table made
    // with the projects (on the worker that read them).
    std::optional<MemoryEntity> projectOfCapture(const QString &captureID) const;
    // That table: each linked capture's id, with the place of the first
    // project (in `projects`) whose timeline links it.
    static QHash<QString, qsizetype> projectsByCapture(const QList<MemoryEntity> &projects);
    QList<CaptureRecord> captures(const QString &personSlug) const;
    // The same over given lists (copies of the loaded ones), for a worker.
    static QList<CaptureRecord> capturesWith(const MemoryEntity &person, const CaptureList &captures);
    // Projects are created and renamed on the library's writer, and their
    // page is read back on a worker: the futures end on this thread once the
    // lists hold what was written. createProject() ends with the new slug,
    // empty when the page could not be written; renameProject() with false
    // when the page could not be read or written (a blank or unchanged name
    // writes nothing and ends with true). A page that could not be written
    // is logged and told (pageNotSaved).
    QFuture<QString> createProject(const QString &name);
    QFuture<bool> renameProject(const QString &slug, const QString &name);
    // The name a rename writes: on one line and trimmed (empty: none).
    static QString cleanProjectName(const QString &name);
    static QStringList emails(const QString &field, const QString &text);

    // Promises.
    static std::optional<PromiseItem> parsePromise(const QString &line);
    // Ticks and snoozes show in the list at once (promisesChanged); the
    // file is written after, in the background, with the edit made again
    // on what it holds by then, so a change made there meanwhile is kept.
    // A write that fails is logged, told (promiseNotSaved) and the list goes
    // back to what the file holds. True when the list took the edit (or had nothing to change);
    // false when the loaded promises could not be edited (promises.md was
    // missing or not UTF-8 when last read): the file is then edited in the
    // background if it can be, and the list read again.
    bool setPromise(const QString &id, bool done);
    void snooze(const QString &id, int days);
    QList<PromiseItem> duePromises(bool includeSoon) const;
    // duePromises(includeSoon).size(), without making the list.
    int dueCount(bool includeSoon) const;
    // The user's promises among `all` due on `day` (or soon, with
    // includeSoon), most urgent first, as duePromises gives them. It walks
    // every promise: views take it on a worker, from a copy of promises().
    static QList<PromiseItem> dueAmong(const PromiseList &all, const QDate &day, bool includeSoon);
    // For each id, in the order given, the first open promise among `all`
    // with that id; ids of done or vanished promises are skipped. It walks
    // every promise: views take it on a worker, from a copy of promises().
    static QList<PromiseItem> openAmong(const PromiseList &all, const QStringList &ids);
    // How often a whole list of promises was walked on the main thread:
    // by forEachDue (and all that read dues through it: duePromises,
    // dueCount, dueAmong, rankDue), openAmong and promisesInvolving.
    static quint64 mainThreadWalks();
    QList<PromiseItem> promises(const QString &involvingSlug) const;
    static QList<PromiseItem> promisesInvolving(const PromiseList &all, const QString &slug);

    // Ideas: adds them above the newest idea and returns the lines written,
    // or nullopt when ideas.md could not be read or written. An idea drawn
    // from a capture whose hook the file already holds for that capture is
    // not added again, so a retried update never doubles an idea.
    struct NewIdea
    {
        QString hook;
        QString angle;
        std::optional<CaptureRecord> source;
    };
    std::optional<QStringList> addIdeas(const QList<NewIdea> &ideas);
    // addIdeas() without holding this thread: ideas.md is read and written on
    // a worker, and `done` gets what addIdeas() returns once the ideas list
    // holds what was written. On the context's thread; dropped when the
    // context is gone by then.
    void addIdeasInBackground(const QList<NewIdea> &ideas, QObject *context,
                              std::function<void(const std::optional<QStringList> &lines)> done);
    static std::optional<IdeaItem> parseIdea(const QString &line);

    // Companies and e-mail domains.
    static QStringList freeMailLabels();
    static std::optional<QString> companyDomain(const QString &address);
    static QString registrable(const QString &domain);
    static QString label(const QString &domain);
    // The registrable domains of the user's own addresses ("ownEmail" may hold
    // several, separated by commas), each once, in the order written.
    static QStringList ownDomains();
    void reloadCompanies(bool force);
    std::optional<Company> company(const QString &domain) const;
    std::optional<Company> companyForPerson(const QString &slug) const;

    // E-mail lookups.
    std::optional<QString> email(const std::optional<QString> &slug, const QString &name) const;
    // Lower-cased attendee name or address → lower-cased address, in key order.
    static QMap<QString, QString> attendeeEmails(const CaptureMeta &meta);
    static std::optional<QString> emailForName(const QString &name, const QMap<QString, QString> &map);

    // The librarian's side (memory_update.cpp). index(): what the memory
    // holds, as the compact text handed to the agent. apply(): writes one
    // update drawn from a capture into pages, promises and ideas, then
    // reloads what it wrote. Values from the update are kept on one line
    // each. True only when every file the update meant to write was
    // written; what could be written is kept either way, and applying the
    // same update again adds nothing twice. applyInBackground() does the
    // same with the files read, written and parsed on a worker, one update
    // after another; the lists take the result in on this thread (a result
    // that a write here made stale is read again) before its future ends
    // with what apply() would return.
    QString index() const;
    // What index() is drawn from, copied so a worker thread can build the
    // text while the store goes on (the lists are shared, not copied).
    struct IndexSource
    {
        QList<MemoryEntity> people;
        QList<MemoryEntity> projects;
        PromiseList promises;
        QList<Company> companies;
    };
    IndexSource indexSource() const { return {people_, projects_, promises_, companies_}; }
    static QString index(const IndexSource &source);
    bool apply(const LibrarianOps &ops, const CaptureRecord &record);
    QFuture<bool> applyInBackground(const LibrarianOps &ops, const CaptureRecord &record);

    // For every writer of memory files. Each file is read and rewritten
    // while holding the lock of its kind, so writers on a worker and on this
    // thread never lose each other's changes; a lock is held for one file
    // at a time.
    enum class FileKind { pages, promises, ideas };
    static QMutex &lockOf(FileKind kind);
    // The text of a file about to be
    // rewritten: its contents with LF breaks, `fallback` when the file does not
    // exist (nullopt: nothing to rewrite), or nullopt, logged as an ERROR, when
    // it exists but cannot be read as UTF-8, so a file we cannot understand is
    // never replaced.
    static std::optional<QString> textForRewrite(const QString &path, const std::optional<QString> &fallback);
    // Writes LF text atomically as UTF-8 with the breaks the file has now
    // (LineBreaks::writeKeepingBreaks); a failure is logged, never thrown.
    static bool writeFile(const QString &path, const QString &text);
    // Six lower-case hex digits of a fresh UUID: the tail of "^p-…"/"^i-…".
    static QString newIdentifierSuffix();
    // "yyyy-MM-dd" of a moment in local time.
    static QString day(const QDateTime &moment);

    // When a promise is due: its due moment, that moment's local day and the
    // day it was made on, worked out from its phrases (a conversion to local
    // time takes a lock the whole process shares: lists that look at many
    // promises keep one per due phrase and made-on day).
    struct DueInfo
    {
        std::optional<QDateTime> at;
        QDate day;   // of `at`, local
        QDate made;  // invalid when unknown

        // PromiseItem::urgencyOn for this due moment and made-on day.
        PromiseItem::Urgency urgencyOn(const QDate &today) const;
    };
    static DueInfo dueInfoOf(const PromiseItem &item);
    // The due phrases read in one pass over promises, each phrase with its
    // made-on day once. A phrase said on no known day resolves against
    // today, so a memo serves one day. Used by one thread at a time; a copy
    // is cheap (what was read is shared).
    class DueMemo
    {
    public:
        const DueInfo &of(const PromiseItem &item);

    private:
        QHash<QString, DueInfo> read_;
    };
    // A promise met in such a pass: its place in the list walked, how
    // pressing it is on the pass's day (a snooze aside) and when it is due.
    struct DueEntry
    {
        qsizetype index = 0;
        PromiseItem::Urgency urgency = PromiseItem::Urgency::open;
        DueInfo due;
    };
    using KeepPromise = std::function<bool(const PromiseItem &)>;
    // Every open promise of `all` that `keep` takes (every one without it),
    // of any urgency, in the list's order, read through `memo`.
    static void forEachDue(const PromiseList &all, const QDate &day, DueMemo &memo, const KeepPromise &keep,
                           const std::function<void(const DueEntry &)> &take);
    // Those entries most urgent first, then by due moment (one before
    // none), the list's order breaking ties; with a `limit` of zero or more
    // only that many are put in order and kept.
    static QList<DueEntry> rankDue(const PromiseList &all, const QDate &day, DueMemo &memo,
                                   const KeepPromise &keep, qsizetype limit = -1);
    // The same order for entries gathered by hand (from forEachDue).
    static void rank(QList<DueEntry> &entries, qsizetype limit = -1);
    // Keeps the user's own promises that are not snoozed on `day` (whose
    // they are is worked out once per owner text).
    static KeepPromise usersOwn(const QDate &day);
    // Whether an urgency is due: overdue or today, or soon or waiting too
    // with `includeSoon`.
    static bool isDue(PromiseItem::Urgency urgency, bool includeSoon);

signals:
    void peopleChanged();
    void projectsChanged();
    void promisesChanged();
    void ideasChanged();
    void companiesChanged();
    void statusChanged();
    void loaded();
    // A tick, untick or snooze could not be written to promises.md (the
    // list goes back to what the file holds); `message` says so to the user.
    void promiseNotSaved(const QString &message);
    // A project page could not be created or renamed; `message` says so.
    void pageNotSaved(const QString &message);

private:
    using PromiseIndex = QHash<QString, qsizetype>;
    // What a memory file looked like when it was last read.
    struct FileState
    {
        quint64 inode = 0;
        qint64 modifiedNs = 0;
        qint64 size = -1;
        bool operator==(const FileState &) const = default;
    };
    // A file's state plus the time of its last change of any kind, which no
    // tool can set back: while it is the same, so is the content.
    struct Fingerprint
    {
        FileState state;
        qint64 changedNs = 0;
        bool operator==(const Fingerprint &) const = default;
    };
    // promises.md's bytes that the loaded list was parsed from (nullopt:
    // none, or not UTF-8), and the fingerprint the file had when they were
    // read, kept only when its last change lay well before that read: a
    // later change would then show in the fingerprint.
    struct PromisesSource
    {
        // As read, with the lines edited here since.
        std::optional<EditedBytes> bytes;
        std::optional<Fingerprint> proof;
    };
    struct Scan
    {
        QList<QPair<QString, FileState>> people;  // sorted by file name
        QList<QPair<QString, FileState>> projects;
        FileState promises;
        FileState ideas;
        bool operator==(const Scan &) const = default;
    };
    struct CachedPage
    {
        FileState state;
        std::optional<MemoryEntity> entity;  // nullopt: not readable as UTF-8
    };
    // The lists as loaded, copied for a worker to compare with.
    struct Lists
    {
        QList<MemoryEntity> people;
        QList<MemoryEntity> projects;
        PromiseList promises;
        PromisesSource promisesSource;
        QList<IdeaItem> ideas;
    };
    // What a poll read on its worker: the lists that differ from those
    // loaded when it began, with the page cache they were drawn from.
    struct Polled
    {
        Scan now;
        bool changed = false;
        QHash<QString, CachedPage> pages;
        std::optional<QList<MemoryEntity>> people;
        std::optional<QList<MemoryEntity>> projects;
        QHash<QString, qsizetype> projectOfCapture;  // of `projects`, made with it
        std::optional<PromiseList> promises;
        PromiseIndex promiseIndex;  // of `promises`, made with it
        bool promisesRead = false;
        PromisesSource promisesSource;  // when read: what the promises are drawn from
        std::optional<QList<IdeaItem>> ideas;
    };
    // Also parses the files in `touched` again, whatever their state says.
    static Polled pollFiles(const QString &root, const std::optional<Scan> &before, QHash<QString, CachedPage> pages,
                            const QSet<QString> &touched, const Lists &loaded);
    // Reads on a worker what changed since the last load (and `touched`),
    // then takes it in here and calls `then(true)`; `then(false)` when a
    // write here made the result stale before it came back.
    void readInBackground(const QSet<QString> &touched, const std::function<void(bool)> &then);
    void takeIn(Polled polled);
    // applyInBackground once the memory is loaded: writes on the update
    // worker, then reads back.
    void startUpdate(const LibrarianOps &ops, const CaptureRecord &record, const std::shared_ptr<QPromise<bool>> &done);
    // The last step of a write made elsewhere: reads back what it wrote on
    // a worker, then calls `then` once a read begun after the write was
    // taken in (this one or another: each read meanwhile parses them).
    void readBack(const QSet<QString> &touched, const std::function<void()> &then);
    void awaitReadBack(const QSet<QString> &touched, const std::function<void()> &then);
    // Writes a page on the library's writer, queued under `key`: `update`
    // writes it and sets `written` to its path (left empty: nothing to
    // write). `ended` gets true once what was written is read back, false
    // (logged, and told with `failure` and the reason) when it was not written.
    void writePage(const QString &key, BackgroundWriter::Update update, const std::shared_ptr<QString> &written,
                   const QString &failure, const std::function<void(bool)> &ended);
    // What an update is drawn against: the loaded lists, as apply() starts.
    struct UpdateBase
    {
        QString root;
        QList<MemoryEntity> people;
        QList<MemoryEntity> projects;
        PromiseList promises;
        FileState promisesState;  // of the file `promises` was parsed from
    };
    UpdateBase updateBase() const;
    struct Written
    {
        bool complete = true;
        QSet<QString> touched;  // the files written
    };
    // Writes one update into the files; safe on any thread.
    static Written writeUpdate(const UpdateBase &base, const LibrarianOps &ops, const CaptureRecord &record);
    // Ideas added to the file at `path` (see addIdeas), under its lock.
    static std::optional<QStringList> addIdeasTo(const QString &path, const QList<NewIdea> &ideas);
    // Rewrites, in the bytes of promises.md (UTF-8), the lines of the
    // promise `id`; the edited lines, before and after. A missing id is
    // logged. An edit keeps the line's id: lines are found in the bytes as
    // read.
    static QList<std::pair<QString, QString>> editLines(EditedBytes &bytes, const QString &id,
                                                         const std::function<QString(const QString &)> &rewrite,
                                                         const QString &path);
    static QList<std::pair<QString, QString>> editLines(QByteArray &bytes, const QString &id,
                                                         const std::function<QString(const QString &)> &rewrite,
                                                         const QString &path);
    static QString ticked(const QString &line, bool done);
    // The bytes of an existing file about to be rewritten: nullopt, logged
    // as textForRewrite() does, when they cannot be read or are not UTF-8
    // (bytes equal to `known` are known to be UTF-8).
    static std::optional<QByteArray> bytesForRewrite(const QString &path, const std::optional<EditedBytes> &known);
    // The memory folder under `root` with its page folders, promises.md and
    // ideas.md. Takes the files' locks: not on the main thread.
    static void makeFiles(const QString &root);
    // The first read, again while a write here overtakes it.
    void readFirst();
    static FileState stateOf(const QString &path);
    static FileState stateFrom(const struct stat &info);
    static QList<QPair<QString, FileState>> markdownStates(const QString &folder);
    static Scan scanOf(const QString &root);
    Scan scan() const { return scanOf(root_); }
    // Parses what changed since the last load, plus the files in `touched`
    // (every file when `all`), and replaces the lists that differ.
    void refresh(const Scan &now, const QSet<QString> &touched, bool all);
    // The pages of one kind, parsing only those not in `pages` as they are
    // now, plus those in `touched` (every one when `all`); `pages` is kept up
    // to date.
    static QList<MemoryEntity> loadEntities(const QString &root, MemoryEntity::Kind kind,
                                            const QList<QPair<QString, FileState>> &files,
                                            const QSet<QString> &touched, bool all,
                                            QHash<QString, CachedPage> &pages);
    // Reads promises.md again (its state too, when `rescan`); parses it only
    // when its bytes are not those the list was parsed from. While edits
    // are on their way to the file, waits for the last of them to end.
    void reloadPromises(bool rescan = true);
    // Where the edited lines of promises.md (before, after) stand in the
    // loaded list, with their items as edited; nullopt when one of them
    // cannot be matched.
    std::optional<QList<std::pair<qsizetype, PromiseItem>>>
    matchEdits(const QList<std::pair<QString, QString>> &edits) const;
    // Puts matched edits in place of their loaded items; `bytes` is
    // promises.md as edited.
    void applyEdits(const QList<std::pair<qsizetype, PromiseItem>> &patches, EditedBytes bytes);
    // An edit of promises.md on its way to the file: the edit, the bytes
    // the list was edited from and those it was edited to (nullopt: the
    // list could not take it).
    struct PromisesEdit
    {
        QString path;
        QString id;
        std::function<QString(const QString &)> rewrite;
        std::optional<EditedBytes> base;
        std::optional<EditedBytes> expected;
    };
    // What writing it found.
    struct PromisesWritten
    {
        bool asExpected = false;  // the file now holds `expected`
        FileState state;          // of the file right after
    };
    // Makes the edit on what the file holds now, under its lock, and
    // writes it with `write`; safe on any thread.
    static bool writePromisesEdit(const PromisesEdit &edit, const BackgroundWriter::Disk &write, QString *error,
                                  PromisesWritten &written);
    void promisesWriteEnded(bool ok, const QString &error, const PromisesWritten &written);
    // reloadPromises() on a worker, taken in unless another edit was made
    // meanwhile (whose end reads again).
    void reloadPromisesInBackground();
    static std::optional<Fingerprint> fingerprintOf(const QString &path);
    // The fingerprint of a file whose last change lies far enough back that
    // any change from now on gets a later time; nullopt otherwise.
    static std::optional<Fingerprint> settledFingerprint(const QString &path);
    void reloadIdeas();
    // `known`: the list is known to differ, so it is not compared here.
    // `source`: what it was parsed from.
    // `index`: the list's, when it was made with the list (on the worker
    // that read it); else it is made at the first look-up.
    void setPromises(PromiseList list, PromisesSource source, bool known = false,
                     std::optional<PromiseIndex> index = std::nullopt);
    void promisesEdited();
    // The memo of the passes made here, for `day`.
    DueMemo &dueMemo(const QDate &day) const;
    // The user's promises among `all` due on `day` (or soon), ranked.
    static QList<PromiseItem> dueRanked(const PromiseList &all, const QDate &day, bool includeSoon,
                                        DueMemo &memo);
    QList<IdeaItem> loadIdeas() const { return loadIdeas(ideasPath()); }
    // promises.md as read: its bytes (nullopt when it cannot be read as
    // UTF-8) with their proof, and their promises; no list when the bytes
    // are `known`, the ones the loaded list was parsed from.
    struct PromisesRead
    {
        PromisesSource source;
        std::optional<PromiseList> list;
        PromiseIndex index;  // of `list`, made where it was read
    };
    // Where the first promise of each id sits in the list.
    static PromiseIndex indexOf(const PromiseList &list);
    static PromisesRead readPromises(const QString &path, const std::optional<EditedBytes> &known);
    // Takes in what was read: the new list, or only the bytes and proof of
    // the same promises.
    void takePromisesRead(PromisesRead read);
    static QList<PromiseItem> loadPromises(const QString &path);
    static QList<IdeaItem> loadIdeas(const QString &path);
    bool editPromiseLine(const QString &id, const std::function<QString(const QString &)> &rewrite);
    static QList<Company> buildCompanies(const CaptureList &captures, const QList<MemoryEntity> &people,
                                         const QStringList &own);
    // Builds the companies again when the captures or the own domain changed
    // since the last build, or when `rebuild`: at once when `now`, else on a
    // worker.
    void updateCompanies(bool rebuild, bool now);
    void setCompanies(QList<Company> built);
    static QString companyName(const QString &domain, const QStringList &slugs,
                               const QHash<QString, const MemoryEntity *> &people);

    QList<MemoryEntity> people_;
    QList<MemoryEntity> projects_;
    // Where the first person and project of each slug stand, and the first
    // company of each domain and of each person: the pages look them up at
    // every redraw. Made again wherever the lists are replaced.
    QHash<QString, qsizetype> personAt_;
    QHash<QString, qsizetype> projectAt_;
    QHash<QString, qsizetype> companyAt_;
    QHash<QString, qsizetype> companyOfPerson_;
    QHash<QString, qsizetype> projectOfCapture_;  // projectsByCapture(projects_)
    void indexEntities();
    PromiseList promises_;
    // Where the first promise of each id stands; made again at the first
    // look-up after the list was replaced (an edit keeps ids and places).
    mutable PromiseIndex promiseAt_;
    mutable bool promiseAtStale_ = true;
    // What promises_ was parsed from. A file that still holds those bytes
    // (shown by the proof, else by reading it) is known to be UTF-8 and to
    // match the list, so an edit of one line rewrites and parses that line
    // alone; any other content is read and parsed in full.
    PromisesSource promisesSource_;
    // Edits of promises.md queued in all, those not yet written, and
    // whether the list must be read again once none is left (a write
    // failed, or found the file changed).
    quint64 promisesEditsQueued_ = 0;
    int promisesEditsPending_ = 0;
    bool promisesReloadNeeded_ = false;
    QList<IdeaItem> ideas_;
    std::optional<QString> status_;
    QString root_;
    std::optional<Scan> scanned_;
    quint64 loads_ = 0;  // counts every change of scanned_ made on this thread
    QFuture<void> polling_;
    QHash<QString, CachedPage> pages_;  // page path → its last parse
    // The files written elsewhere whose read-back was not taken in yet, each
    // with the mark it was noted at; a read taken in clears those noted
    // before it began.
    QHash<QString, quint64> unreadWrites_;
    quint64 writesNoted_ = 0;
    // Due dates by phrase and made-on day, for the day they were resolved on.
    mutable DueMemo dueDates_;
    mutable QDate dueDatesDay_;
    mutable std::optional<std::pair<QDate, QList<PromiseItem>>> dueCache_[2];
    mutable std::optional<std::pair<QDate, int>> dueCountCache_[2];
    QList<Company> companies_;
    bool capturesChanged_ = true;  // since the companies were last looked at
    // The captures' attendee addresses, lowered, each with its place in the
    // captures (the first it is seen at) and as written: email() looks a
    // name up at every redraw of a review. Made again at the first look-up
    // after the captures changed.
    mutable QMap<QString, std::pair<qsizetype, QString>> addresses_;
    mutable bool addressesStale_ = true;
    quint64 companiesGeneration_ = 0;
    QStringList companiesOwn_;
    QPointer<ContextLibrary> library_;
};
