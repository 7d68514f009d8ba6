/*
 * Checks the conversion between minutes of the day and clock times in both directions, with and
 * without a date. The time zone is pinned before the tests run, as the dates around the clock
 * changes prove nothing in a zone without them.
 */
#include "testsupport.h"
#include "ui/settings/minute_of_day.h"

#include <QtTest>

class TestMinuteOfDay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::pinTimeZone("Europe/Berlin"); }

    // The days that lose and gain an hour show the stored clock time.
    void clockTimeAcrossDaylightSaving_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("time");
        // In March 09:00 comes 8 hours after midnight, in October 10. Adding 540 minutes to
        // midnight would show 10:00 and 08:00.
        for (const QDate day : {QDate(2026, 3, 29), QDate(2026, 10, 25), QDate(2026, 6, 1)}) {
            const QByteArray name = day.toString(Qt::ISODate).toUtf8();
            QTest::newRow(name + " 09:00") << day << 540 << "09:00";
            QTest::newRow(name + " 17:00") << day << 1020 << "17:00";
            QTest::newRow(name + " 00:00") << day << 0 << "00:00";
            QTest::newRow(name + " 23:59") << day << 1439 << "23:59";
        }
    }
    void clockTimeAcrossDaylightSaving()
    {
        QFETCH(QDate, day);
        QFETCH(int, minute);
        QFETCH(QString, time);
        const QDateTime shown = MinuteOfDay::shownOn(minute, day);
        QCOMPARE(shown.date(), day);
        QCOMPARE(shown.time().toString("HH:mm"), time);
        QCOMPARE(MinuteOfDay::stored(shown.time()), minute);
    }

    void picking()
    {
        QCOMPARE(MinuteOfDay::stored(QTime(17, 30)), 1050);
        QCOMPARE(MinuteOfDay::stored(QTime(0, 0)), 0);
        // Seconds are dropped, not rounded up to 1440.
        QCOMPARE(MinuteOfDay::stored(QTime(23, 59, 59)), 1439);
        // Minutes outside the day wrap: 1500 becomes 60, and -60 becomes 1380.
        QCOMPARE(MinuteOfDay::shown(1440 + 60), QTime(1, 0));
        QCOMPARE(MinuteOfDay::shown(-60), QTime(23, 0));
    }
};

QTEST_GUILESS_MAIN(TestMinuteOfDay)
#include "test_minute_of_day.moc"
