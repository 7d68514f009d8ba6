#pragma once
#include "ui/core/ask_types.h"
#include "ui/engines/engine_pickers.h"

#include <QObject>
#include <QVariantList>

struct AskThread;

// The compact ask box at the foot of capture, people, company, project and
// home pages (AskDock.qml): a one-line field, the engine chips or the slash
// menu above it, and a panel with the conversation it started. Questions go to
// the Ask service with the dock's scope; a hand-off engine on a capture runs
// as a hand-off instead and shows the capture's hand-offs.
class AskDockModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString scope READ scopeToken WRITE setScopeToken NOTIFY changed)
    Q_PROPERTY(bool expanded MEMBER expanded_ NOTIFY changed)
    Q_PROPERTY(bool showsChips MEMBER showsChips_ NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(AskBoxEngines *engines READ engines CONSTANT)
    Q_PROPERTY(QString threadID READ threadID NOTIFY changed)
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(bool hover READ hover WRITE setHover NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool slashMode READ slashMode NOTIFY draftChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(bool showsRow READ showsRow NOTIFY changed)
    Q_PROPERTY(bool liveLabel READ liveLabel NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QString trailing READ trailing NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    Q_PROPERTY(QString sendHelp READ sendHelp NOTIFY changed)
    Q_PROPERTY(QString panelTitle READ panelTitle NOTIFY changed)
    Q_PROPERTY(QVariantList earlierChats READ earlierChats NOTIFY changed)
public:
    explicit AskDockModel(QObject *parent = nullptr);

    // The scope token ("library", "capture:<folder>", …).
    QString scopeToken() const { return scope_.token(); }
    void setScopeToken(const QString &token);
    AskScope scope() const { return scope_; }
    QString draft() const { return engines_->draft(); }
    void setDraft(const QString &draft);
    AskBoxEngines *engines() const { return engines_; }
    QString threadID() const { return threadID_; }
    bool isOpen() const { return open_; }
    bool hover() const { return hover_; }
    void setHover(bool hover);
    bool busy() const;
    bool slashMode() const { return engines_->slashMode(); }

    // The chip engines of the scope, at most four (three after the live label).
    QVariantList chips() const;
    QList<Engine> chipEngines() const;
    // The chips row shows: there are chip engines and the scope is a capture,
    // or the dock is expanded, hovered, open or holds a draft.
    bool showsRow() const;
    // "This meeting" leads the row: the scope is the capture being recorded.
    bool liveLabel() const;
    QString placeholder() const;
    // What ends the bar: "spinner", "send", "chip" or "".
    QString trailing() const;
    bool sendEnabled() const;
    QString sendHelp() const;
    // The thread's title, else its pending question, else "Chat".
    QString panelTitle() const;
    // {id, title} of the newest 12 threads of this scope or of none, worked
    // out on a worker as the chats or the scope change.
    QVariantList earlierChats() const { return earlierChats_; }
    static QVariantList earlierChatsOf(const QList<AskThread> &threads, const AskScope &scope);

    Q_INVOKABLE void send(const QString &text);
    Q_INVOKABLE void run(const QString &engineID);
    void run(const Engine &engine);
    Q_INVOKABLE void submit();
    Q_INVOKABLE bool arrow(int delta);
    // Escape: empties a slash draft, else closes the panel, else returns
    // "blur" (the view then takes the focus from the field) and empties the
    // draft. Returns "draft", "close" or "blur".
    Q_INVOKABLE QString escape();
    Q_INVOKABLE void newChat();
    Q_INVOKABLE void close();
    Q_INVOKABLE void openInAsk();
    Q_INVOKABLE void showThread(const QString &id);
    // Reloads the threads while the service holds none.
    Q_INVOKABLE void appear();

signals:
    void changed();
    void draftChanged();
    // The field should lose keyboard focus (a hand-off engine ran).
    void blurField();

private:
    void refreshEarlierChats();
    AskScope scope_;
    AskBoxEngines *engines_;
    QVariantList earlierChats_;
    quint64 earlierGeneration_ = 0;
    bool expanded_ = false;
    bool showsChips_ = true;
    QString threadID_;
    bool open_ = false;
    bool hover_ = false;
};
