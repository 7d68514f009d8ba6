// One .ics file as another program may have written it: events, repeats,
// skipped and moved dates, zones.
#include "fuzz_support.h"
#include "platform/vdir_calendar.h"

#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray ics = Fuzz::bytes(data, size);
    // A window far from most starts, so that repeats have to reach it, and
    // one around them.
    const QDateTime from(QDate(2026, 6, 1), QTime(0, 0), QTimeZone::utc());
    for (const auto &[start, end] : {std::pair{from, from.addDays(7)},
                                     std::pair{from.addYears(-30), from.addYears(-29)}}) {
        QString error;
        const QList<CalendarOccurrence> found = VdirCalendar::parse(ics, start, end, {"me@example.com"}, &error);
        Fuzz::check(error.isEmpty() || found.isEmpty(), "a broken file gives no events");
        for (const CalendarOccurrence &o : found) {
            Fuzz::check(o.start.isValid(), "every occurrence has a start");
            Fuzz::check(o.end >= o.start, "no occurrence ends before it starts");
            Fuzz::check(o.start < end, "no occurrence starts after the window");
            Fuzz::check(o.end > start || o.start >= start, "no occurrence ends before the window");
        }
    }
    return 0;
}
