/*
 * Checks the search index against scores, hits and snippets worked out by hand for a few small
 * captures. initTestCase() writes these captures to a temporary folder and fills the sources that
 * the query tests share. Tests that change or remove files build a library and indexes of their
 * own, so they don't disturb the shared ones. They compare the numbers of documents built and
 * reused to tell whether text came from memory, from the cache file or from the capture's files.
 * The last test drives the token index directly.
 */
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/session_log.h"
#include "testsupport.h"
#include "ui/today/search_index.h"
#include "ui/today/token_index.h"

#include <QtTest>

namespace {

// A library in a temporary folder that is deleted together with the fixture. The order of the
// add() calls is the order in which searches get the captures, so tests add the newest first where
// that matters.
struct Fixture
{
    QTemporaryDir dir;
    QList<CaptureRecord> records;

    // The reference points into the list, so the next add() may invalidate it. Write a capture's
    // files before adding another one.
    CaptureRecord &add(const QString &name, const QString &title, const QDateTime &start,
                       CaptureKind kind = CaptureKind::meeting)
    {
        CaptureMeta meta;
        meta.title = title;
        meta.kind = kind;
        meta.startedAt = start;
        const QString folder = dir.path() + QStringLiteral("/captures/") + name;
        QDir().mkpath(folder + QStringLiteral("/handoffs"));
        TestSupport::writeFile(folder + QStringLiteral("/meta.json"), meta.encode());
        records.append(CaptureRecord{folder, meta});
        return records.last();
    }
    // The file is given relative to the capture's folder and may lie in a subfolder, as
    // "handoffs/follow-up.md" does.
    static void write(const CaptureRecord &record, const QString &file, const QString &text)
    {
        QVERIFY(TestSupport::writeFile(record.folder + QLatin1Char('/') + file, text.toUtf8()));
    }
};

// A day of January 2026 in UTC, so a larger number is a later start.
const QDateTime day(int d, int h = 9) { return QDateTime(QDate(2026, 1, d), QTime(h, 0), Qt::UTC); }

struct Summary
{
    QString capture;
    int score;
    QStringList hits;  // "label=score"
};

// Reduces results to title, score and labelled hit scores, the parts that the table in
// captures_data() spells out.
QList<Summary> summarise(const SearchResults &results)
{
    QList<Summary> out;
    for (const CaptureResult &result : results.captures) {
        QStringList hits;
        for (const SearchHit &hit : result.hits)
            hits.append(QStringLiteral("%1=%2").arg(hit.label).arg(hit.score));
        out.append({result.record.meta.title, result.score, hits});
    }
    return out;
}

// Makes a line of exactly the given length with a dot at every tenth place. A snippet cut a few
// characters off then differs from the expected one, which a row of equal letters would hide in
// the middle of the text.
QString text(int length, qsizetype termAt = -1)
{
    QString s(length, QLatin1Char('x'));
    for (int i = 0; i < length; i += 10)
        s[i] = QLatin1Char('.');
    // Four characters replace four, so the length stays as asked. text(151, 70) has "kiwi" at 70
    // to 73 and is still 151 long.
    if (termAt >= 0)
        s.replace(termAt, 4, QStringLiteral("kiwi"));
    return s;
}

} // namespace

class SearchIndexTest : public QObject
{
    Q_OBJECT

