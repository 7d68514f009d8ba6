#include "app/editable_fields.h"

#include "app/item_finder.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace EditableFields {

namespace {

bool editable(QQuickItem *item)
{
    return (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && item->isEnabled()
           && !item->property("readOnly").toBool();
}

void collect(QQuickItem *item, const QString &path, QQuickWindow *window, QList<Field> &into)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    const QString here = item->objectName().isEmpty()
                             ? path
                             : (path.isEmpty() ? item->objectName() : path + QLatin1Char('/') + item->objectName());
    if (editable(item)) {
        const QRect part = ItemFinder::visiblePart(item).toAlignedRect();
        if (!part.isEmpty()) {
            const QString text = item->property("text").toString();
            const QString placeholder = item->property("placeholderText").toString();
            into.append(Field{here, QRect(window->mapToGlobal(part.topLeft()), part.size()), text,
                              !text.isEmpty() && text == placeholder});
        }
    }
    for (QQuickItem *child : item->childItems())
        collect(child, here, window, into);
}

QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

QList<Field> shown()
{
    QList<Field> fields;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick && quick->isVisible())
            collect(quick->contentItem(), QString(), quick, fields);
    }
    return fields;
}

QByteArray answer()
{
    QByteArray out;
    for (const Field &f : shown()) {
        const QRect &r = f.rect;
        out += f.path.toUtf8() + '\t' + QByteArray::number(r.x()) + ' ' + QByteArray::number(r.y()) + ' '
               + QByteArray::number(r.width()) + ' ' + QByteArray::number(r.height()) + '\t'
               + (f.showsPlaceholder ? "placeholder-as-text" : "-") + '\t' + oneLine(f.text).toUtf8() + '\n';
    }
    return out + "end\n";
}

} // namespace EditableFields
