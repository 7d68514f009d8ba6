#pragma once
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// The rows of a long list for a view that builds only the rows on screen (a
// ListView), each kept by its key: a new list is taken in row by row, so a
// change of one promise, person or chat redraws that row alone and the view
// keeps its place. Rows are worked out on a worker (refresh) from what the
// stores held when it was asked; only the newest answer is taken in.
// Roles: "key" and "row" (the row's values). Main thread only.
class KeyedRowsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The first list was taken in.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    struct Row
    {
        QString key;  // unique in its list
        QVariantMap values;
        bool operator==(const Row &) const = default;
    };
    enum Role { KeyRole = Qt::UserRole + 1, RowRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(rows_.size()); }
    bool ready() const { return ready_; }
    const QList<Row> &rows() const { return rows_; }
    // The values of the row with `key`, empty when there is none.
    Q_INVOKABLE QVariantMap row(const QString &key) const;

    // Takes in a new list: rows gone are removed, new ones inserted, moved
    // ones moved and changed ones updated where they stand, each run of
    // neighbours in one step. A list that differs in too many places at
    // once is taken in whole.
    void setRows(QList<Row> rows);
    // Works the rows out with `make` on a worker and takes them in here,
    // unless a newer refresh was asked for meanwhile.
    void refresh(std::function<QList<Row>()> make);

    // The steps that turn one list into another, worked out where the
    // lists are (a worker: a list of thousands is compared there), and
    // taken here with take(): a view that works its rows out on a worker of
    // its own asks for the plan there, from the basis() it took with it.
    struct Basis
    {
        QList<Row> rows;
        quint64 version = 0;
    };
    struct Plan
    {
        QList<Row> rows;  // the new list
        quint64 version = 0;  // of the rows it was planned from
        bool whole = false;  // taken in at once
        // In this order: runs removed [first, last], from the end; single
        // rows moved (from, to: where it stands after the move); runs
        // inserted (at, count), from the start; runs changed [first, last].
        QList<std::pair<qsizetype, qsizetype>> removed;
        QList<std::pair<qsizetype, qsizetype>> moved;
        QList<std::pair<qsizetype, qsizetype>> inserted;
        QList<std::pair<qsizetype, qsizetype>> changed;
    };
    Basis basis() const { return {rows_, version_}; }
    // The rows of `from` are let go before it returns, so the list here is
    // not held by the worker while it is changed.
    static Plan plan(Basis from, QList<Row> to);
    // Takes in a plan's list: by its steps when it was planned from the
    // rows held now, otherwise planned again here.
    void take(Plan plan);

    // A key made unique in its list: the second "x" is "x#2", and so on.
    static QList<Row> uniqueKeys(QList<Row> rows);

signals:
    void countChanged();
    void readyChanged();
    // A refresh's list was taken in.
    void refreshed();

private:
    QList<Row> rows_;
    quint64 version_ = 0;  // of rows_, counted up whenever it changes
    quint64 generation_ = 0;
    bool ready_ = false;
};

// A row is moved in memory as it stands (a string and a shared map).
Q_DECLARE_TYPEINFO(KeyedRowsModel::Row, Q_RELOCATABLE_TYPE);
