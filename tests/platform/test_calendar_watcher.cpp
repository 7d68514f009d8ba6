#include "assistants/meeting_prep.h"
#include "platform/vdir_calendar.h"
#include "platform/vdir_calendar_reader.h"
#include "platform/vdir_calendar_watcher.h"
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
};

QTEST_GUILESS_MAIN(CalendarWatcherTest)
#include "test_calendar_watcher.moc"
