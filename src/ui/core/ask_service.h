#pragma once
#include "agents/agent_result.h"
#include "agents/ai_provider.h"
#include "library/capture_record.h"
#include "library/engine.h"
#include "library/voices.h"
#include "recording/recording_session.h"
#include "ui/core/ask_types.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One question of a conversation with its answer.
struct AskTurn
{
    QString question;  // as asked (trimmed); an engine run's engine name
    QString answer;    // the reply without its SOURCES and ACTION lines
    QList<AskSource> sources;
    QDateTime date;    // when the answer arrived
    std::optional<QString> action;
    std::optional<QString> engine;  // id of the engine the turn ran
    bool operator==(const AskTurn &) const = default;
};

// One conversation, kept as asks/<id>.md in the library.
struct AskThread
{
    QString id;  // the file name without ".md"
    QString title;  // held cut to what a view lays out
    // The title the file holds when `title` is its cut: a save writes it
    // back while `title` still holds what was read.
    QString titleInFile;
    QDateTime created;
    QList<AskTurn> turns;
    QString url;  // the file
    std::optional<AskScope> scope;
    bool operator==(const AskThread &) const = default;

    // The date of the last turn, else `created`.
    QDateTime updated() const { return turns.isEmpty() ? created : turns.last().date; }
    // False for a thread whose file gave no date at all (it then sorts last).
    bool hasDate() const { return updated().date().year() > 1; }
};

// Answers questions over the library through the preferred agent, and keeps
// every conversation as a markdown file in "asks". ask() returns the thread id
// at once; the answer comes later through its callbacks and the observable
// state (threads, pending, pendingEngines, errors), keyed by thread id.
// One instance, main thread only.
class AskService : public QObject
{
    Q_OBJECT
public:
    using AnswerAction = std::function<void(const AskAnswer &)>;
    using ErrorAction = std::function<void(const AgentFailure &)>;

    static AskService &shared();
    ~AskService() override;
    // Tests: drops the shared instance; the next shared() makes a fresh one.
    static void resetShared();

    static const QString systemPrompt;
    static const QString instruction;

    // --- Handed in by the app (tests hand in their own) ---------------------
    // The writing voice the user selected, for engines that use one.
    std::function<std::optional<Voice>()> selectedVoice;
    // The current time; unset: the system clock.
    std::function<QDateTime()> clock;

    // --- State ------------------------------------------------------------------
    const QList<AskThread> &threads() const { return threads_; }
    const QHash<QString, QString> &pending() const { return pending_; }
    const QHash<QString, QString> &pendingEngines() const { return pendingEngines_; }
    const QHash<QString, QString> &errors() const { return errors_; }
    const QHash<QString, QList<QStringList>> &rawSources() const { return rawSources_; }
    // The "*.md" files of the asks folder that could not be read as threads
    // (not UTF-8, too large, not a regular file), by name, at the last reload.
    const QStringList &unreadable() const { return unreadable_; }
    // The agent chosen for Ask; none follows the setting "aiProvider". A
    // change of that setting clears it.
    std::optional<AIProvider> provider() const { return provider_; }
    void setProvider(std::optional<AIProvider> provider);

    // --- Asking -----------------------------------------------------------------
    // Starts one answer on the thread `in` (a new thread when absent or
    // unknown) and returns the thread's id. `scope` counts only for a thread
    // without one; `about` gives a capture scope first. Callers running an
    // engine pass its name as the question. At most one callback runs, on the
    // main thread, and none after cancel().
    QString ask(const QString &question, const std::optional<QString> &in, RecordingSession *live,
                const std::optional<CaptureRecord> &about, const AskScope &scope,
                const std::optional<Engine> &engine, AnswerAction onAnswer = {}, ErrorAction onError = {});
    // Stops the run in flight on the thread; it then reports nothing.
    void cancel(const QString &thread);
    std::optional<AskThread> thread(const QString &id) const;

