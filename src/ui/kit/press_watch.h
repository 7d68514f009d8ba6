#pragma once
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

// Tells of every press of a mouse button or a touch that reaches a window,
// before anything in it takes the press; takes nothing itself. A help tip
// (ToolTipText.qml) goes away at a press with it.
class PressWatch : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
public:
    using QObject::QObject;
    ~PressWatch() override;

    QQuickWindow *window() const { return window_; }
    void setWindow(QQuickWindow *window);

signals:
    void windowChanged();
    void pressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> window_;
};
