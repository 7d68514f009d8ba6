#include "ui/kit/keyed_rows_model.h"

#include "ui/kit/newest_result.h"

#include <QHash>

#include <algorithm>

namespace {

// Past this many separate runs of rows inserted or removed, the view is
// cheaper to build again (it builds only the rows on screen).
constexpr qsizetype kMostRuns = 400;

// The positions in `order` that form its longest increasing run (not
// necessarily contiguous): those rows keep their order, the others move.
QList<bool> keptInOrder(const QList<qsizetype> &order)
{
    QList<qsizetype> tails;          // index into order of the smallest tail of each length
    QList<qsizetype> previous(order.size(), -1);
    for (qsizetype i = 0; i < order.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), order.at(i),
                                         [&order](qsizetype tail, qsizetype value) { return order.at(tail) < value; });
        const qsizetype length = at - tails.begin();
        if (length > 0)
            previous[i] = tails.at(length - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<bool> kept(order.size(), false);
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous.at(i))
        kept[i] = true;
    return kept;
}

} // namespace

int KeyedRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant KeyedRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row &row = rows_.at(index.row());
    if (role == KeyRole)
        return row.key;
    if (role == RowRole)
        return row.values;
    return {};
}

QHash<int, QByteArray> KeyedRowsModel::roleNames() const
{
    return {{KeyRole, "key"}, {RowRole, "row"}};
}

QVariantMap KeyedRowsModel::row(const QString &key) const
{
    for (const Row &row : rows_)
        if (row.key == key)
            return row.values;
    return {};
}

QList<KeyedRowsModel::Row> KeyedRowsModel::uniqueKeys(QList<Row> rows)
{
    QHash<QString, int> seen;
    for (Row &row : rows) {
        const int n = ++seen[row.key];
        if (n > 1)
            row.key += QLatin1Char('#') + QString::number(n);
    }
    return rows;
}

void KeyedRowsModel::setRows(QList<Row> next)
{
    const int before = count();
    QHash<QString, qsizetype> target;
    target.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i)
        target.insert(next.at(i).key, i);

    // The rows that stay, with where they go; of those, the longest run
    // already in order stays put, the others are taken out and put in again.
    QList<qsizetype> order;
    QList<qsizetype> from;
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        const auto found = target.constFind(rows_.at(i).key);
        if (found != target.cend()) {
            order.append(*found);
            from.append(i);
        }
    }
    const QList<bool> inOrder = keptInOrder(order);
    QList<bool> stays(rows_.size(), false);
    for (qsizetype k = 0; k < from.size(); ++k)
        stays[from.at(k)] = inOrder.at(k);

    qsizetype runs = 0;
    for (qsizetype i = 0; i < rows_.size(); ++i)
        runs += !stays.at(i) && (i == 0 || stays.at(i - 1)) ? 1 : 0;
    runs += next.size() - std::count(inOrder.cbegin(), inOrder.cend(), true) > 0 ? 1 : 0;
    if (rows_.isEmpty() || next.isEmpty() || runs > kMostRuns) {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
    } else {
        // Out, from the end so the places before stay true.
        for (qsizetype i = rows_.size() - 1; i >= 0;) {
            if (stays.at(i)) {
                --i;
                continue;
            }
            const qsizetype last = i;
            while (i >= 0 && !stays.at(i))
                --i;
            beginRemoveRows({}, int(i + 1), int(last));
            rows_.remove(i + 1, last - i);
            endRemoveRows();
        }
        // In, and the values of those that stayed brought up to date.
        qsizetype at = 0;
        for (qsizetype i = 0; i < next.size();) {
            if (at < rows_.size() && rows_.at(at).key == next.at(i).key) {
                if (rows_.at(at).values != next.at(i).values) {
                    rows_[at].values = next.at(i).values;
                    emit dataChanged(index(int(at)), index(int(at)), {RowRole});
                }
                ++at;
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < next.size() && !(at < rows_.size() && rows_.at(at).key == next.at(end).key))
                ++end;
            beginInsertRows({}, int(at), int(at + end - i - 1));
            for (qsizetype k = i; k < end; ++k)
                rows_.insert(at + (k - i), next.at(k));
            endInsertRows();
            at += end - i;
            i = end;
        }
    }
    if (count() != before)
        emit countChanged();
}

void KeyedRowsModel::refresh(std::function<QList<Row>()> make)
{
    takeNewest(this, generation_, std::move(make), [this](QList<Row> rows) {
        setRows(uniqueKeys(std::move(rows)));
        if (!ready_) {
            ready_ = true;
            emit readyChanged();
        }
        emit refreshed();
    });
}
