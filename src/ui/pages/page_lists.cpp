/*
 * Freezes a page's lists together with the moment and the notes engine's id, so that its rows can
 * be made later from that copy alone.
 */
#include "ui/pages/page_lists.h"

#include "library/memory_clock.h"
#include "ui/pages/kit_rows.h"

QVariantList PageShown::loopRows(bool personPage) const
{
    QVariantList rows;
    // A copy of the memo is used, so the gathered one stays unchanged in this const method.
    MemoryStore::DueMemo dues = lists.dues;
    for (const PromiseItem &promise : lists.loops)
        rows << PeopleKit::loopRow(promise, dues.of(promise), personPage, now);
    return rows;
}

PageShown PageLists::shown(const QString &name) const
{
    return PageShown{name, lists_, loaded_, MemoryClock::now(), PeopleKit::notesEngineID()};
}
