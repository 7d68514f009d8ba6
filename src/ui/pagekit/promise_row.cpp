/*
 * Derives what a promise's row shows and carries out its actions. The model keeps a copy of the
 * promise, found by id in MemoryStore, with its tag and the day that tag was worked out. The
 * store's change signal runs refresh, which emits changed only when the copy or the day differs.
 * Actions check their conditions on the copy, then call the store or PageActions and leave the
 * copy for refresh to renew.
 */
#include "ui/pagekit/promise_row.h"

#include "library/memory_clock.h"
#include "memory/memory_store.h"
#include "ui/pagekit/page_actions.h"


namespace PromiseRow {

// The checks run in order of precedence: a done promise has no tag, a snooze hides the due date,
// and a due text hides the age.
std::optional<Tag> tag(const PromiseItem &promise, const QDateTime &now)
{
    using Urgency = PromiseItem::Urgency;
    if (promise.done)
        return std::nullopt;
    if (promise.isSnoozed())
        return Tag{QStringLiteral("Snoozed"), HomeKit::TagTone::plain};
    const MemoryStore::DueInfo read = MemoryStore::dueInfoOf(promise);
    // Urgency is judged against the local calendar date, not the hours left.
    const Urgency urgency = read.urgencyOn(now.toLocalTime().date());
    const QString due = promise.dueText(read.at);
    if (!due.isEmpty()) {
        const bool pressing = urgency == Urgency::overdue || urgency == Urgency::today || urgency == Urgency::soon;
        return Tag{due, pressing ? HomeKit::TagTone::warn : HomeKit::TagTone::plain};
    }
    if (urgency == Urgency::waiting)
        return Tag{QStringLiteral("Made ") + promise.ageText(), HomeKit::TagTone::plain};
    return std::nullopt;
}

EmailDraft nudge(const PromiseItem &promise, const std::optional<QString> &address)
{
    const QString other = promise.otherName();
    const QStringList names = other.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A name that is empty or all spaces has no parts, so it is used as it stands.
    const QString first = names.isEmpty() ? other : names.first();
    QString clause = promise.text;
    // The clause continues a sentence, so "Send the deck" becomes "you said you'd send the deck".
    // An empty text has no first character to change.
    if (!clause.isEmpty())
        clause[0] = clause[0].toLower();
    EmailDraft draft;
    if (address)
        draft.recipients = {*address};
    draft.subject = QStringLiteral("Quick follow-up");
    draft.body = QStringLiteral("Hi ") + first + QStringLiteral(",\n\nFollowing up on this: you said you'd ") + clause +
                 QStringLiteral(". Any update?\n\nThanks!");
    return draft;
}

} // namespace PromiseRow


PromiseRowModel::PromiseRowModel(QObject *parent)
    : QObject(parent)
{
    // Naming this object as receiver lets Qt drop the connection when the row is destroyed, while
    // the shared store lives on.
    connect(&MemoryStore::shared(), &MemoryStore::promisesChanged, this, &PromiseRowModel::refresh);
}

void PromiseRowModel::setPromiseID(const QString &id)
{
    if (id == id_)
        return;
    id_ = id;
    // Clearing the copy and the day makes the comparison in refresh fail, so changed is emitted
    // even when neither the old nor the new id finds a promise.
    promise_.reset();
    tagDay_ = {};
    refresh();
}

void PromiseRowModel::setShowSource(bool show)
{
    if (show == showSource_)
        return;
    showSource_ = show;
    emit changed();
}

void PromiseRowModel::refresh()
{
    // Every row follows the whole list: only the rows whose promise changed
    // (a tick, a snooze, an edit of its line) are drawn again.
    std::optional<PromiseItem> now;
    // Copied by value, so a later refresh can compare what the row shows with what the store then
    // holds.
    if (const PromiseItem *item = MemoryStore::shared().promise(id_))
        now = *item;
    // The day counts as well: tags depend on the date, so an unchanged promise still needs a new
    // one at the first refresh after midnight.
    if (now == promise_ && tagDay_ == MemoryClock::now().date())
        return;
    promise_ = std::move(now);
    tagDay_ = MemoryClock::now().date();
    tag_ = promise_ ? PromiseRow::tag(*promise_, MemoryClock::now()) : std::nullopt;
    emit changed();
}

QString PromiseRowModel::personText() const
{
    if (!promise_ || otherName().isEmpty())
        return {};
    return (mine() ? QStringLiteral("to ") : QStringLiteral("from ")) + otherName();
}

QString PromiseRowModel::personTooltip() const
{
    return personEnabled() ? QStringLiteral("Open ") + otherName() : otherName();
}

QString PromiseRowModel::sourceText() const
{
    return showsSource() ? QStringLiteral("from ") + promise_->source->title : QString();
}

QString PromiseRowModel::sourceTooltip() const
{
    return showsSource() ? QStringLiteral("Open ") + promise_->source->title : QString();
}

// showsSource comes first because the rest dereferences the promise and its source.
bool PromiseRowModel::sourceEnabled() const { return showsSource() && promise_->source->captureID().has_value(); }

QString PromiseRowModel::tagText() const
{
    return tag_ ? tag_->text : QString();
}

int PromiseRowModel::tagTone() const
{
    // An int, the form in which HomeKitQml::tagInk and tagFill take a tone.
    return int(tag_ ? tag_->tone : HomeKit::TagTone::plain);
}

void PromiseRowModel::toggle()
{
    if (promise_)
        MemoryStore::shared().setPromise(promise_->id, !promise_->done);
}

void PromiseRowModel::snooze(int days)
{
    if (promise_ && !promise_->done && promise_->isMine())
        MemoryStore::shared().snooze(promise_->id, days);
}

void PromiseRowModel::nudge()
{
    // The reverse of snooze, which takes only one's own promises: the mail says "you said you'd",
    // so it suits only an open promise made by the other person.
    if (!promise_ || promise_->done || promise_->isMine())
        return;
    PageActions::shared().open(
        PromiseRow::nudge(*promise_, MemoryStore::shared().email(promise_->otherSlug(), promise_->otherName())));
}

void PromiseRowModel::openPerson()
{
    // Does nothing when there is no promise or its other person has no slug.
    if (const auto slug = promise_ ? promise_->otherSlug() : std::nullopt)
        PageActions::shared().openPerson(*slug);
}

void PromiseRowModel::openSource()
{
    if (const auto id = sourceEnabled() ? promise_->source->captureID() : std::nullopt)
        PageActions::shared().openCapture(*id);
}
