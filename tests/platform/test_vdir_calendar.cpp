/*
 * Builds small calendar trees on disk in a temporary home and checks what the calendar store makes
 * of them. Most tests follow one path: write folders and .ics files, read them through
 * VdirCalendar for a time window, flatten the result into strings and compare the whole list, so
 * order and omissions are checked along with content. Others hand iCalendar text straight to
 * VdirCalendar::parse, or build an occurrence in memory for PrepEvent. Later stages are checked on
 * the same sample store: reduced events for busy times, and the agenda. The rest cover rereading,
 * the background reader, access status, the choice of folder for new events and first-time setup.
 */
#include "library/prep_event.h"
#include "library/settings.h"
#include "library/text_utils.h"
#include "platform/vdir_calendar.h"
#include "platform/vdir_calendar_reader.h"
#include "platform/vdir_reminders.h"
#include "platform/vdir_setup.h"
#include "testsupport.h"

#include <QDir>
#include <QtTest>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Wraps components in a VCALENDAR and turns line ends into the CRLF that iCalendar uses. The body
// must use bare LF and end with one, or END:VCALENDAR would be glued to its last line. A backslash
// followed by n inside a raw string is two plain characters, so it passes through untouched as an
// iCalendar escape.
QByteArray calendar(const QByteArray &body)
{
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\n" + body + "END:VCALENDAR\n";
    return text.replace("\n", "\r\n");
}

// Expects an ISO string ending in Z, so the instant does not depend on the machine's zone. A
// malformed string gives an invalid QDateTime and raises no error here.
QDateTime utc(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODate).toUTC();
}

// 1,623 characters in all, with the link starting at offset 1601. That puts it wholly behind the
// 1,500 characters the agenda keeps, so finding it proves the search runs on the uncut text.
const QString kLongNotes = QString(1600, 'x') + " https://zoom.us/j/late";

