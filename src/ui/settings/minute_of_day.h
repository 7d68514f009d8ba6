#pragma once
#include <QDate>
#include <QDateTime>
#include <QTime>

// A minute-of-day setting ("promiseRemindersMinute", "dailyIdeasMinute") holds
// hours × 60 + minutes of a clock time: 540 is 09:00. It is read as a clock
// time, never as seconds after midnight, so days that gain or lose an hour
// show the same time.
namespace MinuteOfDay {

// The clock time of a stored minute (taken modulo one day).
QTime shown(int minute);
// That clock time on `day`, in the local time zone.
QDateTime shownOn(int minute, QDate day);
// The minute to store for a picked time.
int stored(QTime time);

} // namespace MinuteOfDay
