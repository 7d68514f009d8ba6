#pragma once
#include "memory/memory_items.h"
#include "ui/kit/keyed_rows_model.h"

#include <QObject>
#include <QStringList>

#include <optional>

// The pill's pages of the day's ideas and of due promises.
namespace IdeasPage {
// "1 content idea from today", else "<n> content ideas from today".
QString title(int count);
} // namespace IdeasPage

namespace PromisesPage {

constexpr int maxRows = 3;

// "You owe 1 thing", else "You owe <n> things".
QString title(int count);
// "to <other>" and the due text (else "made <age>"), the non-empty ones
// joined by " · "; `dueAt` as the promise's dueDate() gives it.
QString detail(const PromiseItem &promise, const std::optional<QDateTime> &dueAt);

} // namespace PromisesPage

// The promises page for QML: set `ids`; it follows the memory store, so a
// promise ticked off anywhere leaves it. The page's promises are picked on
// a worker from a copy of the list, and its rows change one by one, each
// kept by its promise's id. Main thread only.
class PromisesPageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList ids READ ids WRITE setIds NOTIFY idsChanged)
    // Empty until the page's promises were first picked.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The first three: role "key" (the id) and "row" {id, text, detail, overdue}
    Q_PROPERTY(KeyedRowsModel *rows READ rows CONSTANT)
public:
    explicit PromisesPageModel(QObject *parent = nullptr);

    QStringList ids() const { return ids_; }
    void setIds(const QStringList &ids);
    QString title() const;
    KeyedRowsModel *rows() { return &rows_; }

signals:
    void idsChanged();
    // The title changed or new rows were taken in.
    void changed();

private:
    void refresh();

    QStringList ids_;
    std::optional<int> count_;
    KeyedRowsModel rows_;
    quint64 generation_ = 0;
};
