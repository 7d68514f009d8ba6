#include "assistants/meeting_prep.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "library/calendar_source.h"
#include "library/workers.h"
#include "held_pool.h"
#include "testsupport.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

namespace {

const QDateTime kNow(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC);

PrepEvent makeEvent(const QString &id, const QDateTime &now, int startMin, int endMin)
{
    PrepEvent e;
    e.id = id;
    e.title = id;
    e.start = now.addSecs(startMin * 60);
    e.end = now.addSecs(endMin * 60);
    e.attendees = {{"Ada", "ada@example.com"}};
    return e;
}

CalendarOccurrence occurrence(const QString &id, const QDateTime &start, int minutes, bool withPeople = true)
{
    CalendarOccurrence o;
    o.id = id;
    o.title = id;
    o.start = start;
    o.end = start.addSecs(minutes * 60);
    if (withPeople) {
        CalendarParticipant ada;
        ada.name = "Ada";
        ada.url = "mailto:ada@example.com";
        o.attendees = {ada};
    }
    return o;
}

// Meeting prep over a calendar the test fills, a clock it moves, a fake
// brief writer and a pill that records what it was offered.
struct Harness
{
    TestSupport::TempHome home;
    QDateTime now = kNow;
    QList<CalendarOccurrence> calendar;
    int access = MeetingPrep::fullAccess;
    QStringList briefsStarted;                   // event keys
    QList<MeetingOffer> offers;
    std::optional<MeetingOffer> pill;            // what the pill shows
    MeetingPrep &prep;

    Harness() : prep((MeetingPrep::resetShared(), MeetingPrep::shared()))
    {
        QDir().mkpath(home.root() + "/captures");
        prep.clock = [this] { return now; };
        prep.accessStatus = [this] { return access; };
        prep.source = [this](const QDateTime &from, const QDateTime &to) {
            QList<CalendarOccurrence> inWindow;
            for (const CalendarOccurrence &o : calendar)
                if (o.start < to && o.end > from)
                    inWindow << o;
            return inWindow;
        };
        prep.startBrief = [this](const PrepEvent &e) { briefsStarted << e.key(); };
        prep.presentMeeting = [this](const MeetingOffer &o) {
            offers << o;
            pill = o;
        };
        prep.shownOffer = [this] { return pill; };
    }
    ~Harness() { MeetingPrep::resetShared(); }

    // The calendars read on the worker and taken in, and what that started.
    void settle()
    {
        Workers::pool()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void refresh()
    {
        prep.refresh();
        settle();
    }
    // One pass, with the briefs it starts (they start after the pass).
    void tick()
    {
        prep.tick();
        settle();
    }
    // A prep capture holding the brief of an event.
    QString addBrief(const PrepEvent &event)
    {
        CaptureRecord record =
            ContextLibrary::shared().createCapture(CaptureKind::prep, "Prep · " + event.title, {"calendar"}, event.start);
        record.meta.eventID = event.id;
        ContextLibrary::shared().save(record);
        return record.id();
    }
};

} // namespace

class MeetingPrepTest : public QObject
{
    Q_OBJECT
private slots:
    // Walked from one pass to the next as each comes due, with the
    // calendars read again as the pass would: a wait from a pass with no
    // meeting near passes over no moment at which one comes near (looked at
    // each second), no reading due and no change of day; while one is near
    // the passes come every 30 s.
    void passesComeWhenSomethingIsDue()
    {
        const QList<PrepEvent> upcoming{makeEvent("soon", kNow, 20, 50), makeEvent("noon", kNow, 125, 185),
                                        makeEvent("overlap", kNow, 140, 160), makeEvent("late", kNow, 13 * 60 + 7, 14 * 60)};
        const auto near = [&](const QDateTime &at) {
            for (const PrepEvent &e : upcoming) {
                const double t = double(at.msecsTo(e.start)) / 1000.0;
                if (t > -300 && t <= 1800)
                    return true;
            }
            return false;
        };
        QDateTime at = kNow.addMSecs(300);
        QDateTime readAt = at;
        int longWaits = 0;
        while (at < kNow.addSecs(16 * 3600)) {
            const QDateTime next = MeetingPrep::nextTick(upcoming, at, readAt, true);
            QVERIFY2(next > at, qPrintable(at.toString(Qt::ISODateWithMs)));
            if (near(at)) {
                QCOMPARE(at.msecsTo(next), 30000);
            } else {
                longWaits += at.msecsTo(next) > 30000;
                for (QDateTime m = at; m < next; m = m.addSecs(1)) {
                    QVERIFY2(!near(m), qPrintable(m.toString(Qt::ISODateWithMs)));
                    QVERIFY(readAt.secsTo(m) < 600 && m.toLocalTime().date() == at.toLocalTime().date());
                }
            }
            at = next;
            if (readAt.secsTo(at) >= 600 || at.toLocalTime().date() != readAt.toLocalTime().date())
                readAt = at;
        }
        QVERIFY(longWaits > 30);
        // Calendars that tell of no change (or not read yet) are looked at every 30 s.
        QCOMPARE(kNow.msecsTo(MeetingPrep::nextTick({}, kNow, kNow, false)), 30000);
        QCOMPARE(kNow.msecsTo(MeetingPrep::nextTick({}, kNow, QDateTime(), true)), 30000);
    }

