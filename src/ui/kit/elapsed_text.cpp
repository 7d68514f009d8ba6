/*
 * Turns time spans into short clock and meeting texts. The present moment is passed in, so nothing
 * here reads the clock or keeps state.
 */
#include "ui/kit/elapsed_text.h"

#include <cmath>

namespace ElapsedText {

QString format(double seconds)
{
    const double whole = std::trunc(seconds);
    const qint64 s = whole > 0 ? qint64(whole) : 0;  // NaN and negatives count as 0
    // 3725 s gives 1:02:05, while 3599 s still gives 59:59.
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
}

QString since(const QDateTime &start, const QDateTime &now)
{
    return format(start.msecsTo(now) / 1000.0);
}

int untilNextSecond(const QDateTime &start, const QDateTime &now)
{
    const qint64 ms = start.msecsTo(now);
    if (ms < 0)
        return 1000;  // looked at again every second until the start
    // A start 2300 ms ago gives 1000 - 300 = 700; on an exact second the wait is 1000, never 0.
    return int(1000 - ms % 1000);
}

} // namespace ElapsedText

namespace PrepTime {

QString phrase(const QDateTime &until, const QDateTime &now)
{
    // 90000 ms ahead is 1.5, so "in 2 min"; 29000 ms is about 0.48, so "now".
    const double minutes = std::round(now.msecsTo(until) / 60000.0);  // halves away from zero
    const qint64 m = qint64(minutes);
    if (m >= 1)
        return QStringLiteral("in %1 min").arg(m);
    if (m == 0)
        return QStringLiteral("now");
    return QStringLiteral("started %1 min ago").arg(-m);
}

} // namespace PrepTime
