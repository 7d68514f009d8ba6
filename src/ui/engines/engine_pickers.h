#pragma once
#include "library/engine.h"
#include "ui/core/ask_types.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

// What the engine pickers of every ask box share, handed in by the app: the
// capture being recorded (its ask box offers no hand-off engines, its chips
// come from the place "live") and the way to the Engines page. The "Pelko"
// QML singleton EnginePickers.
class EnginePickers : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString recordingID READ recordingID NOTIFY recordingIDChanged)
public:
    static EnginePickers &shared();

    // The folder name of the capture being recorded; empty when none is.
    QString recordingID() const { return recordingID_; }
    void setRecordingID(const QString &id);

    // Brings the Library window forward on its Engines page. Unset: nothing.
    std::function<void()> openEngines;
    Q_INVOKABLE void openEnginesPage() const;

    // At most this many rows of the slash list are shown.
    static constexpr int menuRows = 7;
    // The number of rows a slash list of `count` engines shows.
    static int rowsShown(qsizetype count);
    // The highlight after an arrow key: one row up (-1) or down (+1), kept
    // among the rows shown (0 when there are none).
    static int moveHighlight(int highlighted, int delta, qsizetype count);
    // What Return runs: the highlighted engine, the first one when the
    // highlight lies outside the list, none for an empty list.
    static std::optional<Engine> pick(const QList<Engine> &engines, int highlighted);

    // One engine as the QML views read it: id, name, icon, description,
    // shortcut and resultLabel.
    static QVariantMap entry(const Engine &engine);

signals:
    void recordingIDChanged();

private:
    EnginePickers() = default;
    QString recordingID_;
};

// The engine lists of one ask box for QML: set `scope` (an ask scope token,
// "library" when it reads as none) and `draft` (the box's text); the slash
// list follows the draft, the chips the scope. Both are recomputed whenever
// the library's engines or captures change and when a recording starts or
// stops.
class AskBoxEngines : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString scope READ scopeToken WRITE setScopeToken NOTIFY scopeChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool slashMode READ slashMode NOTIFY draftChanged)
    Q_PROPERTY(QString query READ query NOTIFY draftChanged)
    Q_PROPERTY(QVariantList slashEngines READ slashEntries NOTIFY listsChanged)
    Q_PROPERTY(QVariantList chipEngines READ chipEntries NOTIFY listsChanged)
    Q_PROPERTY(int highlighted READ highlighted WRITE setHighlighted NOTIFY highlightedChanged)
public:
    explicit AskBoxEngines(QObject *parent = nullptr);

    QString scopeToken() const { return scope_.token(); }
    void setScopeToken(const QString &token);
    AskScope scope() const { return scope_; }
    QString draft() const { return draft_; }
    void setDraft(const QString &draft);
    // The draft begins with "/".
    bool slashMode() const { return draft_.startsWith('/'); }
    // The words after the slash, trimmed: the empty message of the menu names them.
    QString query() const;

    const QList<Engine> &slashList() const { return slash_; }
    const QList<Engine> &chipList() const { return chips_; }
    QVariantList slashEntries() const;
    QVariantList chipEntries() const;

    int highlighted() const { return highlighted_; }
    void setHighlighted(int row);
    Q_INVOKABLE void moveHighlight(int delta);
    // The id of the engine Return runs, empty when none.
    Q_INVOKABLE QString pickHighlighted() const;
    Q_INVOKABLE void refresh();

signals:
    void scopeChanged();
    void draftChanged();
    void listsChanged();
    void highlightedChanged();

private:
    AskScope scope_;
    QString draft_;
    int highlighted_ = 0;
    QList<Engine> slash_;
    QList<Engine> chips_;
};
