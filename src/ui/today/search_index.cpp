#include "ui/today/search_index.h"

#include "library/context_library.h"
#include "library/session_log.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "ui/library_window/highlight.h"
#include "ui/today/token_index.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QtConcurrent>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

const QString ellipsis = QStringLiteral("\u2026");

// What matching compares: canonical composition, then full lower-casing.
QString fold(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toLower().normalized(QString::NormalizationForm_C);
}

QStringList foldedTerms(const QString &query)
{
    QStringList terms = Highlight::terms(query);
    for (QString &term : terms)
        term = term.normalized(QString::NormalizationForm_C);
    return terms;
}

bool holdsAll(const QString &folded, const QStringList &terms)
{
    return std::all_of(terms.begin(), terms.end(), [&](const QString &t) { return folded.contains(t); });
}

int countHeld(const QString &folded, const QStringList &terms)
{
    return int(std::count_if(terms.begin(), terms.end(), [&](const QString &t) { return folded.contains(t); }));
}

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
    if (dir < 0 || ::fstatat(dir, name, &st, 0) != 0) {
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

QString SearchHit::id() const
{
    return QStringList{QStringLiteral("%1:%2").arg(int(item.kind)).arg(item.id), raw(kind), label,
                       QString::number(qHash(snippet))}
        .join(QLatin1Char('-'));
}

SearchIndex &SearchIndex::shared()
{
    static SearchIndex index;
    return index;
}

QString SearchIndex::plainLinks(const QString &text)
{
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
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    for (size_t i = 0; i < std::size(documentFiles); ++i)
        look.present[i] = appendStat(look.signature, dir, documentFiles[i], st);
    const int handoffs = dir >= 0 ? ::openat(dir, "handoffs", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (DIR *listing = handoffs >= 0 ? ::fdopendir(handoffs) : nullptr) {
        QList<QByteArray> names;
        while (dirent *entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        std::sort(names.begin(), names.end());
        look.signature.append("handoffs/");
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

// One prepared capture: its lines as read and folded for matching, each kept
// once in a UTF-8 text of its own kind, with the places of every line.
struct SearchIndex::Doc
{
    struct Line
    {
        double time = 0;                    // when `timed`: seconds into the recording
        quint32 textFrom = 0, textSize = 0;  // in `text`
        quint32 foldFrom = 0, foldSize = 0;  // in `folded`
        qint32 label = 0;                   // in `labels`, or `me` / `them`
        quint8 kind = 0;                    // SearchHit::Kind
        quint8 tab = 0;                     // LibraryTab
        bool timed = false;
    };
    // Transcript lines are labelled by their speaker and their clock.
    static constexpr qint32 me = -1, them = -2;

    QByteArray signature;
    QString title;      // the title the first line was made of
    CaptureKind kind{};  // whether imported chat entries were read
    QByteArray text;    // every line as read, one after another
    QByteArray folded;  // every line folded, title first, joined with "\n"
    std::vector<Line> lines;
    QStringList labels;
    std::vector<QByteArrayView> tokens;  // into `folded`, until installed
    TokenIndex::Slot slot = 0;

    QString label(const Line &line) const
    {
        if (line.label == me || line.label == them)
            return Speakers::raw(line.label == me ? Speaker::me : Speaker::them) + QStringLiteral(" · ") +
                   clock(line.time);
        return labels.value(line.label);
    }
    QString lineText(const Line &line) const
    {
        return QString::fromUtf8(text.constData() + line.textFrom, line.textSize);
    }
};

SearchIndex::SearchIndex()
    : tokens_(std::make_unique<TokenIndex>())
{
}

SearchIndex::~SearchIndex() = default;

SearchIndex::DocPtr SearchIndex::prepare(const CaptureRecord &record, const Sources &sources)
{
    auto doc = std::make_shared<Doc>();
    // Files found missing are not opened; one that appears meanwhile changes
    // the signature, and the next pass reads it.
    const Look looked = look(record.folder);
    doc->signature = looked.signature;
    doc->title = record.meta.title;
    doc->kind = record.meta.kind;
    QHash<QString, qint32> labelIndex;
    const auto labelled = [&](const QString &label) {
        const auto found = labelIndex.constFind(label);
        if (found != labelIndex.constEnd())
            return *found;
        doc->labels.append(label);
        return *labelIndex.insert(label, qint32(doc->labels.size() - 1));
    };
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
        if (!doc->lines.empty())
            doc->folded += '\n';
        const QByteArray folded = fold(text).toUtf8();
        line.foldFrom = quint32(doc->folded.size());
        line.foldSize = quint32(folded.size());
        doc->folded += folded;
        doc->lines.push_back(line);
    };
    const QString folder = record.folder + QLatin1Char('/');
    add(SearchHit::Kind::title, labelled(QStringLiteral("Title")), record.meta.title, LibraryTab::transcript);

    const QList<TranscriptSegment> segments =
        looked.present[transcriptFile] ? ContextLibrary::readTranscript(record.folder).value_or(QList<TranscriptSegment>{})
                                       : QList<TranscriptSegment>{};
    for (const TranscriptSegment &segment : ContextLibrary::merged(segments))
        add(SearchHit::Kind::transcript, segment.speaker == Speaker::me ? Doc::me : Doc::them, segment.text,
            LibraryTab::transcript, segment.start);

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
        QStringList ids = handoffs.keys();
        std::sort(ids.begin(), ids.end());
        for (const QString &id : ids) {
            const auto name = sources.engineNames.constFind(id);
            const qint32 label = labelled((name != sources.engineNames.constEnd() ? *name : capitalised(id)) +
                                          QStringLiteral(" hand-off"));
            for (const QString &raw : handoffs.value(id).split(QLatin1Char('\n'))) {
                const QString line = TextUtils::trimSpacesAndTabs(raw);
                if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                    continue;
                add(SearchHit::Kind::handoff, label, QString(line).remove(QStringLiteral("**")), LibraryTab::handoffs);
            }
        }
    }
    doc->text.squeeze();
    doc->folded.squeeze();
    doc->lines.shrink_to_fit();
    doc->tokens = TokenIndex::tokens(doc->folded);
    return doc;
}

namespace {

// Preparing many captures (the first search after start) is mostly reading
// and decoding files: it runs on every core.
QThreadPool &buildPool()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return made;
    }();
    return *pool;
}

} // namespace

std::vector<SearchIndex::DocPtr> SearchIndex::prepareAll(const QList<const CaptureRecord *> &records,
                                                         const Sources &sources, const std::atomic_bool *cancelled)
{
    struct Job
    {
        const CaptureRecord *record;
        DocPtr doc;
    };
    std::vector<Job> jobs;
    jobs.reserve(size_t(records.size()));
    for (const CaptureRecord *record : records)
        jobs.push_back(Job{record, nullptr});
    const auto run = [&](Job &job) {
        if (!(cancelled && cancelled->load(std::memory_order_relaxed)))
            job.doc = prepare(*job.record, sources);
    };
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

void SearchIndex::install(const QString &key, DocPtr doc)
{
    DocPtr &held = cache_[key];
    if (held)
        tokens_->remove(held->slot);
    doc->slot = tokens_->add(doc->tokens);
    std::vector<QByteArrayView>().swap(doc->tokens);
    held = std::move(doc);
    ++built_;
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

SearchIndex::Sources withEngineNames(const SearchIndex::Sources &given)
{
    SearchIndex::Sources sources = given;
    if (sources.engineNames.isEmpty() && sources.library)
        sources.engineNames = engineNames(*sources.library);
    return sources;
}

} // namespace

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
            }
        }
        for (auto it = cache_.begin(); it != cache_.end();) {
            if (listed.contains(it.key())) {
                ++it;
                continue;
            }
            tokens_->remove((*it)->slot);
            it = cache_.erase(it);
        }
    }
    const std::vector<DocPtr> built = prepareAll(changed, sources, cancelled);
    int rebuilt = 0;
    QMutexLocker lock(&mutex_);
    for (size_t i = 0; i < built.size(); ++i) {
        const QString key = changed.at(qsizetype(i))->folder;
        // A search may have prepared it anew meanwhile.
        if (built[i] && cache_.value(key) == was[i]) {
            install(key, built[i]);
            ++rebuilt;
        }
    }
    return rebuilt;
}

