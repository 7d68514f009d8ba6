/*
 * Checks how PromiseDates turns a due phrase into a moment and how it picks a written day out of a
 * text. The clock and time zone are pinned before the first test, so phrases without a base day
 * have a fixed answer too. Each table row pairs a phrase and a base with the expected moment, and
 * an invalid QDateTime stands for "none" in both date columns.
 */
#include "fixed_time.h"
#include "library/memory_clock.h"
#include "library/promise_dates.h"

#include <QtTest>

using TestSupport::at;

// Europe/Berlin, with the clock pinned to Wednesday 2025-03-05 10:30.
class PromiseDatesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestSupport::pinTimeZone("Europe/Berlin");
        MemoryClock::setFixed(at(2025, 3, 5, 10, 30));
    }
    void cleanupTestCase() { MemoryClock::setFixed(std::nullopt); }

    void phrases_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QDateTime>("madeOn");  // invalid: none given
        QTest::addColumn<QDateTime>("expected"); // invalid: none

        const QDateTime wed = at(2025, 3, 5, 9, 15);
        QTest::newRow("empty") << "" << wed << QDateTime();
        QTest::newRow("blanks") << " \t " << wed << QDateTime();
        QTest::newRow("leading day wins") << "2025-03-14 or tomorrow" << wed << at(2025, 3, 14);
        QTest::newRow("invalid leading day") << "2025-02-30" << wed << QDateTime();
        QTest::newRow("TODAY keeps time") << "TODAY" << wed << wed;
        QTest::newRow("end of day in sentence") << "by End of Day please" << wed << wed;
        QTest::newRow("today beats tomorrow") << "today or tomorrow" << wed << wed;
        QTest::newRow("eod alone") << "eod" << wed << wed;
        // Unlike "end of day", which is found inside a sentence, "eod" counts here only as the
        // whole phrase.
        QTest::newRow("eod inside") << "before eod" << wed << QDateTime();
        QTest::newRow("tomorrow over month end") << "tomorrow" << at(2025, 1, 31, 14) << at(2025, 2, 1, 14);
        // Berlin skips an hour on 30 March 2025, so noon to noon is 23 hours; adding 24 hours
        // would give 13:00.
        QTest::newRow("tomorrow over DST start") << "tomorrow" << at(2025, 3, 29, 12) << at(2025, 3, 30, 12);
        QTest::newRow("next week") << "next week" << wed << at(2025, 3, 12, 9, 15);
        QTest::newRow("end of week on friday") << "end of week" << at(2025, 3, 7, 15) << at(2025, 3, 7);
        // The week ends on Friday: Saturday the 8th is already past it and gets the 14th, at
        // midnight instead of 15:00.
        QTest::newRow("end of week on saturday") << "end of week" << at(2025, 3, 8, 15) << at(2025, 3, 14);
        QTest::newRow("this week beats weekday") << "this week, monday latest" << wed << at(2025, 3, 7);
        QTest::newRow("own weekday is next week") << "Wednesday" << wed << at(2025, 3, 12);
        // From Wednesday the 5th, Friday the 7th is too near to be "next", so the 14th is
        // expected; from Monday the 3rd, the 7th will do.
        QTest::newRow("next friday two days ahead") << "next friday" << wed << at(2025, 3, 14);
        QTest::newRow("next friday four days ahead") << "next Friday" << at(2025, 3, 3, 9) << at(2025, 3, 7);
        QTest::newRow("short name alone") << "fri" << wed << at(2025, 3, 7);
        QTest::newRow("short name then words") << "mon morning" << wed << at(2025, 3, 10);
        QTest::newRow("short name and full stop") << "fri." << wed << QDateTime();
        QTest::newRow("written day ahead") << "by March 20th, 2024" << wed << at(2025, 3, 20);
        // 3 March is before the base day, 5 March, so the year moves on to 2026.
        QTest::newRow("written day passed") << "Mar 3" << wed << at(2026, 3, 3);
        QTest::newRow("day first") << "the 3rd of April" << wed << at(2025, 4, 3);
        QTest::newRow("month first with dot") << "Sept. 9" << wed << at(2025, 9, 9);
        QTest::newRow("numeric month/day") << "3/14" << wed << at(2025, 3, 14);
        QTest::newRow("no such day") << "Feb 30" << wed << QDateTime();
        QTest::newRow("leap day in a common year") << "Feb 29" << wed << QDateTime();
        // 29 February 2024 has passed by 5 March, and 2025 has no such day, so the moved date
        // becomes the 28th.
        QTest::newRow("passed leap day moved") << "Feb 29" << at(2024, 3, 5) << at(2025, 2, 28);
        QTest::newRow("not a date") << "summary 3" << wed << QDateTime();
        QTest::newRow("glued") << "mar3" << wed << QDateTime();
        QTest::newRow("no base uses now") << "tomorrow" << QDateTime() << at(2025, 3, 6, 10, 30);
        QTest::newRow("no base weekday") << "friday" << QDateTime() << at(2025, 3, 7);
    }
    void phrases()
    {
        QFETCH(QString, phrase);
        QFETCH(QDateTime, madeOn);
        QFETCH(QDateTime, expected);
        const auto got = PromiseDates::parse(phrase, madeOn.isValid() ? std::optional(madeOn) : std::nullopt);
        // A missing result becomes an invalid QDateTime, which equals the expected value of the
        // "none" rows.
        QCOMPARE(got.value_or(QDateTime()), expected);
    }

    void firstWrittenDayWins()
    {
        using Day = std::pair<int, int>;
        QCOMPARE(PromiseDates::findWrittenDay("between 4 May and June 1"), std::optional<Day>(Day{5, 4}));
        QCOMPARE(PromiseDates::findWrittenDay("June 1 or 4 May"), std::optional<Day>(Day{6, 1}));
        // Pairs are month, then day: 13/1 is passed over since there is no month 13, and 2/3 gives
        // February 3.
        QCOMPARE(PromiseDates::findWrittenDay("13/1 then 2/3/2025"), std::optional<Day>(Day{2, 3}));
    }
};

QTEST_GUILESS_MAIN(PromiseDatesTest)
#include "test_promise_dates.moc"
