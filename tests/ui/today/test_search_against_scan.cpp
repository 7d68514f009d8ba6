// The search index answers exactly as a plain scan of every capture's files
// would: the same captures in the same order, with the same lines, labels,
// snippets and scores, for common and rare words, prefixes and inner pieces
// of words, any case, accented and non-Latin text, words split by a line end,
// and again after files changed on disk and the signature pass ran.
#include "library/context_library.h"
#include "library/session_log.h"
#include "library/text_utils.h"
#include "testsupport.h"
#include "ui/core/highlight.h"
#include "ui/today/search_index.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// --- The plain scan ----------------------------------------------------------

QString fold(const QString &text)
{
    // Composes before lower-casing and again after it, because case mapping can leave characters
    // that still need composing. "CAFE" plus U+0301 and "café" with U+00E9 thus end as the same
    // string, while plain "cafe" stays different from both.
    return text.normalized(QString::NormalizationForm_C).toLower().normalized(QString::NormalizationForm_C);
}

// One searchable line of a capture with what a hit on it must report. The time is the segment's
// start in seconds and is set for transcript segments only.
struct ScanLine
{
    SearchHit::Kind kind;
    QString label;
    QString text;
    LibraryTab tab;
    std::optional<double> time;
};

// Raises the first letter of each word and lowers the rest; whatever is neither letter nor digit
// starts a new word, so "follow-up" becomes "Follow-Up".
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

// The order of the lines is part of the result: scan() sorts hits stably by score, so equal hits
// stay as listed here, from transcript through notes, screen text and session entries to
// hand-offs. The title has to stay first, since scan() drops it from the hits with mid(1).
QList<ScanLine> scanLines(const CaptureRecord &record, const ContextLibrary &library)
{
    QList<ScanLine> lines{{SearchHit::Kind::title, "Title", record.meta.title, LibraryTab::transcript, {}}};
    for (const TranscriptSegment &s :
         ContextLibrary::merged(ContextLibrary::readTranscript(record.folder).value_or(QList<TranscriptSegment>{}))) {
        // Cuts the fraction off instead of rounding: 3725.9 becomes 3725 and then 01:02:05. The
        // hit itself still carries the uncut start.
        const qint64 whole = qint64(s.start);
        lines.append({SearchHit::Kind::transcript,
                      Speakers::raw(s.speaker) + " · " +
                          QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60),
                      s.text, LibraryTab::transcript, s.start});
    }
    // A file that can't be read counts as empty text, whose single blank line is dropped. The
    // trimming only decides whether a line is blank; the line is stored with its indentation,
    // which the snippet is then made from.
    const auto linesOf = [&](const QString &file, SearchHit::Kind kind, const QString &label) {
        for (const QString &line : TextUtils::readUtf8(record.folder + "/" + file).value_or(QString()).split('\n'))
            if (!TextUtils::trimSpacesAndTabs(line).isEmpty())
                lines.append({kind, label, line, LibraryTab::transcript, {}});
    };
    linesOf("notes.md", SearchHit::Kind::notes, "Your notes");
    linesOf("screen.md", SearchHit::Kind::screen, "Screenshot text");
    if (record.meta.kind == CaptureKind::session)
        for (const SessionEntry &e : SessionLog::entries(record.folder)) {
            // A prompt stays one line even when it contains line ends, so words on two rows of the
            // same prompt count towards one hit. The label shows local time, which is why
            // initTestCase fixes the time zone and language.
            lines.append({SearchHit::Kind::transcript,
                          "You · " + TextUtils::shortTime(e.time.toLocalTime().time(), QLocale()), e.prompt,
                          LibraryTab::transcript, {}});
            if (!e.reply.isEmpty())
                lines.append({SearchHit::Kind::transcript, "Claude", e.reply, LibraryTab::transcript, {}});
        }
    const QHash<QString, QString> handoffs = library.handoffs(record);
    // The keys of a hash come in no fixed order. Sorting the ids gives hand-off hits of equal
    // score a defined order, "follow-up" before "later".
    QStringList ids = handoffs.keys();
    std::sort(ids.begin(), ids.end());
    for (const QString &id : ids)
        for (const QString &raw : handoffs.value(id).split('\n')) {
            // Trimming comes before the test for '#', so an indented heading is left out too. "  -
            // **plan** ad  " is stored as "- plan ad".
            const QString line = TextUtils::trimSpacesAndTabs(raw);
            if (!line.isEmpty() && !line.startsWith('#'))
                lines.append({SearchHit::Kind::handoff, capitalised(id) + " hand-off", QString(line).remove("**"),
                              LibraryTab::handoffs, {}});
        }
    return lines;
}

