#pragma once
#include "library/engine.h"
#include "memory/memory_items.h"
#include "ui/kit/keyed_rows_model.h"

#include <QObject>
#include <QSet>
#include <QVariantList>

#include <optional>

// The Ideas page (IdeasView.qml): every content idea of the memory, newest
// first, each with its source capture and a "Make content" button that runs
// the content engine on that capture, focused on the idea. Which rows started
// a run is the page's state: a row starts at most one run while the page lives.
// The rows are worked out on a worker and taken in row by row, keyed by idea.
class IdeasPageModel : public QObject
{
    Q_OBJECT
    // Keyed by idea id; each row as rows() gives it.
    Q_PROPERTY(KeyedRowsModel *rows READ rowsModel CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePath CONSTANT)
public:
    explicit IdeasPageModel(QObject *parent = nullptr);

    // {id, hook, angle, source ("from …" or empty), captureID, day,
    // separator (bool), label, enabled, started}.
    QVariantList rows() const;
    QVariantMap row(const IdeaItem &idea) const;
    static QVariantMap row(const IdeaItem &idea, bool started, const QDate &today);
    KeyedRowsModel *rowsModel() { return &rows_; }
    bool empty() const;
    QString filePath() const;

    // The engine "Make content" runs: the "content" engine, else the first
    // visible engine of the library; none when there is no engine.
    static std::optional<Engine> contentEngine();
    // "Hook — angle".
    static QString focus(const IdeaItem &idea);
    // Starts the run for an idea; false when nothing was started.
    Q_INVOKABLE bool make(const QString &ideaID);

signals:
    void changed();

private:
    void refresh();
    QSet<QString> started_;
    KeyedRowsModel rows_;
};
