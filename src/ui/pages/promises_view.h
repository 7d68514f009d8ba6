#pragma once
#include "memory/memory_items.h"

#include <QObject>
#include <QVariantList>

// The Promises page (PromisesView.qml): the open promises of one side ("I
// owe" or "Owed to me") grouped by urgency, and that side's done ones behind
// a toggle. The side and the toggle are the page's state; the lists are
// worked out from the memory when read.
class PromisesViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int side READ side WRITE setSide NOTIFY changed)
    Q_PROPERTY(bool showDone READ showDone WRITE setShowDone NOTIFY changed)
    Q_PROPERTY(int mineCount READ mineCount NOTIFY changed)
    Q_PROPERTY(int theirsCount READ theirsCount NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groupList NOTIFY changed)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)
    Q_PROPERTY(QStringList doneIDs READ doneIDs NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePath CONSTANT)
public:
    enum Side { mine = 0, theirs = 1 };
    Q_ENUM(Side)

    explicit PromisesViewModel(QObject *parent = nullptr);

    int side() const { return side_; }
    void setSide(int side);
    bool showDone() const { return showDone_; }
    void setShowDone(bool on);
    Q_INVOKABLE void toggleDone() { setShowDone(!showDone_); }

    int mineCount() const;
    int theirsCount() const;
    QString emptyText() const;

    struct Group
    {
        QString title;
        QList<PromiseItem> promises;
    };
    // The non-empty urgency groups of the side's open promises, each by due
    // date (stable, undated last); a snoozed promise counts as open.
    QList<Group> groups() const;
    QVariantList groupList() const;
    QList<PromiseItem> done() const;
    int doneCount() const { return int(done().size()); }
    QStringList doneIDs() const;
    QString filePath() const;

signals:
    void changed();

private:
    bool onSide(const PromiseItem &promise) const;
    int side_ = mine;
    bool showDone_ = false;
};
