#pragma once

#include <QDate>
#include <QList>

// Items grouped by calendar day, for the views that list things under days
// (Home's and a project's captures, the calendar card's meetings).
namespace DayGroups {

struct Day
{
    QDate day;
    QList<qsizetype> places;  // of the items of the day, in their order
    bool operator==(const Day &) const = default;
};

// One group per day of `days` (each item's day, in the items' order), the
// days in the order they first come. Each day's place is found through a
// table, not a walk of the groups per item (that grew with items times days).
QList<Day> byDay(const QList<QDate> &days);

} // namespace DayGroups
