/*
 * One mutex covers the process id and the flag, so no stop is lost: either cancel() finds the
 * child and signals it, or setProcess() returns true.
 */
#include "agents/cancellation_handle.h"

#include <csignal>

bool CancellationHandle::isCancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void CancellationHandle::cancel()
{
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // A negative id addresses the process group; 0 would signal the caller's own group.
    if (pid_ > 0)
        ::kill(-pid_, SIGTERM);
}

pid_t CancellationHandle::process() const
{
    std::lock_guard lock(mutex_);
    return pid_;
}

bool CancellationHandle::setProcess(pid_t pid)
{
    std::lock_guard lock(mutex_);
    pid_ = pid;
    return cancelled_;
}

void CancellationHandle::clearProcess()
{
    std::lock_guard lock(mutex_);
    pid_ = 0;
}
