#include "library/workers.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace Workers {

QThreadPool *pool()
{
    static QThreadPool *const made = [] {
        auto *pool = new QThreadPool;  // lives as long as the process
        pool->setObjectName(QStringLiteral("workers"));
        // As the application object ends it waits for Qt's global pool; work
        // of ours still running then would outlive what it uses, so it is
        // waited for at the same point.
        qAddPostRoutine([] { Workers::pool()->waitForDone(); });
        return pool;
    }();
    return made;
}

std::unique_ptr<QThreadPool> ownPool(int threads)
{
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(threads);
    return pool;
}

QThreadPool &lastingPool(int threads)
{
    return *ownPool(threads).release();  // lives as long as the process
}

} // namespace Workers
