#pragma once
#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QVariantList>

// An invisible item that watches every mouse press of the application while
// it is in a window and reports one that lands outside its keep rectangles
// (in the item's own coordinates; the left and top edges inside, the right
// and bottom edges outside). A press in another window of the application is
// outside too. Presses are never taken: they still reach what they aim at,
// and `close` is signalled after the press has been handled.
class OutsideClickMonitor : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QVariantList keep READ keepList WRITE setKeepList NOTIFY keepChanged)
public:
    explicit OutsideClickMonitor(QQuickItem *parent = nullptr);
    ~OutsideClickMonitor() override;

    const QList<QRectF> &keep() const { return keep_; }
    void setKeep(const QList<QRectF> &keep);
    QVariantList keepList() const;
    void setKeepList(const QVariantList &keep);
    bool installed() const { return installed_; }

    // Whether a point counts as inside one of the rectangles.
    static bool inside(const QList<QRectF> &keep, const QPointF &point);

signals:
    void keepChanged();
    void close();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void install(bool on);

    QList<QRectF> keep_;
    bool installed_ = false;
};
