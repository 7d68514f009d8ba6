#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

// One attendee of a calendar event, as far as the busy test needs it.
struct CalendarAttendee
{
    bool isCurrentUser = false;
    bool declined = false;
};

// One event as a calendar source reports it.
struct CalendarEvent
{
    QDateTime start;
    QDateTime end;
    QString title;
    bool allDay = false;
    bool cancelled = false;
    bool free = false;  // availability "free": does not block time
    QList<CalendarAttendee> attendees;
};

// Where the user's calendars come from. The app works without one; a backend
// registers itself with CalendarExport::setSource.
class CalendarSource
{
public:
    virtual ~CalendarSource() = default;
    // Only full read access counts; anything else reads as no calendar.
    virtual bool hasFullAccess() const = 0;
    // Every event of every calendar that overlaps [from, to), repeats expanded.
    virtual QList<CalendarEvent> events(const QDateTime &from, const QDateTime &to) const = 0;
};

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
