#pragma once
// How late the main loop runs: a 1 ms timer that notes how late each of its
// ticks comes. The benchmarks that measure stalls of the main thread share it.
// Each lateness is also told without the loop's waits for events past the
// time due, which the machine drew out (see LoopWaits): the part the main
// thread itself spent, busy or blocked in a call.
#include "app/loop_waits.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>

class LatenessProbe
{
public:
    LatenessProbe()
    {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(1);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 due = last_ + kTickNs;
            const double late = std::max(0.0, (now - due) / 1e6);
            const double own = std::max(0.0, (now - due - waits_->take(now + kTickNs)) / 1e6);
            worst_ = std::max(worst_, late);
            worstOwn_ = std::max(worstOwn_, own);
            if (phase_)
                *phase_ = std::max(*phase_, own);
            last_ = now;
        });
    }

    void start()
    {
        clock_.start();
        last_ = 0;
        waits_ = std::make_unique<LoopWaits>(clock_);
        waits_->take(kTickNs);
        tick_.start();
    }
    void stop() { tick_.stop(); }
    // The longest lateness since start(), in milliseconds.
    double worst() const { return worst_; }
    // The longest part of a lateness that the main thread itself spent,
    // awake (busy, or blocked in a call).
    double worstOwn() const { return worstOwn_; }
    // From now on each lateness of the thread's own also raises `*phase`
    // (none: stop doing so).
    void notePhase(double *phase) { phase_ = phase; }

private:
    static constexpr qint64 kTickNs = 1'000'000;

    QTimer tick_;
    QElapsedTimer clock_;
    std::unique_ptr<LoopWaits> waits_;
    qint64 last_ = 0;
    double worst_ = 0;
    double worstOwn_ = 0;
    double *phase_ = nullptr;
};
