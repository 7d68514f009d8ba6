/*
 * Checks how a word-level diff of two texts is split into tokens, marked and rendered as rich
 * text. Table rows give the expected marks in brackets, and the joined tokens must give back the
 * input exactly. Random pairs compare the edit count with a longest common subsequence worked out
 * here by a plain table, and a huge pair covers the case where the diff gives up.
 */
#include "dictation/text_diff.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

// A side written as its tokens, with marked ones in [brackets].
static QString shown(const QList<TextDiff::Token> &tokens)
{
    QString out;
    for (const auto &t : tokens)
        out += t.marked ? '[' + t.text + ']' : t.text;
    return out;
}

// Ignores the marks, so the result equals the source text only if no character was dropped,
// doubled or normalised.
static QString joined(const QList<TextDiff::Token> &tokens)
{
    QString out;
    for (const auto &t : tokens)
        out += t.text;
    return out;
}

class TextDiffTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls marks() once for each row added here, pairing the two by the _data suffix.
    void marks_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("oldShown");
        QTest::addColumn<QString>("newShown");
        QTest::newRow("identical") << "same words here" << "same words here" << "same words here" << "same words here";
        QTest::newRow("both empty") << "" << "" << "" << "";
        QTest::newRow("old empty") << "" << "new text" << "" << "[new] [text]";
        QTest::newRow("new empty") << "old text" << "" << "[old] [text]" << "";
        QTest::newRow("punctuation sticks to its word") << "Hello, world" << "Hello world" << "[Hello,] world"
                                                        << "[Hello] world";
        QTest::newRow("removed word, spaces unmarked") << "one two three" << "one three" << "one [two] three"
                                                       << "one three";
        // The whitespace tokens differ, yet a change of whitespace alone shows no mark on either
        // side.
        QTest::newRow("two spaces") << "a b" << "a  b" << "a b" << "a  b";
        QTest::newRow("line break") << "a b" << "a\nb" << "a b" << "a\nb";
        QTest::newRow("case counts") << "hello" << "Hello" << "[hello]" << "[Hello]";
        // Composed and decomposed accents compare as equal, but each side keeps its own spelling
        // in its tokens.
        QTest::newRow("canonically equal") << QString::fromUtf8("caf\u00e9 ok") << QString::fromUtf8("cafe\u0301 ok")
                                           << QString::fromUtf8("caf\u00e9 ok") << QString::fromUtf8("cafe\u0301 ok");
        QTest::newRow("inserted run broken at spaces") << "a d" << "a b c d" << "a d" << "a [b] [c] d";
        QTest::newRow("no-break space is whitespace") << QString::fromUtf8("a\u00a0b") << QString::fromUtf8("a\u00a0c")
                                                      << QString::fromUtf8("a\u00a0[b]") << QString::fromUtf8("a\u00a0[c]");
    }
    void marks()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QString, oldShown);
        QFETCH(QString, newShown);
        const TextDiff diff(oldText, newText);
        QCOMPARE(shown(diff.oldTokens()), oldShown);
        QCOMPARE(shown(diff.newTokens()), newShown);
    }

    // Combining marks, emoji with modifiers and CR LF stay whole inside one
    // token, and every character of both texts comes back unchanged.
    void keepsEveryCharacter_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QStringList>("oldTokens");
        QTest::newRow("combining marks") << QString::fromUtf8("Zoe\u0308 n\u0303o") << QString::fromUtf8("Zoe\u0308 si")
                                         << QStringList{QString::fromUtf8("Zoe\u0308"), " ", QString::fromUtf8("n\u0303o")};
        QTest::newRow("emoji with skin tone") << QString::fromUtf8("ok \U0001F44D\U0001F3FD!") << "ok"
                                              << QStringList{"ok", " ", QString::fromUtf8("\U0001F44D\U0001F3FD!")};
        QTest::newRow("CR LF") << "one\r\ntwo" << "one\r\nthree" << QStringList{"one", "\r\n", "two"};
    }
    void keepsEveryCharacter()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QStringList, oldTokens);
        QCOMPARE(TextDiff::tokens(oldText), oldTokens);
        const TextDiff diff(oldText, newText);
        QCOMPARE(joined(diff.oldTokens()), oldText);
        QCOMPARE(joined(diff.newTokens()), newText);
    }

    // The rich text keeps whitespace and escapes markup; only changed words
    // carry a style. Removed words are red, and their strike ranges count
    // positions in the shown document, where a line break (CR LF too) is one.
    void richText()
    {
        const TextDiff diff("a <b> x", "a <b>  y\n");
        const TextDiff::Piece old = diff.oldMarked();
        QVERIFY(old.text.contains("white-space: pre-wrap"));
        QVERIFY(old.text.contains("a &lt;b&gt; <span style=\"color: #bf382b;\">x</span>"));
        // Strike ranges are pairs of start and end, the end exclusive. The x stands at position 6,
        // as an escaped bracket still counts as one character, so it gives 6, 7.
        QCOMPARE(old.struck, (QList<int>{6, 7}));
        // Shown positions: a 0, break 1, b 2, space 3, x 4, break 5, y 6, space 7, zz 8 and 9. So
        // x gives 4, 5 and zz gives 8, 10; counting CR LF as two would shift both.
        QCOMPARE(TextDiff("a\r\nb x\ny zz", "a\r\nb\ny").oldMarked().struck, (QList<int>{4, 5, 8, 10}));
        const QString now = diff.newMarked(QColor(0, 0, 255));
        QVERIFY(now.contains("a &lt;b&gt;  <span style=\"background-color: #d6d6ff;\">y</span><br>"));
        QCOMPARE(TextDiff(" same ", " same ").oldMarked().text.count("<span"), 0);
    }

    // Random pairs: the marks are a shortest edit script. Kept words read the
    // same on both sides, and the number of edits is what the longest common
    // subsequence of the tokens allows.
    void shortestEditScript()
    {
        QRandomGenerator random(7);
        const QStringList words{"a", "b", "c", "d"};
        const auto text = [&](int count) {
            QStringList out;
            for (int i = 0; i < count; ++i)
                out << words.at(random.bounded(int(words.size())));
            // About one text in four is joined with double spaces, so pairs also differ in their
            // whitespace tokens. A count of 0 gives an empty text.
            return out.join(random.bounded(4) == 0 ? "  " : " ");
        };
        for (int round = 0; round < 400; ++round) {
            const QString oldText = text(random.bounded(30));
            const QString newText = text(random.bounded(30));
            const QStringList a = TextDiff::tokens(oldText);
            const QStringList b = TextDiff::tokens(newText);
            // common[i][j] is the length of the longest common subsequence of a from i on and b
            // from j on. The extra row and column of zeros stand for a side used up; filling runs
            // backwards because a cell reads i + 1 and j + 1.
            std::vector<std::vector<int>> common(size_t(a.size() + 1), std::vector<int>(size_t(b.size() + 1), 0));
            for (qsizetype i = a.size() - 1; i >= 0; --i)
                for (qsizetype j = b.size() - 1; j >= 0; --j)
                    common[size_t(i)][size_t(j)] = a[i] == b[j] ? common[size_t(i + 1)][size_t(j + 1)] + 1
                                                                : std::max(common[size_t(i + 1)][size_t(j)],
                                                                           common[size_t(i)][size_t(j + 1)]);
            const TextDiff diff(oldText, newText);
            QVERIFY(diff.isMarked());
            // A kept token uses up one on each side; the rest are edits. For "one two three"
            // against "one three" that is 5 + 3 - 2 * 3 = 2: the word and one space, though only
            // the word is marked.
            QCOMPARE(diff.edits(), int(a.size() + b.size()) - 2 * common[0][0]);
            QStringList keptOld, keptNew;
            // Whitespace is skipped, since it stays unmarked even where it was edited and so may
            // differ between the sides.
            for (const auto &t : diff.oldTokens())
                if (!t.marked && !t.text.trimmed().isEmpty())
                    keptOld << t.text;
            for (const auto &t : diff.newTokens())
                if (!t.marked && !t.text.trimmed().isEmpty())
                    keptNew << t.text;
            QCOMPARE(keptOld, keptNew);
        }
    }

    // Texts far too different to mark within the search's budget are shown
    // without marks, every character kept.
    void overBudgetIsUnmarked()
    {
        QStringList a, b;
        // The sides share no word, only the 59999 spaces between words, so a shortest script would
        // need 120000 edits.
        for (int i = 0; i < 60000; ++i) {
            a << QString("x%1").arg(i);
            b << QString("y%1").arg(i);
        }
        const TextDiff diff(a.join(' '), b.join(' '));
        QVERIFY(!diff.isMarked());
        // Zero edits do not mean equal texts here; isMarked() tells the two cases apart.
        QCOMPARE(diff.edits(), 0);
        QCOMPARE(diff.oldMarked().text.count("<span"), 0);
        QVERIFY(diff.oldMarked().struck.isEmpty());
        QCOMPARE(joined(diff.newTokens()), b.join(' '));
    }
};

QTEST_GUILESS_MAIN(TextDiffTest)
#include "test_text_diff.moc"
