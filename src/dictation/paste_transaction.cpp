/*
 * Swaps a text onto a board, has the caller post the paste keys, then puts the old contents back.
 * paste() runs as a chain: an asynchronous snapshot, the checks and the write in its callback, and
 * a timed restore. The change count links the steps, since an unexpected move means someone else
 * wrote. An unlocked set of board names, meant for one thread, keeps a second paste off a board in
 * use.
 */
#include "dictation/paste_transaction.h"

#include "speech/speech_analyzer.h"

#include <QSet>

#include <memory>
#include <utility>

namespace PasteTransaction {

namespace {

QSet<QString> &activeBoards()
{
    static QSet<QString> boards;
    return boards;
}

// Puts the saved items back while nobody else has written since `version`.
bool restore(PasteBoard &board, const QList<PasteBoard::Item> &saved, qint64 version)
{
    if (board.changeCount() != version)
        return false;
    board.clear();
    // Nothing was saved, so clearing is the whole restore.
    if (saved.isEmpty())
        return true;
    return board.write(saved);
}

} // namespace

QString Result::text() const
{
    switch (kind) {
    case Kind::posted:
        return restored ? QStringLiteral("posted(restored: true)") : QStringLiteral("posted(restored: false)");
    case Kind::busy:
        return QStringLiteral("busy");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::targetChanged:
        return QStringLiteral("targetChanged");
    case Kind::clipboardUnavailable:
        return QStringLiteral("clipboardUnavailable");
    case Kind::eventUnavailable:
        return QStringLiteral("eventUnavailable");
    }
    return {};
}

double holdSeconds(const QString &windowClass)
{
    static const char *const slow[] = {
        "com.microsoft.rdc", "com.microsoft.windowsapp", "com.citrix", "com.vmware.horizon", "com.omnissa.horizon",
        "com.anydesk", "com.teamviewer", "com.realvnc",
        // WM_CLASS names of the Linux clients
        "remmina", "xfreerdp", "vncviewer", "anydesk", "teamviewer", "vmware-view", "wfica",
    };
    // Matching is by lower-case prefix: "Remmina" and "com.citrix.receiver" get 5 seconds, a class
    // with such a name further in gets 0.6.
    const QString lower = windowClass.toLower();
    for (const char *prefix : slow)
        if (lower.startsWith(QLatin1String(prefix)))
            return 5.0;
    return 0.6;
}

void paste(const QString &text, PasteBoard &board, double hold, std::function<bool()> canPaste,
           std::function<bool()> postPaste, TranscriberClock &clock, QObject *context,
           std::function<void(Result)> done)
{
    using Kind = Result::Kind;
    const QString name = board.name();
    if (activeBoards().contains(name)) {
        done(Result{Kind::busy});
        return;
    }
    // The board stays taken until the result is told, or until a step
    // still to come is dropped with `context`.
    struct Claim
    {
        QString name;
        bool held = true;
        void release()
        {
            // Releases once: after finish() a new paste may have claimed the same name, and this
            // claim's later destruction must not remove it.
            if (std::exchange(held, false))
                activeBoards().remove(name);
        }
        ~Claim() { release(); }
    };
    auto claim = std::make_shared<Claim>(Claim{name});
    // Must follow the line above, where the temporary Claim removes the name from the set as it is
    // destroyed.
    activeBoards().insert(name);
    auto finish = [claim, done](Result result) {
        // Released first so that done can start another paste on this board.
        claim->release();
        done(result);
    };

    const qint64 start = board.changeCount();
    // The board must outlive the transaction (the app's one lives for the run).
    PasteBoard *boardPtr = &board;
    board.snapshot(context, [=, canPaste = std::move(canPaste), postPaste = std::move(postPaste),
                             &clock](std::optional<QList<PasteBoard::Item>> saved) {
        PasteBoard &board = *boardPtr;
        // A count that moved during the read means the saved items may be out of date.
        if (!saved || board.changeCount() != start) {
            finish(Result{Kind::clipboardUnavailable});
            return;
        }
        if (canPaste && !canPaste()) {
            finish(Result{Kind::targetChanged});
            return;
        }
        // The board can change while canPaste runs, so the count is checked again just before
        // overwriting.
        if (board.changeCount() != start) {
            finish(Result{Kind::clipboardUnavailable});
            return;
        }
        const PasteBoard::Item item{{QStringLiteral("text/plain"), text.toUtf8()},
                                    {QLatin1String(transientFormat), QByteArray(transientValue)}};
        board.clear();
        // Our own clear and write move the count, say from 7 to 8 to 9: a failed write is undone
        // against 8, later failures against 9.
        const qint64 cleared = board.changeCount();
        if (!board.write({item})) {
            restore(board, *saved, cleared);
            finish(Result{Kind::clipboardUnavailable});
            return;
        }
        const qint64 written = board.changeCount();
        // An empty optional, given once another program has written, also counts as a mismatch.
        if (board.text() != text) {
            restore(board, *saved, written);
            finish(Result{Kind::clipboardUnavailable});
            return;
        }
        if (!postPaste || !postPaste()) {
            restore(board, *saved, written);
            finish(Result{Kind::eventUnavailable});
            return;
        }
        // The board is only put back after the hold: the target reads it late.
        clock.after(std::max(0.0, hold), context, [boardPtr, saved = *saved, written, finish] {
            // restored is false when another program wrote during the hold or writing back failed;
            // the paste still counts as posted.
            finish(Result{Kind::posted, restore(*boardPtr, saved, written)});
        });
    });
}

} // namespace PasteTransaction