SearchResults SearchIndex::search(const QString &query)
{
    return search(query, sharedSources());
}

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

    // The prepared text of every listed capture; a capture seen for the first
    // time, or whose title or kind the library has changed, is prepared now.
    const qsizetype count = sources.captures.size();
    std::vector<const Doc *> docs(size_t(count), nullptr);
    QList<const CaptureRecord *> missing;
    QList<qsizetype> missingAt;
    for (qsizetype i = 0; i < count; ++i) {
        const CaptureRecord &record = sources.captures.at(i);
        const auto found = cache_.constFind(record.folder);
        if (found != cache_.constEnd() && (*found)->title == record.meta.title && (*found)->kind == record.meta.kind) {
            docs[size_t(i)] = found->get();
        } else {
            missing.append(&record);
            missingAt.append(i);
        }
    }
    if (!missing.isEmpty()) {
        std::vector<DocPtr> built = prepareAll(missing, sources, cancelled);
        for (qsizetype j = 0; j < missing.size(); ++j)
            if (built[size_t(j)])
                install(missing.at(j)->folder, std::move(built[size_t(j)]));
        if (stopped()) {
            results.cancelled = true;
            return results;
        }
        for (qsizetype j = 0; j < missing.size(); ++j)
            docs[size_t(missingAt.at(j))] = cache_.value(missing.at(j)->folder).get();
    }

    // The captures that hold every word, from the index.
    QList<QByteArray> words;
    for (const QString &term : terms)
        words.append(term.toUtf8());
    TokenIndex::Bits holding;
    QSet<QByteArray> looked;
    for (const QByteArray &word : std::as_const(words)) {
        if (looked.contains(word))
            continue;
        looked.insert(word);
        TokenIndex::Bits bits = tokens_->holding(word);
        if (holding.empty()) {
            holding = std::move(bits);
        } else {
            for (size_t i = 0; i < holding.size(); ++i)
                holding[i] &= i < bits.size() ? bits[i] : 0;
        }
    }

    // Every matching capture is ranked; only the best `limit` get snippets.
    struct Ranked
    {
        const CaptureRecord *record;
        const Doc *doc;
        int score;
        QList<std::pair<quint32, int>> hits;  // (line, score), best first, at most 3
    };
    std::vector<Ranked> ranked;
    std::vector<int> counts;
    for (qsizetype i = 0; i < count; ++i) {
        const Doc *doc = docs[size_t(i)];
        if (!doc || !TokenIndex::has(holding, doc->slot))
            continue;
        if (stopped()) {
            results.cancelled = true;
            return results;
        }
        // Terms hold no line break: each occurrence lies inside one line.
        counts.assign(doc->lines.size(), 0);
        const char *text = doc->folded.constData();
        const qsizetype size = doc->folded.size();
        for (const QByteArray &word : std::as_const(words)) {
            qsizetype at = 0;
            while (at < size) {
                const void *hit = ::memmem(text + at, size_t(size - at), word.constData(), size_t(word.size()));
                if (!hit)
                    break;
                const auto position = quint32(static_cast<const char *>(hit) - text);
                const auto line = std::upper_bound(doc->lines.begin(), doc->lines.end(), position,
                                                   [](quint32 p, const Doc::Line &l) { return p < l.foldFrom; }) -
                                  1;
                ++counts[size_t(line - doc->lines.begin())];
                at = std::max<qsizetype>(line->foldFrom + line->foldSize, position + 1);
            }
        }
        QList<std::pair<quint32, int>> hits;
        for (size_t l = 1; l < doc->lines.size(); ++l)
            if (counts[l] > 0)
                hits.append({quint32(l), 10 * counts[l] + (doc->lines[l].kind == quint8(SearchHit::Kind::notes) ? 3 : 0)});
        std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        const int score =
            30 * counts[0] + (hits.isEmpty() ? 0 : hits.first().second) + int(std::min<qsizetype>(hits.size(), 10));
        hits.resize(std::min<qsizetype>(hits.size(), 3));
        ranked.push_back(Ranked{&sources.captures.at(i), doc, score, hits});
    }
    const auto better = [](const Ranked &a, const Ranked &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.record->meta.startedAt > b.record->meta.startedAt;
    };
    std::stable_sort(ranked.begin(), ranked.end(), better);
    if (qsizetype(ranked.size()) > limit) {
        results.beyondLimit += qsizetype(ranked.size()) - limit;
        ranked.resize(size_t(limit));
    }
    for (const Ranked &entry : ranked) {
        QList<SearchHit> hits;
        for (const auto &[index, score] : entry.hits) {
            const Doc::Line &line = entry.doc->lines[index];
            hits.append(SearchHit{SearchHit::Kind(line.kind), entry.doc->label(line),
                                  snippet(entry.doc->lineText(line), terms), SidebarItem::capture(entry.record->id()),
                                  LibraryTab(line.tab), line.timed ? std::optional<double>(line.time) : std::nullopt,
                                  score});
        }
        results.captures.append(CaptureResult{*entry.record, hits, entry.score});
    }
    lock.unlock();

    // The other lists keep their order; past the limit they are only counted.
    const auto take = [&](auto &list, const auto &item) {
        if (list.size() < limit)
            list.append(item);
        else
            ++results.beyondLimit;
    };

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
        if (holdsAll(fold(promise.text + QLatin1Char(' ') + plainLinks(promise.owner) + QLatin1Char(' ') +
                          plainLinks(promise.recipient)),
                     terms))
            take(results.promises, promise);
    for (const IdeaItem &idea : sources.ideas)
        if (holdsAll(fold(idea.hook + QLatin1Char(' ') + idea.angle), terms))
            take(results.ideas, idea);
    for (const AskThread &thread : sources.threads) {
        if (stopped()) {
            results.cancelled = true;
            return results;
        }
        QStringList parts{thread.title};
        for (const AskTurn &turn : thread.turns)
            parts << turn.question << turn.answer;
        const QString text = parts.join(QLatin1Char('\n'));
        if (!holdsAll(fold(text), terms))
            continue;
        QString line = thread.title;
        for (const QString &candidate : text.split(QLatin1Char('\n')))
            if (countHeld(fold(candidate), terms) > 0) {
                line = candidate;
                break;
            }
        take(results.asks, AskMatch{thread, snippet(line, terms)});
    }
    return results;
}
