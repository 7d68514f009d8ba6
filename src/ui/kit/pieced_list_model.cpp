/*
 * Lets the rows of a list model out in pieces. replaceRows() shows the first piece and queues
 * showMore(), which queues itself again until shown_ reaches total_. Both use moreQueued_ so that
 * only one call is pending.
 */
#include "ui/kit/pieced_list_model.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

int PiecedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(shown_);
}

bool PiecedListModel::isShown(const QModelIndex &index) const
{
    return index.isValid() && !index.parent().isValid() && index.row() < shown_;
}

void PiecedListModel::replaceRows(const std::function<void()> &swap, qsizetype total)
{
    beginResetModel();
    swap();
    total_ = total;
    shown_ = std::min(total_, rowsPerPiece_);
    nextPiece_ = rowsPerPiece_;
    endResetModel();
    if (shown_ < total_ && !moreQueued_) {
        moreQueued_ = true;
        QTimer::singleShot(0, this, &PiecedListModel::showMore);
    }
}

void PiecedListModel::showMore()
{
    moreQueued_ = false;
    // A call queued for earlier rows can arrive after a replacement that already shows whole.
    if (shown_ >= total_)
        return;
    const qsizetype next = std::min(total_, shown_ + nextPiece_);
    const qsizetype piece = next - shown_;
    QElapsedTimer made;
    made.start();
    beginInsertRows({}, int(shown_), int(next - 1));
    shown_ = next;
    endInsertRows();
    // Sized so that the next piece takes about kPieceMs (a view with no
    // delegates for it costs nothing, and pieces grow to the most).
    const double ms = double(made.nsecsElapsed()) / 1e6;
    const double fits = ms > 0 ? double(piece) * kPieceMs / ms : double(kMostRowsPerPiece);
    // Eight rows made in 32 ms make the next piece 2 rows; in 2 ms 32 would fit, but growth stops
    // at double, 16. At least one row keeps the chain moving.
    nextPiece_ = std::clamp(qsizetype(fits), qsizetype(1), std::min(kMostRowsPerPiece, piece * 2));
    if (shown_ < total_) {
        moreQueued_ = true;
        QTimer::singleShot(0, this, &PiecedListModel::showMore);
    }
}