// Every capture read and tested anew; at most `limit` listed.
SearchResults scan(const QString &query, const QList<CaptureRecord> &records, const ContextLibrary &library,
                 qsizetype limit)
{
    // The terms are composed below but not lower-cased, so Highlight::terms has to return them in
    // lower case already: held() looks for them in folded text, where "BUDGET" could not be found.
    QStringList terms = Highlight::terms(query);
    for (QString &t : terms)
        t = t.normalized(QString::NormalizationForm_C);
    // Counts how many entries of the term list occur in the text, not how often they occur. "plan
    // plan" therefore gives 2 on a line with a single "plan".
    const auto held = [&](const QString &text) {
        const QString folded = fold(text);
        return int(std::count_if(terms.begin(), terms.end(), [&](const QString &t) { return folded.contains(t); }));
    };
    struct Ranked
    {
        // Points into the caller's list, which must not change until the results have been copied
        // out below.
        const CaptureRecord *record;
        int score;
        QList<SearchHit> hits;
    };
    QList<Ranked> ranked;
    for (const CaptureRecord &record : records) {
        // Without this, a query with no terms would match every capture, since 0 held is not less
        // than 0 wanted.
        if (terms.isEmpty())
            break;
        const QList<ScanLine> lines = scanLines(record, library);
        QStringList texts;
        for (const ScanLine &l : lines)
            texts.append(l.text);
        // The terms may be spread over several lines and the title, but none may be missing.
        // Joining with a line end keeps "wal" at the end of one line and "rus" at the start of the
        // next from passing as "walrus".
        if (held(texts.join('\n')) < terms.size())
            continue;
        QList<SearchHit> hits;
        // The title adds to the capture's score but is not listed as a hit. A line scores 10 per
        // term held and 3 more if it comes from the notes, so two terms in one note line give 23.
        for (const ScanLine &l : lines.mid(1))
            if (const int n = held(l.text))
                hits.append(SearchHit{l.kind, l.label, SearchIndex::snippet(l.text, terms),
                                      SidebarItem::capture(record.id()), l.tab, l.time,
                                      10 * n + (l.kind == SearchHit::Kind::notes ? 3 : 0)});
        std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) { return a.score > b.score; });
        // 30 per term in the title, plus the best line, plus one per matching line up to ten.
        // Twelve note lines with one term each and no title match give 0 + 13 + 10 = 23. The lines
        // must be counted before the list is cut to three.
        const int score = 30 * held(record.meta.title) + (hits.isEmpty() ? 0 : hits.first().score) +
                          int(std::min<qsizetype>(hits.size(), 10));
        ranked.append({&record, score, hits.mid(0, 3)});
    }
    // Higher scores come first, then later starts. Captures equal in both keep their order in the
    // list, which only a stable sort guarantees.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        return a.score != b.score ? a.score > b.score : a.record->meta.startedAt > b.record->meta.startedAt;
    });
    SearchResults results;
    for (const Ranked &r : ranked.mid(0, limit))
        results.captures.append(CaptureResult{*r.record, r.hits, r.score});
    // Clamped because the limit is usually far larger than the number of matches, which would make
    // the difference negative.
    results.beyondLimit = std::max<qsizetype>(0, ranked.size() - limit);
    return results;
}

