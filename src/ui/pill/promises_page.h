#pragma once
#include "memory/memory_items.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

// The pill's pages of the day's ideas and of due promises.
namespace IdeasPage {
// "1 content idea from today", else "<n> content ideas from today".
QString title(int count);
} // namespace IdeasPage

namespace PromisesPage {

constexpr int maxRows = 3;

// "You owe 1 thing", else "You owe <n> things".
QString title(int count);
// For each id, in the order given, the first open promise with that id;
// ids of done or vanished promises are skipped.
QList<PromiseItem> items(const QStringList &ids, const QList<PromiseItem> &promises);
// "to <other>" and the due text (else "made <age>"), the non-empty ones
// joined by " · ".
QString detail(const PromiseItem &promise);

} // namespace PromisesPage

// The promises page for QML: set `ids`; it follows the memory store, so a
// promise ticked off anywhere leaves it. Main thread only.
class PromisesPageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList ids READ ids WRITE setIds NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // [{id, text, detail, overdue}] of the first three
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit PromisesPageModel(QObject *parent = nullptr);

    QStringList ids() const { return ids_; }
    void setIds(const QStringList &ids);
    QString title() const;
    QVariantList rows() const;

signals:
    void changed();

private:
    QStringList ids_;
};
