#pragma once
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>

#include <limits>
#include <optional>

// The wrapping row of the engine screens and of the views that reuse it: items
// at their ideal sizes, left to right with `spacing` between neighbours, a new
// row `lineSpacing` below only when the next item would carry a non-empty row
// past the available width (ending exactly at it still fits). Rows are never
// rebalanced; an item wider than the line stands alone and overflows.
namespace FlowRows {

struct Row
{
    QList<int> items;    // indices into the sizes, in order
    double width = 0;    // the items' widths plus one spacing between neighbours
    double height = 0;   // the tallest item (0 for an empty row)
    bool operator==(const Row &) const = default;
};

inline constexpr double unlimited = std::numeric_limits<double>::infinity();

// The rows for an available width; always at least one (empty) row.
QList<Row> arrange(const QList<QSizeF> &sizes, double width, double spacing);
// The size the rows take: the proposed width when there is one, else the
// widest row; the rows' heights with lineSpacing between them.
QSizeF size(const QList<QSizeF> &sizes, std::optional<double> proposedWidth, double spacing, double lineSpacing);
// Each item's top-left corner within a flow `width` wide; items are centred
// vertically in their row.
QList<QPointF> positions(const QList<QSizeF> &sizes, double width, double spacing, double lineSpacing);

} // namespace FlowRows

// The QML layout item "EngineFlow": places its visible children (those with
// a size) by FlowRows at their own sizes. Without a width of its own it is one
// row; its implicit width is always the one-row width, its implicit height
// that of the rows at its width.
class EngineFlowItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY spacingChanged)
public:
    explicit EngineFlowItem(QQuickItem *parent = nullptr);

    qreal spacing() const { return spacing_; }
    void setSpacing(qreal spacing);
    qreal lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(qreal spacing);

    // Places the children now (the scene graph does it before each frame).
    Q_INVOKABLE void relayout();

signals:
    void spacingChanged();

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QList<QQuickItem *> placed() const;
    qreal spacing_ = 8;
    qreal lineSpacing_ = 8;
};
