/*
 * Checks how a search is split into terms, where those terms are found in a text and how the finds
 * are turned into rich text. The first two run from tables, in which a _data method fills the rows
 * that the test of the same name fetches. Ranges are compared through the pieces of text they cut
 * out, so a wrong start or length shows up as a wrong piece.
 */
#include "ui/core/highlight.h"

#include <QtTest>

using Ranges = QList<Highlight::Range>;
Q_DECLARE_METATYPE(Ranges)

class HighlightTest : public QObject
{
    Q_OBJECT
private slots:
    void terms_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("terms");
        QTest::newRow("one letter") << "a" << QStringList{};
        QTest::newRow("one-letter words") << "a b  c" << QStringList{};
        QTest::newRow("blank") << " \t\n" << QStringList{};
        QTest::newRow("runs of white space") << "  budget \t plan\nQ3\u2003ok " << QStringList{"budget", "plan", "q3", "ok"};
        QTest::newRow("capitals") << "ROADMAP Ölfeld" << QStringList{"roadmap", "ölfeld"};
        QTest::newRow("punctuation stays") << "ship, now!" << QStringList{"ship,", "now!"};
        QTest::newRow("repeats stay") << "go go" << QStringList{"go", "go"};
        // The letter and its combining accent are two code units but count as one letter, too
        // short for a term.
        QTest::newRow("one letter with an accent mark") << "e\u0301 x" << QStringList{};
    }
    void terms()
    {
        QFETCH(QString, search);
        QTEST(Highlight::terms(search), "terms");
    }

    void ranges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("marked");  // the marked pieces, in order
        QTest::newRow("any case") << "Budget and BUDGET" << "budget" << QStringList{"Budget", "BUDGET"};
        QTest::newRow("plain term, accented text") << "Le café ouvre" << "cafe" << QStringList{"café"};
        QTest::newRow("accented term, plain text") << "The cafe opens" << "CAFÉ" << QStringList{"cafe"};
        QTest::newRow("combining accent goes with its letter")
            << "cafe\u0301 noir" << "cafe" << QStringList{"cafe\u0301"};
        QTest::newRow("three times") << "ab ab ab" << "ab" << QStringList{"ab", "ab", "ab"};
        // The first match takes positions 0 and 1; the single letter left cannot match again.
        QTest::newRow("no overlap within a term") << "aaa" << "aa" << QStringList{"aa"};
        // Both terms match at position 0, and the result is one range with the longer length.
        QTest::newRow("a word and a longer word") << "planning" << "plan planning" << QStringList{"planning"};
        QTest::newRow("comma must follow") << "yes, yes and yes," << "yes," << QStringList{"yes,", "yes,"};
        QTest::newRow("no terms") << "a b c" << "a" << QStringList{};
        QTest::newRow("empty search") << "text" << "" << QStringList{};
        // The emoji takes two UTF-16 units, so starts must count units, as mid() does, and not
        // characters.
        QTest::newRow("outside the basic plane") << "😀ab 😀AB" << "ab" << QStringList{"ab", "AB"};
    }
    void ranges()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QStringList pieces;
        for (const auto &r : Highlight::ranges(text, search))
            pieces << text.mid(r.start, r.length);
        QTEST(pieces, "marked");
    }

    void markedIsEscapedRichText()
    {
        // The match is found in the plain text and escaping is applied to the output, so the
        // markup of the span itself stays intact.
        QCOMPARE(Highlight::marked("a <b> & ab", "ab"),
                 QString("a &lt;b&gt; &amp; <span style=\"background-color: rgba(255, 204, 0, 115)\">ab</span>"));
        QCOMPARE(Highlight::marked("<plain>", ""), QString("&lt;plain&gt;"));
    }
};

QTEST_GUILESS_MAIN(HighlightTest)
#include "test_highlight.moc"
