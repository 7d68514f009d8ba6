#include "ui/kit/view_rows.h"

#include <QAbstractItemModel>
#include <QQuickItem>

namespace ViewRows {

namespace {

// QQuickItemView's PositionMode: the least move that shows the row.
constexpr int kContain = 4;
// How many moves of a list may go to reach a row (see rowAt).
constexpr int kMovesToARow = 8;

bool isStop(const QQuickItem *item)
{
    return item->activeFocusOnTab() && item->isVisible() && item->isEnabled();
}

// The stops inside `item`, in their order.
void collectStops(QQuickItem *item, QList<QQuickItem *> &stops)
{
    if (!item->isVisible())
        return;
    if (isStop(item))
        stops << item;
    for (QQuickItem *child : item->childItems())
        collectStops(child, stops);
}

} // namespace

bool isList(const QQuickItem *item)
{
    return item && item->inherits("QQuickItemView");
}

QAbstractItemModel *modelOf(const QQuickItem *view)
{
    return view ? qobject_cast<QAbstractItemModel *>(view->property("model").value<QObject *>()) : nullptr;
}

int keyRole(const QAbstractItemModel *model)
{
    return model ? model->roleNames().key(QByteArrayLiteral("key"), -1) : -1;
}

QString keyAt(const QAbstractItemModel *model, int index)
{
    const int role = keyRole(model);
    if (role < 0 || index < 0 || index >= model->rowCount())
        return {};
    return model->data(model->index(index, 0), role).toString();
}

int indexOf(const QAbstractItemModel *model, const QString &key)
{
    const int role = keyRole(model);
    if (role < 0 || key.isEmpty())
        return -1;
    const int rows = model->rowCount();
    for (int i = 0; i < rows; ++i) {
        if (model->data(model->index(i, 0), role).toString() == key)
            return i;
    }
    return -1;
}

int count(const QQuickItem *view)
{
    return view ? view->property("count").toInt() : 0;
}

QQuickItem *rowAt(QQuickItem *view, int index)
{
    if (!view || index < 0 || index >= count(view))
        return nullptr;
    QQuickItem *row = nullptr;
    if (isList(view)) {
        // A list places a row it has not made by an estimate from the rows it
        // has made, which rows of other heights (a day's title, a row not
        // made yet standing in) can put far off: the list moves to where the
        // estimate says and the row is not among those made there, nor
        // anywhere. Each move makes the rows where it comes to, which mends
        // the estimate, so the row is reached within a few.
        for (int move = 0; !row && move < kMovesToARow; ++move) {
            QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, kContain));
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
        }
    } else {
        QMetaObject::invokeMethod(view, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
    }
    return row;
}

QQuickItem *rowAround(QQuickItem *item, QQuickItem **list)
{
    for (QQuickItem *up = item; up && up->parentItem(); up = up->parentItem()) {
        QQuickItem *content = up->parentItem();
        QQuickItem *view = content->parentItem();
        if (!isList(view) || view->property("contentItem").value<QQuickItem *>() != content)
            continue;
        if (up == view->property("headerItem").value<QQuickItem *>()
            || up == view->property("footerItem").value<QQuickItem *>())
            return nullptr;
        if (list)
            *list = view;
        return up;
    }
    return nullptr;
}

int indexOfRow(QQuickItem *list, QQuickItem *row)
{
    if (!isList(list) || !row)
        return -1;
    int index = -1;
    const QPointF middle = row->position() + QPointF(row->width() / 2, row->height() / 2);
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, middle.x()),
                              Q_ARG(qreal, middle.y()));
    return index;
}

QQuickItem *stopIn(QQuickItem *item, int nth)
{
    QList<QQuickItem *> stops;
    if (item)
        collectStops(item, stops);
    return stops.value(nth);
}

int stopNumber(QQuickItem *item, const QQuickItem *stop)
{
    QList<QQuickItem *> stops;
    if (item)
        collectStops(item, stops);
    return int(stops.indexOf(const_cast<QQuickItem *>(stop)));
}

} // namespace ViewRows
