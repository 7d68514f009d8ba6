#include "ui/kit/keyed_rows_model.h"

#include "library/free_elsewhere.h"
#include "ui/kit/newest_result.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace {

// Past this many steps (runs of rows inserted or removed, rows moved), the
// view is cheaper to build again (it builds only the rows on screen).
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

KeyedRowsModel::Plan KeyedRowsModel::plan(Basis from, QList<Row> to)
{
    Plan out;
    out.version = from.version;
    const QList<Row> old = std::move(from.rows);
    QHash<QString, qsizetype> target;
    target.reserve(to.size());
    for (qsizetype i = 0; i < to.size(); ++i)
        target.insert(to.at(i).key, i);

    // Where each old row goes (-1: it goes away), and whether a new row was
    // there before.
    QList<qsizetype> goesTo(old.size(), -1);
    QList<bool> isNew(to.size(), true);
    QList<qsizetype> order;  // the targets of the rows that stay, in their old order
    order.reserve(old.size());
    for (qsizetype i = 0; i < old.size(); ++i) {
        const auto found = target.constFind(old.at(i).key);
        if (found == target.cend())
            continue;
        goesTo[i] = *found;
        isNew[*found] = false;
        order.append(*found);
    }
    const auto runsOf = [](const auto &marked, qsizetype size) {
        QList<std::pair<qsizetype, qsizetype>> runs;
        for (qsizetype i = 0; i < size;) {
            if (!marked(i)) {
                ++i;
                continue;
            }
            const qsizetype first = i;
            while (i < size && marked(i))
                ++i;
            runs.append({first, i - 1});
        }
        return runs;
    };
    out.removed = runsOf([&goesTo](qsizetype i) { return goesTo.at(i) < 0; }, old.size());
    std::reverse(out.removed.begin(), out.removed.end());
    for (const auto &[first, last] : runsOf([&isNew](qsizetype i) { return isNew.at(i); }, to.size()))
        out.inserted.append({first, last - first + 1});
    QList<bool> changedAt(to.size(), false);  // where the rows end up
    for (qsizetype i = 0; i < old.size(); ++i)
        if (goesTo.at(i) >= 0 && old.at(i).values != to.at(goesTo.at(i)).values)
            changedAt[goesTo.at(i)] = true;
    out.changed = runsOf([&changedAt](qsizetype i) { return changedAt.at(i); }, to.size());

    // Of the rows that stay, the longest run already in order stays put;
    // each of the others is moved, in the order of where it goes, to just
    // after the row that comes before it there.
    const QList<bool> kept = keptInOrder(order);
    QList<qsizetype> moving;
    for (qsizetype k = 0; k < order.size(); ++k)
        if (!kept.at(k))
            moving.append(order.at(k));
    // A first list, or none left, is taken whole: the view has no rows to
    // keep, and lays out the new ones at once.
    const qsizetype steps = out.removed.size() + moving.size() + out.inserted.size();
    if (old.isEmpty() || to.isEmpty() || steps > kMostRuns) {
        out.whole = true;
        out.removed.clear();
        out.inserted.clear();
        out.changed.clear();
    } else if (!moving.isEmpty()) {
        std::sort(moving.begin(), moving.end());
        QList<qsizetype> staying = order;  // the targets in order of where they stand now
        std::sort(staying.begin(), staying.end());
        for (const qsizetype t : std::as_const(moving)) {
            const qsizetype at = order.indexOf(t);
            const auto after = std::lower_bound(staying.cbegin(), staying.cend(), t);
            qsizetype dest = 0;
            if (after != staying.cbegin()) {
                const qsizetype before = order.indexOf(*(after - 1));
                dest = before < at ? before + 1 : before;
            }
            if (dest != at) {
                order.move(at, dest);
                out.moved.append({at, dest});
            }
        }
    }
    out.rows = std::move(to);
    return out;
}

void KeyedRowsModel::take(Plan plan)
{
    if (plan.version != version_)
        plan = KeyedRowsModel::plan(basis(), std::move(plan.rows));
    const int before = count();
    QList<Row> old;
    if (plan.whole) {
        beginResetModel();
        old = std::exchange(rows_, std::move(plan.rows));
        endResetModel();
    } else {
        QList<Row> gone;
        for (const auto &[first, last] : std::as_const(plan.removed)) {
            beginRemoveRows({}, int(first), int(last));
            for (qsizetype i = first; i <= last; ++i)
                gone.append(std::move(rows_[i]));
            rows_.remove(first, last - first + 1);
            endRemoveRows();
        }
        Workers::freeElsewhere(std::move(gone));
        for (const auto &[from, to] : std::as_const(plan.moved)) {
            beginMoveRows({}, int(from), int(from), {}, int(to > from ? to + 1 : to));
            rows_.move(from, to);
            endMoveRows();
        }
        for (const auto &[at, n] : std::as_const(plan.inserted)) {
            beginInsertRows({}, int(at), int(at + n - 1));
            rows_.insert(at, n, Row{});
            for (qsizetype i = at; i < at + n; ++i)
                rows_[i] = plan.rows.at(i);
            endInsertRows();
        }
        // The same keys in the same places now: the new list is taken whole,
        // with the values that changed.
        old = std::exchange(rows_, std::move(plan.rows));
        for (const auto &[first, last] : std::as_const(plan.changed))
            emit dataChanged(index(int(first)), index(int(last)), {RowRole});
    }
    if (plan.whole || !plan.removed.isEmpty() || !plan.moved.isEmpty() || !plan.inserted.isEmpty()
        || !plan.changed.isEmpty())
        ++version_;
    Workers::freeElsewhere(std::move(old));
    if (count() != before)
        emit countChanged();
}

void KeyedRowsModel::setRows(QList<Row> next)
{
    take(plan(basis(), std::move(next)));
}

void KeyedRowsModel::refresh(std::function<QList<Row>()> make)
{
    takeNewest(this, generation_,
               [make = std::move(make), from = basis()]() mutable { return plan(std::move(from), uniqueKeys(make())); },
               [this](Plan plan) {
                   take(std::move(plan));
                   if (!ready_) {
                       ready_ = true;
                       emit readyChanged();
                   }
                   emit refreshed();
               });
}
