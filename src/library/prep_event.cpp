/*
 * Turns calendar occurrences into the reduced records the app shows and prepares meetings from.
 * agenda() drops all-day and cancelled occurrences, passes the others through from(), which
 * refuses declined ones, and sorts what is left. key() and attendeeNames() then work on the
 * finished records.
 */
#include "library/prep_event.h"

#include "library/meeting_link.h"
#include "library/calendar_source.h"

#include <algorithm>

namespace {

constexpr int kNotesLength = 1500;

} // namespace

QString PrepEvent::key() const
{
    // The start is part of the key, so occurrences sharing an id stay apart, and moving an event
    // changes its key.
    return id + QLatin1Char('@') + QString::number(start.toSecsSinceEpoch());
}

QStringList PrepEvent::attendeeNames() const
{
    QStringList names;
    for (const Attendee &a : attendees)
        names << (a.name.isEmpty() ? a.email : a.name);
    return names;
}

std::optional<PrepEvent> PrepEvent::from(const CalendarOccurrence &event)
{
    // With no attendee marked as the user, nothing counts as declined and the event is kept.
    for (const CalendarParticipant &a : event.attendees) {
        if (!a.isCurrentUser)
            continue;
        if (a.status == CalendarParticipant::Status::declined)
            return std::nullopt;
        break;  // only the first attendee that is the user counts
    }

    PrepEvent out;
    for (const CalendarParticipant &a : event.attendees) {
        if (a.isCurrentUser || a.type == CalendarParticipant::Type::room || a.type == CalendarParticipant::Type::resource)
            continue;
        Attendee attendee;
        attendee.email = a.email();
        // A name holding "@" is dropped here, which makes attendeeNames() fall back to the email.
        attendee.name = a.name.contains(QLatin1Char('@')) ? QString() : a.name;
        out.attendees << attendee;
    }
    out.id = event.id.isEmpty() ? event.itemID : event.id;
    out.title = event.title.isEmpty() ? QStringLiteral("Meeting") : event.title;
    out.start = event.start;
    out.end = event.end;
    out.notes = event.notes.left(kNotesLength);
    // Searches the full notes, not the shortened copy in out.notes.
    out.link = MeetingLink::find(event.url, event.location, event.notes);
    return out;
}

QList<PrepEvent> PrepEvent::agenda(const QList<CalendarOccurrence> &events)
{
    QList<PrepEvent> list;
    for (const CalendarOccurrence &event : events) {
        if (event.allDay || event.status == CalendarOccurrence::Status::cancelled)
            continue;
        if (auto prep = from(event))
            list << *prep;
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const PrepEvent &a, const PrepEvent &b) { return a.start < b.start; });
    return list;
}
