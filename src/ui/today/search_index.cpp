#include "ui/today/search_index.h"

#include "library/context_library.h"
#include "library/session_log.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "ui/library_window/highlight.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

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

void appendStat(QByteArray &sig, const QByteArray &path, const char *name)
{
    struct stat st;
    sig.append(name);
    if (::stat(path.constData(), &st) != 0) {
        sig.append('\0');
        return;
    }
    const qint64 fields[] = {qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec),
                             qint64(st.st_ino)};
    sig.append('\1');
    sig.append(reinterpret_cast<const char *>(fields), sizeof fields);
}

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

QByteArray SearchIndex::signature(const QString &folder)
{
    QByteArray sig;
    const QByteArray base = QFile::encodeName(folder) + '/';
    for (const char *name : {"transcript.json", "notes.md", "meta.json", "screen.md", "session.json"})
        appendStat(sig, base + name, name);
    const QByteArray handoffs = base + "handoffs";
    if (DIR *dir = ::opendir(handoffs.constData())) {
        QList<QByteArray> names;
        while (dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        sig.append("handoffs/");
        for (const QByteArray &name : names)
            appendStat(sig, handoffs + '/' + name, name.constData());
    }
    return sig;
}

QList<SearchIndex::Line> SearchIndex::buildLines(const CaptureRecord &record, const Sources &sources)
{
    QList<Line> lines;
    auto add = [&](SearchHit::Kind kind, const QString &label, const QString &text, LibraryTab tab,
                   std::optional<double> time = std::nullopt) {
        lines.append(Line{kind, label, text, fold(text), tab, time});
    };
    const QString folder = record.folder + QLatin1Char('/');
    add(SearchHit::Kind::title, QStringLiteral("Title"), record.meta.title, LibraryTab::transcript);

    for (const TranscriptSegment &segment :
         ContextLibrary::merged(ContextLibrary::readTranscript(record.folder).value_or(QList<TranscriptSegment>{})))
        add(SearchHit::Kind::transcript, Speakers::raw(segment.speaker) + QStringLiteral(" · ") + clock(segment.start),
            segment.text, LibraryTab::transcript, segment.start);

    auto addLinesOf = [&](const QString &file, SearchHit::Kind kind, const QString &label) {
        const QString text = TextUtils::readUtf8(folder + file).value_or(QString());
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (!TextUtils::trimSpacesAndTabs(line).isEmpty())
                add(kind, label, line, LibraryTab::transcript);
    };
    addLinesOf(QStringLiteral("notes.md"), SearchHit::Kind::notes, QStringLiteral("Your notes"));
    addLinesOf(QStringLiteral("screen.md"), SearchHit::Kind::screen, QStringLiteral("Screenshot text"));

    if (record.meta.kind == CaptureKind::session) {
        for (const SessionEntry &entry : SessionLog::entries(record.folder)) {
            add(SearchHit::Kind::transcript,
                QStringLiteral("You · ") + TextUtils::shortTime(entry.time.toLocalTime().time(), QLocale()),
                entry.prompt, LibraryTab::transcript);
            if (!entry.reply.isEmpty())
                add(SearchHit::Kind::transcript, QStringLiteral("Claude"), entry.reply, LibraryTab::transcript);
        }
    }

    if (sources.library) {
        const QHash<QString, QString> handoffs = sources.library->handoffs(record);
        QStringList ids = handoffs.keys();
        std::sort(ids.begin(), ids.end());
        for (const QString &id : ids) {
            const auto name = sources.engineNames.constFind(id);
            const QString label =
                (name != sources.engineNames.constEnd() ? *name : capitalised(id)) + QStringLiteral(" hand-off");
            for (const QString &raw : handoffs.value(id).split(QLatin1Char('\n'))) {
                const QString line = TextUtils::trimSpacesAndTabs(raw);
                if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                    continue;
                add(SearchHit::Kind::handoff, label, QString(line).remove(QStringLiteral("**")), LibraryTab::handoffs);
            }
        }
    }
    return lines;
}

const SearchIndex::Doc &SearchIndex::document(const CaptureRecord &record, const Sources &sources)
{
    const QString key = record.id();
    QByteArray sig = signature(record.folder);
    auto found = cache_.find(key);
    if (found != cache_.end() && found->signature == sig)
        return *found;
    Doc doc;
    doc.signature = std::move(sig);
    doc.lines = buildLines(record, sources);
    QStringList texts;
    texts.reserve(doc.lines.size());
    for (const Line &line : doc.lines)
        texts.append(line.lower);
    doc.all = texts.join(QLatin1Char('\n'));
    ++built_;
    return *cache_.insert(key, std::move(doc));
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
    const Sources *sourcesPtr = &given;
    Sources named;
    if (given.engineNames.isEmpty() && given.library) {
        named = given;
        named.engineNames = engineNames(*given.library);
        sourcesPtr = &named;
    }
    const Sources &sources = *sourcesPtr;
    const auto stopped = [&] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    QMutexLocker lock(&mutex_);

    // Every matching capture is ranked; only the best `limit` get snippets.
    // Lines are copied (their texts are shared): documents move in the cache
    // as it grows.
    struct Ranked
    {
        const CaptureRecord *record;
        int score;
        QList<std::pair<Line, int>> hits;  // (line, score), best first, at most 3
    };
    std::vector<Ranked> ranked;
    for (const CaptureRecord &record : sources.captures) {
        if (stopped()) {
            results.cancelled = true;
            return results;
        }
        const Doc &doc = document(record, sources);
        if (!holdsAll(doc.all, terms))
            continue;
        const int titleCount = countHeld(fold(record.meta.title), terms);
        QList<std::pair<int, int>> hits;
        for (int i = 0; i < doc.lines.size(); ++i) {
            const Line &line = doc.lines.at(i);
            if (line.kind == SearchHit::Kind::title)
                continue;
            const int count = countHeld(line.lower, terms);
            if (count > 0)
                hits.append({i, 10 * count + (line.kind == SearchHit::Kind::notes ? 3 : 0)});
        }
        std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        const int score = 30 * titleCount + (hits.isEmpty() ? 0 : hits.first().second) +
                          int(std::min<qsizetype>(hits.size(), 10));
        QList<std::pair<Line, int>> best;
        for (const auto &[index, lineScore] : hits.mid(0, 3))
            best.append({doc.lines.at(index), lineScore});
        ranked.push_back(Ranked{&record, score, best});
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
        for (const auto &[line, score] : entry.hits) {
            hits.append(SearchHit{line.kind, line.label, snippet(line.text, terms),
                                  SidebarItem::capture(entry.record->id()), line.tab, line.time, score});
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
