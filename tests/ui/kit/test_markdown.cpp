/*
 * Checks how Markdown text becomes lines, titled sections, styled HTML and finally rows of a list
 * model. Most tests come in pairs: a `_data` slot fills a table and the slot of the same name runs
 * once per row, so a new case is usually one more row. HTML is loaded into a QTextDocument and
 * compared as displayed text and character formats, which leaves the exact markup free to change.
 * The last test drives the model through the event loop, since a long text reaches it block by
 * block.
 */
#include "agents/long_reply.h"
#include "ui/kit/markdown_inline.h"
#include "ui/kit/markdown_section.h"
#include "ui/kit/markdown_text.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using MarkdownText::Kind;

namespace {

// "Title|body" pairs, joined by " ;; ".
QString describe(const QList<MarkdownSection> &sections)
{
    // Folding the sections into one string lets a single comparison check their number, order,
    // titles and bodies. Two sections A and B with bodies 1 and 2 read "A|1 ;; B|2".
    QStringList parts;
    for (const MarkdownSection &s : sections)
        parts << s.title + '|' + s.body;
    return parts.join(" ;; ");
}

// Each list holds fragment texts in document order. One fragment can stand in several lists, as
// bold italic text does, and an anchor is written as its target, "=" and its text.
struct Formats
{
    QStringList bold, italic, strike, code, anchors;
};

// What a rich-text consumer actually sees: the plain text and which
// fragments carry which character format.
Formats readBack(const QString &html, QString *plain)
{
    QTextDocument doc;
    doc.setHtml(html);
    *plain = doc.toPlainText();
    Formats f;
    // A document is a chain of blocks, each made of fragments, and a fragment is a run of
    // characters sharing one format. Text whose format changes midway therefore gives several
    // entries: bold text with an italic end reads back as "bold " and "it".
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat fmt = frag.charFormat();
            if (fmt.fontWeight() >= QFont::Bold)
                f.bold << frag.text();
            if (fmt.fontItalic())
                f.italic << frag.text();
            if (fmt.fontStrikeOut())
                f.strike << frag.text();
            // Code counts as found by either sign, the fixed-pitch flag or the monospace family,
            // so the test does not depend on which one the HTML import sets.
            if (fmt.fontFixedPitch() || fmt.fontFamilies().toStringList().contains("monospace"))
                f.code << frag.text();
            if (fmt.isAnchor())
                f.anchors << fmt.anchorHref() + "=" + frag.text();
        }
    }
    return f;
}

} // namespace

