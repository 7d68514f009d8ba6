/*
 * Checks how enhanced notes in Markdown are cut into typed blocks, and how the stretch of a line
 * that repeats the user's own notes is found and styled. Two data tables feed the block and span
 * functions directly. The later tests go through line(), which splits a cleaned line into runs,
 * and through EnhancedTextModel, which joins both steps and hands each row to a view as a map
 * under Qt::UserRole + 1. Long notes fill the model over several turns of the event loop, so their
 * final row count has to be waited for.
 */
#include "ui/notes/enhanced_text.h"

#include "agents/long_reply.h"

#include <QTest>

using namespace EnhancedText;

// Lets the table below hold the expected blocks in a typed column, which QFETCH reads back by the
// same type.
Q_DECLARE_METATYPE(QList<EnhancedText::Block>)

// The blocks of enhanced notes and the user's own words found in each line.
class EnhancedTextTest : public QObject
{
    Q_OBJECT

    static QString marked(const QString &line, const QString &notes)
    {
        // The span counts characters in the line as passed in, so mid() returns the stretch with
        // its own capitals and punctuation. The marker text keeps "no match" apart from any
        // stretch.
        const auto span = EnhancedText::mineSpan(line, wordSets(notes));
        return span ? line.mid(span->start, span->length) : QStringLiteral("<none>");
    }

private slots:
    void blockKinds_data()
    {
        using K = Block::Kind;
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QList<Block>>("expected");
        QTest::newRow("empty") << "" << QList<Block>{};
        QTest::newRow("blank lines take no block") << "  \n\t\n" << QList<Block>{};
        QTest::newRow("heading") << "## Goals" << QList<Block>{{0, K::heading, "Goals"}};
        QTest::newRow("heading between number signs") << "# Goals #" << QList<Block>{{0, K::heading, "Goals"}};
        QTest::newRow("open task") << "- [ ] call Ana" << QList<Block>{{0, K::task, "call Ana"}};
        QTest::newRow("ticked task") << "- [x] sent" << QList<Block>{{0, K::task, "sent"}};
        // Only a small x counts as a tick. With a capital the line falls back to a bullet, and the
        // brackets stay in its text.
        QTest::newRow("capital X is a bullet") << "- [X] sent" << QList<Block>{{0, K::bullet, "[X] sent"}};
        QTest::newRow("bullets") << "- one\n* two"
                                 << QList<Block>{{0, K::bullet, "one"}, {1, K::bullet, "two"}};
        QTest::newRow("numbered line is a paragraph") << "1. first" << QList<Block>{{0, K::paragraph, "1. first"}};
        // The id counts blocks, not lines: "- point" stands on the third line but gets id 1.
        QTest::newRow("ids skip blank lines, lines are trimmed")
            << "\t Intro \n\n   - point" << QList<Block>{{0, K::paragraph, "Intro"}, {1, K::bullet, "point"}};
    }
    void blockKinds()
    {
        QFETCH(QString, markdown);
        QFETCH(QList<Block>, expected);
        QCOMPARE(EnhancedText::blocks(markdown), expected);
    }

