#pragma once
#include "library/scheduler.h"

#include <map>

// A scheduler whose clock moves only when the test advances it.
class ManualScheduler : public Scheduler
{
public:
    quint64 after(double seconds, std::function<void()> fn) override;
    void cancel(quint64 id) override;
    // Moves the clock forward, running every call that falls due, in time order.
    void advance(double seconds);
    double now() const override { return now_; }
    int pending() const { return int(calls_.size()); }

private:
    struct Call
    {
        double due;
        std::function<void()> fn;
    };
    std::map<quint64, Call> calls_;
    quint64 next_ = 1;
    double now_ = 0;
};
