/*
 * Turns the events of the registered calendar source into busy spans, free slots and a short text.
 * context() asks freeTimes(), which walks the days one by one and subtracts what busyTimes() gives
 * for each. The source sits in one process-wide slot filled by setSource(); while it is empty,
 * freeTimes() finds nothing and context() gives today's line alone.
 */
#include "library/calendar_export.h"

#include "library/text_utils.h"

#include <QLocale>
#include <QMap>

#include <algorithm>
#include <cmath>

namespace CalendarExport {

namespace {

std::shared_ptr<CalendarSource> &sourceSlot()
{
    static std::shared_ptr<CalendarSource> slot;
    return slot;
}

// The first attendee marked as the current user decides; an event without one counts as not
// declined.
bool declinedByMe(const CalendarEvent &event)
{
    for (const CalendarAttendee &attendee : event.attendees) {
        if (attendee.isCurrentUser)
            return attendee.declined;
    }
    return false;
}

// Working hours start and end at these local times.
constexpr int kDayStartHour = 9;
constexpr int kDayEndHour = 17;
constexpr qint64 kHalfHourMs = 1800 * 1000;

} // namespace

void setSource(std::shared_ptr<CalendarSource> source)
{
    sourceSlot() = std::move(source);
}

std::shared_ptr<CalendarSource> source()
{
    return sourceSlot();
}

QList<Busy> busyTimes(const CalendarSource &source, const QDateTime &from, const QDateTime &to)
{
    QList<Busy> busy;
    for (const CalendarEvent &event : source.events(from, to)) {
        if (event.allDay || event.cancelled || event.free || declinedByMe(event))
            continue;
        busy.append({event.start, event.end, event.title.isEmpty() ? QStringLiteral("Busy") : event.title});
    }
    // freeTimes() moves its cursor forward through this list, so it needs the spans in order of
    // start.
    std::stable_sort(busy.begin(), busy.end(), [](const Busy &a, const Busy &b) { return a.start < b.start; });
    return busy;
}

QList<Slot> freeTimes(int workDays, int minutes, const QDateTime &from)
{
    // This copy of the pointer keeps the source alive through the whole walk, even if setSource()
    // replaces it meanwhile.
    const auto calendar = source();
    if (!calendar || !calendar->hasFullAccess())
        return {};
    const qint64 least = qint64(minutes) * 60 * 1000;
    // An hour from now, on the next half hour (a time already on one stays).
    const qint64 soonest = from.toMSecsSinceEpoch() + 3600 * 1000;
    // Rounds up to a half hour: from 10:10, soonest is 11:10 and this gives 11:30; from 10:30 it
    // stays at 11:30.
    const QDateTime earliest = QDateTime::fromMSecsSinceEpoch(
        (soonest + kHalfHourMs - 1) / kHalfHourMs * kHalfHourMs, Qt::LocalTime);
    QList<Qt::DayOfWeek> workWeek = QLocale().weekdays();
    if (workWeek.isEmpty())
        workWeek = {Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday, Qt::Friday};

    QList<Slot> found;
    QDate day = from.toLocalTime().date();
    // Only days that reach the end of the body count. At 16:30 the earliest start is 17:30, past
    // closing, so today is skipped and the count begins with a later day.
    for (int done = 0; done < workDays; day = day.addDays(1)) {
        if (!workWeek.contains(Qt::DayOfWeek(day.dayOfWeek())))
            continue;
        const QDateTime open(day, QTime(kDayStartHour, 0), Qt::LocalTime);
        const QDateTime close(day, QTime(kDayEndHour, 0), Qt::LocalTime);
        if (!open.isValid() || !close.isValid())
            continue;
        QDateTime cursor = std::max(earliest, open);
        if (cursor >= close)
            continue;
        // Events may overlap. With the cursor at 9:00, 10:00-11:00 gives the slot 9:00-10:00 and
        // moves the cursor to 11:00; 10:15-10:45 then lies 45 minutes behind it, so it adds no
        // slot and leaves the cursor alone.
        for (const Busy &busy : busyTimes(*calendar, cursor, close)) {
            if (cursor.msecsTo(busy.start) >= least)
                found.append({cursor, busy.start});
            if (busy.end > cursor)
                cursor = busy.end;
        }
        if (cursor.msecsTo(close) >= least)
            found.append({cursor, close});
        // A fully booked day counts too, so fewer days than asked may show slots.
        ++done;
    }
    return found;
}

QString context(const QDateTime &now)
{
    const QLocale locale;
    const QString today = QStringLiteral("TODAY: ") + TextUtils::localDateTime(now, false, locale);
    const QList<Slot> found = freeTimes(5, 30, now);
    if (found.isEmpty())
        return today;

    QMap<QString, QStringList> days;  // "yyyy-MM-dd EEE" sorts in date order
    for (const Slot &slot : found) {
        const QDateTime start = slot.start.toLocalTime();
        const QString key = locale.toString(start, QStringLiteral("yyyy-MM-dd ddd"));
        days[key].append(locale.toString(start, QStringLiteral("HH:mm")) + QStringLiteral("\u2013")
                         + locale.toString(slot.end.toLocalTime(), QStringLiteral("HH:mm")));
    }
    QStringList lines;
    for (auto it = days.begin(); it != days.end(); ++it)
        lines << QStringLiteral("- ") + it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    return today + QStringLiteral("\n\n## MY FREE TIMES (weekdays ") + QString::number(kDayStartHour)
           + QStringLiteral(":00\u2013") + QString::number(kDayEndHour) + QStringLiteral(":00, my time zone)\n")
           + lines.join(QLatin1Char('\n'));
}

} // namespace CalendarExport
