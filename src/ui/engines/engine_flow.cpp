/*
 * Breaks a list of item sizes into rows and applies the result to the children of a QML item.
 * Sizing and positioning both go through the same row-breaking function, so the reported height
 * and the placed children agree on where rows end. Changes to spacing, children or width only
 * request a polish; the layout itself runs later in updatePolish, so several changes before a
 * frame cost one pass.
 */
#include "ui/engines/engine_flow.h"

#include <algorithm>

namespace FlowRows {

QList<Row> arrange(const QList<QSizeF> &sizes, double width, double spacing)
{
    QList<Row> rows{Row{}};
    for (int i = 0; i < sizes.size(); ++i) {
        const QSizeF item = sizes[i];
        // With width 100 and spacing 8, items 40 and 50 wide share a row (98), but a third of 30
        // would reach 136 and starts the next. The emptiness test keeps an overwide first item
        // from leaving an empty row before it.
        if (!rows.last().items.isEmpty() && rows.last().width + spacing + item.width() > width)
            rows.append(Row{});
        Row &row = rows.last();
        if (!row.items.isEmpty())
            row.width += spacing;
        row.items.append(i);
        row.width += item.width();
        row.height = std::max(row.height, item.height());
    }
    return rows;
}

QSizeF size(const QList<QSizeF> &sizes, std::optional<double> proposedWidth, double spacing, double lineSpacing)
{
    const QList<Row> rows = arrange(sizes, proposedWidth.value_or(unlimited), spacing);
    // arrange() returns at least one row, so the factor can't go negative; no items give height 0.
    double height = lineSpacing * double(rows.size() - 1);
    double widest = 0;
    for (const Row &row : rows) {
        height += row.height;
        widest = std::max(widest, row.width);
    }
    return {proposedWidth.value_or(widest), height};
}

QList<QPointF> positions(const QList<QSizeF> &sizes, double width, double spacing, double lineSpacing)
{
    QList<QPointF> points(sizes.size());
    double y = 0;
    for (const Row &row : arrange(sizes, width, spacing)) {
        double x = 0;
        for (int i : row.items) {
            // An item 20 high in a row 30 high sits 5 below the row's top.
            points[i] = QPointF(x, y + (row.height - sizes[i].height()) / 2);
            x += sizes[i].width() + spacing;
        }
        y += row.height + lineSpacing;
    }
    return points;
}

} // namespace FlowRows

EngineFlowItem::EngineFlowItem(QQuickItem *parent) : QQuickItem(parent)
{
}

void EngineFlowItem::setSpacing(qreal spacing)
{
    if (spacing == spacing_)
        return;
    spacing_ = spacing;
    emit spacingChanged();
    polish();
}

void EngineFlowItem::setLineSpacing(qreal spacing)
{
    if (spacing == lineSpacing_)
        return;
    lineSpacing_ = spacing;
    emit spacingChanged();
    polish();
}

QList<QQuickItem *> EngineFlowItem::placed() const
{
    // Hidden children take no room, nor do size-less helpers such as a Repeater.
    QList<QQuickItem *> items;
    for (QQuickItem *child : childItems())
        if (child->isVisible() && (child->width() > 0 || child->height() > 0))
            items << child;
    return items;
}

void EngineFlowItem::relayout()
{
    const QList<QQuickItem *> items = placed();
    QList<QSizeF> sizes;
    for (QQuickItem *item : items)
        sizes << item->size();
    // widthValid() is false while the width merely follows the implicit width, so the width set
    // below doesn't come back as a wrapping limit.
    const std::optional<double> proposed = widthValid() ? std::optional<double>(width()) : std::nullopt;
    setImplicitWidth(FlowRows::size(sizes, std::nullopt, spacing_, lineSpacing_).width());
    setImplicitHeight(FlowRows::size(sizes, proposed, spacing_, lineSpacing_).height());
    const QList<QPointF> points = FlowRows::positions(sizes, proposed.value_or(FlowRows::unlimited), spacing_, lineSpacing_);
    for (int i = 0; i < items.size(); ++i)
        items[i]->setPosition(points[i]);
}

void EngineFlowItem::updatePolish()
{
    relayout();
}

void EngineFlowItem::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange) {
        QQuickItem *child = data.item;
        connect(child, &QQuickItem::widthChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::heightChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Without this, a child moved to another parent would keep triggering layouts here.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void EngineFlowItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Row breaks don't depend on height, so the height change that relayout() itself can cause
    // needs no further pass.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}
