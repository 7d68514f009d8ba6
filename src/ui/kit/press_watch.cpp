/*
 * Filters the application's events for presses and signals those that fall outside the kept
 * rectangles. Entering a window installs the filter, while leaving it or being destroyed removes
 * it, and installed_ keeps the two calls paired. The filter returns false on every path, so it
 * only observes.
 */
#include "ui/kit/press_watch.h"

#include <QCoreApplication>
#include <QPointerEvent>
#include <QQuickWindow>

PressWatch::PressWatch(QQuickItem *parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

PressWatch::~PressWatch()
{
    install(false);
}

void PressWatch::setKeep(const QList<QRectF> &keep)
{
    if (keep == keep_)
        return;
    keep_ = keep;
    emit keepChanged();
}

QVariantList PressWatch::keepList() const
{
    QVariantList list;
    for (const auto &rect : keep_)
        list << rect;
    return list;
}

void PressWatch::setKeepList(const QVariantList &keep)
{
    QList<QRectF> rects;
    for (const auto &value : keep)
        rects << value.toRectF();
    setKeep(rects);
}

bool PressWatch::inside(const QList<QRectF> &keep, const QPointF &point)
{
    for (const auto &r : keep) {
        // QRectF::contains would also take the right and bottom edges. Here, in a 10 by 10
        // rectangle at the origin, (0, 0) is inside and (10, 5) is not.
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom())
            return true;
    }
    return false;
}

void PressWatch::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        install(value.window != nullptr);
}

void PressWatch::install(bool on)
{
    if (on == installed_ || !QCoreApplication::instance())
        return;
    installed_ = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool PressWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The window's own press, not its deliveries to items.
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::TouchBegin && type != QEvent::TabletPress)
        || !watched->isWindowType())
        return false;
    const auto *press = static_cast<QPointerEvent *>(event);
    if (press->points().isEmpty())
        return false;
    if (type != QEvent::TouchBegin) {
        // A touch event is no QSinglePointEvent and has no button, so this cast must stay behind
        // the type test.
        const Qt::MouseButton button = static_cast<const QSinglePointEvent *>(press)->button();
        if (button != Qt::LeftButton && button != Qt::RightButton)
            return false;
    }
    // Scene positions are relative to their own window, so the rectangles are compared only for a
    // press in this item's window.
    if (static_cast<QWindow *>(watched) == window()
        && inside(keep_, mapFromScene(press->points().first().scenePosition())))
        return false;
    QMetaObject::invokeMethod(this, &PressWatch::pressed, Qt::QueuedConnection);
    return false;
}
