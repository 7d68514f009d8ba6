/*
 * Walks the item trees of the visible windows and reports the text fields a user can edit. shown()
 * starts collect at each window's content item, which goes down depth first and carries the path
 * of object names along. answer() turns the resulting list into tab-separated lines, with oneLine
 * keeping each field's text on its own line.
 */
#include "app/editable_fields.h"

#include "app/item_finder.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace EditableFields {

namespace {

// Matched by class name through the meta-object, so types derived from these two, such as the
// TextField and TextArea controls, count as well.
bool editable(QQuickItem *item)
{
    return (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && item->isEnabled()
           && !item->property("readOnly").toBool();
}

// A CommitOnLeave declared in the field is one of its children.
bool commitsOnLeave(const QObject *field)
{
    // The QML engine adds a suffix to the class name of a type defined in QML, as in
    // CommitOnLeave_QMLTYPE_7, so only the start is compared.
    for (const QObject *child : field->children())
        if (QByteArray(child->metaObject()->className()).startsWith("CommitOnLeave"))
            return true;
    return false;
}

void collect(QQuickItem *item, const QString &path, QQuickWindow *window, QList<Field> &into)
{
    // Visibility and opacity also apply to the children, so the whole subtree is skipped.
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    // An unnamed item passes its parent's path on unchanged: "a", then an unnamed item, then "b"
    // gives "a/b".
    const QString here = item->objectName().isEmpty()
                             ? path
                             : (path.isEmpty() ? item->objectName() : path + QLatin1Char('/') + item->objectName());
    if (editable(item)) {
        const QRect part = ItemFinder::visiblePart(item).toAlignedRect();
        if (!part.isEmpty()) {
            const QString text = item->property("text").toString();
            const QString placeholder = item->property("placeholderText").toString();
            // A spin box's text is its content item: the box names it, and
            // is where a CommitOnLeave would be.
            QQuickItem *owner = item->parentItem() && item->parentItem()->inherits("QQuickSpinBox") ? item->parentItem() : item;
            into.append(Field{here, QRect(window->mapToGlobal(part.topLeft()), part.size()), text,
                              !text.isEmpty() && text == placeholder, commitsOnLeave(owner), owner != item});
        }
    }
    for (QQuickItem *child : item->childItems())
        collect(child, here, window, into);
}

// Tabs separate the columns of an answer and line breaks its rows, so either one inside the text
// would split a record. Each is replaced by one space, which keeps the length.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

QByteArray flags(const Field &f)
{
    QByteArrayList words;
    if (f.showsPlaceholder)
        words << "placeholder-as-text";
    if (f.commitsOnLeave)
        words << "commits";
    if (f.spinBox)
        words << "spin";
    return words.isEmpty() ? QByteArray("-") : words.join(',');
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
               + flags(f) + '\t' + oneLine(f.text).toUtf8() + '\n';
    }
    return out + "end\n";
}

} // namespace EditableFields
