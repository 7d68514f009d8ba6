#pragma once
#include "library/engine.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class EngineEditor;

// The Engines page of the Library window: every loaded engine, visible and
// hidden, grouped by scope, filtered (All, Built in, Mine) and searched, with
// its uses in the last 30 days; "New engine"; and the editor laid over the
// page while LibraryState's engineEditor names a loaded engine. One per page
// on screen; leaving the screen (destroying the page) closes the editor as
// close() does, except that edits not saved are kept, with the engine under
// edit, and the next page opens its editor with them. Main thread only.
class EnginesPage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QStringList filters READ filters CONSTANT)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QStringList warnings READ warnings NOTIFY changed)
    Q_PROPERTY(QStringList explainerNames READ explainerNames NOTIFY changed)
    Q_PROPERTY(QString enginesFolder READ enginesFolder CONSTANT)
    Q_PROPERTY(EngineEditor *editor READ editor NOTIFY editorChanged)

public:
    explicit EnginesPage(QObject *parent = nullptr);
    ~EnginesPage() override;

    static QStringList filters();
    QString filter() const { return filter_; }
    void setFilter(const QString &filter);
    QString query() const { return query_; }
    void setQuery(const QString &query);

    // Visible engines, then hidden ones.
    static QList<Engine> allEngines();
    // The engines that pass the filter and the search, in list order.
    QList<Engine> shown() const;
    // The groups with at least one engine: title, note and engines (each a
    // card's values: id, name, icon, description, shortcut, scopeTag,
    // resultTag, uses).
    QVariantList sections() const;
    // The text shown instead of the groups; empty while engines are shown.
    QString emptyText() const;
    QStringList warnings() const;
    QStringList explainerNames() const;
    QString enginesFolder() const;  // in its short display form
    const std::optional<QHash<QString, int>> &usage() const { return usage_; }
    const std::optional<QString> &createdID() const { return createdID_; }

    // The engine under edit: the loaded engine LibraryState names, or none.
    std::optional<Engine> editing() const;
    EngineEditor *editor() const { return editor_; }

    // The page came on screen: the usage counts are taken once, on a
    // worker; the cards show them when they are in.
    Q_INVOKABLE void appeared();
    // Another editor takes the page only once the open one's edits are let
    // go: with unsaved edits, its discard question comes first (as when it
    // is closed) and the other editor opens if they are discarded.
    Q_INVOKABLE void newEngine();
    Q_INVOKABLE void open(const QString &id);
    Q_INVOKABLE void close();

    // "One meeting", … and "Working on a file…" or the result label.
    static QString resultTag(const Engine &engine);

signals:
    void changed();
    void editorChanged();

private:
    void follow();
    // True when the open editor asks first; `next` runs once its edits go.
    bool askBeforeLeaving(std::function<void()> next);

    QString filter_ = QStringLiteral("All");
    QString query_;
    std::optional<QString> createdID_;
    std::optional<QHash<QString, int>> usage_;
    bool usageAsked_ = false;
    quint64 usageGeneration_ = 0;
    QPointer<EngineEditor> editor_;
    std::function<void()> afterDiscard_;
};
