#pragma once
#include "library/workers.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent>

#include <type_traits>
#include <utility>

// Runs `work` on a worker and hands its result to `take` on the context's
// thread, unless another call with the same counter was made meanwhile (its
// newer result then comes instead). Nothing is handed over once the context
// is gone; `generation` must live as long as it (a member of it).
template <typename Work, typename Take>
void takeNewest(QObject *context, quint64 &generation, Work work, Take take)
{
    using Result = std::invoke_result_t<Work>;
    const quint64 mine = ++generation;
    auto *watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, context,
                     [watcher, &generation, mine, take = std::move(take)] {
                         watcher->deleteLater();
                         if (mine == generation)
                             take(watcher->result());
                     });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), std::move(work)));
}

// The same for a value a view reads: the newest result is kept in `kept`
// (a member of the context), and `changed` is called when it differs from
// what was kept.
template <typename Value, typename Work, typename Changed>
void keepNewest(QObject *context, quint64 &generation, Value &kept, Work work, Changed changed)
{
    takeNewest(context, generation, std::move(work), [&kept, changed = std::move(changed)](Value value) {
        if (value == kept)
            return;
        kept = std::move(value);
        changed();
    });
}
