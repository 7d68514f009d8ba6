// Pasting through the clipboard on an in-memory board: what is written, what
// comes back after the hold, and each way it can fail.
#include "dictation/paste_transaction.h"
#include "fake_dictation.h"
#include "fake_speech.h"

#include <QTest>

using Result = PasteTransaction::Result;
using Kind = Result::Kind;
using Item = PasteBoard::Item;

namespace {

// One item in two formats: a restore that brought back only the plain text would fail the
// comparison.
const Item rich{{"text/html", "<b>saved</b>"}, {"text/plain", "saved"}};
// Binary content with its length given, which comes back equal only if the bytes are not passed
// through a text conversion.
const Item image{{"image/png", QByteArray("\x89PNG", 4)}};

// One paste with everything it depends on. Time moves only through clock.advance, and result stays
// empty until the transaction reports its end, so a test can look at the board at any moment of
// the hold. The callbacks capture this, so a Run has to outlive its paste.
struct Run
{
    MemoryPasteBoard board;
    ManualClock clock;
    QObject context;
    std::optional<Result> result;
    QList<QList<Item>> seenAtPost;  // the board when the keys went out
    bool canPaste = true;
    bool postOk = true;

    void paste(const QString &text, double hold = 0.6)
    {
        PasteTransaction::paste(
            text, board, hold, [this] { return canPaste; },
            [this] {
                // Copies the board at the moment the keys would go out, since the restore later
                // replaces what was written. Returning postOk lets a test pretend that the keys
                // could not be sent.
                seenAtPost << board.items;
                return postOk;
            },
            clock, &context, [this](Result r) { result = r; });
    }
};

} // namespace

// Each test drives PasteTransaction::paste through its steps: save the board, write the text, send
// the keys, hold, and put the saved items back.
class TestPasteTransaction : public QObject
{
    Q_OBJECT
private slots:
    void pasteAndRestore_data()
    {
        QTest::addColumn<QList<Item>>("before");
        QTest::newRow("several formats") << QList<Item>{rich};
        QTest::newRow("several items") << QList<Item>{rich, image};
        // Restoring an empty board means emptying it again, not leaving the dictated words there.
        QTest::newRow("empty board") << QList<Item>{};
    }
    void pasteAndRestore()
    {
        QFETCH(QList<Item>, before);
        Run run;
        run.board.items = before;
        run.paste("dictated words");
        QCOMPARE(run.seenAtPost.size(), 1);
        // The second format is the hint that KDE's clipboard manager reads to keep an entry out of
        // its history.
        const Item written{{"text/plain", "dictated words"}, {"x-kde-passwordManagerHint", "secret"}};
        QCOMPARE(run.seenAtPost.first(), QList<Item>{written});
        QVERIFY(!run.result);  // still holding
        // The hold is 0.6 s: at 0.59 nothing has been reported yet, and 0.59 + 0.02 = 0.61 is past
        // it.
        run.clock.advance(0.59);
        QVERIFY(!run.result);
        run.clock.advance(0.02);
        QCOMPARE(run.result, (Result{Kind::posted, true}));
        QCOMPARE(run.board.items, before);
    }

    // A change to the board during the hold belongs to the user, so the saved items are not
    // written over it and the result says restored: false.
    void aCopyDuringTheHoldStays()
    {
        Run run;
        run.board.items = {rich};
        run.paste("words");
        run.board.copy("copied meanwhile");
        run.clock.advance(1);
        QCOMPARE(run.result, (Result{Kind::posted, false}));
        QCOMPARE(run.board.text(), QString("copied meanwhile"));
    }

    void aSecondPasteDuringTheHoldIsBusy()
    {
        Run run;
        run.paste("first", 5);
        std::optional<Result> second;
        // The answer is there without a step of the clock, and the board still holds "first": a
        // busy call writes nothing and leaves the running paste alone.
        PasteTransaction::paste("second", run.board, 0, {}, [] { return true; }, run.clock, &run.context,
                                [&](Result r) { second = r; });
        QCOMPARE(second, (Result{Kind::busy}));
        QCOMPARE(run.board.text(), QString("first"));
        run.clock.advance(5);
        QCOMPARE(run.result, (Result{Kind::posted, true}));
        // Free again once the first is done.
        run.result.reset();
        run.paste("third", -1);  // a negative hold is none
        run.clock.advance(0);
        QCOMPARE(run.result, (Result{Kind::posted, true}));
    }

