#include "ui/pill/promises_page.h"

#include "library/memory_clock.h"
#include "memory/memory_store.h"

#include <QHash>
#include <QSet>

namespace IdeasPage {

QString title(int count)
{
    return count == 1 ? QStringLiteral("1 content idea from today")
                      : QString::number(count) + QStringLiteral(" content ideas from today");
}

} // namespace IdeasPage

namespace PromisesPage {

QString title(int count)
{
    return count == 1 ? QStringLiteral("You owe 1 thing")
                      : QStringLiteral("You owe ") + QString::number(count) + QStringLiteral(" things");
}

QList<PromiseItem> items(const QStringList &ids, const QList<PromiseItem> &promises)
{
    // One pass over the promises: a reminder may name thousands of ids in a
    // memory of ten thousand promises.
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    QHash<QString, const PromiseItem *> open;  // id → the first open promise with it
    for (const PromiseItem &p : promises) {
        if (!p.done && wanted.contains(p.id) && !open.contains(p.id))
            open.insert(p.id, &p);
    }
    QList<PromiseItem> found;
    for (const QString &id : ids) {
        if (const PromiseItem *p = open.value(id))
            found << *p;
    }
    return found;
}

QString detail(const PromiseItem &promise)
{
    QStringList parts;
    const QString other = promise.otherName();
    if (!other.isEmpty())
        parts << QStringLiteral("to ") + other;
    const QString due = promise.dueText();
    if (!due.isEmpty())
        parts << due;
    else if (const QString age = promise.ageText(); !age.isEmpty())
        parts << QStringLiteral("made ") + age;
    return parts.join(QStringLiteral(" · "));
}

} // namespace PromisesPage

PromisesPageModel::PromisesPageModel(QObject *parent)
    : QObject(parent)
{
    connect(&MemoryStore::shared(), &MemoryStore::promisesChanged, this, &PromisesPageModel::changed);
}

void PromisesPageModel::setIds(const QStringList &ids)
{
    if (ids_ == ids)
        return;
    ids_ = ids;
    emit changed();
}

QString PromisesPageModel::title() const
{
    return PromisesPage::title(int(PromisesPage::items(ids_, MemoryStore::shared().promises()).size()));
}

QVariantList PromisesPageModel::rows() const
{
    const QDateTime now = MemoryClock::now();
    QVariantList rows;
    for (const PromiseItem &p : PromisesPage::items(ids_, MemoryStore::shared().promises()).mid(0, PromisesPage::maxRows))
        rows << QVariantMap{{QStringLiteral("id"), p.id},
                            {QStringLiteral("text"), p.text},
                            {QStringLiteral("detail"), PromisesPage::detail(p)},
                            {QStringLiteral("overdue"), p.urgency(now) == PromiseItem::Urgency::overdue}};
    return rows;
}
