/*
 * Checks how Markdown pages, wiki links and timeline bullets are read and written back. Page tests
 * parse text into a MarkdownDoc, sometimes edit it through setField and appendBullet, then compare
 * the rendered text. Link and timeline tests feed in strings and compare the parsed parts. Slots
 * ending in _data supply rows that QtTest feeds to the slot of the same name without that suffix,
 * one run per row. The tests share no state, so they can run in any order.
 */
#include "library/capture_record.h"
#include "memory/markdown_doc.h"
#include "testsupport.h"

#include <QtTest>

using TestSupport::fixture;
using TestSupport::readAll;

class MarkdownDocTest : public QObject
{
    Q_OBJECT
private slots:
    // The comparison is on raw bytes, so the fixture must be valid UTF-8 and already in the form
    // render() writes, such as one blank line before a heading; otherwise the round trip fails.
    void handEditedPageRoundTripsByteForByte()
    {
        const QByteArray bytes = readAll(fixture("memory/page-hand-edited.md"));
        // Stops the test when nothing was read, because empty input could match an empty render
        // and prove nothing.
        QVERIFY(!bytes.isEmpty());
        const MarkdownDoc doc = MarkdownDoc::parse(QString::fromUtf8(bytes));
        QCOMPARE(doc.render().toUtf8(), bytes);

        // What the readers see in it.
        QCOMPARE(doc.field("name"), "Ana Lima");
        QCOMPARE(doc.field("pronouns"), "she/her");
        QCOMPARE(doc.field("missing"), "");
        // Section names match without regard to case: "about" here and "About" below reach the
        // same section.
        QCOMPARE(doc.bullets("about"), QStringList({"Runs the ops team", "indented note kept as a bullet"}));
        QCOMPARE(doc.sections.size(), 3);  // "### Her kids" is an ordinary line of About
        QVERIFY(doc.lines("About").contains("### Her kids"));

        // Writing through the model keeps every hand-written line.
        MarkdownDoc edited = doc;
        edited.setField("role", "CEO", true);         // set already: kept
        edited.setField("status", "", false);         // new key: added empty
        edited.appendBullet("Likes sailing", "about");
        const QString out = edited.render();
        QVERIFY(out.contains("role: Head of Ops\n"));
        // A new key goes last in the block, just before the closing dashes, and keeps the space
        // after its colon even when the value is empty.
        QVERIFY(out.contains("pronouns: she/her\nstatus: \n---\n"));
        // The bullet lands after the section's last non-blank line, here plain text under "### Her
        // kids", and the blank line before the next heading stays.
        QVERIFY(out.contains("Plain line the user typed.\n\n### Her kids\nTwo, both at school.\n- Likes sailing\n\n## Timeline\n"));
        QVERIFY(out.endsWith("## Notes\nFree text at the end.\n"));
    }

