#include "platform/qt_paste_board.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

QtPasteBoard::QtPasteBoard(QObject *parent) : QObject(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++changes_;
    });
}

qint64 QtPasteBoard::changeCount()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return changes_;
}

std::optional<QList<PasteBoard::Item>> QtPasteBoard::snapshot()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QList<Item> items;
    if (!data || data->formats().isEmpty())
        return items;
    Item item;
    for (const QString &format : data->formats()) {
        // The MIME formats only: Qt also lists the selection protocol's own
        // targets (TARGETS, MULTIPLE, TIMESTAMP) and plain X atom names of
        // the text, which carry no data of their own.
        if (!format.contains(QLatin1Char('/')) && !format.startsWith(QLatin1String("x-")))
            continue;
        const QByteArray bytes = data->data(format);
        if (bytes.isNull())
            return std::nullopt;
        item.append({format, bytes});
    }
    items.append(item);
    return items;
}

void QtPasteBoard::clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

bool QtPasteBoard::write(const QList<Item> &items)
{
    // The desktop clipboard holds one item: the first one's formats.
    if (items.isEmpty())
        return true;
    auto *data = new QMimeData();
    for (const auto &[format, bytes] : items.first()) {
        if (format == QLatin1String("text/plain"))
            data->setText(QString::fromUtf8(bytes));
        else
            data->setData(format, bytes);
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    return true;
}

std::optional<QString> QtPasteBoard::text()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}
