#pragma once
#include "library/capture_list.h"
#include "library/capture_record.h"
#include "memory/memory_items.h"
#include "memory/promise_list.h"
#include "ui/core/ask_service.h"
#include "ui/core/library_state.h"
#include "ui/core/sidebar_item.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QList>
#include <QSet>
#include <QThreadPool>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <limits>
#include <optional>

class ContextLibrary;
class TokenIndex;

// One matching line of a capture.
struct SearchHit
{
    enum class Kind { title, transcript, notes, handoff, screen, ask };
    static QString raw(Kind kind);
    static std::optional<Kind> kindFromRaw(const QString &raw);

    Kind kind = Kind::transcript;
    QString label;
    QString snippet;
    SidebarItem item;
    LibraryTab tab = LibraryTab::transcript;
    std::optional<double> time;  // seconds into a recorded transcript
    int score = 0;

    bool operator==(const SearchHit &) const = default;
    // Tells hits apart within one run of the program (not stored).
    QString id() const;
};

struct CaptureResult
{
    CaptureRecord record;
    QList<SearchHit> hits;  // at most 3, best first
    int score = 0;

    bool operator==(const CaptureResult &) const = default;
    QString id() const { return record.id(); }
};

struct AskMatch
{
    AskThread thread;
    QString snippet;
    bool operator==(const AskMatch &) const = default;
};

struct SearchResults
{
    QList<CaptureResult> captures;
    QList<MemoryEntity> people;
    QList<MemoryEntity> projects;
    QList<PromiseItem> promises;
    QList<IdeaItem> ideas;
    QList<AskMatch> asks;

    // Results that matched beyond a search's limit (not in the lists).
    qsizetype beyondLimit = 0;
    // Set when the search was cancelled before it ended: the lists are partial.
    bool cancelled = false;

    // Every result that matched, those beyond the limit included (a
    // capture's lines are not counted).
    qsizetype total() const
    {
        return shown() + beyondLimit;
    }
    // The results in the six lists.
    qsizetype shown() const
    {
        return captures.size() + people.size() + projects.size() + promises.size() + ideas.size() + asks.size();
    }
};

// The full-text search of the library: captures (ranked, with their best
// lines), people, projects, promises, ideas and Ask conversations that hold
// every word of a query.
//
// Each capture's searchable text is prepared once (its lines, and the whole
// text folded for matching) and kept in memory together with a token index
// over all of them (token_index.h): a query scans the index's dictionary for
// its words and scores only the captures that hold them all, so it reads no
// file and asks the file system nothing. An inverted index over
// whitespace-separated tokens was chosen over an SQLite full-text table
// because matching here is a plain substring test on lower-cased text (plan
// finds Planning, "an" finds "plan"); full-text tokenizers match whole words
// or prefixes, and their trigram form cannot look up words of two
// characters. Nor does it need a database: what it keeps between runs is one
// disposable cache file outside the library.
//
// A prepared capture is rebuilt when the capture list hands in a record whose
// title or kind differ from what it was built from (the library saved its
// meta.json), and by refresh(), the signature pass, which compares the name,
// size, date and presence of every file the text comes from and rebuilds what
// changed on disk, whoever changed it. Captures that first appear in a
// search are prepared by it, many at once in parallel.
//
// The prepared captures and their token index are kept between runs in a
// cache file (see setCacheFile()), written on a worker after they change and
// read by the first search. What it holds is only a head start: each capture
// read from it is checked against its signature at that first search and
// prepared anew when its files changed meanwhile; a file that is missing,
// truncated, of another version or garbled is ignored and written anew once
// the captures are prepared.
//
// Searches and passes may run on any thread: a search holds the index while it
// runs; a pass holds it only to look up and to swap documents.
class SearchIndex
{
public:
    // What one search reads.
    struct Sources
    {
        const ContextLibrary *library = nullptr;  // hand-offs; none: no hand-offs
        // Engine names by id, for hand-off labels; taken from `library` when
        // empty, on the searching thread.
        QHash<QString, QString> engineNames;
        CaptureList captures;                     // newest first
        QList<MemoryEntity> people;
        QList<MemoryEntity> projects;
        PromiseList promises;
        QList<IdeaItem> ideas;
        QList<AskThread> threads;
    };

    SearchIndex();
    ~SearchIndex();

    static SearchIndex &shared();

    // The shared library, memory store and Ask service as a search reads
    // them. Main thread.
    static Sources sharedSources();

