#pragma once
#include "library/calendar_export.h"
#include "agents/event_draft.h"

#include <QStringList>

#include <memory>
#include <optional>

// A calendar the app can add events to: a calendar source that can also
// write. The app hands its backend to CalendarExport::setEventStore.
class EventStore : public CalendarSource
{
public:
    struct Calendar
    {
        QString id;                      // the store's own name for it
        QString title;                   // as the user sees it
        std::optional<QString> account;  // the account it belongs to, when any
    };
    struct NewEvent
    {
        QString title;
        QDateTime start;
        QDateTime end;
        QString notes;
    };

    // Whether new events may be written at all.
    virtual bool canWrite() const = 0;
    // The place the user checks when events cannot be read or written (a
    // folder), empty when there is none to name.
    virtual QString location() const = 0;
    // The calendar that new events go to, or none.
    virtual std::optional<Calendar> calendarForNewEvents() const = 0;
    // Saves one event; returns its identifier. Throws ActionError.
    virtual QString save(const Calendar &calendar, const NewEvent &event) = 0;
};

namespace CalendarExport {

enum class Added { added, alreadyThere };

void setEventStore(std::shared_ptr<EventStore> store);  // nullptr: no calendar
std::shared_ptr<EventStore> eventStore();

// The titles of the busy events that overlap the draft (strictly), in start
// order; empty without a calendar that can be read.
QStringList conflicts(const EventDraft &draft);

// Adds the draft to the calendar for new events, with the notes "With: …"
// (when it has attendees) and `note`. alreadyThere, without writing, when an
// event of the same title starts less than a minute away. Throws
// ActionError: denied when the calendars cannot be read and written,
// failed when there is no calendar or saving fails. Logs each event added.
Added add(const EventDraft &draft, const QString &note);

} // namespace CalendarExport
