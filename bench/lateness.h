#pragma once
// How late the main loop runs: a 1 ms timer that notes how late each of its
// ticks comes. The benchmarks that measure stalls of the main thread share it.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class LatenessProbe
{
public:
    LatenessProbe()
    {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(1);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const double late = std::max(0.0, (now - last_) / 1e6 - 1.0);
            worst_ = std::max(worst_, late);
            if (phase_)
                *phase_ = std::max(*phase_, late);
            last_ = now;
        });
    }

    void start()
    {
        clock_.start();
        last_ = 0;
        tick_.start();
    }
    void stop() { tick_.stop(); }
    // The longest lateness since start(), in milliseconds.
    double worst() const { return worst_; }
    // From now on each lateness also raises `*phase` (none: stop doing so).
    void notePhase(double *phase) { phase_ = phase; }

private:
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double worst_ = 0;
    double *phase_ = nullptr;
};
