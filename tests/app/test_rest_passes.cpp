// The passes the app makes at rest on its timers (the tray's title, meeting
// prep, the daily ideas) walk lists that grow with the library and the
// calendars. A time held in local time is converted again at each
// comparison, the time zone looked up each time (a look at the zone file),
// so a pass that compares one with every capture or event costs thousands
// of look-ups on a library grown for years.
// Each pass runs here over the big library or a full calendar, with the
// look-ups counted (tzset and mktime, through which every conversion goes,
// are wrapped below): a few per pass, whatever the size.
#include "../../bench/big_library.h"
#include "app/status_item.h"
#include "assistants/daily_ideas.h"
#include "assistants/meeting_prep.h"
#include "library/calendar_source.h"
#include "library/context_library.h"
#include "library/workers.h"
#include "testsupport.h"

#include <QThreadPool>
#include <QtTest>

#include <atomic>

#include <ctime>
#include <dlfcn.h>

namespace {

std::atomic<int> zoneLookups = 0;  // the calendar is read on a worker

} // namespace

extern "C" void tzset()
{
    ++zoneLookups;
    static const auto next = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "tzset"));
    next();
}

extern "C" time_t mktime(struct tm *time)
{
    ++zoneLookups;
    static const auto next = reinterpret_cast<time_t (*)(struct tm *)>(dlsym(RTLD_NEXT, "mktime"));
    return next(time);
}

namespace {

// The most look-ups a pass may make, however long its lists.
constexpr int kFewLookups = 20;

// Twenty meetings with someone every hour from a day back to two days
// ahead, in universal time as the calendar reader gives them.
QList<CalendarOccurrence> fullCalendar(const QDateTime &now)
{
    QList<CalendarOccurrence> list;
    const QDateTime hour = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() / 3600 * 3600, Qt::UTC);
    for (int h = -24; h < 48; ++h) {
        for (int i = 0; i < 20; ++i) {
            CalendarOccurrence o;
            o.id = QStringLiteral("hourly-%1").arg(i);
            o.title = QStringLiteral("Meeting %1").arg(i);
            o.start = hour.addSecs(h * 3600 + i * 60);
            o.end = o.start.addSecs(1800);
            CalendarParticipant ana;
            ana.name = QStringLiteral("Ana Ruiz");
            ana.url = QStringLiteral("mailto:ana@example.com");
            o.attendees = {ana};
            list << o;
        }
    }
    return list;
}

} // namespace

class TestRestPasses : public QObject
{
    Q_OBJECT

    TestSupport::TempHome home_;

private slots:
    void initTestCase()
    {
        QVERIFY(BigLibrary::buildLibrary(home_.root(), 10000));
        ContextLibrary::shared().reloadCaptures();
        QCOMPARE(ContextLibrary::shared().captures().size(), 10000);
    }

    void passesLookTheTimeZoneUpAFewTimes_data()
    {
        QTest::addColumn<QString>("pass");
        QTest::newRow("daily ideas: is today marked") << "ideas";
        QTest::newRow("meeting prep: the 30 s tick") << "prep";
        QTest::newRow("tray: the title of the next meeting") << "tray";
    }

    void passesLookTheTimeZoneUpAFewTimes()
    {
        QFETCH(QString, pass);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QList<CalendarOccurrence> calendar = fullCalendar(now);
        std::function<void()> run;
        if (pass == "ideas") {
            // An evening with no capture of its own: the whole library is walked.
            DailyIdeas::resetShared();
            DailyIdeas::shared().hooks.clock = [] { return QDateTime(QDate(2001, 1, 1), QTime(17, 30)); };
            run = [] { DailyIdeas::shared().check(); };
        } else if (pass == "prep") {
            MeetingPrep::resetShared();
            MeetingPrep &prep = MeetingPrep::shared();
            prep.accessStatus = [] { return int(MeetingPrep::fullAccess); };
            prep.source = [calendar](const QDateTime &from, const QDateTime &to) {
                QList<CalendarOccurrence> in;
                for (const CalendarOccurrence &o : calendar)
                    if (o.start < to && o.end > from)
                        in << o;
                return in;
            };
            prep.startBrief = [](const PrepEvent &) {};
            prep.presentMeeting = [](const MeetingOffer &) {};
            // The pass waits for the calendar's read, on a worker.
            run = [&prep] {
                prep.tick();
                Workers::pool()->waitForDone();
                QCoreApplication::processEvents();
            };
        } else {
            QList<AgendaEvent> agenda;
            for (const CalendarOccurrence &o : calendar)
                agenda.append({o.title, o.start, o.end});
            run = [agenda] { StatusItem::statusText(agenda, QDateTime::currentDateTime()); };
        }
        run();  // the first pass may read the zone once and fill caches
        zoneLookups = 0;
        run();
        QVERIFY2(zoneLookups <= kFewLookups, qPrintable(QStringLiteral("%1 look-ups").arg(zoneLookups.load())));
        if (pass == "prep")
            QVERIFY(!MeetingPrep::shared().upcoming().isEmpty());
        DailyIdeas::resetShared();
        MeetingPrep::resetShared();
    }
};

QTEST_MAIN(TestRestPasses)
#include "test_rest_passes.moc"
