#include "assistants/meeting_prep.h"
#include "platform/vdir_calendar.h"
#include "platform/vdir_calendar_watcher.h"
#include "testsupport.h"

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
        prep.source = [root](const QDateTime &from, const QDateTime &to) { return VdirCalendar(root).occurrences(from, to); };
        prep.accessStatus = [root] { return VdirCalendar(root).accessStatus(); };
        VdirCalendarWatcher *watcher = nullptr;
        prep.watchChanges = [&](std::function<void()> onChange) {
            watcher = new VdirCalendarWatcher(root, &prep);
            connect(watcher, &VdirCalendarWatcher::changed, &prep, onChange);
        };
        prep.start();
        QVERIFY(watcher);
        QTRY_VERIFY(home.logLines().filter("INFO [prep] calendar access: 0").size() == 1);

        // The root and a calendar in it are made after the start: both are watched.
        QVERIFY(QDir().mkpath(root + "/work"));
        QTRY_VERIFY(watcher->watched().contains(root + "/work"));
        QTRY_COMPARE(prep.access(), int(MeetingPrep::fullAccess));

        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
        const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:new-1\r\n"
                               "SUMMARY:Planning\r\nDTSTART:" + start.toString("yyyyMMdd'T'HHmmss'Z'").toUtf8()
                               + "\r\nDURATION:PT30M\r\nATTENDEE;CN=Ann Lee:mailto:ann@example.com\r\nEND:VEVENT\r\n"
                                 "END:VCALENDAR\r\n";
        QVERIFY(TestSupport::writeFile(root + "/work/new.ics", ics));
        // Well inside the 30 s between ticks.
        QTRY_VERIFY_WITH_TIMEOUT(prep.agenda().size() == 1, 5000);
        QCOMPARE(prep.agenda().first().title, QString("Planning"));
        QCOMPARE(prep.upcoming().size(), 1);
        MeetingPrep::resetShared();
    }
};

QTEST_GUILESS_MAIN(CalendarWatcherTest)
#include "test_calendar_watcher.moc"
