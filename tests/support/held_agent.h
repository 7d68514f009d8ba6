/*
 * Parks each run() call on a condition variable until answer() supplies a result for its index or
 * its request is cancelled. Indexes count from 0 in the order in which calls take the mutex. As
 * run() blocks its thread, the answer has to come from another one.
 */
#pragma once
// A command provider whose every request waits until the test answers it (by
// its position among the requests), or until the run is cancelled.
#include "agents/ai_provider.h"

#include <QHash>
#include <QList>

#include <chrono>
#include <condition_variable>
#include <mutex>

class HeldAgent : public CommandProvider
{
public:
    AgentResult run(const AgentRequest &request) override
    {
        std::unique_lock lock(mutex_);
        const int index = int(requests_.size());
        requests_ << request;
        changed_.notify_all();
        // Waits in 10 ms slices because a cancel does not notify changed_.
        while (!answers_.contains(index) && !(request.cancel && request.cancel->isCancelled()))
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        // An answer that is present wins over a cancel, and may be stored before its request
        // arrives.
        if (!answers_.contains(index))
            return AgentResult::fail(AgentFailure::cancelled());
        return answers_.take(index);
    }
    void answer(int index, const AgentResult &result)
    {
        std::lock_guard lock(mutex_);
        answers_.insert(index, result);
        changed_.notify_all();
    }
    int started() const
    {
        std::lock_guard lock(mutex_);
        return int(requests_.size());
    }
    AgentRequest request(int index) const
    {
        std::lock_guard lock(mutex_);
        return requests_.at(index);
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QList<AgentRequest> requests_;
    QHash<int, AgentResult> answers_;
};