    void eventNow_data()
    {
        QTest::addColumn<QList<int>>("starts");  // pairs of start/end minutes
        QTest::addColumn<QString>("expected");
        QTest::newRow("starts in 9 minutes") << QList<int>{9, 40} << "e0";
        QTest::newRow("starts in 11 minutes") << QList<int>{11, 40} << "";
        QTest::newRow("started 5 minutes ago") << QList<int>{-5, 25} << "e0";
        QTest::newRow("ended a minute ago") << QList<int>{-60, -1} << "";
        QTest::newRow("nearest start wins") << QList<int>{-20, 30, 5, 35} << "e1";
        QTest::newRow("tie keeps the earlier") << QList<int>{-5, 30, 5, 35} << "e0";
    }
    void eventNow()
    {
        QFETCH(QList<int>, starts);
        QFETCH(QString, expected);
        QList<PrepEvent> upcoming;
        for (int i = 0; i + 1 < starts.size(); i += 2)
            upcoming.append(makeEvent(QString("e%1").arg(i / 2), kNow, starts[i], starts[i + 1]));
        const auto found = MeetingPrep::eventNow(upcoming, kNow);
        QCOMPARE(found ? found->id : QString(), expected);
    }

    void refreshKeepsTimedEventsWithPeople()
    {
        Harness s;
        CalendarOccurrence allDay = occurrence("holiday", kNow, 60);
        allDay.allDay = true;
        CalendarOccurrence cancelled = occurrence("cancelled", kNow.addSecs(600), 30);
        cancelled.status = CalendarOccurrence::Status::cancelled;
        s.calendar = {occurrence("focus", kNow.addSecs(3600), 60, false), occurrence("sync", kNow.addSecs(600), 30),
                      occurrence("late", kNow.addSecs(13 * 3600), 30), allDay, cancelled,
                      occurrence("earlier", kNow.addSecs(-3 * 3600), 30)};
        s.refresh();
        QStringList agenda, upcoming;
        for (const PrepEvent &e : s.prep.agenda())
            agenda << e.id;
        for (const PrepEvent &e : s.prep.upcoming())
            upcoming << e.id;
        QCOMPARE(agenda, QStringList({"earlier", "sync", "focus", "late"}));
        QCOMPARE(upcoming, QStringList({"earlier", "sync"}));
        // A meeting that is over stays upcoming, but is not next.
        QCOMPARE(s.prep.nextEvents(3).size(), 1);
        QCOMPARE(s.prep.nextEvents(0).size(), 0);

        s.access = MeetingPrep::denied;
        s.refresh();
        QVERIFY(s.prep.agenda().isEmpty() && s.prep.upcoming().isEmpty());
        QCOMPARE(s.prep.access(), int(MeetingPrep::denied));
        QCOMPARE(s.home.logLines().filter(QRegularExpression("INFO \\[prep\\] (agenda|no calendar).*")).size(), 2);
        QVERIFY(s.home.logLines().last().endsWith("INFO [prep] no calendar access (2)"));
        QVERIFY(s.home.logLines().filter("agenda: 4 events through tomorrow, 2 with people").size() == 1);
    }

