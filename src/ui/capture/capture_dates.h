#pragma once
#include "library/capture_record.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates written from named, locale-aware components.
namespace CaptureDates {
// Abbreviated month and day ("Mar 5").
QString monthDay(const QDateTime &at, const QLocale &locale = QLocale());
// Abbreviated month, day, hour and minute ("Mar 5, 9:41 AM").
QString monthDayTime(const QDateTime &at, const QLocale &locale = QLocale());
// Abbreviated weekday, month and day with hour and minute ("Thu, Mar 5, 9:41 AM").
QString weekdayMonthDayTime(const QDateTime &at, const QLocale &locale = QLocale());
// The locale's short time of day ("2:05 PM", "14:05").
QString shortTime(const QDateTime &at, const QLocale &locale = QLocale());
// Length in whole minutes: halves away from zero, at least 1.
qint64 minutes(const QDateTime &start, const QDateTime &end);
} // namespace CaptureDates

// The one-line subtitle of a capture in a list: when, and for captures that
// last, for how long.
namespace CaptureRow {
QString detail(const CaptureRecord &record, const QDateTime &now = QDateTime::currentDateTime());
}