    // --- Thread files -----------------------------------------------------------
    QString asksFolder() const;
    // Reads every "*.md" of the asks folder; files that cannot be read are
    // listed in `unreadable` instead.
    void reload();
    // The same on a worker, taken in here with `changed`; returns at once.
    // A read already on its way is not started again; threads saved or
    // removed here meanwhile keep what was done to them.
    void reloadInBackground();
    bool isReloading() const { return reloading_; }
    // Follows the asks folder while `viewer` lives: a thread file another
    // program writes, adds or removes there is read again alone, on a
    // worker, and the other threads keep what they hold.
    void follow(const QObject *viewer);
    // Reads again the thread files changed since the last read.
    void reloadChanged();
    // Moves the thread's file to the trash and forgets the thread; a file
    // that could not be moved keeps its thread (ContextLibrary::trash()).
    void remove(const AskThread &thread);
    // Moves an unreadable file of the asks folder (by file name) to the trash.
    void removeUnreadable(const QString &fileName);
    // A thread for a title, named after the current minute and the title; a
    // name is taken by an existing file or a thread in memory. Writes nothing.
    AskThread newThread(const QString &title) const;
    // Writes the thread's file with the source tokens of its newest turn and
    // puts the thread into `threads`. A failed write is logged; the thread
    // stays in memory.
    void save(const AskThread &thread, const QStringList &newTokens);
    // A capture by its id (its folder's name), as its sources are resolved.
    using CaptureLookup = std::function<std::optional<CaptureRecord>(const QString &id)>;
    // A look-up through a table of the library's captures made once, at its
    // first use, for a read of many threads.
    static CaptureLookup captureTable();
    // One thread file, or none when it cannot be read as UTF-8; its sources'
    // captures are looked up by `capture` (the library's, when none).
    static std::optional<AskThread> load(const QString &path, const CaptureLookup &capture = {});
    // The source tokens of every answer of a thread file, in order.
    static QList<QStringList> readRawSources(const QString &path);
    // The file text of a thread; turn i gets tokens[i] (none past the end).
    static QString render(const AskThread &thread, const QList<QStringList> &tokens);

    // --- Reading replies ----------------------------------------------------------
    struct Reply
    {
        QString text;
        QList<AskSource> sources;
        QStringList tokens;
        std::optional<QString> action;
    };
    // Splits a reply into its shown text, sources, raw tokens and action.
    static Reply parse(const QString &reply);
    // The tokens of one "SOURCES:" line.
    static QStringList tokens(const QString &line);
    // The lower-cased app word of an "ACTION:" line, or none.
    static std::optional<QString> actionIn(const QString &line);
    // The places the tokens name: at most three, no repeats. A capture is
    // named by its id as one piece of a token's path, looked up by `capture`
    // (the library's, when none).
    static QList<AskSource> resolve(const QStringList &tokens, const CaptureLookup &capture = {});

    // The standard-input text of a question on a thread, in the pieces made
    // where the question is asked: all that comes before the calendar's
    // "TODAY: " line and free times (worked out for `moment` on a worker,
    // with "\n\n" in front), and all that comes after them.
    struct Input
    {
        QString head;
        QDateTime moment;
        QString tail;
    };
    Input standardInput(const QString &question, const AskThread &thread, RecordingSession *live,
                        const std::optional<Engine> &engine) const;

signals:
    void changed();

private:
    AskService();
    QDateTime now() const;
    void finish(const QString &id, const AskThread &started, const QString &question,
                const std::optional<Engine> &engine, const CancellationHandlePtr &handle, const AgentResult &result,
                const AnswerAction &onAnswer, const ErrorAction &onError);
    void sortThreads();
    struct Folder
    {
        QList<AskThread> threads;
        QStringList unreadable;
        // Each "*.md" file's stamp (inode, size, change time), by name.
        QHash<QString, QByteArray> stamps;
    };
    // Reads the files whose stamp is not in `known` (all when empty).
    static Folder readFolder(const QString &folder, const QHash<QString, QByteArray> &known = {});
    void takeIn(Folder read);
    void takeChanges(Folder read);
    bool reading() const { return reloading_ || followReading_; }
    void readDone();
    QString engineBlock(const Engine &engine) const;

    QList<AskThread> threads_;
    // Where each chat stood when last looked up: the views ask at every
    // redraw. A place that no longer holds its chat, or an id not in the
    // table, makes the table again from the list as it is.
    mutable QHash<QString, qsizetype> threadAt_;
    QHash<QString, QString> pending_;
    QHash<QString, QString> pendingEngines_;
    QHash<QString, QString> errors_;
    std::optional<AIProvider> provider_;
    QHash<QString, CancellationHandlePtr> handles_;
    QHash<QString, QList<QStringList>> rawSources_;
    QStringList unreadable_;
    bool reloading_ = false;
    bool followReading_ = false;
    // A read asked for while another was on its way, started after it.
    bool followAgain_ = false;
    bool reloadAgain_ = false;
    QHash<QString, QByteArray> stamps_;
    // What was saved or removed here since the read on its way began.
    QSet<QString> savedWhileReading_;
    // Threads whose save is queued on the writer, with how many: a read
    // that begins before the save ends keeps them as they are here.
    QHash<QString, int> saving_;
    QSet<QString> removedWhileReading_;
};
