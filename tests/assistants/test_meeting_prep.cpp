#include "assistants/meeting_prep.h"
#include "platform/vdir_calendar.h"
#include "testsupport.h"

#include <QtTest>

namespace {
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
} // namespace

class MeetingPrepTest : public QObject
{
    Q_OBJECT
private slots:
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
        const QDateTime now(QDate(2025, 3, 4), QTime(10, 0));
        QList<PrepEvent> upcoming;
        for (int i = 0; i + 1 < starts.size(); i += 2)
            upcoming.append(makeEvent(QString("e%1").arg(i / 2), now, starts[i], starts[i + 1]));
        const auto found = MeetingPrep::eventNow(upcoming, now);
        QCOMPARE(found ? found->id : QString(), expected);
    }

    void refreshKeepsTimedEventsAndPeople()
    {
        TestSupport::TempHome home;
        const QDateTime now = QDateTime::currentDateTime();
        auto &prep = MeetingPrep::shared();
        prep.hasAccess = [] { return true; };
        prep.source = [now](const QDateTime &, const QDateTime &) {
            CalendarOccurrence alone;
            alone.id = "focus";
            alone.title = "Focus time";
            alone.start = now.addSecs(3600);
            alone.end = now.addSecs(7200);
            CalendarOccurrence meeting = alone;
            meeting.id = "sync";
            meeting.title = "Sync";
            meeting.start = now.addSecs(600);
            CalendarParticipant ada;
            ada.name = "Ada";
            ada.url = "mailto:ada@example.com";
            meeting.attendees = {ada};
            CalendarOccurrence allDay = alone;
            allDay.id = "holiday";
            allDay.allDay = true;
            return QList<CalendarOccurrence>{alone, meeting, allDay};
        };
        prep.refresh(now);
        QCOMPARE(prep.agenda().size(), 2);
        QCOMPARE(prep.agenda().first().id, QString("sync"));
        QCOMPARE(prep.upcoming().size(), 1);
        QVERIFY(prep.eventNow(now));
        prep.hasAccess = [] { return false; };
        prep.refresh(now);
        QVERIFY(prep.agenda().isEmpty());
    }
};

QTEST_GUILESS_MAIN(MeetingPrepTest)
#include "test_meeting_prep.moc"