    // Each window at its edges: t is the start minus now, in seconds.
    void tickWindows_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("withBrief");
        QTest::addColumn<bool>("briefStarted");
        QTest::addColumn<QString>("offered");  // "": nothing; "brief"; "no brief"
        QTest::newRow("1801: too early") << 1801.0 << false << false << "";
        QTest::newRow("1800: brief") << 1800.0 << false << true << "";
        QTest::newRow("316 with brief: not offered yet") << 316.0 << true << false << "";
        QTest::newRow("315 with brief: offered") << 315.0 << true << false << "brief";
        QTest::newRow("315 without brief") << 315.0 << false << true << "";
        QTest::newRow("76: no start offer yet") << 76.0 << false << true << "";
        QTest::newRow("75: start offer") << 75.0 << false << true << "no brief";
        QTest::newRow("75 with brief: one offer") << 75.0 << true << false << "brief";
        QTest::newRow("-119: still the start offer") << -119.0 << false << true << "no brief";
        QTest::newRow("-120: brief only") << -120.0 << false << true << "";
        QTest::newRow("-120 with brief: offered") << -120.0 << true << false << "brief";
        QTest::newRow("-299: brief only") << -299.0 << false << true << "";
        QTest::newRow("-300: over") << -300.0 << true << false << "";
    }
    void tickWindows()
    {
        QFETCH(double, t);
        QFETCH(bool, withBrief);
        QFETCH(bool, briefStarted);
        QFETCH(QString, offered);
        Harness s;
        const QDateTime start(QDate(2025, 3, 4), QTime(11, 0), Qt::UTC);
        s.now = start.addMSecs(qint64(-t * 1000));
        s.calendar = {occurrence("m", start, 30)};
        s.refresh();
        std::optional<QString> briefID;
        if (withBrief)
            briefID = s.addBrief(s.prep.upcoming().first());

        s.tick();
        const QString key = "m@" + QString::number(start.toSecsSinceEpoch());
        QCOMPARE(s.briefsStarted, briefStarted ? QStringList{key} : QStringList{});
        QCOMPARE(s.offers.size(), offered.isEmpty() ? 0 : 1);
        if (!offered.isEmpty())
            QCOMPARE(s.offers.first().briefID, offered == "brief" ? briefID : std::nullopt);

        // Once per key and window, whatever the pill did meanwhile.
        s.pill.reset();
        s.tick();
        QCOMPARE(s.briefsStarted.size(), briefStarted ? 1 : 0);
        QCOMPARE(s.offers.size(), offered.isEmpty() ? 0 : 1);
    }

    void meetingGoesThroughTheWindows()
    {
        Harness s;
        const QDateTime start = kNow.addSecs(1800);
        s.calendar = {occurrence("m", start, 30)};
        s.tick();
        QCOMPARE(s.briefsStarted.size(), 1);

        // The brief is written; five minutes ahead the meeting is offered with it.
        s.now = start.addSecs(-300);
        s.refresh();
        const QString briefID = s.addBrief(s.prep.upcoming().first());
        s.tick();
        QCOMPARE(s.offers.size(), 1);
        QCOMPARE(s.offers.last().briefID, std::optional<QString>(briefID));

        // In the last minute the pill still shows that offer: nothing new.
        s.now = start.addSecs(-60);
        s.tick();
        QCOMPARE(s.offers.size(), 1);

        // Moved by ten minutes: a new key, so it is offered again (its brief
        // no longer matches the start, so a new one is started too).
        s.calendar = {occurrence("m", start.addSecs(600), 30)};
        s.now = start.addSecs(600 - 60);
        s.tick();
        QCOMPARE(s.briefsStarted.size(), 2);
        QCOMPARE(s.offers.size(), 2);
        QCOMPARE(s.offers.last().event.start, start.addSecs(600));
        QCOMPARE(s.offers.last().briefID, std::nullopt);
    }

