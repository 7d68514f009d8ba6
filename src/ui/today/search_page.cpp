/*
 * Turns typed text into a list of results and opens what is picked from it. setQuery() starts a
 * wait, searchNow() hands the rested text to a worker, and takeResults() stores the answer in
 * found_ and rebuilds rows_ from it before resultsChanged goes out. A signature pass runs beside
 * the worker's search and can set off the same search again. The open methods look up a row's
 * place in found_, so found_ and rows_ have to change together.
 */
#include "ui/today/search_page.h"

#include "library/text_utils.h"
#include "library/workers.h"
#include "ui/capture/capture_dates.h"
#include "ui/capture/capture_icons.h"
#include "ui/capture/capture_rows.h"
#include "ui/core/highlight.h"
#include "ui/pagekit/page_actions.h"
#include "ui/pagekit/page_kit.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

#include <cmath>

namespace CaptureDetail {

QString symbol(CaptureKind kind)
{
    // A spoken note shows the microphone's wave here; the other kinds as
    // the Today page's capture rows.
    return kind == CaptureKind::thought ? QStringLiteral("waveform.badge.mic") : HomeRows::captureSymbol(kind);
}

} // namespace CaptureDetail

namespace {

QString appIconToken(const CaptureMeta &meta)
{
    // A capture without an app icon gives an empty token, so the row still has its "appIcon"
    // value.
    const auto source = CaptureIcons::appIcon(meta);
    return source ? source->token() : QString();
}

} // namespace

SearchPageModel::SearchPageModel(QObject *parent)
    : QObject(parent)
{
    // rows_ is a member and a child at once. Members are destroyed before the QObject base deletes
    // its children, and rows_ takes itself off that list as it goes, so it is not deleted twice.
    rows_.setParent(this);
}

SearchPageModel::~SearchPageModel()
{
    // The waiting call holds a pointer to this model, so it must be cancelled before the model
    // goes.
    if (pending_ && scheduler_)
        scheduler_->cancel(*pending_);
    // The worker has its own share of the flag, so raising it still reaches a search that outlives
    // the model. Nothing here waits for that search to end.
    if (running_)
        running_->store(true);
}

void SearchPageModel::setScheduler(Scheduler *scheduler) { scheduler_ = scheduler; }

void SearchPageModel::setQuery(const QString &query)
{
    // The same text is ignored while its wait runs or once results are in. Before that it is let
    // through, so a first empty query still starts a search although query_ is empty from the
    // beginning.
    if (query == query_ && (pending_ || found_))
        return;
    query_ = query;
    // A new text starts from one page again, however far showMore() had raised the limit for the
    // old one.
    limit_ = pageSize;
    emit queryChanged();
    restart();
}

void SearchPageModel::restart()
{
    // Made at the first use, so a scheduler handed in before that is the one used and no own one
    // is created.
    if (!scheduler_) {
        own_ = std::make_unique<QtScheduler>();
        scheduler_ = own_.get();
    }
    // Each change begins the wait anew: with changes at 0.00, 0.10 and 0.20 s, one search starts
    // at about 0.38 s. A search already running goes on through the wait; searchNow() cancels it
    // afterwards.
    if (pending_)
        scheduler_->cancel(*pending_);
    // The search runs for the text the wait was started with, and only while
    // no newer text has restarted it.
    const QString wanted = query_;
    pending_ = scheduler_->after(pause, [this, wanted] {
        // Cleared first, since a call that has fired is no longer there to cancel, and
        // startRefresh()'s handler reads a set pending_ as typing that has not rested yet.
        pending_.reset();
        if (wanted != query_)
            return;
        searchNow(wanted);
    });
}

namespace {

// One search at a time, off the main thread: a newer one waits behind the
// one it cancelled.
QThreadPool &searchPool()
{
    static QThreadPool &pool = Workers::lastingPool(1);
    return pool;
}

// The signature passes, one at a time, beside the searches.
QThreadPool &refreshPool()
{
    static QThreadPool &pool = Workers::lastingPool(1);
    return pool;
}

} // namespace

// Waits for the pools, not for what follows. The watchers report through the event loop, so
// results are taken in when events are next processed, and those handlers may start further work.
void SearchPageModel::waitForSearches()
{
    searchPool().waitForDone();
    refreshPool().waitForDone();
}

void SearchPageModel::searchNow(const QString &wanted)
{
    // Raising the flag asks the older search to stop and makes its handler drop the answer, even
    // if the search had already finished.
    if (running_)
        running_->store(true);
    running_.reset();
    // With runSearch set, the search runs in the caller's turn: no worker, no limit passed on and
    // no signature pass.
    if (runSearch) {
        takeResults(runSearch(wanted));
        return;
    }
    // A new flag for this search, shared by running_, the worker and the handler. Reusing one flag
    // would revive a cancelled search as soon as it was lowered for the next.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    running_ = cancelled;
    auto *watcher = new QFutureWatcher<SearchResults>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, cancelled] {
        watcher->deleteLater();
        if (cancelled->load() || running_ != cancelled)
            return;
        // Let go before takeResults() emits: a receiver that starts another search puts a new flag
        // into running_, and a reset after the signal would lose it.
        running_.reset();
        takeResults(watcher->result());
    });
    // The captures are filled here, on the calling thread, so the worker reads no member of the
    // model while the text or limit changes.
    watcher->setFuture(QtConcurrent::run(&searchPool(), [wanted, sources = SearchIndex::sharedSources(),
                                                         limit = qsizetype(limit_), cancelled] {
        return SearchIndex::shared().search(wanted, sources, limit, cancelled.get());
    }));
    // Counting starts again with this search. A pass already running still adds what it finds, as
    // this search may have missed those changes.
    changedOnDisk_ = 0;
    startRefresh();
}

