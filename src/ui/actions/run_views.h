#pragma once
#include "agents/action_run.h"

#include <QObject>
#include <QVariantList>

#include <optional>

// The one-line status of a work-app run, read afresh from the runner on every
// change, with its Stop / Open button and "Details".
class ActionRunStatusModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString runID READ runID WRITE setRunID NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString word READ word NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString tint READ tint NOTIFY changed)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)

public:
    explicit ActionRunStatusModel(QObject *parent = nullptr);

    QString runID() const { return runID_; }
    void setRunID(const QString &id);
    std::optional<ActionRun> run() const;
    bool found() const { return run().has_value(); }
    bool active() const;
    QString title() const;
    QString word() const;
    QString symbol() const;
    QString tint() const;
    // "Stop" while active; "Open in <app>" when there is something to open
    // and the run did not fail; else empty (no button).
    QString buttonTitle() const;

    Q_INVOKABLE void pressButton();
    // Opens the run's detail in the Library window.
    Q_INVOKABLE void details();

signals:
    void changed();

private:
    QString runID_;
};

// The detail sheet of one run: how it stands, what it made, what was asked
// and sent, and the ways to stop, open, repeat it or go back to its source.
class ActionRunDetailModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString runID READ runID WRITE setRunID NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString iconSource READ iconSource NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString warningText READ warningText NOTIFY changed)
    Q_PROPERTY(bool warningFailed READ warningFailed NOTIFY changed)
    Q_PROPERTY(QString itemsCaption READ itemsCaption NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(QString instruction READ instruction NOTIFY changed)
    Q_PROPERTY(QString sentLabel READ sentLabel NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString wayBackTitle READ wayBackTitle NOTIFY changed)
    Q_PROPERTY(QString openTitle READ openTitle NOTIFY changed)
    Q_PROPERTY(QString retryTitle READ retryTitle NOTIFY changed)
    Q_PROPERTY(QString retryMessage READ retryMessage NOTIFY changed)
    Q_PROPERTY(QString checkTitle READ checkTitle NOTIFY changed)

public:
    explicit ActionRunDetailModel(QObject *parent = nullptr);

    QString runID() const { return runID_; }
    void setRunID(const QString &id);
    std::optional<ActionRun> run() const;
    bool found() const { return run().has_value(); }
    bool active() const;
    QString iconSource() const;
    QString symbol() const;
    QString title() const;
    // app · status word · started · duration, the absent ones left out.
    QString subtitle() const;
    QString warningText() const;
    bool warningFailed() const;
    QString itemsCaption() const;
    // {title, verified, tooltip, hasLink}
    QVariantList items() const;
    QString instruction() const;
    QString sentLabel() const;
    QString content() const;
    // "Open note", "Open chat" or empty.
    QString wayBackTitle() const;
    // "Open in <app>" (an item link), "Open <app>", or empty (nothing to open, or failed).
    QString openTitle() const;
    QString retryTitle() const;
    QString retryMessage() const;
    QString checkTitle() const;

    Q_INVOKABLE void wayBack();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void open();
    // An item's own link: opened only when it is an http or https link.
    Q_INVOKABLE bool openItem(int index);
    // "Run it again": a new run of the same request, then the sheet closes.
    Q_INVOKABLE void runAgain();
    Q_INVOKABLE void close();

signals:
    void changed();
    void closeRequested();

private:
    QString runID_;
};

// The Library window's open run (LibraryState::openRun) for QML: while it
// holds an id the window shows that run's detail sheet.
class RunDetailHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString openRun READ openRun NOTIFY changed)

public:
    static RunDetailHost &shared();
    QString openRun() const;
    // Sets the open run; the same id again changes nothing.
    Q_INVOKABLE void show(const QString &runID);
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    RunDetailHost();
};
