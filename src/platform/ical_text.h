#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <libical/ical.h>

// Small helpers of the vdir stores for writing iCalendar files.
namespace IcalText {

// A moment as a UTC date-time value.
icaltimetype utc(const QDateTime &moment);
// A new VCALENDAR of version 2.0 with the app's product id for `what`.
icalcomponent *newCalendar(const char *what);
// The text of a calendar, which is freed. Empty when libical reports an error
// in it (read back with icalcomponent_count_errors).
QByteArray take(icalcomponent *calendar);
// Writes the text of take() as a new file, atomically. False, with the
// reason in `error`, when the text is empty, the file exists or writing fails.
bool writeNew(const QString &path, const QByteArray &text, QString *error);

} // namespace IcalText
