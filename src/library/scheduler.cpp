/*
 * Runs each delayed call on its own single-shot QTimer, held in a map under its id until it fires
 * or is cancelled.
 */
#include "library/scheduler.h"

#include <QTimer>

#include <chrono>
#include <cmath>

quint64 QtScheduler::after(double seconds, std::function<void()> fn)
{
    const quint64 id = next_++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timers_[id] = timer;
    connect(timer, &QTimer::timeout, this, [this, id, fn = std::move(fn)] {
        auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        // The entry goes before fn() runs, so fn may schedule again or cancel its own id without
        // effect.
        it->second->deleteLater();
        timers_.erase(it);
        fn();
    });
    // Negative delays count as zero; 0.25 becomes 250 ms.
    timer->start(int(std::llround(std::max(0.0, seconds) * 1000.0)));
    return id;
}

void QtScheduler::cancel(quint64 id)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

double Scheduler::now() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