void SearchPageModel::startRefresh()
{
    // One pass at a time. A request during a pass is remembered, and however many come, they lead
    // to one more pass, which covers files changed after the running one had looked at them.
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    auto *watcher = new QFutureWatcher<int>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        refreshing_ = false;
        // Added up over the passes since the last search: if the first finds 2 changed captures
        // and the repeat finds 0, the sum of 2 still brings the new search. That search starts a
        // pass of its own, so the round ends when the passes find nothing.
        changedOnDisk_ += watcher->result();
        if (std::exchange(refreshAgain_, false)) {
            startRefresh();
            return;
        }
        // What is shown may miss what changed: the same query again, unless
        // a newer one is waiting for the typing to rest.
        if (changedOnDisk_ > 0 && !pending_ && !query_.isEmpty())
            searchNow(query_);
    });
    watcher->setFuture(QtConcurrent::run(&refreshPool(), [sources = SearchIndex::sharedSources()] {
        return SearchIndex::shared().refresh(sources);
    }));
}

// The rows are made once per search and taken in here, in the same turn as
// the results they open by their place: a page of each group at a time.
void SearchPageModel::takeResults(SearchResults results)
{
    found_ = std::move(results);
    rows_.setRows(buildRows());
    emit resultsChanged();
}

// Each group that has results: its heading, then its rows in their order,
// each keyed by its kind and what it is, and told its place in the group
// (what the page's actions open it by); then "Show more" while results are
// left out.
SearchPageModel::Rows SearchPageModel::buildRows() const
{
    Rows list;
    const std::pair<QString, Rows> groups[] = {
        {QStringLiteral("Notes"), buildCaptures()}, {QStringLiteral("People and projects"), buildEntities()},
        {QStringLiteral("Promises"), buildPromises()}, {QStringLiteral("Ideas"), buildIdeas()},
        {QStringLiteral("Ask Corvalint Bar chats"), buildAsks()}};
    // Read by the same position as `groups`, so a group added or moved there has to be added or
    // moved here too.
    static const QString kinds[] = {QStringLiteral("capture"), QStringLiteral("entity"), QStringLiteral("promise"),
                                    QStringLiteral("idea"), QStringLiteral("ask")};
    for (qsizetype group = 0; group < std::size(groups); ++group) {
        const Rows &rows = groups[group].second;
        if (rows.isEmpty())
            continue;
        const QString &kind = kinds[group];
        list.append({QStringLiteral("group/") + kind, {{"kind", QStringLiteral("group")}, {"title", groups[group].first}}});
        for (qsizetype index = 0; index < rows.size(); ++index) {
            // The group's kind goes in front of the key, so equal ids in two groups stay apart: a
            // person "ann" becomes "entity/person/ann". "kind" is set here for all results, which
            // is why an entity keeps its own under "of".
            KeyedRowsModel::Row row = rows.at(index);
            row.key = kind + QLatin1Char('/') + row.key;
            row.values.insert(QStringLiteral("kind"), kind);
            row.values.insert(QStringLiteral("index"), int(index));
            list.append(std::move(row));
        }
    }
    // Last, the way to the next page while results are left out: a row of
    // the list, so the keyboard reaches it after the results.
    if (hiddenCount() > 0)
        list.append({QStringLiteral("more"), {{"kind", QStringLiteral("more")}, {"hidden", hiddenCount()}}});
    return KeyedRowsModel::uniqueKeys(std::move(list));
}

void SearchPageModel::showMore()
{
    if (hiddenCount() == 0)
        return;
    // The first page of 50 becomes 100, and the whole list is searched again with the larger
    // limit, not just the added part. There is no typing to wait for, so the pause is skipped.
    limit_ += pageSize;
    searchNow(query_);
}

int SearchPageModel::hiddenCount() const
{
    return found_ ? int(found_->beyondLimit) : 0;
}

QString SearchPageModel::trimmed() const { return TextUtils::trimSpacesAndTabs(query_); }

QString SearchPageModel::title() const
{
    // found_ is kept through later searches, so this shows until the first results come and not
    // again.
    if (!found_)
        return QStringLiteral("Searching…");
    const qsizetype count = found_->total();
    if (count == 0)
        return QStringLiteral("No matches");
    return QString::number(count) + (count == 1 ? QStringLiteral(" match") : QStringLiteral(" matches"));
}

