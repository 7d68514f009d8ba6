#pragma once
#include "library/capture_list.h"
#include "library/capture_record.h"
#include "memory/memory_items.h"
#include "ui/ask/ask_threads.h"
#include "ui/library_window/library_state.h"
#include "ui/library_window/sidebar_item.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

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

    // Every result of the six lists (a capture's lines are not counted).
    qsizetype total() const
    {
        return captures.size() + people.size() + projects.size() + promises.size() + ideas.size() + asks.size();
    }
};

// The full-text search of the library: captures (ranked, with their best
// lines), people, projects, promises, ideas and Ask conversations that hold
// every word of a query. Each capture's searchable text is prepared once and
// kept until one of its files changes; that cache is the only state. Main
// thread only.
class SearchIndex
{
public:
    // What one search reads.
    struct Sources
    {
        const ContextLibrary *library = nullptr;  // hand-offs and engine names; none: no hand-offs
        CaptureList captures;                     // newest first
        QList<MemoryEntity> people;
        QList<MemoryEntity> projects;
        QList<PromiseItem> promises;
        QList<IdeaItem> ideas;
        QList<AskThread> threads;
    };

    static SearchIndex &shared();

    // Over the shared library, memory store and Ask service.
    SearchResults search(const QString &query);
    SearchResults search(const QString &query, const Sources &sources);

    // The line with wiki links made plain and line breaks made spaces; a line
    // over 150 characters cut to 140 around the first term, with "…" where cut.
    static QString snippet(const QString &line, const QStringList &terms);
    // Every wiki link replaced by its title, else its target.
    static QString plainLinks(const QString &text);

    // How many capture documents were (re)built so far.
    int documentsBuilt() const { return built_; }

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

    const Doc &document(const CaptureRecord &record, const ContextLibrary *library);
    static QList<Line> buildLines(const CaptureRecord &record, const ContextLibrary *library);
    // Name, size, modification time and presence of every file the document
    // is read from: any change, an older date or a deletion included, shows.
    static QByteArray signature(const QString &folder);

    QHash<QString, Doc> cache_;
    int built_ = 0;
};
