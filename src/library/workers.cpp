#include "library/workers.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <latch>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Makes every thread `pool` will run on at once, from a thread of lower
// priority than the caller's, and keeps them: a thread takes its priority
// from the one that makes it, and the pool never makes another.
//
// The main thread then wins the processor from the workers whenever both
// want it. On a machine of two cores a big library's load at start (tens
// of thousands of captures, promises and chats parsed for seconds) would
// otherwise take it turn about with the main thread, and every frame drawn
// meanwhile (the pill's, Today's) came late by as much as the load's share.
void makeThreadsBelowCaller(QThreadPool &pool)
{
    pool.setExpiryTimeout(-1);
    const int threads = std::max(1, pool.maxThreadCount());
    const int below = std::min(19, Workers::niceOf(Workers::currentThreadID()) + Workers::kBelowMain);
    std::thread maker([&pool, threads, below] {
        ::setpriority(PRIO_PROCESS, Workers::currentThreadID(), below);
        // Each thread holds its start until all are made, so that none is
        // taken again for the next start instead of a new one being made.
        auto allMade = std::make_shared<std::latch>(threads);
        for (int i = 0; i < threads; ++i)
            pool.start([allMade] { allMade->arrive_and_wait(); });
    });
    maker.join();
}

} // namespace

namespace Workers {

int currentThreadID()
{
    return int(::syscall(SYS_gettid));
}

int niceOf(int threadID)
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(threadID));
    return errno == 0 ? nice : 0;
}

void runBelowMain()
{
    // The main thread's id is the process's.
    const int below = std::min(19, niceOf(int(::getpid())) + kBelowMain);
    ::setpriority(PRIO_PROCESS, id_t(currentThreadID()), below);
}

QThreadPool *pool()
{
    static QThreadPool *const made = [] {
        auto *pool = new QThreadPool;  // lives as long as the process
        pool->setObjectName(QStringLiteral("workers"));
        makeThreadsBelowCaller(*pool);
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
    makeThreadsBelowCaller(*pool);
    return pool;
}

QThreadPool &lastingPool(int threads)
{
    return *ownPool(threads).release();  // lives as long as the process
}

} // namespace Workers
