#pragma once
#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QVariantList>

// An invisible item that watches the presses of the application while it is
// in a window and tells of each one outside its kept rectangles (in the
// item's own coordinates; the left and top edges inside, the right and
// bottom edges outside); with none kept, of every press. A press counts
// when it is of the left or right button, a touch or a pen; a press in
// another window of the application is outside. Presses are never taken:
// they still reach what they aim at, and `pressed` is signalled after the
// press has been handled. A help tip (ToolTipText.qml) goes away at a press
// with it; the capture note's transcript card at a press outside it.
class PressWatch : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QVariantList keep READ keepList WRITE setKeepList NOTIFY keepChanged)
public:
    explicit PressWatch(QQuickItem *parent = nullptr);
    ~PressWatch() override;

    const QList<QRectF> &keep() const { return keep_; }
    void setKeep(const QList<QRectF> &keep);
    QVariantList keepList() const;
    void setKeepList(const QVariantList &keep);
    bool installed() const { return installed_; }

    // Whether a point counts as inside one of the rectangles.
    static bool inside(const QList<QRectF> &keep, const QPointF &point);

signals:
    void keepChanged();
    void pressed();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void install(bool on);

    QList<QRectF> keep_;
    bool installed_ = false;
};
