#pragma once
#include <QAbstractListModel>

#include <functional>

// A list model whose rows reach the view a piece at a time: the first
// kRowsPerPiece at once, then one more piece per turn of the event loop. A
// view making a delegate for each row (a Repeater inside a scrolling column)
// then never spends more than a frame on a long text, and a short one shows
// whole at once. The view makes a piece's delegates as the piece comes in, so
// each piece after the first is sized by what the one before cost: rows as
// cheap as plain lines come many at a time, rows of rich text a few.
class PiecedListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr qsizetype kRowsPerPiece = 8;
    // What making one piece may take, in milliseconds: half a frame.
    static constexpr double kPieceMs = 8;
    static constexpr qsizetype kMostRowsPerPiece = 240;
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    // Every row has reached the view (no piece is still to come).
    bool whole() const { return shown_ >= total_; }

protected:
    // How many rows the first piece holds (kRowsPerPiece unless set).
    void setRowsPerPiece(qsizetype rows) { rowsPerPiece_ = rows; }
    // Replaces every row: `swap` puts the new rows in place (the view is
    // reset around it), `total` is how many there are.
    void replaceRows(const std::function<void()> &swap, qsizetype total);
    bool isShown(const QModelIndex &index) const;

private:
    void showMore();

    qsizetype rowsPerPiece_ = kRowsPerPiece;
    // The next piece after the first, as the last one cost.
    qsizetype nextPiece_ = kRowsPerPiece;
    qsizetype total_ = 0;
    qsizetype shown_ = 0;
    bool moreQueued_ = false;
};
