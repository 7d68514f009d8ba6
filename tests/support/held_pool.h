#pragma once
// The app's worker pool (or another pool, the sound work's say) with every
// thread kept busy until the test lets them go: work handed to the pool
// waits, so a test sees what the main thread shows before it comes.
#include "library/workers.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace TestSupport {

class HeldPool
{
public:
    explicit HeldPool(QThreadPool &pool = *Workers::pool())
        : threads_(pool.maxThreadCount())
    {
        // Shared with the held tasks: one may still be waking in it when
        // the test is over.
        for (int i = 0; i < threads_; ++i)
            pool.start([hold = hold_] { hold->acquire(); });
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

    void release()
    {
        if (std::exchange(held_, false))
            hold_->release(threads_);
    }

private:
    std::shared_ptr<QSemaphore> hold_ = std::make_shared<QSemaphore>();
    int threads_;
    bool held_ = true;
};

} // namespace TestSupport
