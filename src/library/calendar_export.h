#pragma once
#include "library/calendar_source.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

// The calendar operations of the app over the registered source.
namespace CalendarExport {

struct Busy
{
    QDateTime start;
    QDateTime end;
    QString title;  // "Busy" when the event has none
};

struct Slot
{
    QDateTime start;
    QDateTime end;
    bool operator==(const Slot &) const = default;
};

void setSource(std::shared_ptr<CalendarSource> source);  // nullptr: no calendar
std::shared_ptr<CalendarSource> source();

// The events of the window that block time, sorted by start (stable).
QList<Busy> busyTimes(const CalendarSource &source, const QDateTime &from, const QDateTime &to);

// Free slots of at least `minutes` between 9:00 and 17:00 on the next
// `workDays` weekdays, starting an hour after `from`; empty without access.
QList<Slot> freeTimes(int workDays, int minutes, const QDateTime &from);

// "TODAY: ..." and, when the next five weekdays have free slots, the
// "## MY FREE TIMES" section listing them per day.
QString context(const QDateTime &now);

} // namespace CalendarExport