// One week of a small calendar store: 2025-03-10 (Monday) to 2025-03-17.
void writeStore(const QString &root)
{
    QDir().mkpath(root + "/work");
    // This folder gets no displayname file, so its events are expected under the folder name
    // "home", while those in "work" appear under the title "Work" without the file's trailing
    // newline.
    QDir().mkpath(root + "/home");
    TestSupport::writeFile(root + "/work/displayname", "Work\n");
    // Six attendees, each a different case: the user, a named person, a name that merely repeats
    // the address, a room, a resource, and an upper-case MAILTO with a percent-encoded address.
    // The URL property competes with the meeting link in the description, and the agenda test
    // expects the link from the description.
    TestSupport::writeFile(root + "/work/a-meeting.ics", calendar(R"(BEGIN:VEVENT
UID:meet-1
SUMMARY:Budget review
DTSTART:20250310T140000Z
DTEND:20250310T143000Z
LOCATION:Room 4
DESCRIPTION:Agenda\nhttps://meet.google.com/abc-defg-hij
URL:https://example.com/agenda
ATTENDEE;CN=Me Myself;PARTSTAT=ACCEPTED:mailto:me@example.com
ATTENDEE;CN=Ann Lee;PARTSTAT=NEEDS-ACTION:mailto:ann@example.com
ATTENDEE;CN=bob@example.com:mailto:bob@example.com
ATTENDEE;CN=Room 4;CUTYPE=ROOM:mailto:room4@example.com
ATTENDEE;CUTYPE=RESOURCE:mailto:projector@example.com
ATTENDEE:MAILTO:caf%C3%A9@example.com
END:VEVENT
)"));
    // The end date of an all-day event is exclusive, so this covers March 11 only although DTEND
    // says March 12.
    TestSupport::writeFile(root + "/work/b-allday.ics", calendar(R"(BEGIN:VEVENT
UID:day-1
SUMMARY:Offsite
DTSTART;VALUE=DATE:20250311
DTEND;VALUE=DATE:20250312
END:VEVENT
)"));
    // The only attendee is somebody else, so the event can be left out of the agenda only because
    // of its STATUS.
    TestSupport::writeFile(root + "/work/c-cancelled.ics", calendar(R"(BEGIN:VEVENT
UID:cancel-1
SUMMARY:Dropped
STATUS:CANCELLED
DTSTART:20250311T090000Z
DTEND:20250311T100000Z
ATTENDEE;CN=Ann Lee:mailto:ann@example.com
END:VEVENT
)"));
    // The address is in capitals while the setting holds it in lower case. The user is recognised
    // here only if the comparison ignores case.
    TestSupport::writeFile(root + "/work/d-declined.ics", calendar(R"(BEGIN:VEVENT
UID:declined-1
SUMMARY:Not going
DTSTART:20250311T110000Z
DTEND:20250311T120000Z
ATTENDEE;PARTSTAT=DECLINED:mailto:ME@example.com
ATTENDEE;CN=Ann Lee:mailto:ann@example.com
END:VEVENT
)"));
    // Weekly on Mondays at 09:00 Berlin time, one week skipped, one moved.
    TestSupport::writeFile(root + "/home/weekly.ics", calendar(R"(BEGIN:VEVENT
UID:weekly-1
DTSTART;TZID=Europe/Berlin:20250303T090000
DTEND;TZID=Europe/Berlin:20250303T091500
RRULE:FREQ=WEEKLY;COUNT=6
EXDATE;TZID=Europe/Berlin:20250317T090000
END:VEVENT
BEGIN:VEVENT
UID:weekly-1
RECURRENCE-ID;TZID=Europe/Berlin:20250310T090000
DTSTART;TZID=Europe/Berlin:20250310T100000
DTEND;TZID=Europe/Berlin:20250310T101500
SUMMARY:Moved standup
END:VEVENT
)"));
    // Gives a DURATION in place of DTEND, so the end has to be worked out: 08:00 plus 45 minutes
    // is 08:45. TRANSP:TRANSPARENT is what sets the free flag in the busy test. The notes follow
    // on the same, unfolded line.
    TestSupport::writeFile(root + "/home/long-notes.ics", calendar(QByteArray(R"(BEGIN:VEVENT
UID:long-1
SUMMARY:Long
DTSTART:20250312T080000Z
DURATION:PT45M
TRANSP:TRANSPARENT
DESCRIPTION:)") + kLongNotes.toUtf8() + "\nEND:VEVENT\n"));
    // Written without the calendar() wrapper so that it stops in the middle of a date, like a file
    // cut short while being copied.
    TestSupport::writeFile(root + "/home/broken.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:2025031");
    // Complete in structure, but with a start that is no date. Together with the truncated file it
    // accounts for the two log lines the read-back test counts.
    TestSupport::writeFile(root + "/home/garbage.ics", calendar("BEGIN:VEVENT\nDTSTART:not-a-date\nEND:VEVENT\n"));
    // Has no .ics ending, so it must be passed over silently. A log line for it would break the
    // count of two errors.
    TestSupport::writeFile(root + "/home/notes.txt", "not an event");
}

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row. Tests that touch the
// disk create their TempHome first, before any setting or file is written.
class CalendarEventsTest : public QObject
{
    Q_OBJECT
private slots:
    void storeReadBack()
    {
        TestSupport::TempHome home;
        Settings::shared().setValue("ownEmail", "me@example.com");
        const QString root = home.path() + "/cal";
        writeStore(root);
        VdirCalendar store(root);
        QVERIFY(store.hasFullAccess());

        // The window is the week the sample store was written for. It cuts the weekly series down
        // to its moved occurrence, because the plain one on March 17 is an excluded date.
        const QList<CalendarOccurrence> events = store.occurrences(utc("2025-03-10T00:00:00Z"), utc("2025-03-17T00:00:00Z"));
        QStringList seen;
        // An all-day event is shown by its date alone, since it names a day and not an instant.
        // Timed events are compared in UTC so that the Berlin ones have a fixed text.
        for (const auto &e : events) {
            const QString when = e.allDay ? e.start.date().toString(Qt::ISODate)
                                          : e.start.toUTC().toString(Qt::ISODate);
            seen << e.calendar + ":" + e.title + "@" + when;
        }
        // Calendars by folder name, files by name. The moved occurrence
        // replaces the original; broken files and other files are skipped.
        QCOMPARE(seen, QStringList({
                           "home:Long@2025-03-12T08:00:00Z",
                           "home:Moved standup@2025-03-10T09:00:00Z",
                           "Work:Budget review@2025-03-10T14:00:00Z",
                           "Work:Offsite@2025-03-11",
                           "Work:Dropped@2025-03-11T09:00:00Z",
                           "Work:Not going@2025-03-11T11:00:00Z",
                       }));
        // Index 3 is the all-day Offsite and index 0 is Long. The first check shows that the
        // exclusive end date is handed on as it stands, the second that DURATION became an end
        // time.
        QCOMPARE(events[3].end.date(), QDate(2025, 3, 12));
        QCOMPARE(events[0].end, utc("2025-03-12T08:45:00Z"));

        const QStringList errors = home.logLines().filter("ERROR [calendar] skipped ");
        QCOMPARE(errors.size(), 2);
        QVERIFY(errors.filter("broken.ics").size() == 1 && errors.filter("garbage.ics").size() == 1);
        // A second read does not log the same broken files again.
        store.occurrences(utc("2025-03-10T00:00:00Z"), utc("2025-03-17T00:00:00Z"));
        // The filter is wider than the one above: another calendar error of any wording would also
        // push the count past two.
        QCOMPARE(home.logLines().filter("ERROR [calendar]").size(), 2);
    }

    // The reduced events behind free times and conflicts carry the flags
    // the busy test filters on.
    void busyFlags()
    {
        TestSupport::TempHome home;
        Settings::shared().setValue("ownEmail", "me@example.com");
        const QString root = home.path() + "/cal";
        writeStore(root);
        // Binding the temporary to a const reference keeps it alive until the end of the function.
        // Going through the CalendarSource interface tests the events() call that code knowing
        // only the interface would make.
        const CalendarSource &source = VdirCalendar(root);
        QStringList flags;
        for (const CalendarEvent &e : source.events(utc("2025-03-10T00:00:00Z"), utc("2025-03-17T00:00:00Z"))) {
            // Packs each event into one short string: D for all-day, C for cancelled, F for free,
            // then one character per attendee in file order. The user is "m", or "x" when
            // declined, and everybody else is a dot.
            QString f = e.title + ":";
            f += e.allDay ? "D" : "";
            f += e.cancelled ? "C" : "";
            f += e.free ? "F" : "";
            for (const CalendarAttendee &a : e.attendees)
                f += a.isCurrentUser ? (a.declined ? "x" : "m") : ".";
            flags << f;
        }
        // "Budget review" has the user plus five dots, so the room and the resource are still
        // present at this stage; it is the agenda that leaves them out. Cancelled and declined
        // events are also kept here and only flagged.
        QCOMPARE(flags, QStringList({"Long:F", "Moved standup:", "Budget review:m.....", "Offsite:D",
                                     "Dropped:C.", "Not going:x."}));
    }

    // Excluded and moved dates still use up the COUNT. The six Mondays are March 3, 10, 17, 24, 31
    // and April 7, so the series ends on April 7 and is not stretched by a week or two to make up
    // for the gaps. Five starts remain: four plain ones, then the moved one, which comes last
    // because it is listed after the series it belongs to.
    void repeatsExpandAcrossTheWindow()
    {
        TestSupport::TempHome home;
        const QString root = home.path() + "/cal";
        writeStore(root);
        VdirCalendar store(root);
        QList<QDateTime> starts;
        for (const auto &e : store.occurrences(utc("2025-03-01T00:00:00Z"), utc("2025-05-01T00:00:00Z")))
            if (e.id == "weekly-1")
                starts << e.start.toUTC();
        // 6 Mondays from March 3; March 10 moved to 10:00, March 17 skipped;
        // Berlin moves to summer time on March 30.
        QCOMPARE(starts, QList<QDateTime>({utc("2025-03-03T08:00:00Z"), utc("2025-03-24T08:00:00Z"),
                                           utc("2025-03-31T07:00:00Z"), utc("2025-04-07T07:00:00Z"),
                                           utc("2025-03-10T09:00:00Z")}));
    }

    void agendaAsTheAppSeesIt()
    {
        TestSupport::TempHome home;
        Settings::shared().setValue("ownEmail", "me@example.com");
        const QString root = home.path() + "/cal";
        writeStore(root);
        // Goes through both steps, from files to occurrences and from occurrences to the agenda,
        // so a change in either one shows up here.
        const auto agenda =
            PrepEvent::agenda(VdirCalendar(root).occurrences(utc("2025-03-10T00:00:00Z"), utc("2025-03-17T00:00:00Z")));
        QStringList titles;
        for (const auto &e : agenda)
            titles << e.title;
        // All-day, cancelled and declined events are left out; sorted by start;
        // an event without a title is a "Meeting".
        QCOMPARE(titles, QStringList({"Moved standup", "Budget review", "Long"}));

        // Index 1 relies on the order checked above: the moved standup starts at 09:00 UTC, this
        // one at 14:00 the same day.
        const PrepEvent &review = agenda[1];
        QCOMPARE(review.id, QString("meet-1"));
        // The key joins the id with the start in seconds. Occurrences of a repeating event share
        // an id, so the id alone would not tell them apart.
        QCOMPARE(review.key(), QString("meet-1@%1").arg(utc("2025-03-10T14:00:00Z").toSecsSinceEpoch()));
        // Three of the six attendees remain: the user, the room and the resource are gone. A name
        // equal to the address is treated as no name, and caf%C3%A9 is decoded to café.
        QCOMPARE(review.attendees, (QList<PrepEvent::Attendee>{{"Ann Lee", "ann@example.com"},
                                                             {"", "bob@example.com"},
                                                             {"", "café@example.com"}}));
        // Where the name is empty, the address stands in for it.
        QCOMPARE(review.attendeeNames(), QStringList({"Ann Lee", "bob@example.com", "café@example.com"}));
        // The two-character escape in the file has become a real line break.
        QCOMPARE(review.notes, QString("Agenda\nhttps://meet.google.com/abc-defg-hij"));
        QCOMPARE(review.link, std::optional<QUrl>(QUrl("https://meet.google.com/abc-defg-hij")));

        const PrepEvent &longOne = agenda[2];
        // The notes were 1,623 characters long and are cut to exactly 1,500.
        QCOMPARE(longOne.notes.size(), 1500);
        // The link is searched in the whole notes, past the cut.
        QCOMPARE(longOne.link, std::optional<QUrl>(QUrl("https://zoom.us/j/late")));
    }

    // Calendars can list the same person twice with different answers. The order decides: accepted
    // then declined keeps the event, declined then accepted drops it. PrepEvent::from shows a
    // dropped event by a result that tests false.
    void declinedOnlyByTheUsersFirstEntry()
    {
        CalendarOccurrence event;
        event.id = "x";
        event.start = event.end = utc("2025-03-10T10:00:00Z");
        // The last value marks the entry as the current user. It is set by hand because no store
        // and no ownEmail setting are involved in this test.
        CalendarParticipant me{"", "mailto:me@example.com", CalendarParticipant::Status::accepted,
                            CalendarParticipant::Type::person, true};
        CalendarParticipant meAgain = me;
        meAgain.status = CalendarParticipant::Status::declined;
        event.attendees = {me, meAgain};
        QVERIFY(PrepEvent::from(event));
        event.attendees = {meAgain, me};
        QVERIFY(!PrepEvent::from(event));
        // Without any entry for the user the event stays.
        event.attendees = {};
        QVERIFY(PrepEvent::from(event));
    }

    // Repeats that began long ago: the window is reached without walking from
    // the start, and counts, ends, skipped dates and zones still hold.
    void longRunningRepeats_data()
    {
        // The event column holds only the lines that differ; the test adds BEGIN, UID and END
        // around them. The window and the expected starts are UTC strings, also for events written
        // in another zone.
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("starts");

        // 90 minutes long: the 09:00 one still runs into the window.
        QTest::newRow("hourly since 2000") << QByteArray("DTSTART:20000101T000000Z\nDURATION:PT90M\nRRULE:FREQ=HOURLY\n"
                                                         "EXDATE:20260610T110000Z\n")
                                           << "2026-06-10T10:15:00Z" << "2026-06-10T13:00:00Z"
                                           << QStringList{"2026-06-10T09:00:00Z", "2026-06-10T10:00:00Z",
                                                          "2026-06-10T12:00:00Z"};
        // 09:00 in Berlin is 07:00 UTC in June, though it was 08:00 UTC when the series began in
        // January. The offset must come from each occurrence's own date, not from the first one.
        QTest::newRow("weekly in Berlin since 2001")
            << QByteArray("DTSTART;TZID=Europe/Berlin:20010101T090000\nDTEND;TZID=Europe/Berlin:20010101T093000\n"
                          "RRULE:FREQ=WEEKLY;BYDAY=MO,WE\n")
            << "2026-06-08T00:00:00Z" << "2026-06-15T00:00:00Z"
            << QStringList{"2026-06-08T07:00:00Z", "2026-06-10T07:00:00Z"};
        // The second Tuesday of June 2026 is the 9th, and 14:00 in New York is 18:00 UTC in
        // summer.
        QTest::newRow("second Tuesday in New York since 2000")
            << QByteArray("DTSTART;TZID=America/New_York:20000111T140000\nDURATION:PT1H\n"
                          "RRULE:FREQ=MONTHLY;BYDAY=2TU\n")
            << "2026-06-01T00:00:00Z" << "2026-07-01T00:00:00Z" << QStringList{"2026-06-09T18:00:00Z"};
        // Also pins both edges of the window. The 09:59 occurrence ends exactly at 10:00 and is
        // not listed, and the one starting at 10:04, the window's end, is left out too. Both
        // skipped dates sit in a single comma-separated EXDATE.
        QTest::newRow("minutely since 2020, many skipped")
            << QByteArray("DTSTART:20200101T000000Z\nDURATION:PT1M\nRRULE:FREQ=MINUTELY\n"
                          "EXDATE:20260610T100100Z,20260610T100200Z\n")
            << "2026-06-10T10:00:00Z" << "2026-06-10T10:04:00Z"
            << QStringList{"2026-06-10T10:00:00Z", "2026-06-10T10:03:00Z"};
        // A window earlier in the day than the repeat's first start.
        QTest::newRow("every 20 minutes from an afternoon start, a morning window")
            << QByteArray("DTSTART:20200101T150000Z\nDURATION:PT1M\nRRULE:FREQ=MINUTELY;INTERVAL=20\n")
            << "2026-06-10T08:00:00Z" << "2026-06-10T09:00:00Z"
            << QStringList{"2026-06-10T08:00:00Z", "2026-06-10T08:20:00Z", "2026-06-10T08:40:00Z"};
        // These events have neither end nor duration, so they take no time at all. The one
        // starting exactly on the window's first instant must still be found.
        QTest::newRow("every 900 seconds in Berlin from a late start, a morning window")
            << QByteArray("DTSTART;TZID=Europe/Berlin:20200101T230000\nRRULE:FREQ=SECONDLY;INTERVAL=900\n")
            << "2026-06-10T06:00:00Z" << "2026-06-10T06:40:00Z"
            << QStringList{"2026-06-10T06:00:00Z", "2026-06-10T06:15:00Z", "2026-06-10T06:30:00Z"};
        // UNTIL falls at the end of June 10, so June 11 and 12 stay empty although the window
        // reaches them.
        QTest::newRow("daily until a day in the window")
            << QByteArray("DTSTART:20000101T080000Z\nDURATION:PT1H\nRRULE:FREQ=DAILY;UNTIL=20260610T235959Z\n")
            << "2026-06-09T00:00:00Z" << "2026-06-13T00:00:00Z"
            << QStringList{"2026-06-09T08:00:00Z", "2026-06-10T08:00:00Z"};
        // The five days ended on January 5, 2000. Jumping ahead to the window must not lose track
        // of the count and bring the series back.
        QTest::newRow("counted out long ago") << QByteArray("DTSTART:20000101T080000Z\nDURATION:PT1H\n"
                                                            "RRULE:FREQ=DAILY;COUNT=5\n")
                                              << "2026-06-09T00:00:00Z" << "2026-06-13T00:00:00Z" << QStringList{};
        // 40,000 hours from 2000-01-01 00:00: the last starts 2004-07-24 15:00.
        QTest::newRow("count ends inside the window")
            << QByteArray("DTSTART:20000101T000000Z\nDURATION:PT30M\nRRULE:FREQ=HOURLY;COUNT=40000\n")
            << "2004-07-24T13:00:00Z" << "2004-07-24T20:00:00Z"
            << QStringList{"2004-07-24T13:00:00Z", "2004-07-24T14:00:00Z", "2004-07-24T15:00:00Z"};
    }

    void longRunningRepeats()
    {
        QFETCH(QByteArray, event);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, starts);
        QString error;
        // Calls the parser directly, with no store, files or kept results in between.
        const auto found = VdirCalendar::parse(calendar("BEGIN:VEVENT\nUID:long\n" + event + "END:VEVENT\n"),
                                               utc(from), utc(to), {}, &error);
        // Checked before the starts, because an event that failed to parse would also give an
        // empty list and let the row that expects none pass for the wrong reason.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList got;
        for (const CalendarOccurrence &o : found)
            got << o.start.toUTC().toString(Qt::ISODate);
        QCOMPARE(got, starts);
    }

    // Parsed files are kept between reads, and answer windows worked out
    // later: a file of single events as well as one with a repeat, both in a
    // zone the file defines itself (not one of the system's).
    void keptFilesAnswerLaterWindows()
    {
        // A fixed offset of three hours with no summer time, so 10:00 in this zone is 07:00 UTC on
        // any date. The name is not a system zone, so the times come out right only if the
        // definition is kept along with the parsed file.
        const QByteArray zone = "BEGIN:VTIMEZONE\nTZID:Office Time\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
                                "TZOFFSETFROM:+0300\nTZOFFSETTO:+0300\nEND:STANDARD\nEND:VTIMEZONE\n";
        TestSupport::TempHome home;
        const QString root = home.path() + "/cal";
        QDir().mkpath(root + "/work");
        TestSupport::writeFile(root + "/work/single.ics",
                               calendar(zone + "BEGIN:VEVENT\nUID:single\nSUMMARY:Review\nDTSTART;TZID=Office Time:"
                                               "20250312T100000\nDTEND;TZID=Office Time:20250312T110000\n"
                                               "ATTENDEE;CN=Ann:mailto:ann@example.com\nEND:VEVENT\n"
                                               "BEGIN:VEVENT\nUID:single-2\nSUMMARY:Lunch\n"
                                               "DTSTART:20250313T120000Z\nDURATION:PT1H\nEND:VEVENT\n"));
        TestSupport::writeFile(root + "/work/weekly.ics",
                               calendar(zone + "BEGIN:VEVENT\nUID:weekly\nSUMMARY:Standup\nDTSTART;TZID=Office Time:"
                                               "20250303T090000\nDURATION:PT15M\nRRULE:FREQ=WEEKLY\n"
                                               "EXDATE;TZID=Office Time:20250317T090000\nEND:VEVENT\n"));
        const VdirCalendar store(root);
        // The cached lookups below work from what has been read, so this has to come first and
        // succeed.
        QVERIFY(store.read());
        for (int pass = 0; pass < 2; ++pass) {  // the second from what the first worked out
            QStringList got;
            for (const CalendarOccurrence &o :
                 store.cachedOccurrences(utc("2025-03-10T00:00:00Z"), utc("2025-03-25T00:00:00Z")))
                got << o.title + " " + o.start.toUTC().toString(Qt::ISODate) + " " + o.end.toUTC().toString(Qt::ISODate)
                           + " " + QString::number(o.attendees.size());
            // Files come in name order and events in the order of their file, which is why Lunch
            // on the 13th precedes the standup of the 10th. The last number is the attendee count,
            // which must also survive being kept. March 17 is the excluded date.
            QCOMPARE(got, QStringList({"Review 2025-03-12T07:00:00Z 2025-03-12T08:00:00Z 1",
                                       "Lunch 2025-03-13T12:00:00Z 2025-03-13T13:00:00Z 0",
                                       "Standup 2025-03-10T06:00:00Z 2025-03-10T06:15:00Z 0",
                                       "Standup 2025-03-24T06:00:00Z 2025-03-24T06:15:00Z 0"}));
        }
    }

    // Every other minute of a minutely repeat skipped: the rest stay.
    void manySkippedDatesStayQuick()
    {
        QByteArray exdates;
        const QDateTime first = utc("2026-06-01T00:00:00Z");
        // Makes 50,000 EXDATE lines, for the even minutes from 0 to 99,998. They reach more than
        // two months past the start, well beyond the window.
        for (int i = 0; i < 100000; i += 2)
            exdates += "EXDATE:" + first.addSecs(60 * i).toString("yyyyMMdd'T'HHmmss'Z'").toUtf8() + "\n";
        const auto found = VdirCalendar::parse(
            calendar("BEGIN:VEVENT\nUID:m\nDTSTART:20260601T000000Z\nRRULE:FREQ=MINUTELY\n" + exdates + "END:VEVENT\n"),
            utc("2026-06-02T00:00:00Z"), utc("2026-06-02T01:00:00Z"), {});
        // The window covers minutes 1440 to 1499 of the series. The 30 even ones are excluded and
        // the 30 odd ones remain, the first of them at 00:01.
        QCOMPARE(found.size(), 30);
        QCOMPARE(found.first().start, utc("2026-06-02T00:01:00Z"));
    }

    // A zone whose changes repeat every minute (no real zone does) is read
    // from its onsets alone: expanding the repeat from 1970 took minutes.
    void zoneWithFineRepeatsStaysQuick()
    {
        // Only the STANDARD part carries the minutely rule; DAYLIGHT changes once a year, as real
        // zones do. The event lies in June, so its offset comes from the DAYLIGHT part.
        const QByteArray zone = "BEGIN:VTIMEZONE\nTZID:Office\n"
                                "BEGIN:STANDARD\nDTSTART:19701025T030000\nRRULE:FREQ=MINUTELY;BYMONTH=10;BYDAY=-1SU\n"
                                "TZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
                                "BEGIN:DAYLIGHT\nDTSTART:19700329T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
                                "TZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\nEND:VTIMEZONE\n";
        const auto found = VdirCalendar::parse(
            calendar(zone + "BEGIN:VEVENT\nUID:w\nSUMMARY:Planning\nDTSTART;TZID=Office:20260605T093000\n"
                            "DTEND;TZID=Office:20260605T100000\nEND:VEVENT\n"),
            utc("2026-06-01T00:00:00Z"), utc("2026-06-08T00:00:00Z"), {});
        QCOMPARE(found.size(), 1);
        // 09:30 at two hours ahead of UTC is 07:30. With the standard offset it would be 08:30, so
        // this shows that the right part of the zone was chosen.
        QCOMPARE(found.first().start, utc("2026-06-05T07:30:00Z"));
    }

    // Files are parsed once per version: an unchanged file is taken from what
    // was read, a rewritten one (other size, time or inode) is read again.
    void filesAreRereadOnlyWhenChanged()
    {
        TestSupport::TempHome home;
        const QString root = home.path() + "/cal";
        QDir().mkpath(root + "/work");
        // The title doubles as the UID, so rewriting a file under a new title also replaces the
        // event's identity.
        const auto event = [](const QByteArray &title) {
            return calendar("BEGIN:VEVENT\nUID:" + title + "\nSUMMARY:" + title
                            + "\nDTSTART:20250310T140000Z\nDURATION:PT1H\nEND:VEVENT\n");
        };
        TestSupport::writeFile(root + "/work/a.ics", event("Alpha"));
        TestSupport::writeFile(root + "/work/b.ics", event("Beta"));
        QStringList reads;
        QMutex readsLock;
        // Notes the name of each file read through TextUtils. The lock is there because the
        // observer may be called from another thread. It captures two locals by reference, so it
        // must be taken off before they go out of scope.
        TextUtils::setReadObserver([&](const QString &path) {
            QMutexLocker guard(&readsLock);
            reads << QFileInfo(path).fileName();
        });
        const VdirCalendar store(root);
        // Each call asks the store for its occurrences again, so it also gives the store the
        // chance to notice changed files.
        const auto titles = [&] {
            QStringList out;
            for (const auto &o : store.occurrences(utc("2025-03-10T00:00:00Z"), utc("2025-03-11T00:00:00Z")))
                out << o.title;
            return out;
        };
        QCOMPARE(titles(), QStringList({"Alpha", "Beta"}));
        // The version counts reads that found something different: 1 after the first read,
        // unchanged by a read that finds the same files, and one higher after a rewrite or a
        // removal.
        QCOMPARE(store.version(), quint64(1));
        reads.clear();
        QCOMPARE(titles(), QStringList({"Alpha", "Beta"}));
        // Only event files matter here; the filter drops other names the observer may have noted.
        QCOMPARE(reads.filter(".ics"), QStringList());
        QCOMPARE(store.version(), quint64(1));

        TestSupport::writeFile(root + "/work/b.ics", event("Gamma"));  // same size, new inode
        QCOMPARE(titles(), QStringList({"Alpha", "Gamma"}));
        // The list was cleared before the unchanged read, so it now holds just the rewritten file.
        // Its neighbour a.ics was not opened again.
        QCOMPARE(reads.filter(".ics"), QStringList({"b.ics"}));
        QCOMPARE(store.version(), quint64(2));
        // A removal leaves nothing new to parse, yet it must raise the version, or whoever
        // compares versions would go on showing the lost event.
        QFile::remove(root + "/work/a.ics");
        QCOMPARE(titles(), QStringList({"Gamma"}));
        QCOMPARE(store.version(), quint64(3));
        // The store outlives this line, but the observer's captured locals must not be reached
        // once the function has returned.
        TextUtils::setReadObserver({});
    }

    // Whatever sits where an event, a title or a colour is read: the read skips
    // it with a log line and goes on with the rest, in the background reader
    // the app uses.
    void specialFilesAreSkipped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        // Three names times six kinds makes 18 rows: an event file, the calendar's title and its
        // colour, each replaced by the same set of odd objects.
        for (const QString name : {"special.ics", "displayname", "color"}) {
            for (const QString kind : {"link to /dev/zero", "link to /dev/urandom", "fifo", "socket", "folder",
                                       "oversized"})
                QTest::newRow(qPrintable(name + ", " + kind)) << name << kind;
        }
    }

    void specialFilesAreSkipped()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        TestSupport::TempHome home;
        const QString root = home.path() + "/cal";
        QDir().mkpath(root + "/work");
        TestSupport::writeFile(root + "/work/good.ics",
                               calendar("BEGIN:VEVENT\nUID:g\nSUMMARY:Good\nDTSTART:20250310T140000Z\nEND:VEVENT\n"));
        const QString path = root + "/work/" + name;
        if (kind.startsWith("link to ")) {
            // Dropping the first 8 characters, "link to ", leaves the device path. Reading such a
            // device never reaches an end of file, so a reader that waits for one would not come
            // back.
            QVERIFY(QFile::link(kind.mid(8), path));
        } else if (kind == "fifo") {
            // Nobody ever opens the other end. A plain blocking open for reading would wait for a
            // writer for ever.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "socket") {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray encoded = QFile::encodeName(path);
            // Strictly smaller, so that a zero byte is left after the path in the zeroed
            // structure.
            QVERIFY(size_t(encoded.size()) < sizeof(address.sun_path));
            std::memcpy(address.sun_path, encoded.constData(), encoded.size());
            // Binding is what creates the socket file. It stays on disk after the descriptor is
            // closed, so the reader still meets it.
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
            ::close(fd);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            // Exactly one byte over the cap, the smallest size that must be refused. Event files
            // and metadata have separate caps, so the size depends on the name. Setting the length
            // avoids writing that much data.
            QVERIFY(big.resize(name.endsWith(".ics") ? TextUtils::kCalendarReadCap + 1 : TextUtils::kMetadataReadCap + 1));
        }

        VdirCalendarReader reader(root);
        // The reader starts on its own and works in the background, so the test has to wait until
        // it is idle before looking at the results.
        QTRY_VERIFY(!reader.busy());
        QTRY_VERIFY2(!home.logLines().filter("skipped " + path).isEmpty(), qPrintable(home.logTail()));
        // This second store never calls read() itself; it is expected to answer from what the
        // background reader has already taken in.
        const auto found = VdirCalendar(root).cachedOccurrences(utc("2025-03-10T00:00:00Z"), utc("2025-03-11T00:00:00Z"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().title, QString("Good"));
        // With displayname unreadable or absent, the title falls back to the folder name. In the
        // same way the colour below stays empty instead of making the calendar fail.
        QCOMPARE(found.first().calendar, QString("work"));
        QCOMPARE(found.first().color, QString());
    }

    void rootAndAccess()
    {
        TestSupport::TempHome home;
        // A value from the surrounding environment would hide the default, so it is cleared first.
        // It is cleared again after the override because the environment is shared with the tests
        // that run later in this process.
        qunsetenv("PELKO_CALENDARS");
        QCOMPARE(VdirCalendar::defaultRoot(), home.path() + "/.calendars");
        qputenv("PELKO_CALENDARS", QString(home.path() + "/elsewhere").toUtf8());
        QCOMPARE(VdirCalendar().root(), home.path() + "/elsewhere");
        qunsetenv("PELKO_CALENDARS");
        VdirCalendar missing(home.path() + "/none");
        QVERIFY(!missing.hasFullAccess());
        // The statuses expected in this test are 0 for a missing root or one without a calendar, 2
        // when a file sits where the folder should be, and 3 once an event is found.
        QCOMPARE(missing.accessStatus(), 0);
        QVERIFY(missing.occurrences(utc("2025-01-01T00:00:00Z"), utc("2026-01-01T00:00:00Z")).isEmpty());
        TestSupport::writeFile(home.path() + "/a-file", "not a calendar folder");
        QCOMPARE(VdirCalendar(home.path() + "/a-file").accessStatus(), 2);
        // A folder is connected once it holds a calendar; the reminders list
        // alone is none.
        const QString cal = home.path() + "/cal";
        QDir().mkpath(cal);
        QCOMPARE(VdirCalendar(cal).accessStatus(), 0);
        // Access and status answer different questions: an existing empty folder can be used in
        // full, yet counts as not connected.
        QVERIFY(VdirCalendar(cal).hasFullAccess());
        VdirReminders(cal).listFolder();
        QCOMPARE(VdirCalendar(cal).accessStatus(), 0);
        QDir().mkpath(cal + "/work");
        QCOMPARE(VdirCalendar(cal).accessStatus(), 0);
        // The event has no start, so it could never appear in a window. Holding a VEVENT at all is
        // enough for the folder to count as a calendar.
        TestSupport::writeFile(cal + "/work/e.ics", calendar("BEGIN:VEVENT\nUID:e\nEND:VEVENT\n"));
        QCOMPARE(VdirCalendar(cal).accessStatus(), 3);
    }

    // New events go to the first folder by name that holds an event, else to
    // one that holds nothing and is named as a calendar; never to a list of
    // to-dos, which other programs keep in the same tree, nor to an empty
    // folder of another name (a list not filled yet).
    void newEventsGoToACalendar_data()
    {
        QTest::addColumn<QStringList>("folders");  // "name[=title]:kind kind", kinds: event, todo, lower-event
        QTest::addColumn<QString>("expected");      // folder name, "" for none
        QTest::newRow("to-do list sorts first") << QStringList{"chores=Chores:todo todo", "personal=Personal:event"}
                                                << "personal";
        // An empty expected name means no target at all; the test then also expects the status to
        // be 0.
        QTest::newRow("only to-dos") << QStringList{"chores=Chores:todo", "errands:todo"} << "";
        // One event among to-dos is enough to make the folder a calendar.
        QTest::newRow("event among to-dos") << QStringList{"a-list:todo", "mixed:todo event todo"} << "mixed";
        // Component names are not case-sensitive in iCalendar, so the lower-case form must count
        // as well.
        QTest::newRow("event in lower case") << QStringList{"a:todo", "b:lower-event"} << "b";
        QTest::newRow("empty, named as a calendar") << QStringList{"chores:todo", "calendar"} << "calendar";
        QTest::newRow("empty, title says calendar") << QStringList{"a:todo", "x=Work Calendar"} << "x";
        QTest::newRow("empty, no calendar name") << QStringList{"chores:todo", "work=Work"} << "";
        // The name only helps a folder that holds nothing. This one already holds a to-do, so its
        // name and title do not make it a calendar.
        QTest::newRow("to-do list named as a calendar") << QStringList{"a-calendar=Calendar:todo", "b=Chores"} << "";
        QTest::newRow("an event before an empty folder") << QStringList{"a-new", "b:event"} << "b";
        QTest::newRow("empty, calendar name first") << QStringList{"a=Errands", "b=My Calendar"} << "b";
        // The first two folders sort earlier and hold events, but their titles mark them as
        // reminders lists. The choice must pass over both and land on the third.
        QTest::newRow("reminders list with an event") << QStringList{"a=Corvalint Bar:event", "b=Pelko:event", "c:event"}
                                                      << "c";
    }
    void newEventsGoToACalendar()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        TestSupport::TempHome home;
        const QString root = home.path() + "/cals";
        const QHash<QString, QByteArray> items{
            {"event", "BEGIN:VEVENT\nUID:%1\nSUMMARY:Lunch\nDTSTART:20300101T120000Z\nEND:VEVENT\n"},
            {"todo", "BEGIN:VTODO\nUID:%1\nSUMMARY:Wash up\nEND:VTODO\n"},
            {"lower-event", "begin:vevent\nuid:%1\nsummary:Lunch\nend:vevent\n"}};
        for (const QString &spec : folders) {
            const QString name = spec.section(':', 0, 0).section('=', 0, 0);
            const QString title = spec.section(':', 0, 0).section('=', 1);
            QVERIFY(QDir().mkpath(root + "/" + name));
            if (!title.isEmpty())
                TestSupport::writeFile(root + "/" + name + "/displayname", title.toUtf8());
            int n = 0;
            for (const QString &kind : spec.section(':', 1).split(' ', Qt::SkipEmptyParts)) {
                // Numbers the items within their folder, giving chores1 and chores2. The result
                // serves as both UID and file name, so items never overwrite each other.
                const QString uid = name + QString::number(++n);
                TestSupport::writeFile(root + "/" + name + "/" + uid + ".ics",
                                       calendar(QString::fromUtf8(items.value(kind)).arg(uid).toUtf8()));
            }
        }
        const auto target = VdirCalendar(root).calendarForNewEvents();
        QCOMPARE(target ? QFileInfo(target->id).fileName() : QString(), expected);
        // Status and target must agree: 3 exactly when there is somewhere to put a new event,
        // including an empty folder that is merely named as a calendar.
        QCOMPARE(VdirCalendar(root).accessStatus(), expected.isEmpty() ? 0 : 3);
    }

    // Connecting makes a first calendar and the reminders list, so that an
    // event and reminders can be added at once; a folder that already holds
    // calendars keeps them and gets no other.
    void setupMakesAFirstCalendar()
    {
        TestSupport::TempHome home;
        // The parent folder does not exist either, so setup has to make the whole path.
        const QString root = home.path() + "/fresh/.calendars";
        const VdirSetup::Result made = VdirSetup::prepare(root);
        QVERIFY2(made.ok, qPrintable(made.error));
        QCOMPARE(made.calendarFolder, root + "/calendar");
        QCOMPARE(TestSupport::readAll(root + "/calendar/displayname"), "Calendar");
        VdirCalendar store(root);
        // No event has been written yet. The new folder counts as connected because it is empty
        // and named as a calendar.
        QCOMPARE(store.accessStatus(), 3);
        QCOMPARE(store.calendarForNewEvents()->id, root + "/calendar");
        QCOMPARE(store.calendarForNewEvents()->title, "Calendar");
        QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"calendar", "corvalint-bar"}));
        // Again: nothing more is made.
        QVERIFY(VdirSetup::prepare(root).ok);
        QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

        // A synced tree: its calendar is used; a file named like the first
        // calendar does not stop one being made beside it.
        const QString synced = home.path() + "/synced";
        QDir().mkpath(synced + "/work");
        TestSupport::writeFile(synced + "/work/e.ics", calendar("BEGIN:VEVENT\nUID:e\nEND:VEVENT\n"));
        // Setup reports the folder already in use and makes none named "calendar"; only the
        // reminders list is added beside it.
        QCOMPARE(VdirSetup::prepare(synced).calendarFolder, synced + "/work");
        QCOMPARE(QDir(synced).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"corvalint-bar", "work"}));
        // A tree of to-do lists alone gets a calendar of its own.
        const QString lists = home.path() + "/lists";
        QDir().mkpath(lists + "/chores");
        TestSupport::writeFile(lists + "/chores/t.ics", calendar("BEGIN:VTODO\nUID:t\nEND:VTODO\n"));
        QCOMPARE(VdirSetup::prepare(lists).calendarFolder, lists + "/calendar");
        const QString odd = home.path() + "/odd";
        TestSupport::writeFile(odd + "/calendar", "a file");
        // The plain name is taken by a file, so the folder gets a numbered name and the file is
        // left in place.
        QCOMPARE(VdirSetup::prepare(odd).calendarFolder, odd + "/calendar-2");

        // A root that cannot be made is an error, not a success.
        TestSupport::writeFile(home.path() + "/blocked", "a file");
        // The parent is a plain file, so no folder can be created beneath it, whatever the
        // permissions are. The message has to name the path that failed.
        const VdirSetup::Result blocked = VdirSetup::prepare(home.path() + "/blocked/.calendars");
        QVERIFY(!blocked.ok);
        QVERIFY(blocked.error.contains(home.path() + "/blocked/.calendars"));
    }
};

// Supplies a main() with a QCoreApplication and no display; the tests that wait for the background
// reader need its event loop. The moc include after it is required because a Q_OBJECT class is
// defined in a source file, not a header.
QTEST_GUILESS_MAIN(CalendarEventsTest)
#include "test_vdir_calendar.moc"
