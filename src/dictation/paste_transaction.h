#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class TranscriberClock;

// A clipboard as the paste sees it: items of (format, data) pairs, a count
// that moves on every change, and writing. The desktop's CLIPBOARD holds one
// item; an in-memory one stands in for it in tests.
class PasteBoard
{
public:
    using Item = QList<QPair<QString, QByteArray>>;  // formats in order

    virtual ~PasteBoard() = default;
    virtual QString name() const = 0;
    // Moves on with every change, ours included; up to date when asked.
    virtual qint64 changeCount() = 0;
    // Every item with every format, handed to `done` on this thread once
    // read (not when `context` is gone by then); nothing when any format
    // cannot be read. Reading another program's board waits for that program
    // to answer, so it is never done in place.
    virtual void snapshot(QObject *context, std::function<void(std::optional<QList<Item>>)> done) = 0;
    virtual void clear() = 0;
    virtual bool write(const QList<Item> &items) = 0;
    // The plain text we wrote, while the board still holds it; none once
    // another program has written (it is not asked).
    virtual std::optional<QString> text() = 0;
};

// Puts a text into another program as if the user had pasted it: saves the
// board, puts the text there (marked so clipboard managers skip it), lets the
// caller post the paste keys, waits a hold that suits the target, and puts the
// saved contents back unless someone else wrote to the board meanwhile.
// Main thread; it goes on while the board is read and during the hold, and
// `done` is told the result.
namespace PasteTransaction {

struct Result
{
    enum class Kind { posted, busy, cancelled, targetChanged, clipboardUnavailable, eventUnavailable };
    Kind kind = Kind::posted;
    bool restored = false;  // for posted

    // "posted(restored: true)", "busy", ...
    QString text() const;
    bool operator==(const Result &) const = default;
};

// The format that tells clipboard history tools not to keep an entry, and
// its value.
inline constexpr const char *transientFormat = "x-kde-passwordManagerHint";
inline constexpr const char *transientValue = "secret";

// 5 s for remote-desktop and screen-sharing clients (they forward the paste
// and read the clipboard late), else 0.6 s. By the window's WM_CLASS.
double holdSeconds(const QString &windowClass);

void paste(const QString &text, PasteBoard &board, double holdSeconds, std::function<bool()> canPaste,
           std::function<bool()> postPaste, TranscriberClock &clock, QObject *context,
           std::function<void(Result)> done);

} // namespace PasteTransaction
