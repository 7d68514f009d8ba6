#pragma once
// A command provider for tests: answers each question with the reply the test
// gives for it, waiting until there is one or the run's handle is cancelled.
#include "agents/ai_provider.h"

#include <QHash>
#include <QList>

#include <chrono>
#include <condition_variable>
#include <mutex>

class ScriptedProvider : public CommandProvider
{
public:
    // The question is the first line of the standard input, after "QUESTION: ".
    AgentResult run(const AgentRequest &request) override
    {
        const QString question = request.context.section('\n', 0, 0).mid(10);
        std::unique_lock lock(mutex_);
        requests_ << request;
        // A cancelled run never takes a reply, even one given before it saw
        // the cancel: the reply is meant for the run that replaced it.
        while (true) {
            if (request.cancel && request.cancel->isCancelled())
                return AgentResult::fail(AgentFailure::cancelled());
            if (replies_.contains(question))
                return replies_.take(question);
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    void reply(const QString &question, const AgentResult &result)
    {
        std::lock_guard lock(mutex_);
        replies_.insert(question, result);
        changed_.notify_all();
    }
    int started() const
    {
        std::lock_guard lock(mutex_);
        return int(requests_.size());
    }
    AgentRequest last() const
    {
        std::lock_guard lock(mutex_);
        return requests_.last();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QList<AgentRequest> requests_;
    QHash<QString, AgentResult> replies_;
};
