#pragma once
#include "agents/action_run.h"
#include "agents/claude_runner.h"
#include "agents/connectors.h"

#include <QHash>
#include <QSet>
#include <QObject>

#include <optional>

// The queue of action runs: stores each run in "actions", works on at most
// two at a time (oldest first) through Claude Code with only the connector's
// tools, and decides done / unconfirmed / failed from the agent's "RESULT:"
// line. Each end of a run is announced to the app model. Main thread only.
class ActionRunner : public QObject
{
    Q_OBJECT
public:
    // The agent's closing report.
    struct Report
    {
        QString status;
        QString summary;
        std::optional<QList<ActionRun::Item>> items;
    };

    // How long one attempt may run and the pause before another attempt
    // while the connector's tools have not loaded (tests shorten both).
    struct Timing
    {
        double attemptTimeout = 600;
        int retryPauseMs = 3000;
    };

    static constexpr int maxRunning = 2;
    static constexpr int maxAttempts = 4;

    static ActionRunner &shared();
    explicit ActionRunner(QObject *parent = nullptr);
    ~ActionRunner() override;  // stops the agents of runs still working

    Timing timing;

    // Every run known, newest first.
    const QList<ActionRun> &runs() const { return runs_; }
    bool hasActive() const;
    std::optional<ActionRun> run(const QString &id) const;
    // The newest run of the same request (connector and content).
    std::optional<ActionRun> latest(const QString &connectorID, const QString &content) const;
    // The newest run of the same content, whatever the connector.
    std::optional<ActionRun> latest(const QString &content) const;
    // The same among `runs` (newest first), as a worker reads a copy of them.
    static std::optional<ActionRun> latestIn(const QList<ActionRun> &runs, const QString &content);

    // Queues a request, or returns the run already waiting or working on it.
    ActionRun enqueue(const Connector &connector, const QString &instruction, const QString &content,
                      const QString &about, const std::optional<QString> &captureID = std::nullopt,
                      const std::optional<QString> &askThread = std::nullopt);
    // Queues a fresh run of a finished one; none when its connector is gone.
    std::optional<ActionRun> retry(const ActionRun &run);
    void stop(const QString &id);

    // Reads the run files the first time it is called, on a worker: the
    // list takes them in afterwards (runsChanged), beside the runs queued
    // meanwhile; runs that were still waiting or working come back
    // interrupted (runInterrupted).
    void load();
    // Replaces the list as if it had been loaded, starting nothing (tests set
    // one directly).
    void assign(const QList<ActionRun> &runs);

    // "actions" under the library root.
    static QString folder();
    static QString systemPrompt();
    static QString context(const ActionRun &run);
    // The last "RESULT:" line of the output, decoded.
    static std::optional<Report> report(const QString &output);
    // The instruction itself speaks of deleting, removing, archiving or trashing.
    static bool allowsDestructive(const QString &instruction);

signals:
    void runsChanged();
    // A run found still waiting or working by load(), now interrupted.
    void runInterrupted(const QString &runID);
    // A run ended: done, failed, stopped or unconfirmed.
    void runFinished(const QString &runID);

private:
    void pump();
    void execute(const QString &id);
    void attempt(const QString &id, const AgentRequest &request, const ClaudeRunner::Options &options, int number);
    void attemptEnded(const QString &id, const AgentRequest &request, const ClaudeRunner::Options &options,
                      int number, const AgentResult &result);
    void complete(const QString &id, const QString &output);
    void finish(const QString &id, ActionRun::Status status, const std::optional<QString> &error = std::nullopt);
    void update(const ActionRun &run);
    void setRuns(const QList<ActionRun> &runs);
    static void save(const ActionRun &run);
    QString uniqueID(const QString &base) const;
    ActionRun *find(const QString &id);

    QList<ActionRun> runs_;
    // Where each run stands in runs_, and the newest run of each request and
    // of each content: a view asks at every redraw, among every run ever sent.
    QHash<QString, qsizetype> at_;
    QHash<QString, qsizetype> newestOfKey_;
    QHash<QString, qsizetype> newestOfContent_;
    QHash<QString, CancellationHandlePtr> handles_;
    QSet<QString> pausing_;  // runs waiting to start their next attempt
    bool loaded_ = false;
};
