#pragma once
#include <sys/types.h>

#include <memory>
#include <mutex>

// The cancel token of one agent run, shared by the caller and the runner.
// The runner stores the child it started; the caller calls cancel() from any
// thread. Every agent runs in a process group of its own, so cancelling asks
// the whole group (the agent and any helpers it started) to terminate; the
// run then kills what is left after a short grace.
class CancellationHandle
{
public:
    CancellationHandle() = default;
    CancellationHandle(const CancellationHandle &) = delete;
    CancellationHandle &operator=(const CancellationHandle &) = delete;

    bool isCancelled() const;

    // Sets isCancelled and sends SIGTERM to the stored child's group, if any.
    void cancel();

    // The running child's process id (its group id too), 0 when none.
    pid_t process() const;

    // Runner side. setProcess() answers whether the handle was cancelled
    // already: a stop that came in before the child existed must still end it.
    bool setProcess(pid_t pid);
    // Forgets the child once it has been reaped, so a late cancel() never
    // signals a process id the system may have handed to someone else.
    void clearProcess();

private:
    mutable std::mutex mutex_;
    pid_t pid_ = 0;
    bool cancelled_ = false;
};

using CancellationHandlePtr = std::shared_ptr<CancellationHandle>;
