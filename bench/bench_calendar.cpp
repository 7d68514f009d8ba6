// A calendar tree of 20 hourly meetings running since 2000 and 5,000 single
// events. The baseline is a refresh that reads and parses every file and walks
// each repeat from its start, as one without a cache would; against it: the
// first read, a read of the unchanged tree, a read after one file was added,
// what a caller pays to list two days, a working day and a week from what was
// read, worked out from the parsed files or picked from the window prepared
// with the read (the background reader's way: from half a day back to two
// weeks ahead), what preparing that window costs the reader's thread, and the
// longest the main thread's event loop waited while the background reader
// read the tree for the first time.
#include "big_library.h"
#include "library/prep_event.h"
#include "platform/vdir_calendar.h"
#include "platform/vdir_calendar_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <libical/ical.h>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename F>
double timed(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Every file read and parsed, every repeat walked from its start to `to`.
int uncachedRefresh(const QString &root, const QDateTime &to)
{
    int occurrences = 0;
    const icaltimetype end = icaltime_from_timet_with_zone(to.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
    for (const QString &folder : VdirCalendar(root).calendarFolders()) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            const auto bytes = TextUtils::readFile(dir.filePath(name), TextUtils::kCalendarReadCap);
            if (!bytes)
                continue;
            icalcomponent *root = icalparser_parse_string(bytes->constData());
            icalcomponent *event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
            icalproperty *rrule = event ? icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) : nullptr;
            if (rrule) {
                icalrecur_iterator *it =
                    icalrecur_iterator_new(icalproperty_get_rrule(rrule), icalcomponent_get_dtstart(event));
                for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && icaltime_compare(t, end) < 0;
                     t = icalrecur_iterator_next(it))
                    ++occurrences;
                icalrecur_iterator_free(it);
            }
            icalcomponent_free(root);
        }
    }
    return occurrences;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/calendars");
    const QString other = dir.path() + QStringLiteral("/calendars-2");
    if (!BigLibrary::buildCalendars(root, 20, 5000) || !BigLibrary::buildCalendars(other, 20, 5000)) {
        std::fprintf(stderr, "could not write the calendars\n");
        return 1;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime from = now.addSecs(-4 * 3600);
    const QDateTime to = now.date().addDays(2).startOfDay();

    std::vector<double> baseline, unchanged, added, listed;
    int walked = 0;
    for (int run = 0; run < 3; ++run)
        baseline.push_back(timed([&] { walked = uncachedRefresh(root, to); }));

    const VdirCalendar calendar(root);
    const double first = timed([&] { calendar.read(); });
    for (int run = 0; run < 5; ++run)
        unchanged.push_back(timed([&] { calendar.read(); }));
    for (int run = 0; run < 5; ++run) {
        BigLibrary::writeFile(root + QStringLiteral("/work/new-%1.ics").arg(run),
                              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:new\r\n"
                              "DTSTART:20300101T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        added.push_back(timed([&] { calendar.read(); }));
    }
    // Meeting prep's window, one of the working days Ask's free times look
    // at, and the Today page's first week.
    const QDateTime nine = now.date().addDays(1).startOfDay().addSecs(9 * 3600);
    const QList<QPair<const char *, QPair<QDateTime, QDateTime>>> windows = {
        {"two days", {from, to}}, {"a working day", {nine, nine.addSecs(8 * 3600)}}, {"a week", {now, now.addDays(7)}}};
    qsizetype shown = 0;
    std::vector<double> expanded[3], picked[3];
    for (int w = 0; w < 3; ++w)
        for (int run = 0; run < 10; ++run)
            expanded[w].push_back(timed([&] { calendar.cachedOccurrences(windows[w].second.first, windows[w].second.second); }));
    for (int run = 0; run < 20; ++run)
        listed.push_back(timed([&] { shown = calendar.cachedOccurrences(from, to).size(); }));
    // The reader's read: the same tree, with the window worked out; then once
    // more after a file was added.
    const VdirCalendar::Window ahead{now.addSecs(-12 * 3600), now.addDays(14)};
    const double preparedFirst = timed([&] { calendar.read({}, ahead); });
    const double preparedUnchanged = timed([&] { calendar.read({}, ahead); });
    BigLibrary::writeFile(root + QStringLiteral("/work/new-prepared.ics"),
                          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:new\r\n"
                          "DTSTART:20300101T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    const double preparedAdded = timed([&] { calendar.read({}, ahead); });
    const quint64 expansionsBefore = VdirCalendar::expansions();
    for (int w = 0; w < 3; ++w)
        for (int run = 0; run < 20; ++run)
            picked[w].push_back(timed([&] { calendar.cachedOccurrences(windows[w].second.first, windows[w].second.second); }));
    const bool allPicked = VdirCalendar::expansions() == expansionsBefore;
    // What meeting prep makes of its window on every refresh.
    const QList<CalendarOccurrence> prepWindow = calendar.cachedOccurrences(from, to);
    std::vector<double> agenda;
    qsizetype agendaSize = 0;
    for (int run = 0; run < 20; ++run)
        agenda.push_back(timed([&] { agendaSize = PrepEvent::agenda(prepWindow).size(); }));

    // The main thread while the reader reads a tree it never saw.
    double longestWait = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestWait = std::max(longestWait, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    QElapsedTimer background;
    background.start();
    VdirCalendarReader reader(other);
    sinceTick.start();
    ticker.start();
    while (reader.busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double backgroundMs = background.nsecsElapsed() / 1e6;

    std::printf("calendars: 20 hourly repeats since 2000, 5000 single events; %lld occurrences in the window\n",
                qlonglong(shown));
    std::printf("baseline (read, parse, walk %d occurrences): %9.1f ms\n", walked, median(baseline));
    std::printf("first read:                                   %9.1f ms\n", first);
    std::printf("read, nothing changed:                        %9.1f ms\n", median(unchanged));
    std::printf("read, one file added:                         %9.1f ms\n", median(added));
    std::printf("main thread, two days from what was read:     %9.2f ms\n", median(listed));
    for (int w = 0; w < 3; ++w)
        std::printf("  %-14s worked out %8.2f ms, picked from the prepared window %6.2f ms\n", windows[w].first,
                    median(expanded[w]), median(picked[w]));
    std::printf("  (%s picked without an expansion)\n", allPicked ? "all" : "NOT all");
    std::printf("meeting prep's agenda of the two days (%lld events): %.2f ms\n", qlonglong(agendaSize),
                median(agenda));
    std::printf("read preparing two weeks: %.1f ms; again, unchanged: %.1f ms; after a file was added: %.1f ms\n",
                preparedFirst, preparedUnchanged, preparedAdded);
    std::printf("background first read: %.1f ms; longest main-thread wait meanwhile: %.1f ms\n", backgroundMs,
                longestWait);
    std::printf("ratio (one file added / baseline): %.4fx\n", median(added) / median(baseline));

    // Files that ask for the most counting: each is parsed and listed for a week.
    const QList<QPair<const char *, QByteArray>> hard = {
        {"SECONDLY since 1970, COUNT=2e9", "DTSTART:19700101T000000Z\r\nRRULE:FREQ=SECONDLY;COUNT=2000000000\r\n"},
        {"MINUTELY since 1970, COUNT=199999", "DTSTART:19700101T000000Z\r\nRRULE:FREQ=MINUTELY;COUNT=199999\r\n"},
        {"SECONDLY since 1970", "DTSTART:19700101T000000Z\r\nRRULE:FREQ=SECONDLY\r\n"},
    };
    for (const auto &[what, body] : hard) {
        const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:x\r\n" + body
                               + "END:VEVENT\r\nEND:VCALENDAR\r\n";
        qsizetype count = 0;
        const double ms = timed([&] { count = VdirCalendar::parse(ics, from, from.addDays(7), {}).size(); });
        std::printf("%-36s %8.1f ms, %lld occurrences listed\n", what, ms, qlonglong(count));
    }
    return 0;
}