    // At most `limit` results in each list (the best captures); the others
    // are only counted. A search whose `cancelled` flag is raised stops at
    // the next capture and says so; what it prepared so far is kept.
    static constexpr qsizetype unlimited = std::numeric_limits<qsizetype>::max();
    // Over the shared library, memory store and Ask service (main thread).
    SearchResults search(const QString &query);
    SearchResults search(const QString &query, const Sources &sources, qsizetype limit = unlimited,
                         const std::atomic_bool *cancelled = nullptr);

    // The signature pass over `sources.captures`: rebuilds every prepared
    // capture whose files changed since it was prepared (an older date or a
    // deletion included) and forgets captures no longer listed. Returns how
    // many prepared captures it rebuilt.
    int refresh(const Sources &sources, const std::atomic_bool *cancelled = nullptr);

    // The line with wiki links made plain and line breaks made spaces; a line
    // over 150 characters cut to 140 around the first term, with "…" where cut.
    static QString snippet(const QString &line, const QStringList &terms);
    // Every wiki link replaced by its title, else its target.
    static QString plainLinks(const QString &text);

    // Where the prepared index is kept between runs: nothing is read or
    // written when empty (an index of one's own starts so). The shared index
    // keeps one file per library in the user's cache folder
    // (defaultCacheFile()). Set before the first search.
    void setCacheFile(const QString &path);
    static QString defaultCacheFile(const QString &libraryRoot);
    // Blocks until the cache file holds every change made so far.
    void waitForCacheFile();
    // Captures read from the cache file that were found current and not
    // prepared anew.
    int documentsReused() const { return reused_.load(); }

    // How many capture documents were (re)built so far.
    int documentsBuilt() const { return built_.load(); }
    // Prepared captures and distinct tokens held now.
    qsizetype documentCount() const;
    qsizetype tokenCount() const;

private:
    struct Doc;
    using DocPtr = std::shared_ptr<Doc>;

    static DocPtr prepare(const CaptureRecord &record, const Sources &sources);
    // Prepares many captures at once on the build pool; a null entry for each
    // one skipped after `cancelled` was raised.
    // With `kept`, a record whose entry there is not null gets that document
    // back when its files still have its signature.
    static std::vector<DocPtr> prepareAll(const QList<const CaptureRecord *> &records, const Sources &sources,
                                          const std::atomic_bool *cancelled, const std::vector<DocPtr> *kept = nullptr);
    // The prepared text of every listed capture, by its place in the list; a
    // capture seen for the first time, or whose title or kind the library
    // has changed, is prepared now, and one read from the cache file is
    // checked first. False when `cancelled` was raised meanwhile. Locked.
    bool preparedDocs(const Sources &sources, const std::atomic_bool *cancelled, std::vector<const Doc *> &docs);
    struct Ranked;
    // The captures that hold every term, best first; none when `stopped`
    // says so on the way. Locked.
    std::optional<std::vector<Ranked>> rank(const Sources &sources, const std::vector<const Doc *> &docs,
                                            const QStringList &terms, const std::function<bool()> &stopped) const;
    // Puts a prepared capture in place of the one under its key. Locked.
    void install(const QString &key, DocPtr doc);
    // Drops the documents of captures not listed; true when there were any.
    static bool forgetUnlisted(QHash<QString, DocPtr> &docs, TokenIndex &tokens, const QSet<QString> &listed);

    // The cache file for these sources, or none. Locked.
    QString cacheFileFor(const Sources &sources) const;
    // Takes the documents of the cache file when the index holds none yet:
    // every one unchecked, those of captures not listed dropped. Locked.
    void readCache(const QString &path, const Sources &sources);
    // Has the cache file written on the saver once the running search or
    // pass lets go of the index. Locked.
    void saveLater();
    void save();
    // Name, size, modification time and presence of every file the document
    // is read from: any change, an older date or a deletion included, shows.
    static QByteArray signature(const QString &folder);
    struct Look;
    static Look look(const QString &folder);

    mutable QMutex mutex_;  // held by a running search
    QHash<QString, DocPtr> cache_;  // by capture folder
    std::unique_ptr<TokenIndex> tokens_;
    std::atomic_int built_ = 0;
    std::atomic_int reused_ = 0;

    QString cacheFile_;         // set by setCacheFile()
    bool defaultCache_ = false;  // the shared index: defaultCacheFile() of the library
    QString cacheRead_;          // the cache file the index took (or tried to take) its documents from
    QSet<QString> unchecked_;    // keys of documents read from it and not yet checked
    bool saveQueued_ = false;
    std::unique_ptr<QThreadPool> saver_;  // one thread; last, so that it ends before the rest goes
};
