#pragma once
#include "memory/memory_items.h"
#include "memory/promise_list.h"
#include "ui/kit/keyed_rows_model.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>

// The Promises page (PromisesView.qml): the open promises of one side ("I
// owe" or "Owed to me") grouped by urgency, and that side's done ones behind
// a toggle. The side and the toggle are the page's state. The page's rows,
// its counts and its empty note are worked out on a worker from the memory's
// list whenever it changes, and taken in row by row (`rows`): a tick, a
// snooze or an outside edit of promises.md redraws only the rows it touched.
class PromisesViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int side READ side WRITE setSide NOTIFY changed)
    Q_PROPERTY(bool showDone READ showDone WRITE setShowDone NOTIFY changed)
    Q_PROPERTY(int mineCount READ mineCount NOTIFY changed)
    Q_PROPERTY(int theirsCount READ theirsCount NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)
    // Rows keyed by promise id, {kind: "section", title}, {kind: "promise",
    // id} or {kind: "doneLine", count, open}, in the page's order.
    Q_PROPERTY(KeyedRowsModel *rows READ rows CONSTANT)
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

    // As last worked out.
    int mineCount() const { return layout_.mine; }
    int theirsCount() const { return layout_.theirs; }
    QString emptyText() const;
    int doneCount() const { return layout_.done; }
    KeyedRowsModel *rows() { return &rows_; }
    QString filePath() const;

    struct Group
    {
        QString title;
        QList<PromiseItem> promises;
    };
    // The non-empty urgency groups of a side's open promises, each by due
    // date (stable, undated last); a snoozed promise counts as open.
    static QList<Group> groups(const PromiseList &all, int side, const QDateTime &now);
    // A side's done promises, in the list's order.
    static QList<PromiseItem> done(const PromiseList &all, int side);
    // The same for the page's side, as last worked out (kept with the rows,
    // so a call walks no promise).
    QList<Group> groups() const { return layout_.groups; }
    QStringList doneIDs() const { return layout_.doneIDs; }

    // What the page shows, from a list of promises.
    struct Layout
    {
        int mine = 0;
        int theirs = 0;
        int done = 0;     // of the side
        bool any = false;  // any promise at all, done or not
        QList<KeyedRowsModel::Row> rows;
        QList<Group> groups;  // of the side
        QStringList doneIDs;  // of the side
    };
    static Layout layout(const PromiseList &all, int side, bool showDone, const QDateTime &now);

signals:
    void changed();
    // A new layout was taken in.
    void refreshed();

private:
    void refresh();

    int side_ = mine;
    bool showDone_ = false;
    Layout layout_;
    KeyedRowsModel rows_;
    quint64 generation_ = 0;
};
