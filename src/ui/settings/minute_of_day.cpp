/*
 * Converts between stored minutes and clock times.
 */
#include "ui/settings/minute_of_day.h"

namespace MinuteOfDay {

QTime shown(int minute)
{
    // The % operator keeps the sign, so a day is added: -30 becomes 1410, shown as 23:30.
    const int wrapped = ((minute % 1440) + 1440) % 1440;
    return QTime(wrapped / 60, wrapped % 60);
}

QDateTime shownOn(int minute, QDate day)
{
    return QDateTime(day, shown(minute));
}

int stored(QTime time)
{
    return time.isValid() ? time.hour() * 60 + time.minute() : 0;
}

} // namespace MinuteOfDay
