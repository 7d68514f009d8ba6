#include "ui/kit/pieced_list_model.h"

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
    endResetModel();
    if (shown_ < total_ && !moreQueued_) {
        moreQueued_ = true;
        QTimer::singleShot(0, this, &PiecedListModel::showMore);
    }
}

void PiecedListModel::showMore()
{
    moreQueued_ = false;
    if (shown_ >= total_)
        return;
    const qsizetype next = std::min(total_, shown_ + rowsPerPiece_);
    beginInsertRows({}, int(shown_), int(next - 1));
    shown_ = next;
    endInsertRows();
    if (shown_ < total_) {
        moreQueued_ = true;
        QTimer::singleShot(0, this, &PiecedListModel::showMore);
    }
}
