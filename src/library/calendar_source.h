#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The user's calendars as the app reads them, whatever keeps them.

// One participant of a calendar event.
struct CalendarParticipant
{
    enum class Status { unknown, needsAction, accepted, declined, tentative, delegated };
    enum class Type { person, group, room, resource, unknown };

    QString name;         // the common name, as written
    QString url;          // the calendar address, e.g. "mailto:ann@example.com"
    Status status = Status::unknown;
    Type type = Type::person;
    bool isCurrentUser = false;
    bool operator==(const CalendarParticipant &) const = default;

    // The address: `url` without a leading "mailto:" (any case), with
    // percent-encoding undone when it decodes to UTF-8.
    QString email() const;
};

// One occurrence of an event in the user's calendars.
struct CalendarOccurrence
{
    enum class Status { none, tentative, confirmed, cancelled };

    QString id;            // UID; empty when the event has none
    QString itemID;        // the store's own identifier of the entry (the file)
    QString calendar;      // the calendar's display name
    QString color;         // the calendar's colour as written ("#rrggbb"), empty when it has none
    QString title;         // SUMMARY; empty when absent
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    Status status = Status::none;
    bool free = false;     // marked transparent: does not block time
    QList<CalendarParticipant> attendees;
    QString location;
    QString notes;         // DESCRIPTION
    std::optional<QUrl> url;
    bool operator==(const CalendarOccurrence &) const = default;
};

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

// Where the user's calendars come from. The app works without one; the app
// hands its backend to CalendarExport::setSource at launch.
class CalendarSource
{
public:
    virtual ~CalendarSource() = default;
    // Only full read access counts; anything else reads as no calendar.
    virtual bool hasFullAccess() const = 0;
    // Every event of every calendar that overlaps [from, to), repeats expanded.
    virtual QList<CalendarEvent> events(const QDateTime &from, const QDateTime &to) const = 0;
};

// The folder that holds the calendars kept as files (one sub-folder per
// calendar or to-do list): $PELKO_CALENDARS when set, else ~/.calendars.
QString calendarFilesRoot();
