#pragma once
#include "dictation/paste_transaction.h"

#include <QObject>

// The desktop's CLIPBOARD through Qt: one item of every format it offers.
// Its change count counts Qt's change notices, with pending events handled
// before each look so that another program's copy is seen.
class QtPasteBoard : public QObject, public PasteBoard
{
    Q_OBJECT
public:
    explicit QtPasteBoard(QObject *parent = nullptr);

    QString name() const override { return QStringLiteral("CLIPBOARD"); }
    qint64 changeCount() override;
    std::optional<QList<Item>> snapshot() override;
    void clear() override;
    bool write(const QList<Item> &items) override;
    std::optional<QString> text() override;

private:
    qint64 changes_ = 0;
};