// Turns results into plain strings, one per capture and a last one for the count beyond the limit,
// so that a mismatch can be printed and read. A missing time is written "-" to tell it from a
// start at 0.
QStringList described(const SearchResults &results)
{
    QStringList out;
    for (const CaptureResult &r : results.captures) {
        QStringList hits;
        for (const SearchHit &h : r.hits)
            hits.append(QStringLiteral("%1 %2=%3 @%4 %5")
                            .arg(h.label)
                            .arg(h.score)
                            .arg(h.time ? QString::number(*h.time) : "-")
                            .arg(int(h.tab))
                            .arg(h.snippet));
        out.append(QStringLiteral("%1 %2 [%3]").arg(r.id()).arg(r.score).arg(hits.join(" | ")));
    }
    out.append(QStringLiteral("beyond %1").arg(results.beyondLimit));
    return out;
}

// --- A generated library -----------------------------------------------------

const QStringList vocabulary{
    "budget", "roadmap", "hiring", "launch", "Planning", "plan", "review", "René", "RENÉ", QString::fromUtf8("caf\u00e9"),
    QString::fromUtf8("cafe\u0301"), "cafe", "naïve", "Straße", "ΣΟΦΙΑ", "İstanbul", "budget,", "(roadmap)",
    "don't", "e-mail", "x²", "👍", "Ådne", "deadline", "analytics", "Q3", "ad", "bad"};

// Writes a library of random captures to a temporary folder. The fixed seed repeats the same
// numbers in each run; adding or moving a draw changes the content that is generated after it.
struct Library
{
    QTemporaryDir dir;
    QList<CaptureRecord> records;  // newest first
    QRandomGenerator random{20260101};

    // Both bounds are included, hence the + 1: words(1, 4) gives one to four words, and words(0,
    // 5) may give an empty string.
    QString words(int from, int to)
    {
        QStringList out;
        const int count = from + int(random.bounded(to - from + 1));
        for (int i = 0; i < count; ++i)
            out.append(vocabulary.at(int(random.bounded(qsizetype(vocabulary.size())))));
        return out.join(' ');
    }

