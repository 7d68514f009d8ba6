/*
 * Groups item positions by day in one pass: a hash maps each Julian day number to its group's
 * index, so groups keep first-seen order and places ascend.
 */
#include "ui/pagekit/day_groups.h"

#include <QHash>

namespace DayGroups {

QList<Day> byDay(const QList<QDate> &days)
{
    QList<Day> groups;
    // Holds indexes, which stay valid when an append reallocates the groups.
    QHash<qint64, qsizetype> at;
    for (qsizetype i = 0; i < days.size(); ++i) {
        const qint64 key = days.at(i).toJulianDay();
        auto found = at.constFind(key);
        if (found == at.cend()) {
            found = at.insert(key, groups.size());
            groups.append(Day{days.at(i), {}});
        }
        groups[*found].places.append(i);
    }
    return groups;
}

} // namespace DayGroups