    void settingSwitchesBriefsAndOffers_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("active");
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("off") << QVariant(false) << false;
        QTest::newRow("on") << QVariant(true) << true;
        QTest::newRow("a text") << QVariant("sometimes") << true;
    }
    void settingSwitchesBriefsAndOffers()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, active);
        Harness s;
        if (stored.isValid())
            Settings::shared().setValue("meetingPrepEnabled", stored);
        s.calendar = {occurrence("m", kNow.addSecs(60), 30)};
        s.tick();
        QCOMPARE(s.briefsStarted.size(), active ? 1 : 0);
        QCOMPARE(s.offers.size(), active ? 1 : 0);
        QCOMPARE(s.prep.upcoming().size(), 1);  // the calendar is read all the same
    }

    // A big calendar is read off the main thread: while the read waits, the
    // main thread goes on; a refresh made meanwhile supersedes it, and the
    // older answer, coming in last, is dropped.
    void readsOffTheMainThreadNewestWins()
    {
        Harness s;
        QSemaphore entered, release;
        std::atomic<int> calls = 0;
        const QList<CalendarOccurrence> first{occurrence("old", kNow.addSecs(600), 30)};
        const QList<CalendarOccurrence> second{occurrence("new", kNow.addSecs(900), 30),
                                               occurrence("newer", kNow.addSecs(1200), 30)};
        s.prep.source = [&](const QDateTime &, const QDateTime &) {
            if (calls++ > 0)
                return second;
            entered.release();
            release.tryAcquire(1, 5000);  // a read on the main thread would wait for ever
            return first;
        };
        QSignalSpy agendaChanged(&s.prep, &MeetingPrep::agendaChanged);
        s.prep.refresh();
        QVERIFY(entered.tryAcquire(1, 5000));
        bool handled = false;
        QTimer::singleShot(0, [&handled] { handled = true; });
        QTRY_VERIFY(handled);
        QVERIFY(s.prep.agenda().isEmpty());

        s.prep.refresh();
        QTRY_COMPARE(s.prep.agenda().size(), 2);
        release.release();
        s.settle();
        QCOMPARE(s.prep.agenda().first().id, QString("new"));
        QCOMPARE(agendaChanged.size(), 1);
        QCOMPARE(s.prep.upcoming().size(), 2);

        // A pass waits for the read it started, then looks at what came in.
        s.calendar = {occurrence("m", kNow.addSecs(60), 30)};
        s.prep.source = [&s, &entered, &release](const QDateTime &, const QDateTime &) {
            entered.release();
            release.tryAcquire(1, 5000);  // a read on the main thread would wait for ever
            return s.calendar;
        };
        s.prep.tick();
        QVERIFY(entered.tryAcquire(1, 5000));
        QCoreApplication::processEvents();
        QVERIFY(s.offers.isEmpty());
        release.release();
        QTRY_COMPARE(s.offers.size(), 1);
        QCOMPARE(s.offers.first().event.id, QString("m"));
    }

    // The prep object dropped (tests drop it between cases) while its work
    // is still queued on the workers: a calendar read queued then no longer
    // calls the source, which may hold what its maker has freed since, and
    // the prep captures' gathering that answers then makes no prep object.
    void workLeftByAGonePrepCallsAndMakesNothing()
    {
        TestSupport::TempHome home;
        MeetingPrep::resetShared();
        std::atomic<int> reads = 0;
        {
            TestSupport::HeldPool held;
            MeetingPrep &prep = MeetingPrep::shared();
            prep.accessStatus = [] { return int(MeetingPrep::fullAccess); };
            prep.source = [&reads](const QDateTime &, const QDateTime &) {
                ++reads;
                return QList<CalendarOccurrence>{};
            };
            prep.refresh();
            QVERIFY(!MeetingPrep::briefsKnown());  // the gathering asked for, held too
            MeetingPrep::resetShared();
        }
        Workers::pool()->waitForDone();
        QTRY_VERIFY(MeetingPrep::briefsKnown());
        QCOMPARE(reads.load(), 0);
        QVERIFY(!MeetingPrep::existing());
    }

    void startTicksAtOnceAndFollowsChanges()
    {
        Harness s;
        s.access = MeetingPrep::notDetermined;
        std::function<void()> changed;
        s.prep.watchChanges = [&changed](std::function<void()> onChange) { changed = std::move(onChange); };
        s.calendar = {occurrence("m", kNow.addSecs(60), 30)};
        s.prep.start();
        QVERIFY(changed);
        QTRY_VERIFY(s.home.logLines().filter("INFO [prep] calendar access: 0").size() == 1);
        QVERIFY(s.prep.agenda().isEmpty());

        s.access = MeetingPrep::fullAccess;
        changed();
        s.settle();
        QCOMPARE(s.prep.agenda().size(), 1);
        QCOMPARE(s.prep.access(), int(MeetingPrep::fullAccess));

        // Told of changes, the passes read the calendar only after one, a
        // new day, or once the next hours have moved on by ten minutes.
        int reads = 0;
        const auto source = s.prep.source;
        s.prep.source = [&reads, source](const QDateTime &from, const QDateTime &to) {
            ++reads;
            return source(from, to);
        };
        s.calendar << occurrence("unannounced", kNow.addSecs(120), 30);
        for (int i = 0; i < 3; ++i) {
            s.now = s.now.addSecs(30);
            s.tick();
        }
        QCOMPARE(reads, 0);
        QCOMPARE(s.prep.agenda().size(), 1);
        changed();
        s.settle();
        QCOMPARE(reads, 1);
        QCOMPARE(s.prep.agenda().size(), 2);
        s.now = s.now.addSecs(600);
        s.tick();
        QCOMPARE(reads, 2);
    }
};

QTEST_GUILESS_MAIN(MeetingPrepTest)
#include "test_meeting_prep.moc"
