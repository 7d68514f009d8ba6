#pragma once
#include "agents/action_run.h"
#include "library/scheduler.h"
#include "recording/recording_session.h"
#include "ui/core/ask_service.h"
#include "ui/core/ask_types.h"
#include "ui/engines/engine_pickers.h"
#include "ui/kit/keyed_rows_model.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QAbstractListModel>
#include <QVariantList>

#include <functional>
#include <memory>

// What the Ask views need of the app, handed in by it (tests hand in their own).
// The QML singleton "AskViews": whether the Library window shows its Ask page.
class AskViews : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool pageShown READ pageShown NOTIFY pageShownChanged)
public:
    static AskViews &shared();

    // The Library window's selection is the Ask item; the app keeps it current.
    bool pageShown() const { return pageShown_; }
    void setPageShown(bool shown)
    {
        if (shown != pageShown_) {
            pageShown_ = shown;
            emit pageShownChanged();
        }
    }

    // The recording running now, handed to questions; unset or null: none.
    std::function<RecordingSession *()> liveSession;
    // Shows a place in the Library window (a capture on its transcript tab):
    // an answer's source, or the Ask page.
    std::function<void(const SidebarItem &)> openSource;
    // Runs a hand-off engine on a capture (by folder name), as the dock of a
    // capture page does instead of asking.
    std::function<void(const Engine &, const QString &captureID)> handOff;
    // Runs the Content engine on an answer's source note.
    std::function<void(const AskAnswer &)> makeContent;
    // The clock of the footer messages; unset: a timer scheduler of its own.
    void setScheduler(Scheduler *scheduler) { scheduler_ = scheduler; }
    Scheduler &scheduler();
    // The current time for relative dates; unset: the system clock.
    std::function<QDateTime()> clock;
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }

    RecordingSession *session() const { return liveSession ? liveSession() : nullptr; }

    // How long a footer message stays, in seconds.
    static constexpr double flashSeconds = 4;
    // The symbol of a source, by the kind of its place.
    static QString sourceIcon(SidebarItem::Kind kind);
    // "now", "5 minutes ago", "yesterday", "3 weeks ago", "in 2 hours", …
    static QString relativeDate(const QDateTime &date, const QDateTime &now);

signals:
    void pageShownChanged();

private:
    AskViews() = default;
    bool pageShown_ = false;
    Scheduler *scheduler_ = nullptr;
    std::unique_ptr<Scheduler> own_;
};

// The rows of one conversation (ChatTurns.qml): the finished turns, the
// question in flight and the thread's last failure, read from the Ask service.
// Keeps each turn's "copied" mark and footer message for as long as it lives.
// The chat lists the turns from `turnList`: its rows are worked out on a
// worker and kept by the turn's identity, so a megabyte of conversation never
// holds the window, and a turn's view (an open sheet, hover or focus) lives
// on while turns come, change or go around it, also across a reload of its
// file. The rows' values are `row` (the maps of turns()).
class ChatTurnsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString threadID READ threadID WRITE setThreadID NOTIFY changed)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
    Q_PROPERTY(KeyedRowsModel *turnList READ turnList CONSTANT)
    // The turn list holds the rows of the thread shown (false from a change
    // of thread until its rows are in).
    Q_PROPERTY(bool turnsIn READ turnsIn NOTIFY turnsInChanged)
    Q_PROPERTY(bool pending READ isPending NOTIFY changed)
    Q_PROPERTY(QString pendingQuestion READ pendingQuestion NOTIFY changed)
    Q_PROPERTY(bool pendingEngine READ hasPendingEngine NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(int turnCount READ turnCount NOTIFY changed)
public:
    explicit ChatTurnsModel(QObject *parent = nullptr);

    QString threadID() const { return threadID_; }
    void setThreadID(const QString &id);
    bool compact() const { return compact_; }
    void setCompact(bool compact);

    // One map per turn: index, question, answer, engine (bool), sources
    // ({title, icon, kind}), hasAction, action, followUp (the last turn while
    // nothing is pending), makesContent (a capture among the sources),
    // copied and flash. Made at each call, from every turn: the views read
    // turnList.
    QVariantList turns() const;
    // The same turns for the chat's list, kept in step a worker's turn later.
    KeyedRowsModel *turnList() { return &turnList_; }
    bool turnsIn() const { return turnsIn_; }
    // A turn's identity: its date in seconds since 1970, "-", and the hash
    // of its question.
    static QString turnKey(const AskTurn &turn);
    int turnCount() const;
    bool isPending() const;
    QString pendingQuestion() const;
    bool hasPendingEngine() const;
    // "Running <engine>…" or "Reading your library…".
    QString progressText() const;
    // The thread's last failure; empty while a question is pending.
    QString error() const;

    // A turn came on screen: probes the work apps (at most hourly) and reads
    // the saved runs (once).
    Q_INVOKABLE void appear();
    // Stops the question in flight; nothing without a thread.
    Q_INVOKABLE void stop();
    // Puts turn `index`'s whole answer on the clipboard and marks it copied.
    Q_INVOKABLE void copy(int index);
    Q_INVOKABLE void openSource(int index, int source);
    Q_INVOKABLE void makeContent(int index);
    // Shows `text` under turn `index` for four seconds.
    Q_INVOKABLE void show(int index, const QString &text);
    // The answer of turn `index` as the Ask service hands it out.
    Q_INVOKABLE QVariantMap answer(int index) const;
    std::optional<AskAnswer> askAnswer(int index) const;

signals:
    void changed();
    void turnsInChanged();

private:
    struct Shown
    {
        std::optional<AskThread> thread;
        bool pending = false;
        QSet<int> copied;
        QHash<int, QString> flash;
        QList<ActionRun> runs;
    };
    Shown shown() const;
    static QVariantList rowsOf(const Shown &shown);
    void refreshTurns();

    QString threadID_;
    bool compact_ = false;
    QSet<int> copied_;
    QHash<int, QString> flash_;
    KeyedRowsModel turnList_;
    bool turnsIn_ = false;
};

