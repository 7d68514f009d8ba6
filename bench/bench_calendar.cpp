// A calendar tree of 20 hourly meetings running since 2000 and 5,000 single
// events. The baseline is a refresh that reads and parses every file and walks
// each repeat from its start, as one without a cache would; against it: the
// first read, a read of the unchanged tree, a read after one file was added,
// what the main thread pays to list two days from what was read, and the
// longest the main thread's event loop waited while the background reader
// read the tree for the first time.
#include "big_library.h"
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
    qsizetype shown = 0;
    for (int run = 0; run < 20; ++run)
        listed.push_back(timed([&] { shown = calendar.cachedOccurrences(from, to).size(); }));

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
