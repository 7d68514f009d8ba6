#pragma once
#include "library/capture_list.h"
#include "library/capture_record.h"
#include "memory/memory_items.h"
#include "ui/ask/ask_threads.h"
#include "ui/library_window/library_state.h"
#include "ui/library_window/sidebar_item.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <limits>
#include <optional>

class ContextLibrary;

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
// every word of a query. Each capture's searchable text is prepared once and
// kept until one of its files changes; that cache is the only state. A search
// may run on any thread (one at a time: the cache is locked while it runs),
// over sources gathered on the main thread.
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
        QList<PromiseItem> promises;
        QList<IdeaItem> ideas;
        QList<AskThread> threads;
    };

    static SearchIndex &shared();

    // The shared library, memory store and Ask service as a search reads
    // them. Main thread.
    static Sources sharedSources();

    // At most `limit` results in each list (the best captures); the others
    // are only counted. A search whose `cancelled` flag is raised stops at
    // the next capture and says so.
    static constexpr qsizetype unlimited = std::numeric_limits<qsizetype>::max();
    // Over the shared library, memory store and Ask service (main thread).
    SearchResults search(const QString &query);
    SearchResults search(const QString &query, const Sources &sources, qsizetype limit = unlimited,
                         const std::atomic_bool *cancelled = nullptr);

    // The line with wiki links made plain and line breaks made spaces; a line
    // over 150 characters cut to 140 around the first term, with "…" where cut.
    static QString snippet(const QString &line, const QStringList &terms);
    // Every wiki link replaced by its title, else its target.
    static QString plainLinks(const QString &text);

    // How many capture documents were (re)built so far.
    int documentsBuilt() const { return built_.load(); }

private:
    struct Line
    {
        SearchHit::Kind kind = SearchHit::Kind::transcript;
        QString label;
        QString text;
        QString lower;  // canonical (NFC), lower-cased
        LibraryTab tab = LibraryTab::transcript;
        std::optional<double> time;
    };
    struct Doc
    {
        QByteArray signature;
        QList<Line> lines;
        QString all;
    };

    const Doc &document(const CaptureRecord &record, const Sources &sources);
    static QList<Line> buildLines(const CaptureRecord &record, const Sources &sources);
    // Name, size, modification time and presence of every file the document
    // is read from: any change, an older date or a deletion included, shows.
    static QByteArray signature(const QString &folder);

    QMutex mutex_;  // held by a running search
    QHash<QString, Doc> cache_;
    std::atomic_int built_ = 0;
};
