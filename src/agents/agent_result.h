#pragma once
#include "agents/cancellation_handle.h"

#include <QString>
#include <QStringList>

#include <optional>

// The one failure either agent runner (Claude Code or Codex) reports.
// description() is the text callers show in the pill, in notices and in error
// files.
class AgentFailure
{
public:
    enum class Kind { limit, failed, notInstalled, notLoggedIn, timedOut, cancelled, toolsNotReady };

    static AgentFailure limit(const QString &message) { return AgentFailure(Kind::limit, message); }
    static AgentFailure failed(const QString &message) { return AgentFailure(Kind::failed, message); }
    // Without a message the description is Claude Code's; Codex names its own.
    static AgentFailure notInstalled(const QString &message = {}) { return AgentFailure(Kind::notInstalled, message); }
    static AgentFailure notLoggedIn(const QString &message = {}) { return AgentFailure(Kind::notLoggedIn, message); }
    static AgentFailure timedOut() { return AgentFailure(Kind::timedOut); }
    static AgentFailure cancelled() { return AgentFailure(Kind::cancelled); }
    static AgentFailure toolsNotReady() { return AgentFailure(Kind::toolsNotReady); }

    Kind kind() const { return kind_; }
    QString payload() const { return payload_; }
    QString description() const;

    bool operator==(const AgentFailure &other) const = default;

private:
    explicit AgentFailure(Kind kind, const QString &payload = {}) : kind_(kind), payload_(payload) {}
    Kind kind_;
    QString payload_;
};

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

    // The smallest real request: an agent that answers it is installed and
    // signed in, and has credit left.
    static AgentRequest ping();
};

// The outcome of one run: the answer text, or the failure.
struct AgentResult
{
    QString answer;
    std::optional<AgentFailure> failure;

    bool ok() const { return !failure.has_value(); }
    static AgentResult success(const QString &answer) { return {answer, std::nullopt}; }
    static AgentResult fail(const AgentFailure &failure) { return {QString(), failure}; }
};
