/*
 * Sorts the target's children by y, so that sibling order follows their place down the view. A
 * change of children only restarts later_, whose turn runs order(); setTarget() also runs it at
 * once.
 */
#include "ui/kit/items_in_order.h"

#include <algorithm>

ItemsInOrder::ItemsInOrder(QObject *parent)
    : QObject(parent)
{
    connect(&later_, &NextTurn::turn, this, &ItemsInOrder::order);
}

void ItemsInOrder::setTarget(QQuickItem *target)
{
    if (target_ == target)
        return;
    disconnect(watch_);
    target_ = target;
    if (target_)
        watch_ = connect(target_, &QQuickItem::childrenChanged, &later_, &NextTurn::restart);
    emit targetChanged();
    order();
}

bool ItemsInOrder::order()
{
    if (!target_)
        return false;
    const QList<QQuickItem *> items = target_->childItems();
    QList<QQuickItem *> down = items;
    // Stable, so children at the same y keep their present order.
    std::stable_sort(down.begin(), down.end(), [](const QQuickItem *a, const QQuickItem *b) { return a->y() < b->y(); });
    if (down == items)
        return false;
    // Each item goes just after one already placed, so a single pass from the top is enough.
    for (qsizetype i = 1; i < down.size(); ++i)
        down.at(i)->stackAfter(down.at(i - 1));
    return true;
}
