#include "ui/kit/tip_placement.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <optional>

namespace TipPlacement {

namespace {

// The tip's top on one side, moved away from the control past each field in
// its way; none when it leaves the window first.
std::optional<double> sideTop(bool above, const QRectF &control, double x, const QSizeF &tip, const QRectF &window,
                              const QList<QRectF> &fields)
{
    double y = above ? control.top() - gap - tip.height() : control.bottom() + gap;
    for (;;) {
        if (y < window.top() + margin || y + tip.height() > window.bottom() - margin)
            return std::nullopt;
        const QRectF at(QPointF(x, y), tip);
        bool moved = false;
        for (const QRectF &field : fields) {
            if (!field.intersects(at))
                continue;
            y = above ? std::min(y, field.top() - gap - tip.height()) : std::max(y, field.bottom() + gap);
            moved = true;
        }
        if (!moved)
            return y;
    }
}

} // namespace

QPointF place(const QRectF &control, const QSizeF &tip, const QRectF &window, const QList<QRectF> &fields)
{
    // Centred on the control, pushed inside the window.
    double x = control.center().x() - tip.width() / 2;
    x = std::max(window.left() + margin, std::min(x, window.right() - margin - tip.width()));

    // A field the control lies in (a button inside a search box) is under
    // the control itself: the tip keeps clear of the others.
    QList<QRectF> all, shortOnes;
    for (const QRectF &field : fields) {
        if (field.isEmpty() || field.intersects(control))
            continue;
        all << field;
        if (field.height() <= shortField)
            shortOnes << field;
    }
    const double aboveTop = control.top() - gap - tip.height();
    const double belowTop = control.bottom() + gap;
    for (const QList<QRectF> *clearOf : {&all, &shortOnes}) {
        const auto above = sideTop(true, control, x, tip, window, *clearOf);
        const auto below = sideTop(false, control, x, tip, window, *clearOf);
        // The nearer of the two, above when both are as near.
        if (above && (!below || aboveTop - *above <= *below - belowTop))
            return {x, *above};
        if (below)
            return {x, *below};
    }
    return {x, aboveTop >= window.top() + margin ? aboveTop : belowTop};
}

namespace {

void collect(QQuickItem *item, QList<QRectF> &into)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if ((item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && item->isEnabled()
        && !item->property("readOnly").toBool()) {
        QRectF part = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        for (QQuickItem *up = item->parentItem(); up && !part.isEmpty(); up = up->parentItem())
            if (up->clip())
                part &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
        if (!part.isEmpty())
            into << part;
    }
    for (QQuickItem *child : item->childItems())
        collect(child, into);
}

} // namespace

QList<QRectF> fieldsAround(QQuickItem *item)
{
    QList<QRectF> found;
    if (item && item->window())
        collect(item->window()->contentItem(), found);
    return found;
}

} // namespace TipPlacement