    // Has to return void, because QVERIFY leaves the function with a bare return when a check
    // fails.
    void build(int count)
    {
        // Meetings stand twice in the cycle of five, so 400 captures give 160 meetings and 80 of
        // each other kind.
        const CaptureKind kinds[] = {CaptureKind::meeting, CaptureKind::thought, CaptureKind::meeting,
                                     CaptureKind::screenshot, CaptureKind::session};
        const QDateTime first(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < count; ++i) {
            CaptureMeta meta;
            meta.kind = kinds[i % 5];
            meta.title = words(1, 4);
            // Some captures share a start: their order then comes from the list.
            meta.startedAt = first.addSecs(qint64(i / 3) * 3600);
            const QString folder = dir.path() + QStringLiteral("/captures/c%1").arg(i, 4, 10, QChar('0'));
            QVERIFY(QDir().mkpath(folder + "/handoffs"));
            QVERIFY(TestSupport::writeFile(folder + "/meta.json", meta.encode()));
            if (meta.kind == CaptureKind::meeting) {
                QList<TranscriptSegment> segments;
                // Starts reach past 3600 seconds, so labels with a non-zero hour can occur.
                double at = random.bounded(4000.0);
                for (int s = int(random.bounded(12)); s > 0; --s) {
                    // Runs of one speaker within 45 s are merged into one line.
                    segments.append(TestSupport::segment(random.bounded(3) ? Speaker::me : Speaker::them, at,
                                                         words(1, 12)));
                    // Gaps run from 0 to just under 60 seconds and so can fall on either side of
                    // the merging limit.
                    at += random.bounded(60.0);
                }
                QVERIFY(TestSupport::writeFile(folder + "/transcript.json", TranscriptSegment::encodeList(segments)));
            }
            QStringList notes;
            // About one line in five is blank or a heading. Headings count in notes, unlike in
            // hand-offs, so "# heading plan" has to be found by "plan".
            for (int n = int(random.bounded(7)); n > 0; --n)
                notes.append(random.bounded(5) ? words(0, 10) : QString(random.bounded(2) ? "  \t" : "# heading plan"));
            // Plants a rare word: of 400 captures, the 11 numbered 0, 37, … 370 get it.
            if (i % 37 == 0)
                notes.append("the walrus plan");
            // Ten captures, 0, 41, … 369, hold the two halves on neighbouring lines. "walrus" must
            // not be found there, but "wal rus" must match these and the captures with the whole
            // word.
            if (i % 41 == 0)
                notes.append("a wal\nrus split across a line end");
            QVERIFY(TestSupport::writeFile(folder + "/notes.md", notes.join('\n').toUtf8()));
            if (meta.kind == CaptureKind::screenshot)
                QVERIFY(TestSupport::writeFile(folder + "/screen.md", (words(2, 30) + "\n" + words(0, 5)).toUtf8()));
            if (meta.kind == CaptureKind::session) {
                // Prompts contain a line end and about half the entries have no reply, which
                // exercises both session rules of scanLines().
                QList<SessionEntry> entries;
                for (int e = int(random.bounded(4)); e > 0; --e)
                    entries.append(SessionEntry{QString::number(e), "s", std::nullopt, "p", "/",
                                                meta.startedAt.addSecs(e * 60), words(1, 6) + "\n" + words(0, 3),
                                                random.bounded(2) ? words(1, 8) : QString()});
                QVERIFY(TestSupport::writeFile(folder + "/session.json", SessionEntry::encodeList(entries)));
            }
            // The heading must not be searched and the bold marks must vanish. Up to 40 further
            // words make some lines long enough for their snippets to be cut.
            if (i % 3 == 0)
                QVERIFY(TestSupport::writeFile(folder + "/handoffs/follow-up.md",
                                               ("## Summary " + words(1, 3) + "\n- **" + words(1, 3) + "** " +
                                                words(0, 40) + "\n\n" + words(0, 4))
                                                   .toUtf8()));
            // Starts grow with i, so prepending keeps the list newest first. Among captures
            // sharing a start, the one made last stands first.
            records.prepend(CaptureRecord{folder, meta});
        }
    }
};

} // namespace

// The slots share one library and one index and depend on their order: sameAfterChanges() alters
// the files, the list and the index, and sameAfterChangesAnswers() then asks the same queries
// again.
class SearchAgainstScanTest : public QObject
{
    Q_OBJECT

    Library lib;
    std::unique_ptr<ContextLibrary> library;
    SearchIndex index;
    SearchIndex::Sources sources;

    // Runs once per data row and compares the whole answer, including order, scores and the count
    // beyond the limit.
    void compareAll()
    {
        QFETCH(QString, query);
        QFETCH(int, limit);
        const QStringList expected = described(scan(query, lib.records, *library, limit));
        const QStringList got = described(index.search(query, sources, limit));
        if (got != expected) {
            // Prints only the entries that differ. value() gives an empty string past the end, so
            // lists of unequal length can be walked together.
            for (qsizetype i = 0; i < std::max(got.size(), expected.size()); ++i)
                if (got.value(i) != expected.value(i))
                    qWarning().noquote() << i << "\n  index:" << got.value(i) << "\n  scan: " << expected.value(i);
        }
        QCOMPARE(got, expected);
    }

