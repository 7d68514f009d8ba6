#include "assistants/meeting_prep.h"
#include "platform/vdir_calendar.h"
#include "platform/vdir_calendar_reader.h"
#include "platform/vdir_calendar_watcher.h"
#include "library/settings.h"
#include "library/text_utils.h"
#include "testsupport.h"

#include <QSemaphore>
#include <QSignalSpy>

#include <QtTest>

// Meeting prep over a real vdir tree: a change on disk reaches the agenda at
// once, without waiting for the 30 s tick.
class CalendarWatcherTest : public QObject
{
    Q_OBJECT
private slots:
    void newEventRefreshesTheAgenda()
    {
        TestSupport::TempHome home;
        const QString root = home.path() + "/calendars";  // not there yet
        MeetingPrep::resetShared();
        auto &prep = MeetingPrep::shared();
        // Wired as the app does: the files are read in the background.
        auto *reader = new VdirCalendarReader(root, &prep);
        const auto *watcher = reader->findChild<VdirCalendarWatcher *>();
        QVERIFY(watcher);
        prep.source = [reader](const QDateTime &from, const QDateTime &to) { return reader->occurrences(from, to); };
        prep.accessStatus = [root] { return VdirCalendar(root).accessStatus(); };
        prep.watchChanges = [&](std::function<void()> onChange) {
            connect(reader, &VdirCalendarReader::changed, &prep, onChange);
        };
        prep.start();
        QTRY_VERIFY(home.logLines().filter("INFO [prep] calendar access: 0").size() == 1);

        // The root and a calendar in it (empty, named as one, as a sync tool
        // makes it) are made after the start: both are watched.
        QVERIFY(QDir().mkpath(root + "/work-calendar"));
        QTRY_VERIFY(watcher->watched().contains(root + "/work-calendar"));
        QTRY_COMPARE(prep.access(), int(MeetingPrep::fullAccess));

        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
        const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:new-1\r\n"
                               "SUMMARY:Planning\r\nDTSTART:" + start.toString("yyyyMMdd'T'HHmmss'Z'").toUtf8()
                               + "\r\nDURATION:PT30M\r\nATTENDEE;CN=Ann Lee:mailto:ann@example.com\r\nEND:VEVENT\r\n"
                                 "END:VCALENDAR\r\n";
        QVERIFY(TestSupport::writeFile(root + "/work-calendar/new.ics", ics));
        // Well inside the 30 s between ticks.
        QTRY_VERIFY_WITH_TIMEOUT(prep.agenda().size() == 1, 5000);
        QCOMPARE(prep.agenda().first().title, QString("Planning"));
        QCOMPARE(prep.upcoming().size(), 1);
        // The same file written over in place (a new size): its folder's
        // entry does not change, yet the agenda follows as soon.
        QFile same(root + "/work-calendar/new.ics");
        QVERIFY(same.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(same.write(QByteArray(ics).replace("SUMMARY:Planning", "SUMMARY:Review")) > 0);
        same.close();
        QTRY_VERIFY_WITH_TIMEOUT(!prep.agenda().isEmpty() && prep.agenda().first().title == "Review", 5000);
        MeetingPrep::resetShared();
    }

    // While the reader is held inside a file, the main thread still gets its
    // answer at once; a newer read cancels the held one, which publishes
    // nothing, and keeps what it parsed.
    void aNewerReadReplacesAHeldOne()
    {
        TestSupport::TempHome home;
        const QString root = home.path() + "/calendars";
        QDir().mkpath(root + "/work");
        const auto event = [](const QByteArray &uid) {
            return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid
                   + "\r\nDTSTART:20250310T140000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        };
        QVERIFY(TestSupport::writeFile(root + "/work/a.ics", event("a")));
        QVERIFY(TestSupport::writeFile(root + "/work/b.ics", event("b")));
        QSemaphore entered, release;
        QAtomicInt readsOfA = 0;
        TextUtils::setReadObserver([&](const QString &path) {
            if (path.endsWith("/a.ics") && readsOfA.fetchAndAddOrdered(1) == 0) {
                entered.release();
                release.acquire();
            }
        });
        const QDateTime from = QDateTime::fromString("2025-03-10T00:00:00Z", Qt::ISODate);
        const QDateTime to = from.addDays(1);

        VdirCalendarReader reader(root);
        QSignalSpy changed(&reader, &VdirCalendarReader::changed);
        QVERIFY(entered.tryAcquire(1, 5000));
        QVERIFY(reader.occurrences(from, to).isEmpty());  // nothing read yet, and no wait for it
        QVERIFY(TestSupport::writeFile(root + "/work/c.ics", event("c")));
        reader.rescan();
        release.release();
        QTRY_VERIFY(!reader.busy());
        QCOMPARE(changed.size(), 1);
        QStringList ids;
        for (const CalendarOccurrence &o : VdirCalendar(root).cachedOccurrences(from, to))
            ids << o.id;
        QCOMPARE(ids, QStringList({"a", "b", "c"}));
        QCOMPARE(readsOfA.loadRelaxed(), 1);
        TextUtils::setReadObserver({});
    }

    // The reader works the next two weeks out after its read: the main thread
    // picks its windows from that list, without a read, an expansion or a new
    // read of the files, and gets what an expansion of the files gives, with
    // the user's own address as it is now. Windows beyond it (or beyond where
    // a repeat too dense to list in full was cut) are still answered right.
    // A new file reaches the picked answers.
    void answersFromThePreparedWindow()
    {
        TestSupport::TempHome home;
        const QString root = home.path() + "/calendars";
        const QString copy = home.path() + "/copy";  // read by no reader: always expanded
        const auto stamp = [](const QDateTime &t) { return t.toUTC().toString("yyyyMMdd'T'HHmmss'Z'").toUtf8(); };
        const auto event = [](const QByteArray &uid, const QByteArray &body) {
            return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\n" + body
                   + "END:VEVENT\r\nEND:VCALENDAR\r\n";
        };
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime hour = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() / 3600 * 3600);
        const QByteArray people = "ATTENDEE;CN=Ann:mailto:ann@example.com\r\nATTENDEE:mailto:Me@Example.com\r\n";
        const QList<QPair<QString, QByteArray>> files = {
            {"work/weekly.ics", event("weekly", "SUMMARY:Sync\r\nDTSTART:20200106T090000Z\r\nDURATION:PT1H\r\n"
                                                "RRULE:FREQ=DAILY\r\n" + people)},
            {"work/soon.ics", event("soon", "DTSTART:" + stamp(hour.addSecs(3600)) + "\r\nDURATION:PT30M\r\n" + people)},
            {"work/mark.ics", event("mark", "DTSTART:" + stamp(hour.addSecs(3 * 3600)) + "\r\n")},
            {"home/day.ics", event("day", "DTSTART;VALUE=DATE:" + now.date().addDays(1).toString("yyyyMMdd").toUtf8()
                                              + "\r\n")},
            // 23,040 starts in the prepared 16 days: listed up to the cap only.
            {"home/minutely.ics", event("minutely", "DTSTART:" + stamp(hour.addDays(-2)) + "\r\nRRULE:FREQ=MINUTELY\r\n")},
        };
        for (const auto &[name, ics] : files) {
            QVERIFY(TestSupport::writeFile(root + "/" + name, ics));
            QVERIFY(TestSupport::writeFile(copy + "/" + name, ics));
        }
        Settings::shared().setValue("ownEmail", "me@example.com");

        VdirCalendarReader reader(root);
        QTRY_VERIFY(!reader.busy());
        const QDateTime endOfTomorrow = now.date().addDays(2).startOfDay();
        struct Case
        {
            const char *name;
            QDateTime from, to;
            bool picked;
        };
        const QList<Case> cases = {
            {"meeting prep", now.addSecs(-4 * 3600), endOfTomorrow, true},
            {"tomorrow's working hours", now.date().addDays(1).startOfDay().addSecs(9 * 3600),
             now.date().addDays(1).startOfDay().addSecs(17 * 3600), true},
            {"a week", now, now.addDays(7), true},
            {"past the cut repeat", now.addDays(13).addSecs(3600), now.addDays(14), false},
            {"next month", now.addDays(30), now.addDays(31), false},
            {"backwards", now.addDays(1), now, false},
        };
        QAtomicInt reads = 0;
        TextUtils::setReadObserver([&](const QString &path) {
            if (path.startsWith(root + "/"))
                reads.fetchAndAddOrdered(1);
        });
        const auto check = [&](const Case &c, QList<CalendarOccurrence> *out = nullptr) {
            const quint64 before = VdirCalendar::expansions();
            const QList<CalendarOccurrence> got = reader.occurrences(c.from, c.to);
            QVERIFY2(VdirCalendar::expansions() - before == (c.picked ? 0 : 1), c.name);
            QVERIFY2(!reader.busy(), c.name);  // no read started for it
            const QList<CalendarOccurrence> expanded = VdirCalendar(copy).occurrences(c.from, c.to);
            QVERIFY2(got == expanded, c.name);
            if (out)
                *out = got;
        };
        for (const Case &c : cases)
            check(c);
        QList<CalendarOccurrence> prep;
        check(cases.first(), &prep);
        QVERIFY(prep.size() > 1000);
        const auto soon = std::find_if(prep.begin(), prep.end(), [](const CalendarOccurrence &o) { return o.id == "soon"; });
        QVERIFY(soon != prep.end());
        QCOMPARE(soon->attendees.size(), 2);
        QVERIFY(!soon->attendees[0].isCurrentUser);
        QVERIFY(soon->attendees[1].isCurrentUser);

        // Another address of the user's: the picked answers follow at once.
        Settings::shared().setValue("ownEmail", "ann@example.com");
        for (const Case &c : cases)
            check(c);
        QCOMPARE(reads.loadAcquire(), 0);
        TextUtils::setReadObserver({});

        QSignalSpy changed(&reader, &VdirCalendarReader::changed);
        QVERIFY(TestSupport::writeFile(root + "/work/new.ics",
                                       event("new-1", "DTSTART:" + stamp(hour.addSecs(7200)) + "\r\nDURATION:PT1H\r\n")));
        QVERIFY(changed.wait(5000));
        const quint64 before = VdirCalendar::expansions();
        const QList<CalendarOccurrence> after = reader.occurrences(cases.first().from, cases.first().to);
        QCOMPARE(VdirCalendar::expansions(), before);
        QVERIFY(std::any_of(after.begin(), after.end(), [](const CalendarOccurrence &o) { return o.id == "new-1"; }));
        QCOMPARE(after.size(), prep.size() + 1);
    }
};

QTEST_GUILESS_MAIN(CalendarWatcherTest)
#include "test_calendar_watcher.moc"
