/*
 * Sums the time the main loop spends blocked: the dispatcher's signal stamps a start, the next
 * filtered event adds the span, and take() hands out the sum and zeroes it.
 */
#include "app/loop_waits.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <utility>

LoopWaits::LoopWaits(const QElapsedTimer &clock, QObject *parent)
    : QObject(parent)
    , clock_(clock)
{
    if (auto *dispatcher = QThread::currentThread()->eventDispatcher()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            waiting_ = true;
            began_ = clock_.nsecsElapsed();
        });
    }
    // The application's filter sees every event of the main thread.
    QCoreApplication::instance()->installEventFilter(this);
}

qint64 LoopWaits::take(qint64 since)
{
    since_ = since;
    return std::exchange(waited_, 0);
}

bool LoopWaits::eventFilter(QObject *, QEvent *)
{
    if (waiting_) {
        waiting_ = false;
        // With a wait begun at 100, `since_` 130 and now 150, only 20 counts.
        waited_ += std::max<qint64>(0, clock_.nsecsElapsed() - std::max(began_, since_));
    }
    return false;
}
