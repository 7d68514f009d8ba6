/*
 * Builds the texts of two pill pages and fills the promises page's rows. A new id list or a change
 * in the memory store starts a refresh, which picks the open promises from a copy of the store's
 * list. The result comes back to the model, which takes the count behind the title and the rows
 * together and then announces both.
 */
#include "ui/pill/promises_page.h"

#include "library/memory_clock.h"
#include "memory/memory_store.h"
#include "ui/kit/newest_result.h"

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

QString detail(const PromiseItem &promise, const std::optional<QDateTime> &dueAt)
{
    QStringList parts;
    const QString other = promise.otherName();
    if (!other.isEmpty())
        parts << QStringLiteral("to ") + other;
    // A due text wins over the age, so the two are not shown together. With other name "Sam", no
    // due text and age "2 days ago", this gives "to Sam · made 2 days ago".
    const QString due = promise.dueText(dueAt);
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
    rows_.setParent(this);
    connect(&MemoryStore::shared(), &MemoryStore::promisesChanged, this, &PromisesPageModel::refresh);
}

void PromisesPageModel::setIds(const QStringList &ids)
{
    if (ids_ == ids)
        return;
    ids_ = ids;
    emit idsChanged();
    refresh();
}

QString PromisesPageModel::title() const
{
    // Without a count the title stays empty, which keeps "not picked yet" apart from a picked
    // count of 0.
    return count_ ? PromisesPage::title(*count_) : QString();
}

void PromisesPageModel::refresh()
{
    struct Page
    {
        int count = 0;
        QList<KeyedRowsModel::Row> rows;
    };
    // The work captures its inputs by value, so it does not touch the model, and one `now` judges
    // every row against the same day.
    takeNewest(
        this, generation_,
        [all = MemoryStore::shared().promises(), ids = ids_, now = MemoryClock::now()] {
            const QList<PromiseItem> open = MemoryStore::openAmong(all, ids);
            // Counted before the cut to maxRows: with five open promises the title says 5 while
            // three rows are listed.
            Page page{int(open.size()), {}};
            MemoryStore::DueMemo dues;
            for (const PromiseItem &p : open.mid(0, PromisesPage::maxRows))
                page.rows.append({p.id, QVariantMap{{QStringLiteral("id"), p.id},
                                                    {QStringLiteral("text"), p.text},
                                                    {QStringLiteral("detail"), PromisesPage::detail(p, dues.of(p).at)},
                                                    {QStringLiteral("overdue"),
                                                     dues.of(p).urgencyOn(now.toLocalTime().date())
                                                         == PromiseItem::Urgency::overdue}}});
            return page;
        },
        [this](Page page) {
            count_ = page.count;
            rows_.setRows(KeyedRowsModel::uniqueKeys(std::move(page.rows)));
            emit changed();
        });
}
