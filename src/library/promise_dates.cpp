/*
 * Reads a due date from a phrase by trying one form after another; the first that fits decides.
 * parse() tries a leading ISO day, then relative words, then weekday names, and last
 * findWrittenDay(), which gives only month and day, so parse() picks the year. Today, tomorrow and
 * next week keep the base's time of day, while the other forms give the start of a local day.
 */
#include "library/promise_dates.h"

#include "library/memory_clock.h"
#include "library/text_utils.h"

#include <QRegularExpression>

namespace {

// Sunday = 1 … Saturday = 7, as the phrases count weekdays.
int weekdayNumber(const QDate &day)
{
    // Qt counts Monday as 1 and Sunday as 7: Sunday becomes 7 % 7 + 1 = 1, Saturday 6 % 7 + 1 = 7.
    return day.dayOfWeek() % 7 + 1;
}

int monthNumber(const QString &word)
{
    static const char *const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString w = word.toLower();
    for (int i = 0; i < 12; ++i) {
        // Comparing only the first three letters covers "Sept" and full names alike.
        if (w.startsWith(QLatin1String(names[i])))
            return i + 1;
    }
    return 0;
}

bool possibleDay(int month, int day)
{
    // Leap day allowed here; whether it exists is decided against the base year.
    return month >= 1 && month <= 12 && day >= 1 && day <= QDate(2024, month, 1).daysInMonth();
}

} // namespace

namespace PromiseDates {

std::optional<std::pair<int, int>> findWrittenDay(const QString &text)
{
    static const QString month = QStringLiteral(
        "(january|february|march|april|may|june|july|august|september|october|november|december"
        "|jan|feb|mar|apr|jun|jul|aug|sept|sep|oct|nov|dec)\\.?");
    static const QString day = QStringLiteral("([0-9]{1,2})(?:st|nd|rd|th)?");
    // The closing lookahead keeps a year from being read as a day: "March 2026" does not become
    // March 20.
    static const QRegularExpression monthFirst(QStringLiteral("\\b") + month + QStringLiteral("\\s+") + day
                                                   + QStringLiteral("(?![0-9A-Za-z])"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dayFirst(QStringLiteral("\\b") + day + QStringLiteral("\\s+(?:of\\s+)?") + month
                                                 + QStringLiteral("(?![A-Za-z])"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The guards on both sides refuse pieces of longer number chains, so "2025/03/14" finds
    // nothing.
    static const QRegularExpression numeric(QStringLiteral("(?<![0-9/])([0-9]{1,2})/([0-9]{1,2})(?:/[0-9]{2,4})?(?![0-9/])"));

    std::optional<std::pair<int, int>> best;
    qsizetype bestAt = -1;
    // Keeps the earliest possible day whichever pattern found it: in "3/14 or March 2" the numeric
    // match at 0 replaces March 2 at 8. An impossible day is skipped and does not block a later
    // one.
    const auto consider = [&](qsizetype at, int m, int d) {
        if (!possibleDay(m, d))
            return;
        if (!best || at < bestAt) {
            best = std::pair{m, d};
            bestAt = at;
        }
    };
    for (auto it = monthFirst.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        consider(m.capturedStart(), monthNumber(m.captured(1)), m.captured(2).toInt());
    }
    for (auto it = dayFirst.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        consider(m.capturedStart(), monthNumber(m.captured(2)), m.captured(1).toInt());
    }
    for (auto it = numeric.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        consider(m.capturedStart(), m.captured(1).toInt(), m.captured(2).toInt());
    }
    return best;
}

std::optional<QDateTime> parse(const QString &phrase, const std::optional<QDateTime> &madeOn)
{
    const QString trimmed = TextUtils::trimBlanks(phrase);
    if (trimmed.isEmpty())
        return std::nullopt;

    // A leading "yyyy-MM-dd" wins over every word that follows it.
    const QDate leading = TextUtils::parseDay(trimmed.left(10));
    if (leading.isValid())
        return leading.startOfDay();

    const QDateTime base = (madeOn ? *madeOn : MemoryClock::now()).toLocalTime();
    const QDate baseDay = base.date();
    const QString p = trimmed.toLower();

    // "eod" must be the whole phrase, since as a substring it would also match "geode".
    if (p.contains(QLatin1String("today")) || p.contains(QLatin1String("tonight"))
        || p.contains(QLatin1String("end of day")) || p == QLatin1String("eod"))
        return base;
    if (p.contains(QLatin1String("tomorrow")))
        return base.addDays(1);
    // Must come before the weekday names: "next week friday" means seven days on, whatever weekday
    // that is.
    if (p.contains(QLatin1String("next week")))
        return base.addDays(7);
    if (p.contains(QLatin1String("end of week")) || p.contains(QLatin1String("this week"))
        || p == QLatin1String("eow")) {
        // Friday is 6: from Wednesday (4) this gives 2, on Friday 0, and from Saturday (7) 6, the
        // Friday of the following week.
        const int daysToFriday = (6 - weekdayNumber(baseDay) + 7) % 7;
        return baseDay.addDays(daysToFriday).startOfDay();
    }

    static const char *const weekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                           "thursday", "friday", "saturday"};
    for (int number = 1; number <= 7; ++number) {
        const QString name = QLatin1String(weekdays[number - 1]);
        const QString shortName = name.left(3);
        if (!p.contains(name) && !p.contains(shortName + QLatin1Char(' ')) && p != shortName)
            continue;
        int ahead = (number - weekdayNumber(baseDay) + 7) % 7;
        // A weekday named on that same weekday means a week later, not today.
        if (ahead == 0)
            ahead = 7;
        const QDate target = baseDay.addDays(ahead);
        // "next friday" said on Wednesday (2 ahead) skips to the Friday 9 days away; said on
        // Tuesday (3 ahead) it is the coming one.
        if (p.contains(QStringLiteral("next ") + name) && ahead <= 2)
            return target.addDays(7).startOfDay();
        return target.startOfDay();
    }

    // Written calendar days: only month and day count, placed in the base's
    // year, or the next one when that day has already passed.
    const auto written = findWrittenDay(trimmed);
    if (!written)
        return std::nullopt;
    // Feb 29 is refused when the base year has no such day, even if the next year does.
    QDate day(baseDay.year(), written->first, written->second);
    if (!day.isValid())
        return std::nullopt;
    // The base day itself has not passed: on March 4, "March 4" stays in this year and "March 3"
    // moves to the next.
    if (day < baseDay)
        day = day.addYears(1);  // a leap day falls back to Feb 28
    return day.startOfDay();
}

} // namespace PromiseDates
