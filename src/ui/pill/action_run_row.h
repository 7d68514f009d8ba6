#pragma once
#include "agents/action_run.h"

#include <QColor>
#include <QObject>

#include <optional>

// The pill's row for one action run: its status glyph, title, one-line
// detail, and whether "Open" is offered with which help. Read live from the
// action queue, so a run that ends while shown turns into its final state.
struct ActionRunRow
{
    QString glyph;
    QColor tint;
    QString title;
    QString detail;     // the warning, else the error, else "<app> · <status word>"
    bool canOpen = false;
    QString openHelp;   // "Open it in <app>" for a web link, else "Open <app>"

    static ActionRunRow of(const ActionRun &run);
};

// The row for QML: set `runID`; `exists` is false while the queue holds no
// such run (the row then draws nothing). Main thread only.
class ActionRunRowModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString runID READ runID WRITE setRunID NOTIFY changed)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString glyph READ glyph NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool canOpen READ canOpen NOTIFY changed)
    Q_PROPERTY(QString openHelp READ openHelp NOTIFY changed)
public:
    explicit ActionRunRowModel(QObject *parent = nullptr);

    QString runID() const { return runID_; }
    void setRunID(const QString &id);
    bool exists() const { return row().has_value(); }
    QString glyph() const { return row().value_or(ActionRunRow{}).glyph; }
    QColor tint() const { return row().value_or(ActionRunRow{}).tint; }
    QString title() const { return row().value_or(ActionRunRow{}).title; }
    QString detail() const { return row().value_or(ActionRunRow{}).detail; }
    bool canOpen() const { return row().value_or(ActionRunRow{}).canOpen; }
    QString openHelp() const { return row().value_or(ActionRunRow{}).openHelp; }

signals:
    void changed();

private:
    std::optional<ActionRunRow> row() const;
    QString runID_;
};
