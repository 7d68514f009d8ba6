/*
 * Finds captures and other records that hold every word of a query, and ranks the captures.
 * prepare() turns a capture folder into one Doc, a title line followed by its other lines, each
 * kept both as read and folded for matching. install() puts the Doc into cache_ and its tokens
 * into tokens_, linked by a slot. A search takes the capture candidates from the token index,
 * counts words per line, and makes snippets for the best. refresh() rebuilds cached documents
 * whose file signatures changed. The mutex guards these shared tables, which a background save
 * writes to a cache file that a later first search can load.
 */
#include "ui/today/search_index.h"

#include "library/app_log.h"
#include "library/context_library.h"
#include "library/library_writes.h"
#include "library/session_log.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "memory/memory_store.h"
#include "ui/core/highlight.h"
#include "ui/today/byte_stream.h"
#include "ui/today/token_index.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QtConcurrent>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <sys/mman.h>

namespace {

const QString ellipsis = QStringLiteral("\u2026");

// What matching compares: canonical composition, then full lower-casing.
QString fold(const QString &text)
{
    // Lower-casing can leave a sequence that is no longer composed, hence the second
    // normalization. Two spellings of the same letter, composed or with a combining mark, must end
    // up as the same units, because matching afterwards compares plain units or bytes.
    return text.normalized(QString::NormalizationForm_C).toLower().normalized(QString::NormalizationForm_C);
}

// The terms are composed like the output of fold(), since a decomposed accent in the query would
// otherwise never be found in folded text.
QStringList foldedTerms(const QString &query)
{
    QStringList terms = Highlight::terms(query);
    for (QString &term : terms)
        term = term.normalized(QString::NormalizationForm_C);
    return terms;
}

// Terms may lie anywhere in the text and in any order. An empty list of terms would match
// everything; search() returns before it gets that far.
bool holdsAll(const QString &folded, const QStringList &terms)
{
    return std::all_of(terms.begin(), terms.end(), [&](const QString &t) { return folded.contains(t); });
}

// Counts how many of the terms occur, not how often: a term that stands in the text three times
// adds 1.
int countHeld(const QString &folded, const QStringList &terms)
{
    return int(std::count_if(terms.begin(), terms.end(), [&](const QString &t) { return folded.contains(t); }));
}

// Gives n + 1 places for n characters as a reader sees them, so that cutting at these places never
// splits a surrogate pair or a letter from its combining mark. "abc" gives 0, 1, 2, 3; an empty
// text gives just 0, which snippet() reads as no characters.
QList<qsizetype> graphemeBounds(const QString &text)
{
    QList<qsizetype> bounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        bounds.append(finder.position());
    if (bounds.last() != text.size())
        bounds.append(text.size());
    return bounds;
}

// The fallback name for a hand-off whose id has no engine name. A letter after anything that is
// not a letter or digit is raised and the rest lowered: "claude-code" becomes "Claude-Code".
QString capitalised(const QString &id)
{
    QString out;
    bool wordStart = true;
    for (const QChar c : id) {
        out.append(wordStart ? c.toUpper() : c.toLower());
        wordStart = !c.isLetterOrNumber();
    }
    return out;
}

// Fractions are cut off and negative times count as zero: 3725.9 gives "01:02:05".
QString clock(double seconds)
{
    const qint64 whole = qint64(std::max(0.0, seconds));
    return QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
}

// Adds a file's name, size, modification time and inode, or its absence;
// true when it is there.
bool appendStat(QByteArray &sig, int dir, const char *name, struct stat &st)
{
    sig.append(name);
    // `st` holds values only when this returns true. A folder that could not be opened comes in as
    // -1, and its files are then recorded as absent.
    if (dir < 0 || ::fstatat(dir, name, &st, 0) != 0) {
        // Absence leaves a mark of its own, so a file that appears or goes away changes the
        // signature as surely as one that is edited.
        sig.append('\0');
        return false;
    }
    const qint64 fields[] = {qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec),
                             qint64(st.st_ino)};
    sig.append('\1');
    sig.append(reinterpret_cast<const char *>(fields), sizeof fields);
    return true;
}

// The files a capture's document is read from, in the order of `Look::present`.
const char *const documentFiles[] = {"transcript.json", "notes.md", "meta.json", "screen.md", "session.json"};
// These values index both `documentFiles` and `Look::present`, so the two lists must keep the same
// order.
enum DocumentFile { transcriptFile, notesFile, metaFile, screenFile, sessionFile };

// Names by id as ContextLibrary::engine finds them: visible engines first.
QHash<QString, QString> engineNames(const ContextLibrary &library)
{
    QHash<QString, QString> names;
    for (const QList<Engine> *list : {&library.engines(), &library.systemEngines()})
        for (const Engine &engine : *list)
            if (!names.contains(engine.id))
                names.insert(engine.id, engine.name);
    return names;
}

} // namespace

QString SearchHit::raw(Kind kind)
{
    switch (kind) {
    case Kind::title: return QStringLiteral("title");
    case Kind::transcript: return QStringLiteral("transcript");
    case Kind::notes: return QStringLiteral("notes");
    case Kind::handoff: return QStringLiteral("handoff");
    case Kind::screen: return QStringLiteral("screen");
    case Kind::ask: return QStringLiteral("ask");
    }
    return {};
}

std::optional<SearchHit::Kind> SearchHit::kindFromRaw(const QString &raw)
{
    for (Kind kind : {Kind::title, Kind::transcript, Kind::notes, Kind::handoff, Kind::screen, Kind::ask})
        if (SearchHit::raw(kind) == raw)
            return kind;
    return std::nullopt;
}

// Built from the content of the hit, not from its place in the results, so it stays the same when
// the ranking moves. The snippet's hash tells apart two hits of one item that share kind and
// label.
QString SearchHit::id() const
{
    return QStringList{QStringLiteral("%1:%2").arg(int(item.kind)).arg(item.id), raw(kind), label,
                       QString::number(qHash(snippet))}
        .join(QLatin1Char('-'));
}

SearchIndex &SearchIndex::shared()
{
    // Made on first use and never deleted, so no destructor runs for it at exit. Only this
    // instance gets `defaultCache_`; others have a cache file only when setCacheFile() names one.
    static SearchIndex *const index = [] {
        auto *made = new SearchIndex;
        made->defaultCache_ = true;
        return made;
    }();
    return *index;
}