    // The posted column tells whether the callback that sends the keys was reached, not whether it
    // succeeded. In the row "keys not posted" it runs and returns false, so the column is true.
    void failures_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("posted");
        QTest::newRow("unreadable format") << "unreadable" << int(Kind::clipboardUnavailable) << false;
        QTest::newRow("target changed") << "target" << int(Kind::targetChanged) << false;
        QTest::newRow("write refused") << "write" << int(Kind::clipboardUnavailable) << false;
        QTest::newRow("keys not posted") << "keys" << int(Kind::eventUnavailable) << true;
        QTest::newRow("restore refused") << "restore" << int(Kind::posted) << true;
    }
    void failures()
    {
        QFETCH(QString, trouble);
        QFETCH(int, kind);
        QFETCH(bool, posted);
        Run run;
        run.board.items = {rich};
        if (trouble == "unreadable")
            run.board.unreadable = {"text/html"};
        run.canPaste = trouble != "target";
        run.board.refuseWrites = trouble == "write";
        // Lets the first write, the pasted text, through and refuses the next one, the restore.
        if (trouble == "restore")
            run.board.refuseWritesAfter = 1;
        run.postOk = trouble != "keys";
        const qint64 changesBefore = run.board.changes;
        run.paste("words");
        run.clock.advance(1);
        QVERIFY(run.result);
        QCOMPARE(int(run.result->kind), kind);
        QCOMPARE(run.seenAtPost.size(), posted ? 1 : 0);
        if (trouble == "restore") {
            // The paste still counts as posted, because the keys went out. Only restored tells
            // that the user's items were lost.
            QVERIFY(!run.result->restored);
            QVERIFY(run.board.items.isEmpty());
        } else if (trouble == "write") {
            QVERIFY(run.board.items.isEmpty());  // cleared, and the saved items could not be written back either
        } else {
            QCOMPARE(run.board.items, QList<Item>{rich});
        }
        // Equal contents could also come from a write followed by a restore. The unchanged counter
        // proves that the board was not written at all.
        if (trouble == "unreadable" || trouble == "target")
            QCOMPARE(run.board.changes, changesBefore);  // untouched
    }

    void resultTexts()
    {
        QCOMPARE((Result{Kind::posted, true}).text(), QString("posted(restored: true)"));
        QCOMPARE((Result{Kind::posted, false}).text(), QString("posted(restored: false)"));
        QCOMPARE((Result{Kind::eventUnavailable}).text(), QString("eventUnavailable"));
    }

    // The class is matched by its start, ignoring case: "COM.AnyDesk.Anydesk" gets the 5 s of
    // remote desktop clients, while "my-remmina" has the name further on and gets the ordinary 0.6
    // s, as does an empty class.
    void holdByWindowClass_data()
    {
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<double>("hold");
        QTest::newRow("Remmina") << "Remmina" << 5.0;
        QTest::newRow("xfreerdp") << "xfreerdp" << 5.0;
        QTest::newRow("flatpak id in capitals") << "COM.AnyDesk.Anydesk" << 5.0;
        QTest::newRow("Wfica") << "Wfica" << 5.0;
        QTest::newRow("a prefix further on") << "my-remmina" << 0.6;
        QTest::newRow("a text editor") << "gedit" << 0.6;
        QTest::newRow("none") << "" << 0.6;
    }
    void holdByWindowClass()
    {
        QFETCH(QString, windowClass);
        QFETCH(double, hold);
        QCOMPARE(PasteTransaction::holdSeconds(windowClass), hold);
    }
};

QTEST_GUILESS_MAIN(TestPasteTransaction)
#include "test_paste_transaction.moc"
