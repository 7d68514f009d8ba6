#pragma once
#include <QObject>
#include <QPointer>

#include <QQuickItem>

#include "ui/kit/next_turn.h"

// Keeps the children of `target` (a list's content: its header, the rows it
// has made, its footer) in their order down the view. Tab and the arrows go
// through items in the order they were put under their parent, and a list
// puts a row it makes after all those it made before: a row put in between
// rows shown, a page more of a group above another, a row scrolled back onto
// the screen would be reached after the rows below it. Once children come
// or go, they are put in order a turn later, when the list has placed them.
class ItemsInOrder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
public:
    explicit ItemsInOrder(QObject *parent = nullptr);

    QQuickItem *target() const { return target_; }
    void setTarget(QQuickItem *target);

    // Puts the children in order now; whether any moved.
    Q_INVOKABLE bool order();

signals:
    void targetChanged();

private:
    QPointer<QQuickItem> target_;
    QMetaObject::Connection watch_;
    NextTurn later_;
};
