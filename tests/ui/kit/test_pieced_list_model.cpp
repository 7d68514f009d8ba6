#include "ui/kit/pieced_list_model.h"

#include <QSignalSpy>
#include <QElapsedTimer>
#include <QtTest>

namespace {

// Rows of nothing, as many as asked for.
class Rows : public PiecedListModel
{
public:
    void show(qsizetype total) { replaceRows([] {}, total); }
    QVariant data(const QModelIndex &, int) const override { return {}; }
};

} // namespace

class PiecedListModelTest : public QObject
{
    Q_OBJECT

private slots:
    // A long list reaches its view a piece per turn of the event loop, each
    // piece after the first as many rows as the view made in half a frame
    // the turn before: a view slow to make its rows (rich text) gets a few
    // at a time, a quick one many.
    void piecesAreWhatTheViewMakesInHalfAFrame_data()
    {
        QTest::addColumn<int>("msPerRow");
        QTest::newRow("rows of rich text") << 2;
        QTest::newRow("rows that cost nothing") << 0;
    }
    void piecesAreWhatTheViewMakesInHalfAFrame()
    {
        QFETCH(int, msPerRow);
        Rows rows;
        QList<int> pieces;
        // The view makes a delegate for each row as the rows come in.
        connect(&rows, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
            pieces << last - first + 1;
            // Making the rows costs the thread this long, as a view's
            // delegates would: busy, not asleep.
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < msPerRow * (last - first + 1)) {
            }
        });
        const int total = 400;
        rows.show(total);
        QCOMPARE(rows.rowCount(), int(PiecedListModel::kRowsPerPiece));
        QTRY_COMPARE(rows.rowCount(), total);
        QVERIFY(pieces.size() > 2);
        if (msPerRow > 0) {
            // After the first piece told what a row costs.
            const int most = int(PiecedListModel::kPieceMs) / msPerRow;
            for (qsizetype i = 1; i < pieces.size(); ++i)
                QVERIFY2(pieces[i] <= most, qPrintable(QString("piece %1 of %2 rows").arg(i).arg(pieces[i])));
        } else {
            QVERIFY(*std::max_element(pieces.cbegin(), pieces.cend()) > PiecedListModel::kRowsPerPiece);
        }

        // A new text starts over with a first piece.
        pieces.clear();
        rows.show(20);
        QCOMPARE(rows.rowCount(), int(PiecedListModel::kRowsPerPiece));
        QTRY_COMPARE(rows.rowCount(), 20);
    }
};

QTEST_MAIN(PiecedListModelTest)
#include "test_pieced_list_model.moc"
