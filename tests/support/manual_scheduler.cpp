/*
 * Keeps pending calls by id and runs the due ones inside advance(), setting the clock to each due
 * time first.
 */
#include "manual_scheduler.h"

#include <algorithm>

quint64 ManualScheduler::after(double seconds, std::function<void()> fn)
{
    const quint64 id = next_++;
    calls_[id] = Call{now_ + std::max(0.0, seconds), std::move(fn)};
    return id;
}

void ManualScheduler::cancel(quint64 id)
{
    calls_.erase(id);
}

void ManualScheduler::advance(double seconds)
{
    const double target = now_ + seconds;
    for (;;) {
        auto next = calls_.end();
        for (auto it = calls_.begin(); it != calls_.end(); ++it) {
            // On a tie the lower id, scheduled earlier, wins. The 1e-9 absorbs rounding in summed
            // seconds.
            if (it->second.due <= target + 1e-9 && (next == calls_.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == calls_.end())
            break;
        now_ = std::max(now_, next->second.due);
        auto fn = std::move(next->second.fn);
        // Removed before it runs, as fn may schedule more; a call it adds within the target runs
        // in this same advance().
        calls_.erase(next);
        fn();
    }
    now_ = target;
}
