#pragma once
#include "agents/agent_pause.h"
#include "assistants/assistant_hooks.h"
#include "library/engine.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>

class QFileSystemWatcher;
class QTimer;

// Watch folders: a hidden engine whose frontmatter names a `watch` folder
// turns it into an inbox. Each such engine that is not busy takes the oldest
// settled file of its folder (hidden files and folders are never
// taken), moves it into a run folder of its own under <library>/inbox/<engine
// id>/ and runs the agent on it; the run folder ends with "result.md" or
// "error.txt". "seen.txt" beside the run folders lists the SHA-256 digest of
// every file that ran well, so the same content is not run twice.
// One instance, main thread; moving, hashing and reading a dropped file
// happen on a worker, so a large file never holds up the app.
class EngineInbox : public QObject
{
    Q_OBJECT
public:
    static EngineInbox &shared();
    static void resetShared();

    AssistantHooks hooks;

    // Engine id → the name of the file it works on.
    const QHash<QString, QString> &running() const { return running_; }
    // Files whose claim failed; left alone until the app restarts.
    const QSet<QString> &stuck() const { return stuck_; }

    // Launch: marks runs cut off by the last quit, starts following the
    // folders and scans once.
    void start();
    // One pass over the watch-folder engines (nothing while recording).
    void scan();
    // Writes the "Interrupted" error.txt into every run folder without an
    // outcome.
    void markInterrupted();

    // <library>/inbox.
    static QString inboxFolder();
    // The settled file of a folder to take next (oldest modification first),
    // skipping `skip`; none when there is none or the folder cannot be read.
    // `settles`, when given, is set to the moment the first file not yet
    // settled will be (invalid when there is none).
    static std::optional<QString> nextFile(const QString &folder, const QDateTime &now, const QSet<QString> &skip,
                                           QDateTime *settles = nullptr);
    // digest → run folder name, from an engine folder's "seen.txt".
    static QHash<QString, QString> seen(const QString &engineFolder);
    // The first non-blank line of an answer, without leading or trailing
    // "#", "*" and blanks, at most 90 characters.
    static QString firstLine(const QString &text);
    // "<stamp>-<name without extension>", control characters made "_", cut
    // to fit a file name.
    static QString runFolderName(const QDateTime &claimed, const QString &fileName);

    // What the worker did with a dropped file (engine_inbox.cpp).
    struct Taken;

signals:
    void runningChanged();

private:
    EngineInbox() = default;
    void claim(const Engine &engine, const QString &file);
    void claimed(const Engine &engine, const QString &file, const QString &runFolder, const Taken &taken);
    void run(const Engine &engine, const QString &file, const QString &runFolder, const QString &digest,
             const std::optional<QString> &text);
    void finish(const Engine &engine, const QString &file, const QString &runFolder, const QString &digest,
                const QString &answer, const std::optional<QString> &failure, qint64 seconds);
    void setRunning(const QString &engineID, const std::optional<QString> &file);
    static AIProvider agentFor(const Engine &engine);
    static AgentPause::Runner runner(const Engine &engine);
    // Runs a claimed file again when the agent's pause lets it.
    void retry(const Engine &engine, const QString &file, const QString &runFolder, const QString &digest,
               const std::optional<QString> &text);

    QHash<QString, QString> running_;
    QSet<QString> stuck_;
    // Watches exactly `folders`; false when one of them cannot be watched.
    bool follow(const QStringList &folders);

    QSet<QString> claiming_;  // paths being moved right now
    QTimer *timer_ = nullptr;  // the next pass, once started
    QFileSystemWatcher *folders_ = nullptr;
};