// The chat of the Ask page (ChatView.qml): the composer's draft and slash
// menu, the welcome and what Return and the send button do. Questions go to
// the Ask service with the library scope; the thread they went into becomes
// the page's selection (LibraryState::askThread).
class ChatModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString threadID READ threadID WRITE setThreadID NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(AskBoxEngines *engines READ engines CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool slashMode READ slashMode NOTIFY draftChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool welcomeShown READ welcomeShown NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QString sendHelp READ sendHelp NOTIFY draftChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
public:
    explicit ChatModel(QObject *parent = nullptr);

    QString threadID() const { return threadID_; }
    void setThreadID(const QString &id);
    QString draft() const { return engines_->draft(); }
    void setDraft(const QString &draft);
    AskBoxEngines *engines() const { return engines_; }

    bool busy() const;
    bool slashMode() const { return engines_->slashMode(); }
    bool canSend() const;
    bool welcomeShown() const;
    QString placeholder() const;
    QString sendHelp() const;
    QStringList suggestions() const;
    // The first four library engines suggested at "ask", as engine entries.
    QVariantList chips() const;

    // Asks `text` (trimmed) in this chat; refused while this thread is busy.
    Q_INVOKABLE void send(const QString &text);
    // Runs the engine with this id in this chat.
    Q_INVOKABLE void run(const QString &engineID);
    void run(const Engine &engine);
    // Return and the send button: the highlighted engine in slash mode,
    // otherwise the draft.
    Q_INVOKABLE void submit();
    // The arrow keys in slash mode: true when the key was used.
    Q_INVOKABLE bool arrow(int delta);

signals:
    void changed();
    void draftChanged();

private:
    void adopt(const QString &id);

    QString threadID_;
    AskBoxEngines *engines_;
};

// The Ask page (AskPage.qml): every conversation, newest first, and the
// selection, which is LibraryState::askThread ("" for a new chat).
class AskPageModel : public QObject
{
    Q_OBJECT
    // The rows of threads() for the page's list, kept by id and worked out
    // on a worker: a thousand chats never hold the window, and a change
    // redraws the rows it touched.
    Q_PROPERTY(KeyedRowsModel *threadRows READ threadRows CONSTANT)
    Q_PROPERTY(QString selected READ selected NOTIFY selectedChanged)
public:
    explicit AskPageModel(QObject *parent = nullptr);

    // {id, title, date (relative), pending, unreadable} per thread, made at
    // each call from every chat: the page's list reads threadRows.
    QVariantList threads() const;
    KeyedRowsModel *threadRows() { return &threadRows_; }
    QString selected() const;

    Q_INVOKABLE void select(const QString &id);
    Q_INVOKABLE void newChat();
    // Clears the selection first when it is this thread, then moves the
    // thread's file to the trash.
    Q_INVOKABLE void remove(const QString &id);
    Q_INVOKABLE void showInFolder(const QString &id);
    // The page came on screen: reloads the threads while there are none.
    Q_INVOKABLE void appear();

signals:
    void changed();
    void selectedChanged();

private:
    // Logs where the selected chat stands when that changes: its row and
    // whether it is asking (the row's spinner) or answered with how many
    // sources (the chips of its last answer).
    void logSelected();
    void refreshRows();
    static QList<KeyedRowsModel::Row> rowsOf(const QList<AskThread> &threads, const QSet<QString> &pending,
                                             const QStringList &unreadable, const QDateTime &now);

    QString selected_;
    QString logged_;
    KeyedRowsModel threadRows_;
};
