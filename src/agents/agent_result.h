#pragma once
#include "agents/cancellation_handle.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ClaudeRunner {

// The one failure either runner reports. description() is the text callers
// show in the pill, in notices and in error files.
class Failure
{
public:
    enum class Kind { limit, failed, notInstalled, notLoggedIn, timedOut, cancelled, toolsNotReady };

    static Failure limit(const QString &message) { return Failure(Kind::limit, message); }
    static Failure failed(const QString &message) { return Failure(Kind::failed, message); }
    static Failure notInstalled() { return Failure(Kind::notInstalled); }
    static Failure notLoggedIn() { return Failure(Kind::notLoggedIn); }
    static Failure timedOut() { return Failure(Kind::timedOut); }
    static Failure cancelled() { return Failure(Kind::cancelled); }
    static Failure toolsNotReady() { return Failure(Kind::toolsNotReady); }

    Kind kind() const { return kind_; }
    QString payload() const { return payload_; }
    QString description() const;

    bool operator==(const Failure &other) const = default;

private:
    explicit Failure(Kind kind, const QString &payload = {}) : kind_(kind), payload_(payload) {}
    Kind kind_;
    QString payload_;
};

} // namespace ClaudeRunner

// What a caller hands to an agent run.
struct AgentRequest
{
    QString systemPrompt;
    QString instruction;                      // given on the command line
    QString context;                          // written to the agent's standard input
    QString model;                            // "sonnet", "haiku" …
    QStringList tools;                        // tool patterns the agent may use
    std::optional<QString> workingDirectory;  // absent: the runner's scratch folder
    std::optional<double> timeout;            // seconds; absent: 180
    CancellationHandlePtr cancel;             // may be null
};

// The outcome of one run: the answer text, or the failure.
struct AgentResult
{
    QString answer;
    std::optional<ClaudeRunner::Failure> failure;

    bool ok() const { return !failure.has_value(); }
    static AgentResult success(const QString &answer) { return {answer, std::nullopt}; }
    static AgentResult fail(const ClaudeRunner::Failure &failure) { return {QString(), failure}; }
};