    static void queries()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("limit");
        const int all = std::numeric_limits<int>::max();
        QTest::newRow("common word") << "budget" << all;
        // With a limit of 5 the remaining matches must show up in the "beyond" entry.
        QTest::newRow("common word, one page") << "budget" << 5;
        QTest::newRow("rare word") << "walrus" << all;
        QTest::newRow("two words") << "walrus plan" << all;
        QTest::newRow("two common words") << "roadmap hiring" << all;
        QTest::newRow("prefix") << "road" << all;
        // A piece from the middle of "roadmap", which looking words up by their beginning would
        // miss.
        QTest::newRow("inside a word") << "oadma" << all;
        QTest::newRow("two characters") << "ad" << all;
        QTest::newRow("case") << "BUDGET RoadMap" << all;
        QTest::newRow("repeated word") << "plan plan" << all;
        QTest::newRow("with punctuation") << "budget," << all;
        QTest::newRow("word split across a line end") << "wal rus" << all;
        QTest::newRow("non-ASCII") << "rené" << all;
        QTest::newRow("non-ASCII, other case") << "René" << all;
        QTest::newRow("accented, either form") << QString::fromUtf8("cafe\u0301") << all;
        // The vocabulary also has a plain "cafe", so captures are found; lines that only have the
        // accented word must give no hit.
        QTest::newRow("unaccented finds no accent") << "cafe" << all;
        QTest::newRow("sharp s") << "straße" << all;
        QTest::newRow("Greek") << "σοφια" << all;
        // Lower-casing "İ" gives an "i" followed by a combining dot, so the query leaves that
        // first letter out.
        QTest::newRow("dotted capital I") << "stanbul" << all;
        QTest::newRow("symbols") << "x² 👍" << all;
        QTest::newRow("apostrophe") << "don't" << all;
        QTest::newRow("hyphen") << "e-mail" << all;
        QTest::newRow("nothing") << "zeppelin" << all;
        QTest::newRow("one-letter words only") << "a b" << all;
    }

private slots:
    void initTestCase()
    {
        // Must come before labels are made, as those of session entries depend on the local time
        // and the language.
        TestSupport::useTimeZoneAndEnglish("UTC");
        lib.build(400);
        library = std::make_unique<ContextLibrary>(lib.dir.path());
        sources.library = library.get();
        sources.captures = lib.records;
    }

    void sameAsAScan_data() { queries(); }
    void sameAsAScan() { compareAll(); }

    // Files changed by another program, a title changed through the library,
    // a capture gone: after the signature pass the index answers as the scan.
    void sameAfterChanges()
    {
        // Makes sure the captures are prepared before their files change, even if this slot is run
        // by itself. Otherwise refresh() would have no outdated text to replace.
        index.search("budget", sources);
        for (int i = 0; i < lib.records.size(); i += 7) {
            const QString folder = lib.records.at(i).folder;
            QVERIFY(TestSupport::writeFile(folder + "/notes.md", lib.words(3, 20).toUtf8() + " narwhal\n"));
            // The result is not checked because only meetings have a transcript to remove.
            QFile::remove(folder + "/transcript.json");
            QVERIFY(TestSupport::writeFile(folder + "/handoffs/later.md", "- **" + lib.words(1, 5).toUtf8() + "**"));
        }
        // Entries 1 and 2 are not multiples of 7, so the rename and the removal meet captures that
        // the loop above left alone.
        lib.records[1].meta.title = "Renamed narwhal";
        QVERIFY(TestSupport::writeFile(lib.records[1].folder + "/meta.json", lib.records[1].meta.encode()));
        // Only the list loses the capture; its folder stays on disk. The index has to go by
        // sources.captures and end with 399 documents.
        lib.records.removeAt(2);
        sources.captures = lib.records;
        QVERIFY(index.refresh(sources) > 0);
        QCOMPARE(index.documentCount(), lib.records.size());
    }
    void sameAfterChangesAnswers_data()
    {
        queries();
        // Fits 59 captures: the 58 whose notes were rewritten and the renamed one, which matches
        // by its title.
        QTest::newRow("new word") << "narwhal" << std::numeric_limits<int>::max();
    }
    void sameAfterChangesAnswers() { compareAll(); }
};

QTEST_GUILESS_MAIN(SearchAgainstScanTest)
#include "test_search_against_scan.moc"