    Fixture fx;
    // sources.library is set from this object's plain pointer, so the library has to live as long
    // as searches use those sources.
    std::unique_ptr<ContextLibrary> library;
    SearchIndex index;
    SearchIndex::Sources sources;

private slots:
    void initTestCase()
    {
        // Fixes the time zone and language before labels are made; the expected "You · …" label is
        // written for 9:00 in UTC.
        TestSupport::useTimeZoneAndEnglish("UTC");
        // Newest first, as the library lists them.
        auto &planning = fx.add("a", "Planning review", day(20));
        // Both starts have fractions that rounding would carry upwards. The labels expected later,
        // 01:02:05 and 00:00:59, show that they are cut off.
        Fixture::write(planning, "transcript.json",
                       QString::fromUtf8(TranscriptSegment::encodeList(
                           {TestSupport::segment(Speaker::them, 3725.9, "the roadmap is late"),
                            TestSupport::segment(Speaker::me, 59.99, "we talk about the budget")})));
        // Holds a blank line that must give no hit, a heading that counts because these are notes,
        // and an accent stored as a separate combining character.
        Fixture::write(planning, "notes.md", "   \n# heading budget line\nle cafe\u0301 ouvre\n");
        fx.add("b", "Alpha beta", day(19));
        // Keeps its two words in different files, so a query for both can only succeed when a
        // capture's lines are taken together.
        auto &mixed = fx.add("c", "Sync", day(18));
        Fixture::write(mixed, "transcript.json",
                       QString::fromUtf8(TranscriptSegment::encodeList({TestSupport::segment(Speaker::me, 1, "orange")})));
        Fixture::write(mixed, "notes.md", "kiwi\n");
        auto &many = fx.add("d", "Twelve", day(17));
        // Two more lines than the ten that can add to a capture's score.
        QStringList lines;
        for (int i = 0; i < 12; ++i)
            lines.append(QStringLiteral("mango %1").arg(i));
        Fixture::write(many, "notes.md", lines.join('\n'));
        // Equal scores: the later start first; equal starts keep the library's order.
        Fixture::write(fx.add("e1", "E early", day(10)), "notes.md", "zebra");
        Fixture::write(fx.add("e2", "E late", day(12)), "notes.md", "zebra");
        Fixture::write(fx.add("e3", "E early too", day(10)), "notes.md", "zebra");
        auto &handed = fx.add("h", "Handed", day(9));
        // "lion" stands in a heading, which is not searched, and in an indented line with bold
        // marks, which is searched without them.
        Fixture::write(handed, "handoffs/follow-up.md", "# lion heading\n  - **lion** roars  \n");
        Fixture::write(handed, "screen.md", "lion on screen");
        auto &chat = fx.add("s", "Chat", day(8), CaptureKind::session);
        // The first entry has the word in its prompt and no reply, the second only in its reply.
        // That makes two hits, and the empty reply must not add a third.
        SessionEntry first{"1", "s", std::nullopt, "p", "/", day(8), "deploy the llama", ""};
        SessionEntry second{"2", "s", std::nullopt, "p", "/", day(8, 10), "status?", "llama deployed"};
        Fixture::write(chat, "session.json", QString::fromUtf8(SessionEntry::encodeList({first, second})));

        library = std::make_unique<ContextLibrary>(fx.dir.path());
        sources.library = library.get();
        sources.captures = fx.records;

        PromiseItem promise;
        promise.id = "p1";
        promise.text = "send the deck";
        // Only the name after the bar is shown to the user. The target before it holds "people",
        // which memoryAndAsks() expects not to be found.
        promise.recipient = "[[people/anna-berg|Anna Berg]]";
        sources.promises = {promise};
        MemoryEntity person;
        person.name = "Ola Nordmann";
        person.subtitle = "Designer";
        person.about = {"likes walrus pictures"};
        sources.people = {person};
        IdeaItem idea{"i1", "Walrus hook", "an angle", std::nullopt, "2026-01-01"};
        sources.ideas = {idea};
        AskThread thread;
        thread.id = "t1";
        thread.title = "Animals";
        // Two lines of the answer contain "walrus", so the test can tell which one becomes the
        // snippet.
        thread.turns = {AskTurn{"which animals?", "first line\nsecond has walrus\nthird walrus", {}, {}, {}, {}}};
        sources.threads = {thread};
    }

