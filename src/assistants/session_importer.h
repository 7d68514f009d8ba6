#pragma once
#include "agents/agent_pause.h"
#include "assistants/assistant_hooks.h"
#include "library/capture_list.h"
#include "library/session_log.h"

#include <QFuture>
#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

class QTimer;

// Imports the coding agent's chat logs, when the user allows it
// ("claudeSessionsEnabled"), into session captures: one per day and project,
// each holding "session.json" and "session.md". It imports when the last
// import is more than an hour old, looking when that is due (at most five
// minutes apart, and never while switched off); afterwards it hands
// the unread entries of the last week's session captures to the librarian.
// One instance, main thread; only the reading of the logs runs on a worker.
class SessionImporter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY runningChanged)
public:
    static SessionImporter &shared();
    static void resetShared();

    // --- Handed in (tests hand in their own) -----------------------------------
    AssistantHooks hooks;
    // Reads the logs (worker thread); unset: ClaudeChatReader::read.
    std::function<QList<SessionEntry>(const QDateTime &modifiedSince, const QDateTime &entriesSince,
                                      const QString &skipping)>
        reader;
    // Memorises one batch of a session capture; unset: Librarian::run.
    std::function<QFuture<void>(const CaptureRecord &record)> librarian;

    bool isRunning() const { return running_; }
    // When the last import without a start day began.
    std::optional<QDateTime> lastImport() const { return lastImport_; }

    // Launch: one check right away; each check sets the next.
    void start();
    // Imports when allowed, idle and the last import is over an hour old.
    void check();
    // Reads the logs changed since the last import (or from the start of
    // `since`'s day), merges them into the session captures and, with
    // `memorize`, memorises what is new. Returns at once, doing nothing, when
    // the import is off (and not forced) or another import runs; `done` runs
    // when this call has finished either way.
    void importNow(bool force, std::optional<QDateTime> since, bool memorize, std::function<void()> done = {});
    // Up to 4 librarian runs for each session capture of the last 7 days with
    // unread entries, one capture after another.
    void memorizeNew(std::function<void()> done = {});

    // A capture's entries later than its cursor, in stored order.
    static QList<SessionEntry> unread(const CaptureRecord &record) { return SessionLog::unread(record); }
    // "yyyy-MM-dd/<project>": the day and project of an entry.
    static QString sessionKey(const SessionEntry &entry);

signals:
    void runningChanged();
    void lastImportChanged();

private:
    // Day-and-project keys, each with its entries sorted by time.
    using Groups = QList<std::pair<QString, QList<SessionEntry>>>;
    // What an import read.
    struct Read
    {
        Groups groups;
        qsizetype entries = 0;
    };
    SessionImporter();
    // The id of the capture of each key, the newest when several (walks
    // every capture: on a worker).
    static QHash<QString, QString> capturesOfGroups(const CaptureList &captures, const QStringList &keys);
    // The session captures started after `since` (on a worker, as above).
    static QStringList recentSessions(const CaptureList &captures, const QDateTime &since);
    bool enabled() const;
    // Sets the timer for the next check.
    void plan();
    void setRunning(bool running);
    // Files each day-and-project group into its capture, the new ones made;
    // `then` once all of them are on disk or failed (logged).
    void storeAll(Groups groups, std::function<void()> then);
    // storeAll() once the captures of the groups are known (`filedIn`: key →
    // capture id).
    void fileAll(Groups groups, const QHash<QString, QString> &filedIn, std::function<void()> then);
    // One group into `record` (a reserved one when `made`), merged with what
    // it holds in the library writer's turn; `done` once that ended.
    void store(const CaptureRecord &record, bool made, QList<SessionEntry> group, std::function<void()> done);
    // The next capture with unread entries, looked at on a worker.
    void memorizeStep(QStringList ids, int runsLeft, std::function<void()> done);
    // One librarian run over the first capture of `ids`.
    void memorizeBatch(QStringList ids, int runsLeft, std::function<void()> done);
    static const AgentPause::Runner &runner();

    bool running_ = false;
    // A memorising under way, or waiting for its agent; who asked for it is
    // told when it ends or when it starts to wait, whichever comes first.
    bool memorizing_ = false;
    std::function<void()> memorizeAsker_;
    std::optional<QDateTime> lastImport_;
    QTimer *timer_ = nullptr;
};