    void renderNormalises_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("rendered");
        QTest::newRow("no frontmatter") << "# T\n\n## About\n- a" << "# T\n\n## About\n- a\n";
        // Without a closing "---" the opening dashes and "name: x" are ordinary body lines, so
        // nothing is lost; only the blank line before the heading is added.
        QTest::newRow("unclosed frontmatter stays body") << "---\nname: x\n## S\nl\n" << "---\nname: x\n\n## S\nl\n";
        QTest::newRow("only dashes") << "---" << "---\n";
        // The split is at the first colon and both sides are trimmed: "  key  :  a: b " gives key
        // "key" and value "a: b".
        QTest::newRow("spaced field, colon in value") << "---\n  key  :  a: b \n---\n" << "---\nkey: a: b\n---\n";
        QTest::newRow("line without colon dropped") << "---\nname: x\nstray\n---\nbody" << "---\nname: x\n---\nbody\n";
        QTest::newRow("block without fields dropped") << "---\nstray\n---\nbody" << "body\n";
        QTest::newRow("blank ends trimmed") << "\n\n# T\n\n\n" << "# T\n";
        QTest::newRow("blank before heading") << "intro\n## A\nx\n## B\ny" << "intro\n\n## A\nx\n\n## B\ny\n";
        // A heading needs "## " at column zero: the first line lacks the space, the second is
        // indented, and the third has another "#" where the space belongs.
        QTest::newRow("not headings") << "##A\n ## B\n### C\n" << "##A\n ## B\n### C\n";
        // The indented line keeps its trailing blanks as body text, while the second is a heading
        // with an empty name, written as "## ".
        QTest::newRow("indented first line stays body") << " ##  \n##  " << " ##  \n\n## \n";
        QTest::newRow("heading trailing blanks") << "## Timeline  \n- a\n" << "## Timeline\n- a\n";
        // Without fields, a body that starts with "---" keeps an empty block
        // in front of it, or its own lines would read back as fields.
        QTest::newRow("rule first, no fields") << "---\n---\n---\na: b\n---\nbody"
                                               << "---\n---\n---\na: b\n---\nbody\n";
        // Trimming the blank lines moves "---" to the top, where "x: y" would read back as a
        // field; the empty block in front prevents that.
        QTest::newRow("rule after blank lines") << "\n\n---\nx: y\n---\n" << "---\n---\n---\nx: y\n---\n";
    }
    void renderNormalises()
    {
        QFETCH(QString, input);
        QFETCH(QString, rendered);
        const QString once = MarkdownDoc::parse(input).render();
        QCOMPARE(once, rendered);
        QCOMPARE(MarkdownDoc::parse(once).render(), once);  // a second pass changes nothing
    }

    void setFieldRules()
    {
        MarkdownDoc doc = MarkdownDoc::parse("---\nname: \nstatus: live\n---\n");
        doc.setField("status", "", false);           // an empty value never clears
        QCOMPARE(doc.field("status"), "live");
        doc.setField("name", "Ana\r\nLima ", true);  // empty: filled, on one line (CR LF is one break)
        QCOMPARE(doc.field("name"), "Ana Lima");
        // With true, only an empty value may be filled. The call above filled "name", so "Other"
        // is now refused.
        doc.setField("name", "Other", true);
        QCOMPARE(doc.field("name"), "Ana Lima");
        // With false, a non-empty value replaces the old one, after the same trimming.
        doc.setField("status", " paused\n", false);
        QCOMPARE(doc.field("status"), "paused");
        QCOMPARE(doc.render(), "---\nname: Ana Lima\nstatus: paused\n---\n");
    }

    void appendBulletKeepsOneBlankLine()
    {
        MarkdownDoc doc = MarkdownDoc::parse("# P\n\n## About\n- one\n\n\n## Timeline\n- t\n");
        // The line break becomes a space, since a second line would fall outside the bullet. The
        // two blank lines after "- one" shrink to one.
        doc.appendBullet("two\nlines", "about");
        // No section matches "extra", so one is added at the end, with the name spelled as passed.
        doc.appendBullet("new", "extra");
        QCOMPARE(doc.render(), "# P\n\n## About\n- one\n- two lines\n\n## Timeline\n- t\n\n## extra\n- new\n");
    }

    void bulletsSkipNonBullets()
    {
        // Indentation by a tab is accepted, but "-third" has no space after the dash and so is not
        // a bullet.
        const MarkdownDoc doc = MarkdownDoc::parse("## S\n- first\n\t- second\n-third\nplain\n");
        QCOMPARE(doc.bullets("s"), QStringList({"first", "second"}));
    }

    void wikiLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("plain");
        // A link without a pipe uses its target as its title, so "[[Atlas]]" reads as "Atlas" in
        // plain text.
        QTest::newRow("titled and bare") << "see [[people/ana|Ana]] and [[Atlas]]." << QStringList{"people/ana", "Atlas"}
                                         << QStringList{"Ana", "Atlas"} << "see Ana and Atlas.";
        // Only the first pipe separates target from title; later ones belong to the title.
        QTest::newRow("pipe in title") << "[[a|b|c]]" << QStringList{"a"} << QStringList{"b|c"} << "b|c";
        QTest::newRow("target kept untrimmed") << "[[ a ]]" << QStringList{" a "} << QStringList{" a "} << " a ";
        QTest::newRow("empty") << "x [[]] y" << QStringList{} << QStringList{} << "x [[]] y";
        QTest::newRow("empty title") << "[[a|]]" << QStringList{} << QStringList{} << "[[a|]]";
        // A single "]" inside a link breaks it, and "[[c" is never closed, so the text comes back
        // unchanged.
        QTest::newRow("broken by bracket") << "[[a]b]] [[c" << QStringList{} << QStringList{} << "[[a]b]] [[c";
        // The leftmost "[[" opens the link, which leaves the third bracket as part of the target.
        QTest::newRow("extra opening bracket") << "[[[x]]" << QStringList{"[x"} << QStringList{"[x"} << "[x";
        // Many openers share one failed close; the scan must go on past them.
        QTest::newRow("openers before a broken close") << "[[[[x]y [[b]]" << QStringList{"b"} << QStringList{"b"}
                                                       << "[[[[x]y b";
        QTest::newRow("pipe, broken close, then a link") << "[[a|b]c]] [[d]]" << QStringList{"d"} << QStringList{"d"}
                                                         << "[[a|b]c]] d";
        // A title may hold "[[" and runs to the first "]]", so the inner opener starts no link of
        // its own.
        QTest::newRow("opener in title") << "[[a|[[b|c]] x" << QStringList{"a"} << QStringList{"[[b|c"} << "[[b|c x";
        QTest::newRow("no close at all") << QString("[[").repeated(50) + "|x" << QStringList{} << QStringList{}
                                         << QString("[[").repeated(50) + "|x";
    }
    void wikiLinks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, targets);
        QFETCH(QStringList, titles);
        QFETCH(QString, plain);
        QStringList gotTargets, gotTitles;
        for (const auto &link : WikiLink::all(text)) {
            gotTargets << link.target;
            gotTitles << link.title;
        }
        QCOMPARE(gotTargets, targets);
        QCOMPARE(gotTitles, titles);
        QCOMPARE(WikiLink::plain(text), plain);
    }

    void captureLinks()
    {
        CaptureRecord record;
        // The last folder name becomes the capture ID and the middle of the link target; the path
        // before it is left out.
        record.folder = "/lib/captures/2025-03-03-0915-meeting";
        record.meta.title = "Weekly\nsync";
        const WikiLink link = WikiLink::capture(record);
        QCOMPARE(link.target, "captures/2025-03-03-0915-meeting/transcript");
        QCOMPARE(link.text(), "[[captures/2025-03-03-0915-meeting/transcript|Weekly sync]]");
        QCOMPARE(link.captureID(), std::optional<QString>("2025-03-03-0915-meeting"));
        // The kind picks the target's last segment: "session" here, "transcript" for the record's
        // initial kind.
        record.meta.kind = CaptureKind::session;
        QVERIFY(WikiLink::capture(record).target.endsWith("/session"));
        // The extra parentheses are needed because QCOMPARE is a macro and would split its
        // arguments at the comma inside the braces.
        QCOMPARE((WikiLink{"people/ana", "Ana"}.captureID()), std::nullopt);
        // Empty path segments are ignored, so the doubled and leading slashes still give "x".
        QCOMPARE((WikiLink{"/captures//x", "x"}.captureID()), std::optional<QString>("x"));
    }

    // Whatever a title holds, the written link reads back as one link to
    // the same target, and adds no separator to the line it stands in.
    void linkTextReadsBack_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("written");
        // Left as it is, "]]" in a title would end the link early, so square brackets are written
        // as round ones.
        QTest::newRow("closing brackets") << "Q1]] review" << "Q1)) review";
        QTest::newRow("brackets") << "[WIP] Sync" << "(WIP) Sync";
        // A middle dot with spaces around it is the separator timeline lines use, so it becomes a
        // hyphen; inside a word, as in the next row, it stays.
        QTest::newRow("middle dot") << "Ana · due friday" << "Ana - due friday";
        QTest::newRow("dot inside a word") << "Col·legi" << "Col·legi";
        QTest::newRow("arrow") << "Me → Ana" << "Me -> Ana";
    }
    void linkTextReadsBack()
    {
        QFETCH(QString, title);
        QFETCH(QString, written);
        const QString text = WikiLink{"captures/c1/transcript", title}.text();
        const QList<WikiLink> links = WikiLink::all(text + " · 2025-03-03");
        // A failed QCOMPARE leaves the test function, so first() below is not reached with an
        // empty list.
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().target, "captures/c1/transcript");
        QCOMPARE(links.first().title, written);
    }

    void timelineEntries_data()
    {
        QTest::addColumn<QString>("bullet");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        // The link between the dot and the dash becomes the source and leaves the text; links
        // after the dash shrink to their titles.
        QTest::newRow("full") << "2025-03-03 · [[captures/c1/transcript|Sync]] — Shares the [[projects/atlas|Atlas]] plan"
                              << "2025-03-03" << "captures/c1/transcript" << "Shares the Atlas plan";
        // The date is recognised only with the middle dot, so here it stays empty and is dropped
        // from the text.
        QTest::newRow("no middle dot") << "2025-03-03 — Called" << "" << "" << "Called";
        // No link stands before the dash, so the source comes from the first part after it, and
        // "x" is discarded.
        QTest::newRow("source after dash") << "2025-03-03 ·\t x — see [[captures/c2/transcript|C2]]" << "2025-03-03"
                                           << "captures/c2/transcript" << "see C2";
        QTest::newRow("plain") << "Just a note" << "" << "" << "Just a note";
        // The dash inside the link title must not split the entry, or the text would begin with
        // "B]]".
        QTest::newRow("dash in the source title") << "2025-03-03 · [[captures/c1/transcript|A — B]] — Agreed"
                                                  << "2025-03-03" << "captures/c1/transcript" << "Agreed";
    }
    void timelineEntries()
    {
        QFETCH(QString, bullet);
        QFETCH(QString, date);
        QFETCH(QString, source);
        QFETCH(QString, text);
        const TimelineEntry entry = TimelineEntry::parse(bullet);
        QCOMPARE(entry.date, date);
        QCOMPARE(entry.source ? entry.source->target : QString(), source);
        QCOMPARE(entry.text, text);
    }
    // Each capture once, at the first entry that links it, in the
    // timeline's order; entries without a capture link are passed over.
    void firstEntryPerCapture()
    {
        // The results point into this list, so it must outlive them and stay unmodified while they
        // are used.
        const QList<TimelineEntry> timeline{
            TimelineEntry::parse("Just a note"),
            TimelineEntry::parse("2025-03-05 · [[captures/c2/transcript|C2]] — Newest of c2"),
            TimelineEntry::parse("2025-03-04 · [[projects/atlas|Atlas]] — No capture"),
            TimelineEntry::parse("2025-03-03 · [[captures/c1/notes|C1]] —"),
            TimelineEntry::parse("2025-03-02 · [[captures/c2/transcript|C2]] — Older of c2"),
            TimelineEntry::parse("2025-03-01 · [[captures/c1/transcript|C1]] — Older of c1"),
        };
        QStringList found;
        for (const TimelineEntry::CaptureLink &link : TimelineEntry::firstPerCapture(timeline))
            found << link.captureID + "@" + QString::number(link.entry - timeline.constData());
        // Subtracting the list's start turns each pointer into an index. Entry 1 claims c2 and
        // entry 3 claims c1, even though its link ends in "notes" and it has no text; entries 4
        // and 5 are repeats.
        QCOMPARE(found, (QStringList{"c2@1", "c1@3"}));
        QVERIFY(TimelineEntry::firstPerCapture({}).isEmpty());
    }
};

// Supplies a main() without GUI support. The .moc include below is needed because the Q_OBJECT
// class is declared in a .cpp.
QTEST_GUILESS_MAIN(MarkdownDocTest)
#include "test_markdown_doc.moc"
