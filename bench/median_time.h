#pragma once
// The median wall time of a piece of work run several times, for the
// benchmarks that time one call at a time.
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <functional>

namespace BenchTime {

// Median of `runs` calls of `work` (given the run's number), in milliseconds.
inline double medianMs(int runs, const std::function<void(int)> &work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(i);
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(runs / 2);
}

} // namespace BenchTime
