#include "library/due_wake.h"

#include <QTimer>

#include <algorithm>

void DueWake::startFor(QTimer &timer, const QDateTime &now, const QDateTime &due)
{
    const qint64 wait = due.isValid() ? std::clamp<qint64>(now.msecsTo(due), 1, kLongestWaitMs) : kLongestWaitMs;
    timer.setSingleShot(true);
    timer.start(int(wait));
}

QDateTime DueWake::atMinute(const QDate &day, int minute)
{
    if (minute < 0 || minute >= 24 * 60)
        return {};
    const QDateTime moment(day, QTime(minute / 60, minute % 60));
    // A minute the clock skips (moved on for summer time) counts from midnight.
    return moment.isValid() ? moment : day.startOfDay().addSecs(minute * 60);
}