// QtTest runs the private slots in the order they are declared; those ending in `_data` are not
// tests themselves but supply the rows.
class MarkdownTest : public QObject
{
    Q_OBJECT
private slots:
    void lineCutting()
    {
        // Carriage return and line feed count as two breaks, so an empty line appears between the
        // two texts. Several later expectations rest on this.
        QCOMPARE(MarkdownLines::cut("a\r\nb"), (QStringList{"a", "", "b"}));
        QCOMPARE(MarkdownLines::cut(QString("a\u2028b\u0085c\u000Bd")), (QStringList{"a", "b", "c", "d"}));
        // Empty text is one empty line, not an empty list.
        QCOMPARE(MarkdownLines::cut(""), QStringList{""});
        // Blanks here are spaces, tabs and no-break spaces, but not line feeds. The tab near the
        // end stays because the line feed after it stops the trimming from that side.
        QCOMPARE(MarkdownLines::trimBlanks(" \t\u00A0x y\t\n"), QString("x y\t\n"));
    }

    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sections");
        // Text that belongs to no heading gets the title "Output", and even empty text yields one
        // section.
        QTest::newRow("empty") << "" << "Output|";
        // Text of blanks alone comes back as it was, although the body under a heading is trimmed
        // at both ends.
        QTest::newRow("blank lines kept unchanged") << "  \n\n" << "Output|  \n\n";
        QTest::newRow("leading title skipped") << "# Doc\n## Summary\nText" << "Summary|Text";
        QTest::newRow("text before first heading") << "Intro\n## A\nMore" << "Output|Intro ;; A|More";
        // A heading with nothing under it gives no section, so the result can hold fewer sections
        // than the text has headings.
        QTest::newRow("empty heading dropped") << "## A\n## B\ntext" << "B|text";
        // Skipping the leading title would leave nothing to show here, so the whole text is kept
        // as the body.
        QTest::newRow("only a title line") << "# Title" << "Output|# Title";
        QTest::newRow("late title stays in body") << "## A\nx\n# Later" << "A|x\n# Later";
        // A heading must start in the first column. The indented one falls into A's body, where
        // trimming the body's start then removes its two spaces.
        QTest::newRow("indented heading is body") << "## A\n  ## B\ny" << "A|## B\ny";
        QTest::newRow("title blanks trimmed") << "##  \tMy  Plan \t\nbody" << "My  Plan|body";
        QTest::newRow("third level stays in body") << "## A\n### Slide 1\nx" << "A|### Slide 1\nx";
        QTest::newRow("same title twice") << "## A\n1\n## A\n2" << "A|1 ;; A|2";
        // Each CRLF adds an empty line: "one", "", "two" are joined to "one\n\ntwo", and the
        // breaks at the end are trimmed away.
        QTest::newRow("crlf body") << "## A\r\none\r\ntwo\r\n" << "A|one\n\ntwo";
        QTest::newRow("body trimmed at both ends") << "## A\n\n  x  \n\n" << "A|x";
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QString, sections);
        QCOMPARE(describe(MarkdownSection::split(text)), sections);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("no slides") << "### Intro\ntext" << 0 << "Content";
        // The word may stand anywhere in a third-level heading and in any case, which makes the
        // first five lines count. The sixth has four hashes and does not.
        QTest::newRow("five slides")
            << "### Slide 1\n### SLIDE 2\n### slide three\n### Hook slide\n### Slide 5\n#### Slide 6" << 5
            << QString("Content \u00B7 5 slides");
        // The label uses the plural for a count of one as well; only a count of zero leaves the
        // bare title.
        QTest::newRow("one slide, no singular") << "### Slide 1\nx" << 1 << QString("Content \u00B7 1 slides");
        // None of the three counts: the first is indented, the second lacks the word, the third
        // has no blank after its hashes.
        QTest::newRow("indented and wordless") << " ### Slide 1\n### Intro\n###Slide" << 0 << "Content";
    }
    void labels()
    {
        QFETCH(QString, body);
        QFETCH(int, count);
        QFETCH(QString, label);
        const MarkdownSection section{"Content", body};
        QCOMPARE(section.slideCount(), count);
        QCOMPARE(section.label(), label);
    }

    void labelPrefix_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("rest");
        // A colon inside the asterisks belongs to the label, while separators after them are
        // dropped.
        QTest::newRow("colon inside") << "**NEXT STEPS:** Ship it" << true << "NEXT STEPS:" << "Ship it";
        QTest::newRow("em dash after") << QString("**RISK** \u2014 Budget is thin") << true << "RISK" << "Budget is thin";
        QTest::newRow("edge characters trimmed") << QString("**Q3** -:\u2013 done :-") << true << "Q3" << "done";
        QTest::newRow("alone") << "  **DECISION**  " << true << "DECISION" << "";
        // The first two asterisks open and the next two close at once, which counts as a label
        // that is found but empty. This differs from no label at all.
        QTest::newRow("four asterisks") << "****rest of line" << true << "" << "rest of line";
        // A to X is 24 letters, the longest label accepted; the next row adds one letter and is
        // refused.
        QTest::newRow("24 characters") << "**ABCDEFGHIJKLMNOPQRSTUVWX** y" << true << "ABCDEFGHIJKLMNOPQRSTUVWX" << "y";
        QTest::newRow("25 characters") << "**ABCDEFGHIJKLMNOPQRSTUVWXY** y" << false << "" << "";
        QTest::newRow("lower-case letter") << "**Decision:** yes" << false << "" << "";
        QTest::newRow("no closing marker") << "**OPEN tail" << false << "" << "";
        QTest::newRow("not at start") << "x **NOTE** y" << false << "" << "";
    }
    void labelPrefix()
    {
        QFETCH(QString, line);
        QFETCH(bool, found);
        QFETCH(QString, label);
        QFETCH(QString, rest);
        const auto result = MarkdownText::labelPrefix(line);
        QCOMPARE(bool(result), found);
        // Without a label there is no pair to read, so the label and rest columns of those rows
        // are not compared.
        if (result) {
            QCOMPARE(result->first, label);
            QCOMPARE(result->second, rest);
        }
    }

    void lineRules_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("plain");  // the entry's text as displayed
        QTest::addColumn<bool>("checked");
        // The kind is cast to int to match its column, and most rows leave out the last argument
        // because they are not ticked.
        auto row = [](const char *name, const QString &line, Kind kind, const QString &plain, bool checked = false) {
            QTest::newRow(name) << line << int(kind) << plain << checked;
        };
        row("empty", "", Kind::hidden, "");
        row("blank", " \t ", Kind::hidden, "");
        row("rule dashes", "---", Kind::hidden, "");
        row("rule stars", " *** ", Kind::hidden, "");
        row("subheading", "### Next steps", Kind::subheading, "Next steps");
        row("heading", "# Title", Kind::heading, "Title");
        row("heading indented", "   ## Part two ", Kind::heading, "Part two");
        // Trimming comes before the heading test. "# " shrinks to "#", which has no blank after
        // the hash, and so stays a paragraph.
        row("bare hash after trim", "# ", Kind::paragraph, "#");
        row("four hashes", "#### Deep", Kind::paragraph, "#### Deep");
        row("hash without blank", "#tag", Kind::paragraph, "#tag");
        row("unticked", "- [ ] Call Ana", Kind::checkbox, "Call Ana");
        row("ticked", "- [x] Sent deck", Kind::checkbox, "Sent deck", true);
        // Only a lower-case x makes a ticked checkbox. With a capital the line falls through to
        // the bullet rule and keeps its brackets as text.
        row("capital X is a bullet", "- [X] Sent", Kind::bullet, "[X] Sent");
        // Once trimmed, no text follows the brackets, so the checkbox rule does not match and the
        // bullet rule takes the line.
        row("empty checkbox is a bullet", "- [ ] ", Kind::bullet, "[ ]");
        row("dash bullet", "- point", Kind::bullet, "point");
        row("star bullet", "* point", Kind::bullet, "point");
        row("numbered", "1. first", Kind::paragraph, "1. first");
        row("quote", "> said", Kind::paragraph, "> said");
        // The HTML holds only what follows the label; the label itself is kept in a field of its
        // own, which lineMeasures() checks.
        row("label", "**OWNER:** Ana", Kind::label, "Ana");
        // Lower-case letters rule out a label, so the bold part stays in the paragraph as inline
        // styling, colon included.
        row("mixed-case bold", "**Owner:** Ana", Kind::paragraph, "Owner: Ana");
    }
    void lineRules()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(QString, plain);
        QFETCH(bool, checked);
        const MarkdownText::Line l = MarkdownText::line(line);
        QCOMPARE(int(l.kind), kind);
        QTextDocument doc;
        doc.setHtml(l.html);
        QCOMPARE(doc.toPlainText(), plain);
        QCOMPARE(l.checked, checked);
    }

    void lineMeasures()
    {
        // One line of each kind, so the indexes below follow the order of this text: heading,
        // subheading, checkbox, bullet, label with text, label alone, paragraph, rule.
        const auto lines = MarkdownText::lines("## H\n### S\n- [x] c\n- b\n**NOTE:** r\n**SOLO**\np\n---");
        QCOMPARE(lines.size(), 8);
        QCOMPARE((std::tuple{lines[0].pointSize, lines[0].bold, lines[0].topPadding}), (std::tuple{22, true, 8}));
        QCOMPARE((std::tuple{lines[1].pointSize, lines[1].semibold, lines[1].topPadding}), (std::tuple{16, true, 6}));
        // A checkbox shares the bullet's point size but has no extra line spacing, where a bullet
        // has 3.
        QCOMPARE((std::tuple{lines[2].pointSize, lines[2].lineSpacing}), (std::tuple{15, 0}));
        QCOMPARE((std::tuple{lines[3].pointSize, lines[3].lineSpacing}), (std::tuple{15, 3}));
        QCOMPARE((std::tuple{lines[4].label, lines[4].topPadding, lines[4].lineSpacing}), (std::tuple{QString("NOTE:"), 4, 3}));
        QCOMPARE(lines[5].label, QString("SOLO"));
        QVERIFY(lines[5].html.isEmpty());  // a label alone has no second line
        QCOMPARE((std::tuple{lines[6].pointSize, lines[6].lineSpacing}), (std::tuple{16, 3}));
        QCOMPARE(lines[7].kind, Kind::hidden);
    }

    void crlfGivesHiddenEntryBetween()
    {
        const auto lines = MarkdownText::lines("one\r\ntwo");
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].kind, Kind::paragraph);
        // The empty line between the two breaks keeps an entry, marked hidden, instead of being
        // left out of the list.
        QCOMPARE(lines[1].kind, Kind::hidden);
        QCOMPARE(lines[2].kind, Kind::paragraph);
    }

    void inlineStyling_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QStringList>("bold");
        QTest::addColumn<QStringList>("italic");
        QTest::addColumn<QStringList>("strike");
        QTest::addColumn<QStringList>("code");
        QTest::addColumn<QStringList>("anchors");
        const QStringList none;
        QTest::newRow("strong and emphasis") << "a **b** *c* __d__ _e_" << "a b c d e" << QStringList{"b", "d"}
                                             << QStringList{"c", "e"} << none << none << none;
        // Inner emphasis splits the bold run, so "bold " and "it" are separate bold entries and
        // "it" is listed as italic too.
        QTest::newRow("nested") << "***both*** and **bold *it***" << "both and bold it"
                                << QStringList{"both", "bold ", "it"} << QStringList{"both", "it"} << none << none << none;
        QTest::newRow("strike") << "~~gone~~ ~x~" << "gone x" << none << none << QStringList{"gone", "x"} << none << none;
        QTest::newRow("code keeps stars") << "run `a **b**` now" << "run a **b** now" << none << none << none
                                          << QStringList{"a **b**"} << none;
        QTest::newRow("intraword underscore") << "snake_case_name" << "snake_case_name" << none << none << none << none << none;
        // A marker without a partner must come out as typed, or arithmetic and half-finished text
        // would lose characters.
        QTest::newRow("unmatched") << "2 * 3 ** 4 and **open" << "2 * 3 ** 4 and **open" << none << none << none << none << none;
        // A backslash disappears before a Markdown sign but stays before an ordinary letter such
        // as q.
        QTest::newRow("escapes") << "\\*not\\* \\_x\\_ \\q" << "*not* _x_ \\q" << none << none << none << none << none;
        // The bold word splits the link into two fragments with the same target. In the expected
        // strings the last "=" is the one readBack() puts in; those before it, and the "&", belong
        // to the address.
        QTest::newRow("https link") << "see [the **doc**](https://ex.com/a?b=1&c=2) now" << "see the doc now"
                                    << QStringList{"doc"} << none << none << none
                                    << QStringList{"https://ex.com/a?b=1&c=2=the ", "https://ex.com/a?b=1&c=2=doc"};
        // A mail address in angle brackets shows as typed but gains "mailto:" in its target.
        QTest::newRow("mailto and autolink") << "[mail](mailto:a@b.co) <http://x.io> <c@d.org>"
                                             << "mail http://x.io c@d.org" << none << none << none << none
                                             << QStringList{"mailto:a@b.co=mail", "http://x.io=http://x.io", "mailto:c@d.org=c@d.org"};
        // A target whose scheme is not accepted loses the link and keeps the text. The parentheses
        // inside the target are matched, so no stray ")" is left behind.
        QTest::newRow("javascript link is text") << "[click](javascript:alert(1))" << "click" << none << none << none
                                                 << none << none;
        QTest::newRow("file link is text") << "[f](file:///etc/passwd) <ftp://h/x>" << "f ftp://h/x" << none << none
                                           << none << none << none;
        QTest::newRow("link with title") << "[t](https://a.b \"T\")" << "t" << none << none << none << none
                                         << QStringList{"https://a.b=t"};
        QTest::newRow("not a link") << "[a] (b) [c](" << "[a] (b) [c](" << none << none << none << none << none;
        // The inner link wins, and the brackets and address of the outer one stay as plain text.
        QTest::newRow("links never nest") << "[a [b](https://x.io) c](https://y.io)" << "[a b c](https://y.io)" << none
                                          << none << none << none << QStringList{"https://x.io=b"};
        // The crossing markers pair up so that the whole run is italic and none of it bold; the
        // last three asterisks have nothing to pair with and stay.
        QTest::newRow("crossing delimiters") << "*a **b* c** ***" << "a b c ***" << none << QStringList{"a b c"}
                                             << none << none << none;
        // Entities are decoded once, to characters: "&lt;b&gt;" shows as "<b>" and does not turn
        // into a tag.
        QTest::newRow("entities") << "&amp; &lt;b&gt; &#65;" << "& <b> A" << none << none << none << none << none;
    }
    void inlineStyling()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, plain);
        QString seen;
        const Formats f = readBack(MarkdownText::inlineText(markdown), &seen);
        QCOMPARE(seen, plain);
        // QTEST compares with the current row's column of that name, so these five columns need no
        // QFETCH.
        QTEST(f.bold, "bold");
        QTEST(f.italic, "italic");
        QTEST(f.strike, "strike");
        QTEST(f.code, "code");
        QTEST(f.anchors, "anchors");
    }

    // Model output is text, never markup: tags, entities-looking text and
    // quotes inside links must come out literally.
    void modelOutputIsNeverHtml_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plain");
        QTest::newRow("tags") << "<b>x</b><script>alert(1)</script><img src=x onerror=y>"
                              << "<b>x</b><script>alert(1)</script><img src=x onerror=y>";
        QTest::newRow("anchor tag") << "<a href=\"file:///x\">y</a>" << "<a href=\"file:///x\">y</a>";
        // The quote in the address must reach the HTML as %22; left as it is, it would end the
        // href attribute and the rest would be read as another attribute.
        QTest::newRow("quote in target") << "[x](https://a.b/\"onmouseover=\"y)" << "x";
        // HTML normally folds runs of blanks and line feeds into one space, so the output has to
        // keep them by its own means.
        QTest::newRow("blank runs and line feeds") << "a   b\nc" << "a   b\nc";
    }
    void modelOutputIsNeverHtml()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, plain);
        const QString html = MarkdownText::inlineText(markdown);
        QString seen;
        const Formats f = readBack(html, &seen);
        QCOMPARE(seen, plain);
        // These two look at the raw HTML, since a parsed document shows only what is left after
        // parsing.
        QVERIFY(!html.contains("<script"));
        QVERIFY(!html.contains("<b>x"));
        // In rows that expect no link this loop has nothing to do; a link made there by mistake
        // would fail, as its target would not start this way.
        for (const QString &a : f.anchors)
            QVERIFY2(a.startsWith("https://a.b/%22onmouseover=%22y="), qPrintable(a));
    }

    void model()
    {
        MarkdownTextModel model;
        // Both spies must be attached before the first setMarkdown(), whose signals they count.
        QSignalSpy changed(&model, &MarkdownTextModel::markdownChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setMarkdown("# T\n\n- [x] done\n**WHO:** me\n- one\n- two");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(reset.size(), 1);
        QStringList kinds;
        for (const MarkdownText::Line &line : model.lines())
            kinds << MarkdownTextModel::kindName(line.kind);
        // The blank line is still an entry of lines(), as hidden, but the HTML below has no line
        // for it.
        QCOMPARE(kinds, QStringList({"heading", "hidden", "checkbox", "label", "bullet", "bullet"}));
        // The lines are one block of rich text, read back as the reader sees it.
        QCOMPARE(model.rowCount(), 1);
        const QString html = model.data(model.index(0), MarkdownTextModel::HtmlRole).toString();
        QString seen;
        readBack(html, &seen);
        // The tick is drawn as a character with two spaces after it, and the label stands on a
        // line above its text.
        QCOMPARE(seen, QStringLiteral("T\n\u2611  done\nWHO:\nme\none\ntwo"));
        model.setMarkdown("# T\n\n- [x] done\n**WHO:** me\n- one\n- two");
        QCOMPARE(changed.size(), 1);  // unchanged text, no reset
        QVERIFY(!model.property("cut").toBool());

        // An answer of twenty thousand short lines: its first lines are
        // shown, a block at a time, and the model says it was cut.
        QString runaway;
        for (int i = 0; i < 20000; ++i)
            runaway += QStringLiteral("line %1\n").arg(i);
        model.setMarkdown(runaway);
        // Right after the call only the first block is there. The others need turns of the event
        // loop, which QTRY_COMPARE below runs while it waits.
        QCOMPARE(model.rowCount(), 1);
        const int blocks = int(LongReply::kFrameLines / MarkdownTextModel::kLinesPerBlock);
        QTRY_COMPARE(model.rowCount(), blocks);
        QCOMPARE(model.lines().size(), LongReply::kFrameLines + 1);  // and the empty one after the last line break
        // Lines are numbered from 0, so this is the 160th. The "<" makes sure the number ends
        // there and is not the start of a longer one such as 1590.
        QVERIFY(model.data(model.index(blocks - 1), MarkdownTextModel::HtmlRole).toString().contains("line 159<"));
        QVERIFY(model.property("cut").toBool());
        // frameHead() gives the same shortened text the model shows, so the note can be checked
        // from its length and the full length.
        const QString shown = LongReply::frameHead(runaway);
        QCOMPARE(model.property("cutNote").toString(), LongReply::cutNote(shown.size(), runaway.size()));
        // Past the frame's characters, a line is cut first.
        QCOMPARE(LongReply::frameHead(QString(LongReply::kFrameChars + 10, 'a') + "\n").size(), LongReply::kFrameChars);
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included here,
// after the class.
QTEST_MAIN(MarkdownTest)
#include "test_markdown.moc"
