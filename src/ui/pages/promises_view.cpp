/*
 * Turns the memory's promise list into the rows, counts and empty note of the page's side. A
 * change of the list, the side or the done toggle ends in refresh(), which takes a snapshot, has
 * layout() work on it on a worker and then swaps the result in. layout() is static and gets
 * everything as arguments, so it reads no member while the page goes on answering from the
 * previous layout_. Headings, promises and the done line form one flat list of keyed rows.
 */
#include "ui/pages/promises_view.h"

#include "library/memory_clock.h"
#include "library/free_elsewhere.h"
#include "memory/memory_store.h"
#include "ui/kit/newest_result.h"


#include <algorithm>

namespace {

// Two booleans are compared, so any side but mine counts as theirs: a promise that isn't mine
// gives false == false for side 1 and matches.
bool onSide(const PromiseItem &promise, int side)
{
    return promise.isMine() == (side == PromisesViewModel::mine);
}

} // namespace

PromisesViewModel::PromisesViewModel(QObject *parent)
    : QObject(parent)
{
    // The member is destroyed before the QObject base and leaves the child list as it goes, so the
    // parent never deletes it.
    rows_.setParent(this);
    connect(&MemoryStore::shared(), &MemoryStore::promisesChanged, this, &PromisesViewModel::refresh);
    refresh();
}

void PromisesViewModel::setSide(int side)
{
    // Anything but theirs, say 7 from QML, becomes mine, so side_ only ever holds the two enum
    // values.
    side = side == theirs ? theirs : mine;
    if (side == side_)
        return;
    side_ = side;
    // The new side is announced before its rows exist. emptyText() is right at once, as layout_
    // counts both sides; rows and doneCount follow when the worker is done.
    emit changed();
    refresh();
}

void PromisesViewModel::setShowDone(bool on)
{
    if (on == showDone_)
        return;
    showDone_ = on;
    emit changed();
    refresh();
}

QString PromisesViewModel::emptyText() const
{
    if (!layout_.any)
        return QStringLiteral("Promises appear here after a meeting or note where someone commits to something. "
                              "Corvalint Bar reminds you each morning about the ones that are due.");
    // These counts leave out done promises, so a side with nothing but done ones gets this note
    // too.
    if ((side_ == mine ? layout_.mine : layout_.theirs) == 0)
        return side_ == mine ? QStringLiteral("You don't owe anyone anything right now.")
                             : QStringLiteral("Nobody owes you anything right now.");
    return {};
}

QList<PromisesViewModel::Group> PromisesViewModel::groups(const PromiseList &all, int side, const QDateTime &now)
{
    // Indexed by the number of an entry's urgency, so the order must match the enumerators of
    // Urgency.
    static const QStringList titles{QStringLiteral("Overdue"), QStringLiteral("Due today"), QStringLiteral("Due soon"),
                                    QStringLiteral("Waiting"), QStringLiteral("Open")};
    // Today is read once for the whole pass (as isSnoozed() and urgency()
    // read it); a snoozed promise waits among the open ones.
    const QDate today = now.date();
    QList<MemoryStore::DueEntry> entries;
    MemoryStore::DueMemo memo;
    MemoryStore::forEachDue(all, now.toLocalTime().date(), memo, [side](const PromiseItem &p) { return onSide(p, side); },
                            [&](MemoryStore::DueEntry entry) {
                                // Lowered before rank() runs, so that a snoozed promise is also
                                // sorted as an open one and not just titled so.
                                if (all.at(entry.index).isSnoozed(today))
                                    entry.urgency = PromiseItem::Urgency::open;
                                entries.append(entry);
                            });
    MemoryStore::rank(entries);
    QList<Group> out;
    for (const MemoryStore::DueEntry &entry : std::as_const(entries)) {
        const QString &title = titles.at(int(entry.urgency));
        // A group starts where the title changes, which relies on rank() putting equal urgencies
        // side by side. Overdue, overdue, open gives two groups, of two promises and one.
        if (out.isEmpty() || out.last().title != title)
            out << Group{title, {}};
        out.last().promises << all.at(entry.index);
    }
    return out;
}

QList<PromiseItem> PromisesViewModel::done(const PromiseList &all, int side)
{
    QList<PromiseItem> list;
    for (const PromiseItem &promise : all) {
        if (promise.done && onSide(promise, side))
            list << promise;
    }
    return list;
}

PromisesViewModel::Layout PromisesViewModel::layout(const PromiseList &all, int side, bool showDone,
                                                    const QDateTime &now)
{
    Layout out;
    out.any = !all.isEmpty();
    for (const PromiseItem &promise : all) {
        if (!promise.done)
            ++(promise.isMine() ? out.mine : out.theirs);
    }
    using Row = KeyedRowsModel::Row;
    out.groups = groups(all, side, now);
    for (const Group &group : std::as_const(out.groups)) {
        out.rows.append(Row{QStringLiteral("group ") + group.title,
                            {{QStringLiteral("kind"), QStringLiteral("section")}, {QStringLiteral("title"), group.title}}});
        for (const PromiseItem &promise : group.promises)
            out.rows.append(Row{promise.id, {{QStringLiteral("kind"), QStringLiteral("promise")}, {QStringLiteral("id"), promise.id}}});
    }
    const QList<PromiseItem> finished = done(all, side);
    out.done = int(finished.size());
    for (const PromiseItem &promise : finished)
        out.doneIDs << promise.id;
    // The line stays while the done promises are folded away: two of them add one row with
    // showDone off and three with it on.
    if (out.done > 0) {
        out.rows.append(Row{QStringLiteral("done line"),
                            {{QStringLiteral("kind"), QStringLiteral("doneLine")},
                             {QStringLiteral("count"), out.done},
                             {QStringLiteral("open"), showDone}}});
        if (showDone) {
            for (const PromiseItem &promise : finished)
                out.rows.append(Row{promise.id, {{QStringLiteral("kind"), QStringLiteral("promise")}, {QStringLiteral("id"), promise.id}}});
        }
    }
    // Done last, when all rows are in, because headings, promise ids and the done line share one
    // set of keys.
    out.rows = KeyedRowsModel::uniqueKeys(std::move(out.rows));
    return out;
}

void PromisesViewModel::refresh()
{
    // The rows are compared with those shown on the worker too; the old
    // layout is let go of there as well.
    struct Taken
    {
        Layout layout;
        KeyedRowsModel::Plan plan;
    };
    // Side, toggle, time and list are captured by value, so the worker never reads members the
    // main thread may be changing. The lambda is mutable because it gives up its captured list and
    // basis.
    takeNewest(this, generation_,
               [all = MemoryStore::shared().promises(), side = side_, showDone = showDone_, now = MemoryClock::now(),
                from = rows_.basis()]() mutable {
                   Taken taken{layout(std::exchange(all, {}), side, showDone, now), {}};
                   // The rows move into the plan, so layout_.rows is left empty and rows_ alone
                   // holds what is shown.
                   taken.plan = KeyedRowsModel::plan(std::move(from), std::exchange(taken.layout.rows, {}));
                   return taken;
               },
               [this](Taken taken) {
                   // Swapped in before rows_ changes, so whoever reacts to a row change already
                   // reads the matching groups and counts.
                   Layout old = std::exchange(layout_, std::move(taken.layout));
                   rows_.take(std::move(taken.plan));
                   Workers::freeElsewhere(std::move(old.groups));
                   emit changed();
                   emit refreshed();
               });
}

QString PromisesViewModel::filePath() const
{
    return MemoryStore::shared().promisesPath();
}
