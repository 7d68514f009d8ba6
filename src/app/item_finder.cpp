#include "app/item_finder.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace ItemFinder {

namespace {

// The item's visible part, in its window's coordinates: cut by the window
// and by every item around it that clips.
QRectF visiblePart(QQuickItem *item)
{
    QRectF part = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem *up = item->parentItem(); up && !part.isEmpty(); up = up->parentItem()) {
        if (up->clip())
            part &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
    }
    return part & QRectF(QPointF(0, 0), item->window()->size());
}

// The first shown item at the end of `names` (each inside the one before).
QQuickItem *search(QQuickItem *item, const QStringList &names)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return nullptr;
    if (item->objectName() == names.first() && !visiblePart(item).isEmpty()) {
        if (names.size() == 1)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = search(child, names.mid(1)))
                return found;
        }
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = search(child, names))
            return found;
    }
    return nullptr;
}

} // namespace

bool enabled()
{
    return qEnvironmentVariable("PELKO_TEST_HOOKS") == QLatin1String("1");
}

// The item with the keyboard focus, named by the named items it is in.
std::optional<Found> focused()
{
    auto *quick = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
    QQuickItem *item = quick ? quick->activeFocusItem() : nullptr;
    if (!item || item == quick->contentItem())
        return std::nullopt;
    QStringList names;
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->objectName().isEmpty())
            names.prepend(up->objectName());
    }
    const QRect part = visiblePart(item).toAlignedRect();
    return Found{QRect(quick->mapToGlobal(part.topLeft()), part.size()), names.join(QLatin1Char('/'))};
}

std::optional<Found> find(const QString &path)
{
    if (path == QLatin1String("@focus"))
        return focused();
    const QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return std::nullopt;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        if (QQuickItem *item = search(quick->contentItem(), names)) {
            const QRect part = visiblePart(item).toAlignedRect();
            return Found{QRect(quick->mapToGlobal(part.topLeft()), part.size()), item->property("text").toString()};
        }
    }
    return std::nullopt;
}

QByteArray answer(const QString &path)
{
    const auto found = find(path);
    if (!found)
        return "none\n";
    const QRect &r = found->rect;
    QString text = found->text;
    for (QChar &c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return QByteArray::number(r.x()) + ' ' + QByteArray::number(r.y()) + ' ' + QByteArray::number(r.width()) + ' '
           + QByteArray::number(r.height()) + '\t' + text.toUtf8() + '\n';
}

} // namespace ItemFinder
