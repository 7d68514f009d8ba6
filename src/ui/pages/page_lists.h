#pragma once
#include "library/capture_record.h"
#include "memory/memory_items.h"
#include "memory/memory_store.h"
#include "ui/kit/newest_result.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVariantList>

#include <utility>

// What a page shows from the whole library, promise list and people: its
// captures, its open loops and its people (a project's: those in its
// captures; a company's: its own, named).
struct PageListsData
{
    QList<CaptureRecord> records;
    QList<PromiseItem> loops;
    MemoryStore::DueMemo dues;  // the loops' due phrases, read where they were gathered
    QList<MemoryEntity> people;
};

// What a person's or a company's page makes its rows of, taken on the main
// thread: the rows are made and compared with those shown on a worker.
struct PageShown
{
    QString name;  // the person's or the company's
    PageListsData lists;
    bool loaded = false;  // the lists of the page as it is now are in
    QDateTime now;
    QString notesEngine;  // the engine whose hand-off marks a meeting's notes

    // A row for each open loop (PeopleKit::loopRow), with the due phrases
    // read where the loops were gathered.
    QVariantList loopRows(bool personPage) const;
};

// A page's captures and open loops, gathered on a worker after each change
// (over copies of the lists, which share their items) so that the page
// shows its own lines at once and its lists when they are in. Until then
// the lists are those gathered last, or empty for another page.
class PageLists
{
public:
    const PageListsData &get() const { return lists_; }
    // What the page of `name` shows now.
    PageShown shown(const QString &name) const;
    // The lists of the page as it is now are in.
    bool loaded() const { return loaded_; }

    // Another page: nothing of the last one is shown while its lists come.
    void forget()
    {
        ++generation_;
        lists_ = {};
        loaded_ = false;
    }
    // Gathers the lists of the page as it is now: `work` (returning
    // PageListsData) runs on the app's pool and its answer is taken unless
    // a newer gathering was started; a page with nothing to gather (none
    // found) has empty lists at once. `changed` fires now, and again when
    // the lists are in.
    template <typename Work, typename Changed>
    void refresh(QObject *context, bool anything, Work work, Changed changed)
    {
        if (!anything) {
            ++generation_;
            lists_ = {};
            loaded_ = true;
            changed();
            return;
        }
        changed();
        takeNewest(context, generation_, std::move(work), [this, changed](PageListsData got) {
            lists_ = std::move(got);
            loaded_ = true;
            changed();
        });
    }

private:
    PageListsData lists_;
    bool loaded_ = false;
    quint64 generation_ = 0;
};
