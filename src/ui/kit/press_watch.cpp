#include "ui/kit/press_watch.h"

#include <QEvent>

PressWatch::~PressWatch()
{
    if (window_)
        window_->removeEventFilter(this);
}

void PressWatch::setWindow(QQuickWindow *window)
{
    if (window == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_)
        window_->installEventFilter(this);
    emit windowChanged();
}

bool PressWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        emit pressed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
