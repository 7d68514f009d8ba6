#include "ui/pages/promises_view.h"

#include "library/memory_clock.h"
#include "memory/memory_store.h"
#include "ui/pages/kit_rows.h"
#include "ui/pages/memory_pages.h"

#include <algorithm>

PromisesViewModel::PromisesViewModel(QObject *parent)
    : QObject(parent)
{
    MemoryPages::follow(this, [this] { emit changed(); });
}

void PromisesViewModel::setSide(int side)
{
    side = side == theirs ? theirs : mine;
    if (side == side_)
        return;
    side_ = side;
    emit changed();
}

void PromisesViewModel::setShowDone(bool on)
{
    if (on == showDone_)
        return;
    showDone_ = on;
    emit changed();
}

bool PromisesViewModel::onSide(const PromiseItem &promise) const
{
    return promise.isMine() == (side_ == mine);
}

int PromisesViewModel::mineCount() const
{
    const auto &all = MemoryStore::shared().promises();
    return int(std::count_if(all.begin(), all.end(), [](const PromiseItem &p) { return !p.done && p.isMine(); }));
}

int PromisesViewModel::theirsCount() const
{
    const auto &all = MemoryStore::shared().promises();
    return int(std::count_if(all.begin(), all.end(), [](const PromiseItem &p) { return !p.done && !p.isMine(); }));
}

QString PromisesViewModel::emptyText() const
{
    if (MemoryStore::shared().promises().isEmpty())
        return QStringLiteral("Promises appear here after a meeting or note where someone commits to something. "
                              "Corvalint Bar reminds you each morning about the ones that are due.");
    if ((side_ == mine ? mineCount() : theirsCount()) == 0)
        return side_ == mine ? QStringLiteral("You don't owe anyone anything right now.")
                             : QStringLiteral("Nobody owes you anything right now.");
    return {};
}

QList<PromisesViewModel::Group> PromisesViewModel::groups() const
{
    static const QStringList titles{QStringLiteral("Overdue"), QStringLiteral("Due today"), QStringLiteral("Due soon"),
                                    QStringLiteral("Waiting"), QStringLiteral("Open")};
    const QDateTime now = MemoryClock::now();
    QList<std::pair<QDateTime, PromiseItem>> buckets[5];
    for (const PromiseItem &promise : MemoryStore::shared().promises()) {
        if (promise.done || !onSide(promise))
            continue;
        const auto key = promise.isSnoozed() ? PromiseItem::Urgency::open : promise.urgency(now);
        buckets[int(key)].append({promise.dueDate().value_or(QDateTime()), promise});
    }
    QList<Group> out;
    for (int i = 0; i < 5; ++i) {
        auto &bucket = buckets[i];
        if (bucket.isEmpty())
            continue;
        std::stable_sort(bucket.begin(), bucket.end(), [](const auto &a, const auto &b) {
            if (a.first.isValid() != b.first.isValid())
                return a.first.isValid();
            return a.first.isValid() && a.first < b.first;
        });
        Group group{titles.at(i), {}};
        for (const auto &entry : bucket)
            group.promises << entry.second;
        out << group;
    }
    return out;
}

QVariantList PromisesViewModel::groupList() const
{
    QVariantList out;
    for (const Group &group : groups()) {
        QStringList ids;
        for (const PromiseItem &promise : group.promises)
            ids << promise.id;
        out << QVariantMap{{QStringLiteral("title"), group.title}, {QStringLiteral("ids"), ids}};
    }
    return out;
}

QList<PromiseItem> PromisesViewModel::done() const
{
    QList<PromiseItem> list;
    for (const PromiseItem &promise : MemoryStore::shared().promises()) {
        if (promise.done && onSide(promise))
            list << promise;
    }
    return list;
}

QStringList PromisesViewModel::doneIDs() const
{
    QStringList ids;
    for (const PromiseItem &promise : done())
        ids << promise.id;
    return ids;
}

QString PromisesViewModel::filePath() const
{
    return MemoryStore::shared().promisesPath();
}
