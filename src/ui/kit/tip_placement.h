#pragma once
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QQuickItem;

// Where a help tip (ToolTipText.qml) is drawn: above or below its control,
// never beside it, so that nothing of the control's row lies under it; clear
// of the text fields of its window, so that it hides nothing being typed;
// and inside its window. Measures are in the window's coordinates.
namespace TipPlacement {

constexpr double gap = 6;      // between the control (or a field) and the tip
constexpr double margin = 2;   // kept from the window's edges
// A field taller than this (a page's editor) is kept clear of only where
// some place allows it: a tip may have to lie over it.
constexpr double shortField = 48;

// The tip's top left for a control at `control` in a window `window`, the
// tip `tip` large, keeping clear of `fields`. Centred on the control and
// right next to it where it can be, above before below; else as near as it
// can be beyond the fields in its way. Where no place inside the window is
// clear of the fields, the short fields alone are kept clear of, and then
// none: above where the window has room, else below.
QPointF place(const QRectF &control, const QSizeF &tip, const QRectF &window, const QList<QRectF> &fields);

// The text fields a user can type into shown in the item's window, in its
// coordinates, each cut to what its clipping parents let show.
QList<QRectF> fieldsAround(QQuickItem *item);

} // namespace TipPlacement