    void ownWords_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("widened over the words between, with the full stop")
            << "ship beta friday" << "We will ship the beta on Friday." << "ship the beta on Friday.";
        // "budget" and "review" carry the match in any order and case; "Q3" then pulls the start
        // to the left, while "is due" stays out.
        QTest::newRow("short words of the note widen the stretch")
            << "Budget Review Q3" << "Q3 budget review is due" << "Q3 budget review";
        // This row and the next pin the threshold: 3 of 4 (0.75) passes and 2 of 3 (about 0.67)
        // does not.
        QTest::newRow("3 of 4 content words are enough")
            << "alpha beta gamma delta" << "alpha beta gamma here" << "alpha beta gamma";
        QTest::newRow("2 of 3 are not") << "alpha beta gamma" << "alpha beta only" << "<none>";
        QTest::newRow("apostrophes stay in words")
            << "don't forget Sam's deck" << "Don't forget Sam's deck!" << "Don't forget Sam's deck!";
        // "with" is missing from the line and does not prevent the match; "to" is taken in because
        // it lies between matched words.
        QTest::newRow("hyphens split words")
            << "follow-up with legal" << "Send the follow-up to legal today" << "follow-up to legal";
        QTest::newRow("a tie keeps the earlier note")
            << "launch plan\npricing plan" << "launch plan and pricing plan" << "launch plan";
        QTest::newRow("a comma is not taken") << "ship beta friday" << "ship beta friday, then rest" << "ship beta friday";
        QTest::newRow("a question mark is") << "ship beta friday" << "ship beta friday?" << "ship beta friday?";
        QTest::newRow("stop words of the note widen it")
            << "call the vendor about pricing" << "Please call the vendor about pricing soon"
            << "call the vendor about pricing";
        // Otherwise a note of a single word would claim every line that mentions it.
        QTest::newRow("one content word makes no note") << "budget" << "the budget" << "<none>";
        QTest::newRow("no notes") << "" << "anything at all" << "<none>";
        QTest::newRow("no words in the line") << "ship beta friday" << "— …" << "<none>";
    }
    void ownWords()
    {
        QFETCH(QString, notes);
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(marked(line, notes), expected);
    }

    void linesAreCleanedAndSplitIntoRuns()
    {
        const auto notes = wordSets("ship beta friday");
        // The ** and backtick marks go before the runs are cut, so the runs joined together give
        // the cleaned line, spaces included. The comma opens the next run.
        QCOMPARE(line("We **ship** the `beta` Friday, ok", notes),
                 (QList<Run>{{"We ", false}, {"ship the beta Friday", true}, {", ok", false}}));
        // Single asterisks and underscores are not treated as marks and stay in the text.
        QCOMPARE(line("*keep* _these_", notes), (QList<Run>{{"*keep* _these_", false}}));
        QCOMPARE(line("ship beta friday", {}), (QList<Run>{{"ship beta friday", false}}));
    }

    void modelEscapesBothTexts()
    {
        EnhancedTextModel model;
        model.setMine("ship beta friday");
        model.setMarkdown("# <i>Plan</i>\n- <b>ship</b> beta friday & more <img src=x>");
        QCOMPARE(model.rowCount(), 2);
        // Holds the model by reference and asks it anew on each call, so the same helper reads the
        // row again after the restyle below.
        const auto block = [&](int row) { return model.data(model.index(row), Qt::UserRole + 1).toMap(); };
        QCOMPARE(block(0).value("kind").toString(), QStringLiteral("heading"));
        QCOMPARE(block(0).value("text").toString(), QStringLiteral("<i>Plan</i>"));  // shown as plain text
        const QString styled = block(1).value("styled").toString();
        QVERIFY(!styled.contains("<b>"));
        QVERIFY(!styled.contains("<img"));
        // The user's stretch runs from "ship" to "friday", so the closing tag typed between them
        // lies inside it and has to be escaped there too.
        QVERIFY(styled.contains("ship&lt;/b&gt; beta friday"));
        QVERIFY(styled.contains("&amp; more &lt;img src=x&gt;"));
        // The three runs are "<b>", "ship</b> beta friday" and " & more <img src=x>".
        QCOMPARE(styled.count("<font"), 3);  // addition, the user's words, addition

        // Typing in the user's own notes restyles the rows where they stand:
        // the notes are not read again and the view keeps the rows it made.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset), changed(&model, &QAbstractItemModel::dataChanged);
        // With "ship" gone from the notes the stretch starts at "beta", so the styled text of row
        // 1 must change.
        model.setMine("beta friday");
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), 1);
        // A model filled from scratch is the yardstick: restyling in place must end in the same
        // text as building the rows anew.
        EnhancedTextModel fresh;
        fresh.setMine("beta friday");
        fresh.setMarkdown(model.markdown());
        const QString restyled = block(1).value("styled").toString();
        QCOMPARE(restyled, fresh.data(fresh.index(1), Qt::UserRole + 1).toMap().value("styled").toString());
        QVERIFY(restyled != styled);
    }

    // Runaway notes: their thousands of lines reach the view a piece at a
    // time, cut where a panel stops being readable, with a line saying so.
    void longNotesComeInPiecesAndCut()
    {
        QString markdown;
        // Stops at the first line that passes the limit, so the text is only just too long.
        for (int i = 0; markdown.size() <= LongReply::kShownChars; ++i)
            markdown += QStringLiteral("- point %1 of notes that go on and on\n").arg(i);
        EnhancedTextModel model;
        model.setMarkdown(markdown);
        // The first piece is there as soon as setMarkdown returns; the others need the event loop,
        // which QTRY_COMPARE runs.
        QCOMPARE(model.rowCount(), int(EnhancedTextModel::kRowsPerPiece));
        // Every line here is one bullet and so one row. The newlines in the head therefore count
        // the rows shown, and the closing message sits at index lines.
        const int lines = int(LongReply::head(markdown).count('\n'));
        QTRY_COMPARE(model.rowCount(), lines + 1);
        const QString last = model.data(model.index(lines), Qt::UserRole + 1).toMap().value("text").toString();
        QVERIFY2(last.contains("too long to show here") && last.contains("keeps it whole"), qPrintable(last));
        model.setMarkdown("# Short\n- one");
        // Two rows, not three: new notes replace the old rows at once and the closing message goes
        // with them.
        QCOMPARE(model.rowCount(), 2);
    }
};

QTEST_GUILESS_MAIN(EnhancedTextTest)
#include "test_enhanced_text.moc"
