#pragma once
#include <QString>

class QAbstractItemModel;
class QQuickItem;

// The rows of a view that makes an item per row of its model (a ListView,
// which makes only the rows on screen, or a Repeater), as what moves the
// keyboard through them sees them: by place and by key.
namespace ViewRows {

// Whether the item is a list that makes the rows on screen (a ListView or
// a GridView).
bool isList(const QQuickItem *item);

// The view's model when it is an item model, else null.
QAbstractItemModel *modelOf(const QQuickItem *view);
// The role of the model's row keys ("key"), -1 when it has none.
int keyRole(const QAbstractItemModel *model);
// The key of the row at `index`; empty without keys.
QString keyAt(const QAbstractItemModel *model, int index);
// Where the row with `key` is now, -1 when it is gone.
int indexOf(const QAbstractItemModel *model, const QString &key);
// How many rows the view has.
int count(const QQuickItem *view);

// The item of the row at `index`, made now: a list is moved just enough to
// show it. Null when there is none.
QQuickItem *rowAt(QQuickItem *view, int index);
// The row of a list that `item` is in (the list's own child), and the list;
// null when the item is in no row (nor in the list's header or footer).
QQuickItem *rowAround(QQuickItem *item, QQuickItem **list);
// The place of a row of the list, -1 when it is not one of its rows.
int indexOfRow(QQuickItem *list, QQuickItem *row);

// The stops Tab comes to inside `item` (itself first), in their order: the
// `nth` of them, counted from 0; null when there are not so many.
QQuickItem *stopIn(QQuickItem *item, int nth = 0);
// Which of the stops inside `item` `stop` is, -1 when it is none of them.
int stopNumber(QQuickItem *item, const QQuickItem *stop);

} // namespace ViewRows
