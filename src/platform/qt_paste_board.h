#pragma once
#include "dictation/paste_transaction.h"
#include "platform/x11_selection.h"

#include <QObject>
#include <QPointer>

class QMimeData;

// The desktop's CLIPBOARD: one item of every format it offers. Another
// app's clipboard is read off the main thread (X11Selection::readClipboard),
// since its holder answers when it gets to it; our own data is written
// through Qt. Its change count counts Qt's change notices, with pending
// events handled before each look so that another program's copy is seen.
class QtPasteBoard : public QObject, public PasteBoard
{
    Q_OBJECT
public:
    // `answerWithinMs`: how long another app holding the clipboard is given
    // for each answer.
    explicit QtPasteBoard(QObject *parent = nullptr, int answerWithinMs = X11Selection::kAnswerWithinMs);

    QString name() const override { return QStringLiteral("CLIPBOARD"); }
    qint64 changeCount() override;
    void snapshot(QObject *context, std::function<void(std::optional<QList<Item>>)> done) override;
    void clear() override;
    bool write(const QList<Item> &items) override;
    std::optional<QString> text() override;

private:
    int answerWithinMs_;
    qint64 changes_ = 0;
    QPointer<QMimeData> written_;  // what we last put there; Qt drops it once another takes the clipboard
};