QString SearchIndex::plainLinks(const QString &text)
{
    // Group 1 is the link's target, group 2 the text after "|". "see [[notes/q3|Q3 plan]]" becomes
    // "see Q3 plan", and "[[Q3]]" becomes "Q3". Brackets that do not form a whole link, such as
    // "[[]]", stay as they are.
    static const QRegularExpression link(QStringLiteral(R"(\[\[([^\]|]+)(?:\|([^\]]+))?\]\])"));
    if (!text.contains(QStringLiteral("[[")))
        return text;
    QString out;
    qsizetype at = 0;
    auto it = link.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        out += m.capturedLength(2) > 0 ? m.captured(2) : m.captured(1);
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

// Cuts a long line around the earliest term. With 400 characters and the first term at 120, it
// shows characters 70 to 210 with an ellipsis at both ends; with the term at 395, it shows 345 to
// 400 and only the leading ellipsis. Lengths are in characters as seen, not in units.
QString SearchIndex::snippet(const QString &line, const QStringList &terms)
{
    QString text = plainLinks(line);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QList<qsizetype> bounds = graphemeBounds(text);
    const qsizetype count = bounds.size() - 1;
    if (count <= 150)
        return text;

    // The folded text with, for each of its units, the character it came from.
    QString folded;
    // Folding can change the number of units in a character, so a place in `folded` cannot be used
    // in `text`. Each folded unit therefore records the index of its character, and `owner[at]`
    // leads from a match back to it.
    QList<qsizetype> owner;
    for (qsizetype g = 0; g < count; ++g) {
        const QString piece = fold(text.mid(bounds[g], bounds[g + 1] - bounds[g]));
        folded += piece;
        owner.insert(owner.size(), piece.size(), g);
    }
    qsizetype first = -1;
    for (const QString &term : terms) {
        const qsizetype at = folded.indexOf(term.normalized(QString::NormalizationForm_C));
        if (at >= 0 && (first < 0 || owner[at] < first))
            first = owner[at];
    }
    auto chars = [&](qsizetype from, qsizetype to) { return text.mid(bounds[from], bounds[to] - bounds[from]); };
    // No term was found in the folded line, so the snippet is simply its beginning.
    if (first < 0)
        return chars(0, 140) + ellipsis;
    const qsizetype start = std::max<qsizetype>(0, first - 50);
    const qsizetype end = std::min(count, start + 140);
    return (start > 0 ? ellipsis : QString()) + chars(start, end) + (end < count ? ellipsis : QString());
}

// One look at a capture folder, with as few calls to the file system as it
// takes: the signature of its files, which of them are there, and its
// hand-off files.
struct SearchIndex::Look
{
    QByteArray signature;
    bool present[std::size(documentFiles)] = {};
    QStringList handoffs;  // regular ".md" files in "handoffs", as ContextLibrary::handoffs reads them
};

SearchIndex::Look SearchIndex::look(const QString &folder)
{
    Look look;
    // reads: nothing, a folder opened to look at its entries
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    for (size_t i = 0; i < std::size(documentFiles); ++i)
        look.present[i] = appendStat(look.signature, dir, documentFiles[i], st);
    // reads: nothing, a folder opened to list it
    const int handoffs = dir >= 0 ? ::openat(dir, "handoffs", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    // On success the listing owns `handoffs`, and closedir() closes it; only when fdopendir()
    // fails must the descriptor be closed by hand. Closing it in both cases could hit a descriptor
    // that another thread has opened since.
    if (DIR *listing = handoffs >= 0 ? ::fdopendir(handoffs) : nullptr) {
        QList<QByteArray> names;
        while (dirent *entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        // readdir() promises no order. Without sorting, an unchanged folder could give a different
        // signature and be prepared again for nothing.
        std::sort(names.begin(), names.end());
        look.signature.append("handoffs/");
        // appendStat() has to stay first in the condition: every entry goes into the signature,
        // while only regular ".md" files are listed for reading.
        for (const QByteArray &name : names)
            if (appendStat(look.signature, handoffs, name.constData(), st) && S_ISREG(st.st_mode) &&
                name.endsWith(".md"))
                look.handoffs.append(QFile::decodeName(name));
        ::closedir(listing);  // closes `handoffs`
    } else if (handoffs >= 0) {
        ::close(handoffs);
    }
    if (dir >= 0)
        ::close(dir);
    return look;
}

QByteArray SearchIndex::signature(const QString &folder) { return look(folder).signature; }

namespace {

// A cache file mapped read-only: documents taken from it point into it
// rather than copy it. The file is only ever replaced by renaming a new one
// over it, so a mapping keeps its bytes for as long as it lives.
class MappedFile
{
public:
    MappedFile(const char *data, std::size_t size) : data_(data), size_(size) {}
    // Everything that points into the mapping is invalid from here on, which is why each Doc taken
    // from the file shares ownership of it through `backing`.
    ~MappedFile() { ::munmap(const_cast<char *>(data_), size_); }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;
    QByteArrayView bytes() const { return QByteArrayView(data_, qsizetype(size_)); }

private:
    const char *data_;
    std::size_t size_;
};

} // namespace

// One prepared capture: its lines as read and folded for matching, each kept
// once in a UTF-8 text of its own kind, with the places of every line.
struct SearchIndex::Doc
{
    // Stored as it is in the cache file: every byte a field.
    struct Line
    {
        double time = 0;                    // when `timed`: seconds into the recording
        quint32 textFrom = 0, textSize = 0;  // in `text`
        quint32 foldFrom = 0, foldSize = 0;  // in `folded`
        qint32 label = 0;                   // in `labels`, or `me` / `them`
        quint8 kind = 0;                    // SearchHit::Kind
        quint8 tab = 0;                     // LibraryTab
        quint8 timed = 0;                   // 1: `time` is set
        // Fills the struct up to 8 + 4 × 4 + 4 + 4 × 1 = 32 bytes without hidden padding, so that
        // writing it raw puts no undefined bytes into the cache file.
        quint8 unused = 0;
    };
    // save() writes these structs as raw bytes and readCache() uses them where they lie. A change
    // to the order, size or meaning of a field therefore needs a new `cacheVersion`, or older
    // files would be misread.
    static_assert(sizeof(Line) == 32 && std::is_trivially_copyable_v<Line>);
    // Transcript lines are labelled by their speaker and their clock.
    static constexpr qint32 me = -1, them = -2;

    // What look() saw just before the files were read; comparing it with a new signature tells
    // whether the document is still current.
    QByteArray signature;
    QString title;      // the title the first line was made of
    CaptureKind kind{};  // whether imported chat entries were read
    QByteArray text;    // every line as read, one after another
    QByteArray folded;  // every line folded, title first, joined with "\n"
    std::span<const Line> lines;  // in `ownLines`, or in the cache file
    std::vector<Line> ownLines;
    // The cache file `text`, `folded` and `lines` lie in, when taken from it.
    std::shared_ptr<const MappedFile> backing;
    QStringList labels;
    std::vector<QByteArrayView> tokens;  // into `folded`, until installed
    // Set by install() or taken from the cache file. It must be a live slot of the token index
    // that belongs to the same `cache_`.
    TokenIndex::Slot slot = 0;

    QString label(const Line &line) const
    {
        // The clock is added at display time, so the many transcript lines need no label text of
        // their own. An index outside `labels` gives an empty label.
        if (line.label == me || line.label == them)
            return Speakers::raw(line.label == me ? Speaker::me : Speaker::them) + QStringLiteral(" · ") +
                   clock(line.time);
        return labels.value(line.label);
    }
    QString lineText(const Line &line) const
    {
        return QString::fromUtf8(text.constData() + line.textFrom, line.textSize);
    }
    // How often the words occur in each line, by line. Words hold no line
    // break: each occurrence lies inside one line.
    void countWords(const QList<QByteArray> &words, std::vector<int> &counts) const
    {
        // Despite the plural, a word adds at most 1 per line. In "plan\nthe plan, the plan" the
        // word "plan" is found at 0, then at 9, after which the search jumps to the end of the
        // second line at 23; the counts are 1 and 1.
        counts.assign(lines.size(), 0);
        const char *from = folded.constData();
        const qsizetype size = folded.size();
        for (const QByteArray &word : words) {
            qsizetype at = 0;
            while (at < size) {
                const void *hit = ::memmem(from + at, size_t(size - at), word.constData(), size_t(word.size()));
                if (!hit)
                    break;
                const auto position = quint32(static_cast<const char *>(hit) - from);
                // upper_bound() finds the first line that starts after the hit, so the one before
                // it holds the hit. The title starts at 0, hence there is always a line before;
                // the search also needs `foldFrom` in rising order.
                const auto line = std::upper_bound(lines.begin(), lines.end(), position,
                                                   [](quint32 p, const Line &l) { return p < l.foldFrom; }) -
                                  1;
                ++counts[size_t(line - lines.begin())];
                at = std::max<qsizetype>(line->foldFrom + line->foldSize, position + 1);
            }
        }
    }
};

// A capture that holds every word: its score and its best lines.
struct SearchIndex::Ranked
{
    // `record` points into the caller's sources and `doc` into the index, so a Ranked may be used
    // only while the sources live and the mutex is held.
    const CaptureRecord *record;
    const Doc *doc;
    int score;
    QList<std::pair<quint32, int>> hits;  // (line, score), best first, at most 3

    // A title word counts 30, the best line 10 a word (a note line 3 more),
    // and every line that holds one 1, up to 10.
    static Ranked of(const CaptureRecord &record, const Doc &doc, const std::vector<int> &counts)
    {
        QList<std::pair<quint32, int>> hits;
        for (size_t l = 1; l < doc.lines.size(); ++l)
            if (counts[l] > 0)
                hits.append({quint32(l), 10 * counts[l] + (doc.lines[l].kind == quint8(SearchHit::Kind::notes) ? 3 : 0)});
        // The stable sort keeps lines of equal score in document order.
        std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        const int score =
            30 * counts[0] + (hits.isEmpty() ? 0 : hits.first().second) + int(std::min<qsizetype>(hits.size(), 10));
        // Cut down only after the score was taken, which counts up to ten lines and not just the
        // three shown.
        hits.resize(std::min<qsizetype>(hits.size(), 3));
        return Ranked{&record, &doc, score, hits};
    }
    bool operator<(const Ranked &other) const
    {
        // "Less" means ranked earlier: the higher score comes first, and between equal scores the
        // capture that started later.
        if (score != other.score)
            return score > other.score;
        return record->meta.startedAt > other.record->meta.startedAt;
    }
    // The result with the snippets of its lines.
    CaptureResult result(const QStringList &terms) const
    {
        QList<SearchHit> shown;
        for (const auto &[index, lineScore] : hits) {
            const Doc::Line &line = doc->lines[index];
            shown.append(SearchHit{SearchHit::Kind(line.kind), doc->label(line), snippet(doc->lineText(line), terms),
                                   SidebarItem::capture(record->id()), LibraryTab(line.tab),
                                   line.timed ? std::optional<double>(line.time) : std::nullopt, lineScore});
        }
        return CaptureResult{*record, shown, score};
    }
};

SearchIndex::SearchIndex()
    : tokens_(std::make_unique<TokenIndex>())
    , saver_(Workers::ownPool(1))
{
}

// A queued save() uses `this`, so the members must outlive it.
SearchIndex::~SearchIndex() { saver_->waitForDone(); }

// Uses only its arguments and the file system, no member of the index, so many captures can be
// prepared side by side. The result is not yet searchable: its tokens wait in the document until
// install() gives it a slot.
SearchIndex::DocPtr SearchIndex::prepare(const CaptureRecord &record, const Sources &sources)
{
    auto doc = std::make_shared<Doc>();
    // Files found missing are not opened; one that appears meanwhile changes
    // the signature, and the next pass reads it.
    const Look looked = look(record.folder);
    // Taken before the contents are read. If a file changes in between, the document holds newer
    // text under an older signature and is merely prepared again; taken afterwards, the signature
    // could hide text that was never read.
    doc->signature = looked.signature;
    doc->title = record.meta.title;
    doc->kind = record.meta.kind;
    QHash<QString, qint32> labelIndex;
    // Gives each distinct label one index in `labels`, so a thousand note lines store "Your notes"
    // once.
    const auto labelled = [&](const QString &label) {
        const auto found = labelIndex.constFind(label);
        if (found != labelIndex.constEnd())
            return *found;
        doc->labels.append(label);
        return *labelIndex.insert(label, qint32(doc->labels.size() - 1));
    };
    // Appends one line to both texts. After the title "Plan", the line "Ship it" makes `text`
    // "PlanShip it" and `folded` "plan\nship it": the new line has textFrom 4 and foldFrom 5.
    // Sizes are in UTF-8 bytes and are kept separately, since folding can change the length.
    const auto add = [&](SearchHit::Kind kind, qint32 label, const QString &text, LibraryTab tab,
                         std::optional<double> time = std::nullopt) {
        Doc::Line line;
        line.kind = quint8(kind);
        line.tab = quint8(tab);
        line.label = label;
        line.timed = time.has_value();
        line.time = time.value_or(0);
        const QByteArray raw = text.toUtf8();
        line.textFrom = quint32(doc->text.size());
        line.textSize = quint32(raw.size());
        doc->text += raw;
        if (!doc->ownLines.empty())
            doc->folded += '\n';
        const QByteArray folded = fold(text).toUtf8();
        line.foldFrom = quint32(doc->folded.size());
        line.foldSize = quint32(folded.size());
        doc->folded += folded;
        doc->ownLines.push_back(line);
    };
    const QString folder = record.folder + QLatin1Char('/');
    // The title must be the first line, and is added even when empty: scoring, countWords() and
    // the checks in readCache() all count on it at index 0.
    add(SearchHit::Kind::title, labelled(QStringLiteral("Title")), record.meta.title, LibraryTab::transcript);

    const QList<TranscriptSegment> segments =
        looked.present[transcriptFile] ? ContextLibrary::readTranscript(record.folder).value_or(QList<TranscriptSegment>{})
                                       : QList<TranscriptSegment>{};
    for (const TranscriptSegment &segment : ContextLibrary::merged(segments))
        add(SearchHit::Kind::transcript, segment.speaker == Speaker::me ? Doc::me : Doc::them, segment.text,
            LibraryTab::transcript, segment.start);

    // Blank lines are left out, but a line that is kept retains its own indentation. A file that
    // cannot be read counts as empty.
    auto addLinesOf = [&](DocumentFile file, SearchHit::Kind kind, const QString &label) {
        if (!looked.present[file])
            return;
        const QString text = TextUtils::readUtf8(folder + QLatin1String(documentFiles[file])).value_or(QString());
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (!TextUtils::trimSpacesAndTabs(line).isEmpty())
                add(kind, labelled(label), line, LibraryTab::transcript);
    };
    addLinesOf(notesFile, SearchHit::Kind::notes, QStringLiteral("Your notes"));
    addLinesOf(screenFile, SearchHit::Kind::screen, QStringLiteral("Screenshot text"));

    if (record.meta.kind == CaptureKind::session && looked.present[sessionFile]) {
        // A prompt or reply goes in as a single line even when it contains line breaks, so words
        // spread over its paragraphs count together. It carries no time, only a label.
        for (const SessionEntry &entry : SessionLog::entries(record.folder)) {
            add(SearchHit::Kind::transcript,
                labelled(QStringLiteral("You · ") + TextUtils::shortTime(entry.time.toLocalTime().time(), QLocale())),
                entry.prompt, LibraryTab::transcript);
            if (!entry.reply.isEmpty())
                add(SearchHit::Kind::transcript, labelled(QStringLiteral("Claude")), entry.reply, LibraryTab::transcript);
        }
    }

    if (sources.library) {
        // As ContextLibrary::handoffs reads them, from the listing just made.
        QHash<QString, QString> handoffs;
        for (const QString &name : looked.handoffs)
            if (const auto text = TextUtils::readUtf8(folder + QStringLiteral("handoffs/") + name))
                handoffs.insert(name.chopped(3), *text);
        // A hash has no fixed order; sorting the ids gives the lines, and with them ties between
        // equal hits, the same order each time.
        QStringList ids = handoffs.keys();
        std::sort(ids.begin(), ids.end());
        for (const QString &id : ids) {
            const auto name = sources.engineNames.constFind(id);
            const qint32 label = labelled((name != sources.engineNames.constEnd() ? *name : capitalised(id)) +
                                          QStringLiteral(" hand-off"));
            for (const QString &raw : handoffs.value(id).split(QLatin1Char('\n'))) {
                const QString line = TextUtils::trimSpacesAndTabs(raw);
                // Blank lines and Markdown headings are not searched. Bold marks are dropped
                // below, so that they neither split a phrase nor show up in a snippet.
                if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                    continue;
                add(SearchHit::Kind::handoff, label, QString(line).remove(QStringLiteral("**")), LibraryTab::handoffs);
            }
        }
    }
    doc->text.squeeze();
    doc->folded.squeeze();
    doc->ownLines.shrink_to_fit();
    // The order of these steps matters: shrinking may move the lines and squeezing may move the
    // bytes. The span and the token views are therefore taken last, and `folded` must not be
    // altered while they are in use.
    doc->lines = doc->ownLines;
    doc->tokens = TokenIndex::tokens(doc->folded);
    return doc;
}

namespace {

// Preparing many captures (the first search after start) is mostly reading
// and decoding files: it runs on every core.
QThreadPool &buildPool()
{
    // At least two threads, even where only one core is reported.
    static QThreadPool &pool = Workers::lastingPool(std::max(2, QThread::idealThreadCount()));
    return pool;
}

} // namespace

// Returns one document per record, in the same order, with null for those not reached before
// cancelling. `kept`, when given, must be as long as `records`; an entry whose signature still
// holds is returned itself rather than a copy, so callers can recognise it by its pointer.
std::vector<SearchIndex::DocPtr> SearchIndex::prepareAll(const QList<const CaptureRecord *> &records,
                                                         const Sources &sources, const std::atomic_bool *cancelled,
                                                         const std::vector<DocPtr> *kept)
{
    struct Job
    {
        const CaptureRecord *record;
        DocPtr kept;
        DocPtr doc;
    };
    std::vector<Job> jobs;
    jobs.reserve(size_t(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i)
        jobs.push_back(Job{records.at(i), kept ? kept->at(size_t(i)) : nullptr, nullptr});
    // Runs on pool threads while search() holds the mutex and waits for them. Nothing called from
    // here may take that mutex, or both sides would wait for ever.
    const auto run = [&](Job &job) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return;
        // Looking at the folder is enough to confirm a kept document; its files are read only when
        // the signature differs.
        if (job.kept && signature(job.record->folder) == job.kept->signature)
            job.doc = job.kept;
        else
            job.doc = prepare(*job.record, sources);
    };
    // A handful of captures is prepared on the calling thread. From 16 on, the jobs are shared
    // out; each thread writes only to its own Job, so the order of the results does not depend on
    // which ends first.
    if (jobs.size() < 16)
        std::for_each(jobs.begin(), jobs.end(), run);
    else
        QtConcurrent::blockingMap(&buildPool(), jobs, run);
    std::vector<DocPtr> docs;
    docs.reserve(jobs.size());
    for (Job &job : jobs)
        docs.push_back(std::move(job.doc));
    return docs;
}

// The caller holds the mutex. The replaced document's slot is given up first, as otherwise the
// token index would go on reporting a capture that no longer has that document.
void SearchIndex::install(const QString &key, DocPtr doc)
{
    DocPtr &held = cache_[key];
    if (held)
        tokens_->remove(held->slot);
    doc->slot = tokens_->add(doc->tokens);
    // Swapping with an empty vector gives the memory back, which clear() would not do. The views
    // are needed only for adding the tokens.
    std::vector<QByteArrayView>().swap(doc->tokens);
    held = std::move(doc);
    unchecked_.remove(key);
    ++built_;
}

// Takes the tables as arguments because readCache() uses it on tables that are not yet installed.
// The slot has to be read before erase(), which may destroy the document.
bool SearchIndex::forgetUnlisted(QHash<QString, DocPtr> &docs, TokenIndex &tokens, const QSet<QString> &listed)
{
    bool forgot = false;
    for (auto it = docs.begin(); it != docs.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        tokens.remove((*it)->slot);
        it = docs.erase(it);
        forgot = true;
    }
    return forgot;
}

qsizetype SearchIndex::documentCount() const
{
    QMutexLocker lock(&mutex_);
    return cache_.size();
}

qsizetype SearchIndex::tokenCount() const
{
    QMutexLocker lock(&mutex_);
    return qsizetype(tokens_->tokenCount());
}

SearchIndex::Sources SearchIndex::sharedSources()
{
    Sources sources;
    sources.library = &ContextLibrary::shared();
    sources.engineNames = engineNames(ContextLibrary::shared());
    sources.captures = ContextLibrary::shared().captures();
    const MemoryStore &memory = MemoryStore::shared();
    sources.people = memory.people();
    sources.projects = memory.projects();
    sources.promises = memory.promises();
    sources.ideas = memory.ideas();
    sources.threads = AskService::shared().threads();
    return sources;
}

namespace {

// Names are gathered once, before any document is prepared, so the worker threads only look them
// up in the sources. Names already given are kept.
SearchIndex::Sources withEngineNames(const SearchIndex::Sources &given)
{
    SearchIndex::Sources sources = given;
    if (sources.engineNames.isEmpty() && sources.library)
        sources.engineNames = engineNames(*sources.library);
    return sources;
}

} // namespace

// Works in four steps: signatures without the lock, comparison under it, preparation without it,
// installation under it again. Only captures already in the index are rebuilt; a new one is
// prepared by the next search that lists it. Returns how many documents were replaced.
int SearchIndex::refresh(const Sources &given, const std::atomic_bool *cancelled)
{
    const Sources sources = withEngineNames(given);
    const auto stopped = [&] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    // The file system is asked without holding the index: searches go on.
    QList<QByteArray> signatures;
    signatures.reserve(sources.captures.size());
    for (const CaptureRecord &record : sources.captures) {
        if (stopped())
            return 0;
        signatures.append(signature(record.folder));
    }
    QList<const CaptureRecord *> changed;
    // Holding the old documents keeps their addresses from being reused, so an equal pointer later
    // on really means that the entry was not replaced in the meantime.
    std::vector<DocPtr> was;
    {
        QMutexLocker lock(&mutex_);
        QSet<QString> listed;
        listed.reserve(sources.captures.size());
        for (qsizetype i = 0; i < sources.captures.size(); ++i) {
            const CaptureRecord &record = sources.captures.at(i);
            const QString key = record.folder;
            listed.insert(key);
            const DocPtr doc = cache_.value(key);
            if (doc && doc->signature != signatures.at(i)) {
                changed.append(&record);
                was.push_back(doc);
            } else if (doc) {
                // The files still match, so the next search need not look at this folder again.
                unchecked_.remove(key);
            }
        }
        if (forgetUnlisted(cache_, *tokens_, listed)) {
            if (!unchecked_.isEmpty())
                unchecked_.intersect(listed);
            saveLater();
        }
    }
    const std::vector<DocPtr> built = prepareAll(changed, sources, cancelled);
    int rebuilt = 0;
    QMutexLocker lock(&mutex_);
    for (size_t i = 0; i < built.size(); ++i) {
        // A null entry was cut short by cancelling; the ones completed before that are still
        // installed.
        const QString key = changed.at(qsizetype(i))->folder;
        // A search may have prepared it anew meanwhile.
        if (built[i] && cache_.value(key) == was[i]) {
            install(key, built[i]);
            ++rebuilt;
        }
    }
    if (rebuilt > 0)
        saveLater();
    return rebuilt;
}

namespace {

// People, projects, promises, ideas and Ask threads that hold every term, in
// their own order; past the limit they are only counted. False when the
// search was cancelled on the way.
bool matchOthers(SearchResults &results, const SearchIndex::Sources &sources, const QStringList &terms,
                 qsizetype limit, const std::function<bool()> &stopped)
{
    // The limit applies to each list on its own, while `beyondLimit` adds up the surplus of all of
    // them, captures included.
    const auto take = [&](auto &list, const auto &item) {
        if (list.size() < limit)
            list.append(item);
        else
            ++results.beyondLimit;
    };
    // All fields are joined before matching, so one word may come from the name and another from
    // the timeline.
    auto entityMatches = [&](const MemoryEntity &entity) {
        QStringList parts{entity.name, entity.subtitle};
        parts += entity.about;
        for (const TimelineEntry &entry : entity.timeline)
            parts.append(entry.text);
        return holdsAll(fold(parts.join(QLatin1Char(' '))), terms);
    };
    for (const MemoryEntity &person : sources.people)
        if (entityMatches(person))
            take(results.people, person);
    for (const MemoryEntity &project : sources.projects)
        if (entityMatches(project))
            take(results.projects, project);
    for (const PromiseItem &promise : sources.promises)
        if (holdsAll(fold(promise.text + QLatin1Char(' ') + SearchIndex::plainLinks(promise.owner) + QLatin1Char(' ') +
                          SearchIndex::plainLinks(promise.recipient)),
                     terms))
            take(results.promises, promise);
    for (const IdeaItem &idea : sources.ideas)
        if (holdsAll(fold(idea.hook + QLatin1Char(' ') + idea.angle), terms))
            take(results.ideas, idea);
    for (const AskThread &thread : sources.threads) {
        if (stopped())
            return false;
        QStringList parts{thread.title};
        for (const AskTurn &turn : thread.turns)
            parts << turn.question << turn.answer;
        const QString text = parts.join(QLatin1Char('\n'));
        if (!holdsAll(fold(text), terms))
            continue;
        // Shows the first line, the title included, that holds at least one of the terms; the
        // title remains the choice when no single line does.
        QString line = thread.title;
        for (const QString &candidate : text.split(QLatin1Char('\n')))
            if (countHeld(fold(candidate), terms) > 0) {
                line = candidate;
                break;
            }
        take(results.asks, AskMatch{thread, SearchIndex::snippet(line, terms)});
    }
    return true;
}

} // namespace

SearchResults SearchIndex::search(const QString &query)
{
    return search(query, sharedSources());
}

// The mutex is held from loading the cache file to making the capture snippets, because the
// ranking works with plain pointers to documents in `cache_`. A first search may therefore keep
// others waiting while it prepares captures.
SearchResults SearchIndex::search(const QString &query, const Sources &given, qsizetype limit,
                                  const std::atomic_bool *cancelled)
{
    SearchResults results;
    const QStringList terms = foldedTerms(query);
    if (terms.isEmpty())
        return results;
    const Sources sources = withEngineNames(given);
    const auto stopped = [&] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    QMutexLocker lock(&mutex_);
    const QString cacheFile = cacheFileFor(sources);
    if (!cacheFile.isEmpty() && cacheFile != cacheRead_) {
        // Noted before reading, so a missing or damaged file is tried once and not at every
        // search. The path is also where save() writes. When documents are already held, the file
        // is not read, and a later save replaces it.
        cacheRead_ = cacheFile;
        if (cache_.isEmpty())
            readCache(cacheFile, sources);
    }
    std::vector<const Doc *> docs;
    const auto ranked = preparedDocs(sources, cancelled, docs) ? rank(sources, docs, terms, stopped) : std::nullopt;
    if (!ranked) {
        results.cancelled = true;
        return results;
    }
    // Only the best `limit` captures get snippets.
    for (size_t i = 0; i < ranked->size(); ++i) {
        if (qsizetype(i) < limit)
            results.captures.append((*ranked)[i].result(terms));
        else
            ++results.beyondLimit;
    }
    // People, promises and threads are matched from the sources alone, so other searches may go on
    // meanwhile. Cancelling in this part keeps the results found so far, with `cancelled` set.
    lock.unlock();
    results.cancelled = !matchOthers(results, sources, terms, limit, stopped);
    return results;
}

// Fills `docs` in the order of the captures; the caller holds the mutex. A checked document with
// the right title and kind is used at once, one from the cache file is first compared with its
// folder, and the rest are prepared. Edits to the files of a checked document are noticed by
// refresh(), not here.
bool SearchIndex::preparedDocs(const Sources &sources, const std::atomic_bool *cancelled,
                               std::vector<const Doc *> &docs)
{
    const qsizetype count = sources.captures.size();
    docs.assign(size_t(count), nullptr);
    QList<const CaptureRecord *> missing;
    QList<qsizetype> missingAt;
    std::vector<DocPtr> kept;
    for (qsizetype i = 0; i < count; ++i) {
        const CaptureRecord &record = sources.captures.at(i);
        const auto found = cache_.constFind(record.folder);
        const bool current =
            found != cache_.constEnd() && (*found)->title == record.meta.title && (*found)->kind == record.meta.kind;
        if (current && !unchecked_.contains(record.folder)) {
            docs[size_t(i)] = found->get();
        } else {
            missing.append(&record);
            missingAt.append(i);
            kept.push_back(current ? *found : nullptr);
        }
    }
    if (missing.isEmpty())
        return true;
    std::vector<DocPtr> built = prepareAll(missing, sources, cancelled, &kept);
    bool changed = false;
    for (qsizetype j = 0; j < missing.size(); ++j) {
        DocPtr &doc = built[size_t(j)];
        if (!doc)
            continue;
        // The same pointer came back, so the folder matched its signature: the document is now
        // checked and its slot stays as it is.
        if (doc == kept[size_t(j)]) {
            unchecked_.remove(missing.at(j)->folder);
            ++reused_;
        } else {
            install(missing.at(j)->folder, std::move(doc));
            changed = true;
        }
    }
    if (changed)
        saveLater();
    // Asked only after installing, so that the captures finished before the cancelling need not be
    // prepared again next time.
    if (cancelled && cancelled->load(std::memory_order_relaxed))
        return false;
    // Read from the cache once everything is installed: if a folder is listed twice, the second
    // document replaces the first, and a pointer taken earlier would dangle.
    for (qsizetype j = 0; j < missing.size(); ++j)
        docs[size_t(missingAt.at(j))] = cache_.value(missing.at(j)->folder).get();
    return true;
}

std::optional<std::vector<SearchIndex::Ranked>> SearchIndex::rank(const Sources &sources,
                                                                  const std::vector<const Doc *> &docs,
                                                                  const QStringList &terms,
                                                                  const std::function<bool()> &stopped) const
{
    // The captures that hold every word, from the index.
    QList<QByteArray> words;
    for (const QString &term : terms)
        words.append(term.toUtf8());
    TokenIndex::Bits holding;
    QSet<QByteArray> looked;
    for (const QByteArray &word : std::as_const(words)) {
        // A word repeated in the query would select the same captures again. It still counts twice
        // in the scores, which use the full list of words.
        if (looked.contains(word))
            continue;
        looked.insert(word);
        TokenIndex::Bits bits = tokens_->holding(word);
        if (holding.empty()) {
            holding = std::move(bits);
        } else {
            // Keeps only slots that are set for every word. The bit sets may differ in length;
            // slots past the end of the shorter one count as not set.
            for (size_t i = 0; i < holding.size(); ++i)
                holding[i] &= i < bits.size() ? bits[i] : 0;
        }
    }

    std::vector<Ranked> ranked;
    std::vector<int> counts;
    for (size_t i = 0; i < docs.size(); ++i) {
        const Doc *doc = docs[i];
        if (!doc || !TokenIndex::has(holding, doc->slot))
            continue;
        if (stopped())
            return std::nullopt;
        doc->countWords(words, counts);
        ranked.push_back(Ranked::of(sources.captures.at(qsizetype(i)), *doc, counts));
    }
    // Captures equal in both score and start time keep the order of the sources.
    std::stable_sort(ranked.begin(), ranked.end());
    return ranked;
}

// The cache file: a header (the format, its version, the payload's size and
// checksum, the Qt version whose Unicode tables folded the text), then, from
// the next multiple of 8 bytes, the payload: the token index and every
// prepared capture with its slot in it. The lines of each capture start at a
// multiple of 8 too, so that they are used where they lie.
namespace {

constexpr char cacheMagic[8] = {'P', 'K', 'S', 'E', 'A', 'R', 'C', 'H'};
// Must be raised whenever the layout written by save() changes, including that of Doc::Line;
// readCache() turns down any other number and the index is built anew.
constexpr std::uint32_t cacheVersion = 1;
// The magic takes 8 bytes, the version 4 and a zero field 4, so the size lies at 8 + 4 + 4 = 16
// and the checksum 8 bytes later. save() fills in both at these offsets, so a field added before
// them moves them.
constexpr qsizetype sizeAt = 16, sumAt = 24;  // header offsets of the payload's size and checksum
// The cache is the program's own, but may be left by any version of it: a
// file larger than this is not read.
constexpr qint64 cacheReadCap = qint64(4) << 30;

// A 64-bit checksum, four words at a time: it catches a garbled or
// half-written file, not a forged one.
std::uint64_t checksumOf(QByteArrayView bytes)
{
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull, m = 0xFF51AFD7ED558CCDull;
    // Each lane takes every fourth word, and the different starting values keep equal words in two
    // lanes from giving equal results. Of 70 bytes, 64 go through the lanes in two rounds and the
    // last 6 are added one by one. Unsigned overflow simply wraps.
    std::uint64_t lanes[4] = {k, k ^ 1, k ^ 2, k ^ 3};
    const char *data = bytes.data();
    const std::size_t size = std::size_t(bytes.size());
    std::size_t at = 0;
    for (; at + 32 <= size; at += 32)
        for (int l = 0; l < 4; ++l) {
            std::uint64_t word;
            // Copied rather than read through a cast pointer, since the bytes need not be aligned
            // for a 64-bit word.
            std::memcpy(&word, data + at + 8 * l, 8);
            lanes[l] = (lanes[l] ^ word) * m;
            lanes[l] ^= lanes[l] >> 29;
        }
    std::uint64_t h = size * k;
    for (const std::uint64_t lane : lanes)
        h = (h ^ lane) * m, h ^= h >> 32;
    for (; at < size; ++at)
        h = (h ^ std::uint8_t(data[at])) * m, h ^= h >> 32;
    return h;
}

// The checksums of 4 MB pieces, taken side by side, folded into one.
std::uint64_t checksum(QByteArrayView bytes)
{
    struct Piece
    {
        QByteArrayView bytes;
        std::uint64_t sum = 0;
    };
    // The size of the pieces is part of the format: another value gives other sums, and existing
    // cache files would be taken for damaged. A payload of 9 MB makes pieces of 4, 4 and 1 MB.
    constexpr qsizetype piece = 4 << 20;
    std::vector<Piece> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        pieces.push_back(Piece{bytes.sliced(at, std::min(piece, bytes.size() - at))});
    QtConcurrent::blockingMap(&buildPool(), pieces, [](Piece &p) { p.sum = checksumOf(p.bytes); });
    std::uint64_t h = std::uint64_t(bytes.size());
    // Folded in the order of the pieces, so the result does not depend on which thread finished
    // first.
    for (const Piece &p : pieces)
        h = (h ^ p.sum) * 0xFF51AFD7ED558CCDull, h ^= h >> 32;
    return h;
}

void cacheProblem(const QString &path, const QString &what)
{
    AppLog::write(QStringLiteral("WARN"), QStringLiteral("search"),
                  QStringLiteral("The search index cache %1 %2; it is built anew").arg(AppLog::name(path), what));
}

// Maps the cache file as TextUtils::readFile would read it: a regular file
// only, opened without blocking, within the cap. Null, with the reason in
// `problem` unless the file is simply missing, when it cannot be.
std::shared_ptr<const MappedFile> mapCache(const QString &path, QString &problem)
{
    // reads: the app's own index cache, checked as the bounded reader does
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            problem = QStringLiteral("could not be opened");
        return nullptr;
    }
    struct stat st;
    // Stays MAP_FAILED unless the last step succeeds, so one test after closing covers all the
    // failures. The size is checked for zero beforehand because an empty mapping is an error. The
    // mapping remains valid after the descriptor is closed.
    void *data = MAP_FAILED;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = QStringLiteral("is not a regular file");
    else if (st.st_size > cacheReadCap)
        problem = QStringLiteral("is too large");
    else if (st.st_size == 0)
        problem = QStringLiteral("is empty");
    // reads: the app's own cache, checked above as the bounded reader does
    else if ((data = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0)) == MAP_FAILED)
        problem = QStringLiteral("could not be read");
    ::close(fd);
    if (data == MAP_FAILED)
        return nullptr;
    return std::make_shared<const MappedFile>(static_cast<const char *>(data), size_t(st.st_size));
}

} // namespace

// Takes effect at the next search; nothing is read or written here.
void SearchIndex::setCacheFile(const QString &path)
{
    QMutexLocker lock(&mutex_);
    cacheFile_ = path;
}

QString SearchIndex::defaultCacheFile(const QString &libraryRoot)
{
    // The name is derived from the absolute path, so each library root has a file of its own and
    // "/a/b/" and "/a/./b" share one. Sixteen hex digits of the hash are used.
    const QByteArray root = QFile::encodeName(QDir::cleanPath(QDir(libraryRoot).absolutePath()));
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Pelko/search-") +
           QString::fromLatin1(QCryptographicHash::hash(root, QCryptographicHash::Sha1).toHex().left(16)) +
           QStringLiteral(".index");
}

// A path set by hand wins. An empty result means that this index works without a cache file.
QString SearchIndex::cacheFileFor(const Sources &sources) const
{
    if (!cacheFile_.isEmpty())
        return cacheFile_;
    if (defaultCache_ && sources.library)
        return defaultCacheFile(sources.library->root());
    return {};
}

// Must not be called with the mutex held, since save() needs it to finish.
void SearchIndex::waitForCacheFile() { saver_->waitForDone(); }

// The caller holds the mutex. Several changes before the save starts lead to a single write, and
// an index that never took up a cache file writes none.
void SearchIndex::saveLater()
{
    if (saveQueued_ || cacheRead_.isEmpty())
        return;
    saveQueued_ = true;
    saver_->start([this] { save(); });
}

// Runs on the saver's thread. The fields must be written in exactly the order in which readCache()
// takes them, with the same alignments.
void SearchIndex::save()
{
    ByteWriter out;
    out.putRaw(cacheMagic, sizeof cacheMagic);
    out.put(cacheVersion);
    out.put(std::uint32_t(0));
    out.put(std::uint64_t(0));  // the payload's size and checksum, once known
    out.put(std::uint64_t(0));
    out.putBytes(qVersion());
    out.align(8);
    const qsizetype payloadAt = out.bytes().size();

    QHash<QString, DocPtr> docs;
    QString path;
    {
        QMutexLocker lock(&mutex_);
        // Cleared under the same lock that takes the copy: a change made after this point queues
        // another save and is not lost.
        saveQueued_ = false;
        path = cacheRead_;
        // Copies only the shared pointers, so the documents stay alive while they are written
        // without the lock, even if a search replaces them. The token index is written under the
        // same lock, so that its slots match these documents.
        docs = cache_;
        qsizetype size = 0;
        for (const DocPtr &doc : std::as_const(docs))
            size += doc->text.size() + doc->folded.size() + qsizetype(doc->lines.size_bytes()) + 512;
        out.reserve(size + qsizetype(tokens_->postingCount()) * 4 + (4 << 20));
        tokens_->save(out);
    }
    out.put(std::uint64_t(docs.size()));
    for (auto it = docs.cbegin(); it != docs.cend(); ++it) {
        const Doc &doc = **it;
        out.putBytes(it.key().toUtf8());
        out.putBytes(doc.signature);
        out.putBytes(doc.title.toUtf8());
        out.put(std::uint8_t(doc.kind));
        out.put(doc.slot);
        out.put(std::uint64_t(doc.labels.size()));
        for (const QString &label : doc.labels)
            out.putBytes(label.toUtf8());
        out.putBytes(doc.text);
        out.putBytes(doc.folded);
        out.put(std::uint64_t(doc.lines.size()));
        // The lines contain doubles and are used in place after mapping, so they must start at a
        // multiple of 8. The label and text bytes before them can end anywhere.
        out.align(8);
        out.putRaw(doc.lines.data(), qsizetype(doc.lines.size_bytes()));
    }
    QByteArray &bytes = out.bytes();
    // Known only now that the payload is complete, so they are written over the zeros in the
    // header.
    const std::uint64_t size = std::uint64_t(bytes.size() - payloadAt);
    const std::uint64_t sum = checksum(QByteArrayView(bytes).sliced(payloadAt));
    std::memcpy(bytes.data() + sizeAt, &size, sizeof size);
    std::memcpy(bytes.data() + sumAt, &sum, sizeof sum);
    // The cache folder is made when missing, but not the place it is in: a
    // home removed meanwhile (a throw-away one) is not brought back.
    const QString folder = QFileInfo(path).path();
    // For "/home/u/.cache/Pelko" this looks for "/home/u": a missing ".cache" is created along
    // with the folder, but nothing is written when the home itself is gone.
    if (!QFileInfo(folder).isDir() && !QFileInfo(QFileInfo(folder).path()).dir().exists())
        return;
    QString error;
    if (!LibraryWrites::makeFolder(folder))
        error = QStringLiteral("its folder could not be made");
    else
        TextUtils::writeAtomically(path, bytes, &error);
    if (!error.isEmpty())
        AppLog::write(QStringLiteral("WARN"), QStringLiteral("search"),
                      QStringLiteral("The search index cache %1 could not be written: %2").arg(AppLog::name(path), error));
}

// Called with the mutex held and an empty index. Everything is built in local tables and moved in
// at the end, so a file that fails any check leaves the index as it was, and the search prepares
// the captures from their folders.
void SearchIndex::readCache(const QString &path, const Sources &sources)
{
    QString problem;
    const std::shared_ptr<const MappedFile> file = mapCache(path, problem);
    if (!file) {
        if (!problem.isEmpty())
            cacheProblem(path, problem);
        return;
    }
    ByteReader in(file->bytes());
    for (const char c : cacheMagic)
        if (in.get<char>() != c)
            in.fail();
    const auto version = in.get<std::uint32_t>();
    in.get<std::uint32_t>();
    const auto size = in.get<std::uint64_t>();
    const auto sum = in.get<std::uint64_t>();
    const QByteArrayView qt = in.getBytes();
    in.align(8);
    // The version is judged before the size and the checksum, because those are meaningful only in
    // a known layout. Another Qt version may fold text differently, and stored text would then no
    // longer match the folded query.
    if (in.failed() || version != cacheVersion || qt != QByteArrayView(qVersion())) {
        cacheProblem(path, QStringLiteral("is of another version"));
        return;
    }
    const QByteArrayView payload = file->bytes().sliced(qsizetype(in.position()));
    if (std::uint64_t(payload.size()) != size || checksum(payload) != sum) {
        cacheProblem(path, QStringLiteral("is truncated or damaged"));
        return;
    }

    auto tokens = std::make_unique<TokenIndex>();
    QHash<QString, DocPtr> docs;
    bool sound = tokens->restore(in);
    const auto count = in.get<std::uint64_t>();
    // One bit per slot, rounded up to whole words: 65 slots need two. It records which slots the
    // documents claim.
    TokenIndex::Bits taken((tokens->slotCount() + 63) / 64, 0);
    // These arrays do not copy the bytes but point into the mapping, which `backing` keeps alive
    // for as long as the document exists.
    const auto view = [&](QByteArrayView bytes) { return QByteArray::fromRawData(bytes.data(), bytes.size()); };
    for (std::uint64_t d = 0; sound && d < count && !in.failed(); ++d) {
        auto doc = std::make_shared<Doc>();
        doc->backing = file;
        const QString key = QString::fromUtf8(in.getBytes());
        doc->signature = in.getBytes().toByteArray();
        doc->title = QString::fromUtf8(in.getBytes());
        const auto kind = in.get<std::uint8_t>();
        doc->kind = CaptureKind(kind);
        doc->slot = in.get<TokenIndex::Slot>();
        const auto labels = in.get<std::uint64_t>();
        for (std::uint64_t l = 0; l < labels && !in.failed(); ++l)
            doc->labels.append(QString::fromUtf8(in.getBytes()));
        doc->text = view(in.getBytes());
        doc->folded = view(in.getBytes());
        const auto lines = in.get<std::uint64_t>();
        in.align(8);
        if (const Doc::Line *first = in.getRaw<Doc::Line>(std::size_t(lines)))
            doc->lines = std::span<const Doc::Line>(first, std::size_t(lines));
        if (in.failed())
            break;

        // Every place inside its text, the lines one after another from the
        // title, which search() relies on; each slot live and used once.
        bool fits = kind <= quint8(CaptureKind::session) && !doc->lines.empty() &&
                    doc->lines.front().kind == quint8(SearchHit::Kind::title) && doc->lines.front().foldFrom == 0 &&
                    tokens->live(doc->slot) && !TokenIndex::has(taken, doc->slot) && !docs.contains(key);
        // Lines may not overlap or run backwards in `folded`, since countWords() finds the line of
        // a hit by binary search. The sums are made in 64 bits, as two 32-bit values could wrap
        // round and seem to fit.
        quint64 foldEnd = 0;
        for (const Doc::Line &line : doc->lines) {
            fits = fits && quint64(line.textFrom) + line.textSize <= quint64(doc->text.size()) &&
                   line.foldFrom >= foldEnd && quint64(line.foldFrom) + line.foldSize <= quint64(doc->folded.size()) &&
                   line.kind <= quint8(SearchHit::Kind::ask) && line.tab <= quint8(LibraryTab::handoffs) &&
                   line.timed <= 1 &&
                   (line.label == Doc::me || line.label == Doc::them ||
                    (line.label >= 0 && line.label < doc->labels.size()));
            foldEnd = quint64(line.foldFrom) + line.foldSize;
        }
        if (!fits) {
            sound = false;
            break;
        }
        taken[doc->slot / 64] |= std::uint64_t(1) << (doc->slot % 64);
        docs.insert(key, std::move(doc));
    }
    // A single bad document rejects the whole file. Bytes left over, or a count that does not
    // agree, also mean that the file was not read the way it was written.
    if (!sound || in.failed() || !in.atEnd() || std::uint64_t(docs.size()) != count) {
        cacheProblem(path, QStringLiteral("does not hold a whole index"));
        return;
    }

    // Slots no document holds, and captures no longer listed, go.
    QSet<QString> listed;
    listed.reserve(sources.captures.size());
    for (const CaptureRecord &record : sources.captures)
        listed.insert(record.folder);
    // A live slot without a document would have no entry in `cache_` through which it could ever
    // be removed.
    for (TokenIndex::Slot slot = 0; slot < tokens->slotCount(); ++slot)
        if (tokens->live(slot) && !TokenIndex::has(taken, slot))
            tokens->remove(slot);
    const bool dropped = forgetUnlisted(docs, *tokens, listed);
    cache_ = std::move(docs);
    tokens_ = std::move(tokens);
    // The files may have changed since the cache was written, so every document has to be compared
    // with its folder once, by the next search or by refresh(), before it is used.
    unchecked_ = QSet<QString>(cache_.keyBegin(), cache_.keyEnd());
    if (dropped)
        saveLater();
}