    // Expected scores add 30 per query word in the title, the best line's score and one per
    // matching line up to ten. A line scores 10 per word it holds, with 3 more for notes.
    void captures_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");  // "title score [label=score …]" per capture, in order
        QTest::newRow("one-letter words") << "a b" << QStringList{};
        QTest::newRow("blank") << " \t\n " << QStringList{};
        // "Planning" holds the word once, which gives 30. No other line matches, so no hits are
        // listed.
        QTest::newRow("inside a longer word, any case") << "plan" << QStringList{"Planning review 30"};
        QTest::newRow("no accent folding") << "cafe" << QStringList{};
        // The query is composed and the note is not, yet they match: 13 for the note line and 1
        // for the single match make 14.
        QTest::newRow("canonically equal text matches") << "CAFÉ" << QStringList{"Planning review 14 Your notes=13"};
        QTest::newRow("a repeated word counts twice")
            << "budget budget" << QStringList{"Planning review 25 Your notes=23 Me · 00:00:59=20"};
        QTest::newRow("labels of both sides") << "roadmap" << QStringList{"Planning review 11 Them · 01:02:05=10"};
        QTest::newRow("title only") << "alpha beta" << QStringList{"Alpha beta 60"};
        // Each line holds one of the two words. The best has 13, and two matching lines make it
        // 15. The note comes first by its score, although the transcript is the earlier source.
        QTest::newRow("words in different lines") << "orange kiwi"
                                                   << QStringList{"Sync 15 Your notes=13 Me · 00:00:01=10"};
        // The best line gives 13 and the twelve matches add only 10, so the score is 23. Three
        // hits are listed, yet the others still count.
        QTest::newRow("twelve lines add ten")
            << "mango" << QStringList{"Twelve 23 Your notes=13 Your notes=13 Your notes=13"};
        QTest::newRow("equal scores by start, then library order")
            << "zebra" << QStringList{"E late 14 Your notes=13", "E early 14 Your notes=13", "E early too 14 Your notes=13"};
        // The screen text and one hand-off line match with 10 each, and 2 for the two lines makes
        // 12. A heading let through would raise that to 13.
        QTest::newRow("hand-off lines: no headings, no bold; screen text")
            << "lion" << QStringList{"Handed 12 Screenshot text=10 Follow-Up hand-off=10"};
        // The time is formatted with the current locale when the rows are made, which is after
        // initTestCase() has set it.
        QTest::newRow("session entries, an empty reply gives no line")
            << "llama"
            << QStringList{"Chat 12 You · " + QLocale().toString(QTime(9, 0), QLocale::ShortFormat) + "=10 Claude=10"};
    }
    void captures()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QStringList got;
        // Builds the same "title score label=score" text as the table, so hits must also agree in
        // order.
        for (const Summary &s : summarise(index.search(query, sources)))
            got.append((QStringList{s.capture, QString::number(s.score)} + s.hits).join(' '));
        QCOMPARE(got, expected);
    }

    void hitsPointAtTheirPlace()
    {
        // Both words occur in the library, but not in the same capture, so there must be no
        // result.
        const SearchResults found = index.search("roadmap lion", sources);
        QVERIFY(found.captures.isEmpty());
        // value() returns a default object when nothing was found, so a missing result fails a
        // comparison below instead of stopping the program.
        const CaptureResult lion = index.search("lion", sources).captures.value(0);
        const SearchHit handoff = lion.hits.value(1);
        // The line in the file is "  - **lion** roars  "; the spaces around it and the bold marks
        // are gone.
        QCOMPARE(handoff.snippet, "- lion roars");
        QCOMPARE(handoff.tab, LibraryTab::handoffs);
        QCOMPARE(handoff.item, SidebarItem::capture("h"));
        QCOMPARE(handoff.time, std::nullopt);
        QCOMPARE(lion.hits.value(0).tab, LibraryTab::transcript);
        const SearchHit them = index.search("roadmap", sources).captures.value(0).hits.value(0);
        // The hit keeps the exact start, although its label only shows whole seconds.
        QCOMPARE(them.time, std::optional<double>(3725.9));
        QCOMPARE(them.tab, LibraryTab::transcript);
    }

    void memoryAndAsks()
    {
        QCOMPARE(index.search("anna", sources).promises.size(), 1);
        // "berg" comes from the recipient and "deck" from the text, so the two are matched
        // together.
        QCOMPARE(index.search("berg deck", sources).promises.size(), 1);
        QCOMPARE(index.search("people", sources).promises.size(), 0);
        const SearchResults walrus = index.search("walrus", sources);
        QCOMPARE(walrus.people.size(), 1);
        QCOMPARE(walrus.ideas.size(), 1);
        QCOMPARE(walrus.asks.size(), 1);
        // The snippet is the first matching line of the answer, not the answer's beginning and not
        // the later "third walrus".
        QCOMPARE(walrus.asks.value(0).snippet, "second has walrus");
        QCOMPARE(walrus.total(), 3);
        // The question contains the word as well, but the title is preferred for the snippet.
        QCOMPARE(index.search("animals", sources).asks.value(0).snippet, "Animals");
    }

    // A limit keeps the best captures and the first results of the other
    // lists; everything beyond it is counted, not listed.
    void limitKeepsTheBestAndCountsTheRest()
    {
        // The order without a limit serves as the reference: the limited search has to return its
        // first two entries.
        const QStringList all = [&] {
            QStringList titles;
            for (const CaptureResult &r : index.search("zebra", sources).captures)
                titles << r.record.meta.title;
            return titles;
        }();
        const SearchResults two = index.search("zebra", sources, 2);
        QCOMPARE(two.captures.size(), 2);
        QCOMPARE(two.captures.at(0).record.meta.title, all.at(0));
        QCOMPARE(two.captures.at(1).record.meta.title, all.at(1));
        QCOMPARE(two.captures.at(0).hits.size(), 1);
        // Three captures match and two are listed, so one is left over; total() counts it with the
        // others.
        QCOMPARE(two.beyondLimit, 1);
        QCOMPARE(two.total(), 3);

        // With a limit of 0 nothing is listed, but the person, the idea and the ask must still be
        // counted.
        const SearchResults walrus = index.search("walrus", sources, 0);
        QCOMPARE(walrus.shown(), 0);
        QCOMPARE(walrus.total(), 3);
    }

    void cancelledSearchStops()
    {
        // The flag is set before the search starts, which makes the outcome independent of timing:
        // the result is marked as cancelled and has no captures.
        std::atomic_bool cancelled = true;
        const SearchResults found = index.search("zebra", sources, SearchIndex::unlimited, &cancelled);
        QVERIFY(found.cancelled);
        QVERIFY(found.captures.isEmpty());
    }

    void snippets_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("snippet");
        // The longest line that is returned whole.
        QTest::newRow("150 characters stay") << text(150, 70) << text(150, 70);
        // The cut starts 50 characters before the word, at 70 - 50 = 20. Only 131 characters are
        // left from there, less than the 140 a snippet may take, so no ellipsis follows.
        QTest::newRow("151 characters are cut") << text(151, 70) << "…" + text(151, 70).mid(20, 131);
        // Starts at 200 - 50 = 150 and takes 140 characters. Text is left out on both sides, so
        // both get an ellipsis.
        QTest::newRow("word at 200 of 400") << text(400, 200) << "…" + text(400, 200).mid(150, 140) + "…";
        // 30 - 50 would lie before the line, so the snippet begins at 0 and has no leading
        // ellipsis.
        QTest::newRow("word at 30 of 400") << text(400, 30) << text(400, 30).left(140) + "…";
        // Once the link is reduced to "Fruit" the word is no longer in the text, so the snippet
        // falls back to the beginning of the line.
        QTest::newRow("word only in a link's target")
            << "[[notes/kiwi|Fruit]] " + text(200) << ("Fruit " + text(200)).left(140) + "…";
        // A link with a name shows the name; one without shows its target.
        QTest::newRow("links made plain, breaks made spaces")
            << "ask [[people/anna-berg|Anna Berg]] and [[captures/x]]\nnow" << "ask Anna Berg and captures/x now";
        // Characters, not code units: each flag is one character of two units.
        QTest::newRow("graphemes") << QString(160, QChar(0x2603)).replace(0, 2, "\U0001F1F3\U0001F1F4")
                                   << QString("\U0001F1F3\U0001F1F4") + QString(139, QChar(0x2603)) + "…";
    }
    // Only "kiwi" is passed as a term, so lines without it show how a snippet is cut when there is
    // nothing to centre on.
    void snippets()
    {
        QFETCH(QString, line);
        QTEST(SearchIndex::snippet(line, {"kiwi"}), "snippet");
    }

    void hitIds()
    {
        // Equal hits must share an id, while a change of the snippet or of the item must alter it.
        // Each change starts from a fresh copy of a, so it is tested by itself.
        SearchHit a{SearchHit::Kind::notes, "Your notes", "same", SidebarItem::capture("x"), LibraryTab::transcript, {}, 13};
        SearchHit b = a;
        QCOMPARE(a.id(), b.id());
        b.snippet = "other";
        QVERIFY(a.id() != b.id());
        b = a;
        // The name "x" stays the same and only the sort of item differs, so the id can't rest on
        // the name alone.
        b.item = SidebarItem::person("x");
        QVERIFY(a.id() != b.id());
        QCOMPARE(SearchHit::kindFromRaw("handoff"), SearchHit::Kind::handoff);
        QCOMPARE(SearchHit::kindFromRaw("Handoff"), std::nullopt);
    }

    // The prepared text follows every change of the capture's files once the
    // signature pass has run, and a change of title or kind that the library
    // hands in at once; a search alone reads no file of a prepared capture.
    void cacheFollowsTheFiles()
    {
        Fixture local;
        auto &record = local.add("x", "Cached", day(1));
        const QString notes = record.folder + "/notes.md";
        Fixture::write(record, "notes.md", "first words");
        // A separate index starts its counters at zero, which the exact numbers below rely on.
        SearchIndex own;
        SearchIndex::Sources src;
        src.captures = local.records;
        // Reads src at the time of the call, so a list assigned to it later is used by the next
        // search.
        auto finds = [&](const QString &q) { return own.search(q, src).captures.size() == 1; };

        QVERIFY(finds("first"));
        QVERIFY(!finds("nothing"));
        // Two searches, one of them without a match, prepared the capture just once.
        QCOMPARE(own.documentsBuilt(), 1);
        QCOMPARE(own.refresh(src), 0);

        // Taken before the file is rewritten, so it lies an hour before the date of the first
        // version.
        const QDateTime old = QFileInfo(notes).lastModified().addSecs(-3600);
        Fixture::write(record, "notes.md", "second text");  // same size as the next one
        // The file already holds the new text, but a search does not look at it. The old word is
        // found and the build count stays at 1 until refresh() runs.
        QVERIFY(finds("first"));
        QCOMPARE(own.documentsBuilt(), 1);
        QCOMPARE(own.refresh(src), 1);
        QVERIFY(finds("second"));
        QVERIFY(!finds("first"));
        QCOMPARE(own.documentsBuilt(), 2);

        // Replaced by a file carrying an older date.
        Fixture::write(record, "notes.md", "third words");
        QFile file(notes);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // "second text" and "third words" are both 11 bytes long and the date moves backwards, so
        // a test for another size or a newer date would miss the change. It has to be a test for a
        // different date.
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(own.refresh(src), 1);
        QVERIFY(finds("third"));

        // Deleted: its lines are gone.
        QVERIFY(QFile::remove(notes));
        // The capture stays in the list, so it is prepared again from what is left and is still
        // found by its title.
        QCOMPARE(own.refresh(src), 1);
        QVERIFY(!finds("third"));
        QVERIFY(finds("cached"));
        const int built = own.documentsBuilt();
        QVERIFY(finds("cached"));
        QCOMPARE(own.refresh(src), 0);
        QCOMPARE(own.documentsBuilt(), built);

        // Renamed through the library: the next search sees the new title.
        local.records[0].meta.title = "Renamed";
        src.captures = local.records;
        // meta.json still says "Cached" here, so the new title can only come from the list handed
        // in, and no refresh() is needed for it.
        QVERIFY(finds("renamed"));
        QVERIFY(!finds("cached"));

        // Gone from the list: forgotten by the next pass.
        src.captures = CaptureList();
        // The return value counts captures prepared anew, not forgotten ones, so it is 0 although
        // the document is dropped.
        QCOMPARE(own.refresh(src), 0);
        QCOMPARE(own.documentCount(), 0);
    }

    // The prepared index is kept in its cache file and taken from it by the
    // next index's first search; a capture whose files changed meanwhile is
    // prepared anew, and a file that cannot be trusted is ignored and written
    // anew.
    void cacheFile_data()
    {
        // Reused and built add up to the number of captures searched: a damaged file gives 0 and
        // 3, one changed capture 2 and 1, and a removed one 2 and 0.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("reused");
        QTest::addColumn<int>("built");
        QTest::addColumn<QStringList>("found");  // titles found by "shared", in order
        const QStringList all{"X", "Y", "Z"};
        QTest::newRow("intact") << "" << 3 << 0 << all;
        QTest::newRow("truncated") << "truncate" << 0 << 3 << all;
        QTest::newRow("another version") << "version" << 0 << 3 << all;
        QTest::newRow("garbage") << "garbage" << 0 << 3 << all;
        QTest::newRow("a word changed inside") << "edit" << 0 << 3 << all;
        QTest::newRow("empty") << "empty" << 0 << 3 << all;
        QTest::newRow("a capture changed on disk since") << "changed" << 2 << 1 << all;
        QTest::newRow("a capture removed since") << "removed" << 2 << 0 << QStringList{"X", "Z"};
    }
    void cacheFile()
    {
        QFETCH(QString, damage);
        QFETCH(int, reused);
        QFETCH(int, built);
        QFETCH(QStringList, found);
        Fixture local;
        Fixture::write(local.add("x", "X", day(3)), "notes.md", "alpha shared");
        Fixture::write(local.add("y", "Y", day(2)), "notes.md", "beta shared");
        // One capture keeps its text in the transcript, so the cache is checked for more than
        // notes.
        Fixture::write(local.add("z", "Z", day(1)), "transcript.json",
                       QString::fromUtf8(TranscriptSegment::encodeList({TestSupport::segment(Speaker::me, 4, "gamma shared")})));
        const QString cache = local.dir.path() + "/cache/search.index";
        SearchIndex::Sources src;
        src.captures = local.records;
        const auto titles = [&](SearchIndex &index, const QString &query) {
            QStringList out;
            for (const CaptureResult &r : index.search(query, src).captures)
                out << r.record.meta.title;
            return out;
        };
        {
            // This index lives only in this block. Waiting for the cache file before it goes makes
            // sure the bytes read below are complete.
            SearchIndex first;
            first.setCacheFile(cache);
            QCOMPARE(titles(first, "shared"), (QStringList{"X", "Y", "Z"}));
            first.waitForCacheFile();
        }
        QByteArray bytes = TestSupport::readAll(cache);
        // Guards the damage done below: on an empty or tiny file, cutting or changing bytes would
        // prove nothing.
        QVERIFY(bytes.size() > 100);
        if (damage == "truncate")
            bytes.chop(bytes.size() / 3);
        else if (damage == "version")
            bytes[8] = char(bytes[8] + 1);
        else if (damage == "garbage")
            bytes = QByteArray(bytes.size(), 'g');
        else if (damage == "edit")
            bytes.replace("alpha", "omega");
        else if (damage == "empty")
            bytes.clear();
        // The file is written back in each row, also the intact one, so the rows differ in the
        // bytes and not in how the file came about.
        QVERIFY(TestSupport::writeFile(cache, bytes));
        if (damage == "changed") {
            // No refresh() follows. Unlike a search on captures already in memory, the first
            // search that takes captures from the cache file has to compare them with the files on
            // disk.
            Fixture::write(local.records[0], "notes.md", "delta words, shared now");
        } else if (damage == "removed") {
            QVERIFY(QDir(local.records[1].folder).removeRecursively());
            local.records.removeAt(1);
            // src has its own copy of the list, so the removal must be passed on to it.
            src.captures = local.records;
        }

        SearchIndex next;
        next.setCacheFile(cache);
        // This first search is what loads the cache file, so the counters are read only after it.
        QCOMPARE(titles(next, "shared"), found);
        QCOMPARE(next.documentsReused(), reused);
        QCOMPARE(next.documentsBuilt(), built);
        QCOMPARE(titles(next, "gamma"), QStringList{"Z"});
        // In the row with the changed word, "alpha" must still be found, which shows that the text
        // came from the capture and not from the altered cache.
        QCOMPARE(titles(next, "alpha").size(), damage == "changed" ? 0 : 1);
        QCOMPARE(titles(next, "delta").size(), damage == "changed" ? 1 : 0);
        // A capture that is still in the cache file but no longer in the list must not be kept.
        QCOMPARE(next.documentCount(), found.size());
        next.waitForCacheFile();

        // Whatever the next index found, it left a whole file behind.
        SearchIndex third;
        third.setCacheFile(cache);
        QCOMPARE(titles(third, "shared"), found);
        // Nothing is built this time, so the second index has replaced a damaged or outdated file
        // with one that matches the captures.
        QCOMPARE(third.documentsReused(), found.size());
        QCOMPARE(third.documentsBuilt(), 0);
    }

    // The app's index keeps one cache file per library in the user's cache
    // folder, and a new index takes its captures from there.
    void sharedIndexKeepsItsCacheFile()
    {
        // Has to exist before the shared library and index are used, so that the cache path
        // checked below lies inside this temporary home.
        TestSupport::TempHome home;
        auto &library = ContextLibrary::shared();
        const CaptureRecord record = library.createCapture(CaptureKind::thought, "Heron", {"mic"}, day(5));
        QVERIFY(TestSupport::writeFile(record.folder + "/notes.md", "otter"));
        // Lets queued writes finish before the search reads the capture's files.
        BackgroundWriter::shared().waitForAll();
        QCOMPARE(SearchIndex::shared().search("otter").captures.size(), 1);
        SearchIndex::shared().waitForCacheFile();
        const QString file = SearchIndex::defaultCacheFile(home.root());
        QVERIFY(file.startsWith(home.path() + "/.cache/Pelko/"));
        QVERIFY(QFileInfo(file).size() > 0);
        // Another library root must give another file, or two libraries would overwrite each
        // other's cache.
        QVERIFY(SearchIndex::defaultCacheFile(home.root() + "/other") != file);

        SearchIndex next;
        next.setCacheFile(file);
        QCOMPARE(next.search("otter", SearchIndex::sharedSources()).captures.size(), 1);
        // One reused document shows that the match came from the cache file and not from preparing
        // the capture again.
        QCOMPARE(next.documentsReused(), 1);
    }

    // Removed documents leave the token lists once enough of them pile up;
    // their slots are handed out again and never answer for the old text.
    void tokenIndexDropsRemovedDocuments()
    {
        TokenIndex tokens;
        std::vector<QByteArray> texts;
        std::vector<TokenIndex::Slot> placed;
        for (int i = 0; i < 3000; ++i) {
            // For i = 12 this gives "common unique12 x5", a line end and "shared-0". One word is
            // in all the texts, some are shared by many and one differs per text.
            texts.push_back(QStringLiteral("common unique%1 x%2\nshared-%3").arg(i).arg(i % 7).arg(i % 2).toUtf8());
            placed.push_back(tokens.add(TokenIndex::tokens(texts.back())));
        }
        // holding() returns sets of 64 slots as bits, so the number of matching documents is the
        // number of bits set.
        const auto count = [&](const QByteArray &word) {
            qsizetype n = 0;
            for (const quint64 bits : tokens.holding(word))
                n += qPopulationCount(bits);
            return n;
        };
        QCOMPARE(count("common"), 3000);
        QCOMPARE(count("unique12"), 111);  // unique12, unique120…129, unique1200…1299
        // A piece from inside "shared-1" that runs across the hyphen. Odd numbers have it, half of
        // the 3000.
        QCOMPARE(count("d-1"), 1500);
        const std::size_t before = tokens.tokenCount();
        // Leaves the documents 2900 to 2999. The numbers that begin with 12 are all below 2900, so
        // "unique12" must drop to 0.
        for (int i = 0; i < 2900; ++i)
            tokens.remove(placed[size_t(i)]);
        QCOMPARE(count("common"), 100);
        QCOMPARE(count("unique12"), 0);
        // The counts above would also be right if removed documents were merely hidden; a smaller
        // token list shows that their words were really dropped.
        QVERIFY(tokens.tokenCount() < before);  // compacted
        QByteArray added("added words");
        const TokenIndex::Slot reused = tokens.add(TokenIndex::tokens(added));
        // A number below 2900 is one of the slots freed above, not a new one added at the end.
        QVERIFY(reused < 2900);
        // Still 100, so the reused slot does not answer for the removed text that had "common" in
        // it.
        QCOMPARE(count("common"), 100);
        QCOMPARE(count("added"), 1);
        QCOMPARE(count("unique"), 100);
        QCOMPARE(count("common\nunique"), 0);  // a word never spans two tokens
    }
};

QTEST_GUILESS_MAIN(SearchIndexTest)
#include "test_search_index.moc"
