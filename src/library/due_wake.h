#pragma once
#include <QDate>
#include <QDateTime>

class QTimer;

// Waking at a moment of the clock rather than looking every minute. A timer
// counts only the time the machine was awake, and a clock set by hand moves
// the moment, so one wait lasts at most five minutes: whoever waits looks
// again then and waits anew.
namespace DueWake {

constexpr qint64 kLongestWaitMs = 5 * 60 * 1000;

// Starts `timer` once (single shot) for `due`: at once (the next turn of
// the loop) when it has come,
// after the longest wait when it is further off or unknown (invalid).
void startFor(QTimer &timer, const QDateTime &now, const QDateTime &due);

// `minute` of the local `day` (0 is midnight); invalid for a minute no day
// reaches (below 0, above 1439).
QDateTime atMinute(const QDate &day, int minute);

} // namespace DueWake
