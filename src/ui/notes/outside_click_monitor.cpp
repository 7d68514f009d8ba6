/*
 * Turns mouse presses seen by an application-wide event filter into a close signal. Entering a
 * scene with a window installs the filter and leaving it removes it. Each left or right press sent
 * to a window is then tested against the keep rectangles in item coordinates. The filter returns
 * false on every path, so it only observes.
 */
#include "ui/notes/outside_click_monitor.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickWindow>

OutsideClickMonitor::OutsideClickMonitor(QQuickItem *parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

OutsideClickMonitor::~OutsideClickMonitor()
{
    install(false);
}

void OutsideClickMonitor::setKeep(const QList<QRectF> &keep)
{
    if (keep == keep_)
        return;
    keep_ = keep;
    emit keepChanged();
}

QVariantList OutsideClickMonitor::keepList() const
{
    QVariantList list;
    for (const auto &rect : keep_)
        list << rect;
    return list;
}

void OutsideClickMonitor::setKeepList(const QVariantList &keep)
{
    QList<QRectF> rects;
    for (const auto &value : keep)
        rects << value.toRectF();
    setKeep(rects);
}

bool OutsideClickMonitor::inside(const QList<QRectF> &keep, const QPointF &point)
{
    for (const auto &r : keep) {
        // Written out because QRectF::contains also accepts the right and bottom edges: for a span
        // from 0 to 10, x = 0 is inside and x = 10 is not.
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom())
            return true;
    }
    return false;
}

void OutsideClickMonitor::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        install(value.window != nullptr);
}


void OutsideClickMonitor::install(bool on)
{
    // Does nothing when the state is already right, as when the item moves straight from one
    // window to another, or when no application object exists to hold the filter.
    if (on == installed_ || !QCoreApplication::instance())
        return;
    installed_ = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool OutsideClickMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // The window's own press, not its deliveries to items.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWindowType())
        return false;
    const auto *press = static_cast<QMouseEvent *>(event);
    if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton)
        return false;
    // Scene positions compare only within the item's own window, so a press in another window
    // skips the rectangles and counts as outside.
    if (static_cast<QWindow *>(watched) == window() && inside(keep_, mapFromScene(press->scenePosition())))
        return false;
    // Queued, so close is emitted from the event loop and not while the filter is still holding up
    // the press.
    QMetaObject::invokeMethod(this, &OutsideClickMonitor::close, Qt::QueuedConnection);
    return false;
}
