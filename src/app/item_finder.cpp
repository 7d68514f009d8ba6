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

// The texts shown inside an item that has none of its own, in the order of
// its children: each shown item's "text", or the texts inside it.
void shownTexts(QQuickItem *item, QStringList &texts)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0)
            continue;
        const QVariant text = child->property("text");
        if (text.isValid()) {
            if (!text.toString().isEmpty())
                texts << text.toString();
            continue;
        }
        shownTexts(child, texts);
    }
}

} // namespace

bool enabled()
{
    return qEnvironmentVariable("PELKO_TEST_HOOKS") == QLatin1String("1");
}

std::optional<Found> find(const QString &path)
{
    const QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return std::nullopt;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        if (QQuickItem *item = search(quick->contentItem(), names)) {
            const QRect part = visiblePart(item).toAlignedRect();
            QString text = item->property("text").toString();
            if (!item->property("text").isValid()) {
                QStringList texts;
                shownTexts(item, texts);
                text = texts.join(QLatin1Char('\n'));
            }
            return Found{QRect(quick->mapToGlobal(part.topLeft()), part.size()), text};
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
