/*
 * Gives access to the desktop clipboard: counts its changes, reads its content asynchronously
 * through X11Selection and writes to it through Qt. write() remembers its data in `written_`, and
 * text() answers from that alone. Since changes are counted from a Qt signal, changeCount() must
 * first let pending events run.
 */
#include "platform/qt_paste_board.h"

#include "platform/x11_selection.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

QtPasteBoard::QtPasteBoard(QObject *parent, int answerWithinMs) : QObject(parent), answerWithinMs_(answerWithinMs)
{
    // Changes of the X11 primary selection arrive here too and are not counted.
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++changes_;
    });
}

qint64 QtPasteBoard::changeCount()
{
    // Other queued work can run inside this call; user input stays queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return changes_;
}

void QtPasteBoard::snapshot(QObject *context, std::function<void(std::optional<QList<Item>>)> done)
{
    X11Selection::readClipboard(
        context,
        [done = std::move(done)](std::optional<X11Selection::Formats> formats) {
            // `done` gets nullopt when the read gave nothing, an empty list for an empty
            // clipboard, and otherwise one item.
            if (!formats) {
                done(std::nullopt);
                return;
            }
            QList<Item> items;
            if (!formats->isEmpty())
                items.append(*formats);
            done(items);
        },
        answerWithinMs_);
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
    // The clipboard takes ownership of `data`.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    written_ = data;
    return true;
}

std::optional<QString> QtPasteBoard::text()
{
    // Only what we wrote, while the clipboard is still ours: asking Qt for
    // the clipboard of another app would wait for that app's answer.
    if (!written_ || !QGuiApplication::clipboard()->ownsClipboard() || !written_->hasText())
        return std::nullopt;
    return written_->text();
}
