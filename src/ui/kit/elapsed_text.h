#pragma once
#include <QDateTime>
#include <QString>

// Running clocks and meeting starts as the pill, the home page, the note pane
// and the player show them.
namespace ElapsedText {
// Whole seconds (truncated; negative counts as 0) as "mm:ss" below one hour,
// "h:mm:ss" from one hour on. Hours are neither padded nor capped.
QString format(double seconds);
// format() of the time from `start` to `now`.
QString since(const QDateTime &start, const QDateTime &now);
// Milliseconds from `now` until the clock from `start` shows the next second
// (1000 while `start` lies ahead: it shows 00:00 until then).
int untilNextSecond(const QDateTime &start, const QDateTime &now);
} // namespace ElapsedText

namespace PrepTime {
// How far a meeting's start is: the minutes from `now` to `until`, rounded to
// the nearest whole minute (halves away from zero): "in N min", "now", or
// "started N min ago".
QString phrase(const QDateTime &until, const QDateTime &now);
} // namespace PrepTime
