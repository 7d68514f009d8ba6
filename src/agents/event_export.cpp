/*
 * Checks a drafted event against the calendar and adds it through the store installed with
 * setEventStore(). Looking for overlaps only reads, by way of source(). Adding takes the store
 * from the slot, requires read and write access, looks for the same event, picks a calendar, saves
 * and logs, in that order. Both derive the end with endOf(), so they judge the same span of time.
 */
#include "agents/event_export.h"

#include "agents/action_error.h"
#include "library/app_log.h"

#include <QTimeZone>

#include <cstdlib>

namespace CalendarExport {

namespace {

std::shared_ptr<EventStore> &storeSlot()
{
    static std::shared_ptr<EventStore> slot;
    return slot;
}

const QString kService = QStringLiteral("Calendar");

QDateTime endOf(const EventDraft &draft)
{
    // Widened first so the product is computed in 64 bits: 30 minutes give 1800 seconds. These are
    // elapsed seconds, so a draft that crosses a clock change keeps its full length.
    return draft.start.addSecs(qint64(draft.minutes) * 60);
}

QString notesOf(const EventDraft &draft, const QString &note)
{
    QStringList pieces;
    if (!draft.with.isEmpty())
        pieces << QStringLiteral("With: ") + draft.with.join(QStringLiteral(", "));
    pieces << note;
    return pieces.join(QLatin1Char('\n'));
}

} // namespace

void setEventStore(std::shared_ptr<EventStore> store)
{
    storeSlot() = std::move(store);
}

std::shared_ptr<EventStore> eventStore()
{
    return storeSlot();
}

QStringList conflicts(const EventDraft &draft)
{
    const auto calendar = source();
    if (!calendar || !calendar->hasFullAccess())
        return {};
    const QDateTime end = endOf(draft);
    QStringList titles;
    for (const Busy &busy : busyTimes(*calendar, draft.start, end)) {
        // Events that merely touch the draft do not count: for 14:00 to 14:30, one ending at 14:00
        // or starting at 14:30 is left out.
        if (busy.start < end && busy.end > draft.start)
            titles << busy.title;
    }
    return titles;
}

Added add(const EventDraft &draft, const QString &note)
{
    const auto store = eventStore();
    if (!store)
        throw ActionError::denied(kService);
    if (!store->hasFullAccess() || !store->canWrite())
        throw ActionError::denied(kService, store->location());

    // Whatever its state, an event of the same title within a minute is this one.
    const QDateTime end = endOf(draft);
    // Searching from a minute early takes in events that begin just before the draft. For
    // 14:00:00, a start at 13:59:01 is 59 seconds away and matches; 13:59:00 is 60 away and does
    // not.
    for (const CalendarEvent &event : store->events(draft.start.addSecs(-60), end)) {
        if (event.title == draft.title && std::llabs(event.start.secsTo(draft.start)) < 60)
            return Added::alreadyThere;
    }

    // Asked for after the search, so an event already there is reported even when no calendar
    // takes new ones.
    const auto calendar = store->calendarForNewEvents();
    if (!calendar) {
        const QString place = store->location();
        throw ActionError::failed(place.isEmpty()
                                      ? QStringLiteral("No calendar found. Use \"Connect calendar\" in Settings.")
                                      : QStringLiteral("No calendar found. Use \"Connect calendar\" in Settings, or "
                                                       "sync one into ")
                                            + place + QStringLiteral("."));
    }
    const QString id = store->save(*calendar, EventStore::NewEvent{draft.title, draft.start, end, notesOf(draft, note)});
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("action"),
                  QStringLiteral("calendar: added '") + draft.title + QStringLiteral("' at ")
                      + draft.start.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                      + QStringLiteral(" +0000 to '") + calendar->title + QStringLiteral("' (")
                      + calendar->account.value_or(QStringLiteral("no account")) + QStringLiteral(") id=")
                      + (id.isEmpty() ? QStringLiteral("-") : id));
    return Added::added;
}

} // namespace CalendarExport