QString SearchPageModel::subtitle() const
{
    // Follows query_ as it is typed, while the title follows the results, so for the length of a
    // wait and a search the two can speak of different texts.
    return QStringLiteral("for “") + trimmed() + QStringLiteral("” in transcripts, notes, hand-offs and memory");
}

QString SearchPageModel::askTitle() const
{
    return QStringLiteral("Ask Corvalint Bar: “") + trimmed() + QStringLiteral("”");
}

SearchPageModel::Rows SearchPageModel::buildCaptures() const
{
    Rows list;
    if (!found_)
        return list;
    // Read once, so that the rows of one list are dated from the same moment.
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    for (const CaptureResult &result : found_->captures) {
        QVariantList hits;
        for (const SearchHit &hit : result.hits)
            hits.append(QVariantMap{
                {"label", hit.label},
                {"snippet", Highlight::marked(hit.snippet, query_)},
                {"timed", hit.time.has_value()},
                {"tooltip", hit.time ? QStringLiteral("Open the transcript at this moment") : QStringLiteral("Open")}});
        list.append({result.id(),
                     {{"id", result.id()},
                      {"title", Highlight::marked(result.record.meta.title, query_)},
                      {"detail", CaptureRow::detail(result.record, now)},
                      {"symbol", CaptureDetail::symbol(result.record.meta.kind)},
                      {"appIcon", appIconToken(result.record.meta)},
                      {"hits", hits}}});
    }
    return list;
}

SearchPageModel::Rows SearchPageModel::buildEntities() const
{
    Rows list;
    if (!found_)
        return list;
    // People first, then projects, in one run of places; openEntity() counts on this order.
    for (const auto *group : {&found_->people, &found_->projects}) {
        const QString kind = group == &found_->people ? QStringLiteral("person") : QStringLiteral("project");
        for (const MemoryEntity &entity : *group)
            list.append({kind + QLatin1Char('/') + entity.id,
                         {{"of", kind}, {"slug", entity.id}, {"name", entity.name}, {"subtitle", entity.subtitle}}});
    }
    return list;
}

SearchPageModel::Rows SearchPageModel::buildPromises() const
{
    Rows list;
    if (found_)
        for (const PromiseItem &promise : found_->promises)
            list.append({promise.id, {{"id", promise.id}}});
    return list;
}

SearchPageModel::Rows SearchPageModel::buildIdeas() const
{
    Rows list;
    if (found_)
        for (const IdeaItem &idea : found_->ideas)
            list.append({idea.id,
                         {{"hook", Highlight::marked(idea.hook, query_)}, {"angle", Highlight::marked(idea.angle, query_)}}});
    return list;
}

SearchPageModel::Rows SearchPageModel::buildAsks() const
{
    Rows list;
    if (found_)
        for (const AskMatch &match : found_->asks)
            list.append({match.thread.id,
                         {{"id", match.thread.id},
                          {"title", match.thread.title},
                          {"snippet", Highlight::marked(match.snippet, query_)}}});
    return list;
}

void SearchPageModel::openCapture(int index)
{
    // The index comes from a row built from this same found_, so it is the place in the list. One
    // out of range does nothing.
    if (found_ && index >= 0 && index < found_->captures.size())
        PageActions::shared().openCapture(found_->captures.at(index).id());
}

void SearchPageModel::openHit(int capture, int hit)
{
    if (!found_ || capture < 0 || capture >= found_->captures.size())
        return;
    const QList<SearchHit> &hits = found_->captures.at(capture).hits;
    if (hit < 0 || hit >= hits.size())
        return;
    // Leaving the results may drop this page: go with a copy.
    const SearchHit chosen = hits.at(hit);
    PageActions::shared().go(chosen.item, chosen.tab, chosen.time);
}

void SearchPageModel::openEntity(int index)
{
    if (!found_ || index < 0)
        return;
    // Project places go on after the people. With 3 people and 2 projects, index 4 is project 4 -
    // 3 = 1, the second, and index 5 opens nothing.
    if (index < found_->people.size())
        PageActions::shared().openPerson(found_->people.at(index).id);
    else if (index - found_->people.size() < found_->projects.size())
        PageActions::shared().openProject(found_->projects.at(index - found_->people.size()).id);
}

void SearchPageModel::openIdeas() { PageActions::shared().openIdeas(); }

void SearchPageModel::openAsk(int index)
{
    if (!found_ || index < 0 || index >= found_->asks.size())
        return;
    // The thread is chosen before the Ask page is shown, so the page opens on it.
    LibraryState::shared().setAskThread(found_->asks.at(index).thread.id);
    PageActions::shared().go(SidebarItem::page(SidebarItem::Kind::ask));
}

void SearchPageModel::ask()
{
    // The text is taken from query_ before the search is emptied. From then on the method uses
    // locals and shared objects, no members of this page.
    const QString question = trimmed();
    LibraryState::shared().setSearch(QString());
    const QString thread = PageActions::shared().ask(question);
    LibraryState::shared().setAskThread(thread);
    PageActions::shared().go(SidebarItem::page(SidebarItem::Kind::ask));
}
