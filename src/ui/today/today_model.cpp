/*
 * Works out what the Today column shows and keeps it in step with the library, the promises, the
 * ideas and the action runs. refresh() copies the stores' state, lets gather() work on a worker
 * and takes the answer into data_, from which the rows of promises and captures are made. Signals
 * that alter stored content lead to refresh(), while those that alter just how a row looks go
 * straight to changed(), which builds the day rows again from data_. The Activity rows have a
 * worker path of their own, and the idea is read from its store when asked for.
 */
#include "ui/today/today_model.h"

#include "agents/action_links.h"
#include "agents/action_runner.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/session_log.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "ui/capture/capture_icons.h"
#include "ui/kit/newest_result.h"
#include "ui/pagekit/page_actions.h"
#include "ui/pagekit/page_kit.h"
#include "ui/kit/theme.h"

#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace TodayPage {

QList<PromiseItem> needsYou(const PromiseList &promises, const QDateTime &now, qsizetype limit,
                            MemoryStore::DueMemo &memo)
{
    // Due dates are judged by the user's local day, not by the day of `now` in its own time zone.
    const QDate today = now.toLocalTime().date();
    QList<PromiseItem> shown;
    // The ranking gives places in `promises`, so the items are fetched from that same list. A
    // negative limit counts as 0 and gives an empty list.
    for (const MemoryStore::DueEntry &entry :
         MemoryStore::rankDue(promises, today, memo, MemoryStore::usersOwn(today), std::max<qsizetype>(limit, 0)))
        shown.append(promises.at(entry.index));
    return shown;
}

bool onPage(const CaptureRecord &record)
{
    return record.meta.kind != CaptureKind::prep && record.meta.kind != CaptureKind::session;
}

QList<ActionRun> recentRuns(const QList<ActionRun> &runs, const QDateTime &now, qsizetype limit)
{
    QList<ActionRun> kept;
    // Exactly 86400 seconds back, not the start of yesterday. The comparison below is strict, so a
    // run that ended 24 hours ago to the second is left out.
    const QDateTime dayAgo = now.addSecs(-86400);
    for (const ActionRun &run : runs) {
        // The default limit of -1 is never equal to a size, so nothing is cut off, and 0 stops
        // before the first run. The order of `runs` decides who gets in: an active run that comes
        // after the limit is reached is not listed.
        if (kept.size() == limit)
            break;
        // An active run stays however old it is. Others go by their end, or by their start when no
        // end is known: started 30 hours ago and finished 23 hours ago is kept.
        if (run.isActive() || run.finished.value_or(run.started) > dayAgo)
            kept.append(run);
    }
    return kept;
}

QVariantList activityRows(const QList<ActionRun> &runs, const QDateTime &now)
{
    QVariantList rows;
    const QLocale locale;
    for (const ActionRun &run : recentRuns(runs, now, shownRuns)) {
        // Both stay unset for a run that is not done, not failed and needs no check, such as one
        // simply under way: the row then has an empty symbol and an invalid colour.
        QString symbol;
        QColor tint;
        if (run.status == ActionRun::Status::done) {
            symbol = QStringLiteral("checkmark.circle.fill");
            tint = Theme::ready();
        } else if (run.status == ActionRun::Status::failed) {
            // Tested before needsCheck(), so a failed run shows its failure even when it also
            // needs a check; "check" in the row still tells the latter.
            symbol = QStringLiteral("xmark.octagon.fill");
            tint = Theme::record();
        } else if (run.needsCheck()) {
            symbol = QStringLiteral("exclamationmark.triangle.fill");
            tint = QColor(255, 149, 0);
        }
        // "active" and "stop" carry the same answer. canOpen() is asked last, just for runs that
        // have ended without failing. "time" is the start in local time, not the end.
        rows.append(QVariantMap{{"id", run.id},
                                {"title", run.title()},
                                {"app", run.app},
                                {"active", run.isActive()},
                                {"symbol", symbol},
                                {"tint", tint},
                                {"check", run.needsCheck()},
                                {"stop", run.isActive()},
                                {"open", !run.isActive() && run.status != ActionRun::Status::failed &&
                                             ActionLinks::canOpen(run)},
                                {"time", TextUtils::shortTime(run.started.toLocalTime().time(), locale)}});
    }
    return rows;
}

} // namespace TodayPage

// --- Today column ----------------------------------------------------------------------

TodayModel::TodayModel(QObject *parent)
    : QObject(parent)
{
    // Both row models are members given a parent. They leave the parent's list when the members
    // are destroyed, ahead of the QObject base deleting its children.
    needsYou_.setParent(this);
    dayRows_.setParent(this);
    // What a capture row shows follows the engines, the runs and the
    // recording too: the rows are worked out again, and only those that
    // changed are drawn again.
    connect(this, &TodayModel::changed, this, &TodayModel::updateDayRows);
    // refresh() reads the stores again, while connecting a signal to changed() redraws from the
    // data already taken in. A new connection should pick by whether data_ itself can be out of
    // date.
    connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, this, &TodayModel::refresh);
    // A hand-off of a shown capture written here or by another program
    // (its tags), its notes or title.
    connect(&ContextLibrary::shared(), &ContextLibrary::captureFilesChanged, this, [this](const QString &id) {
        // One match is enough, since refresh() gathers the whole column; a file of a capture that
        // is not shown costs no worker.
        for (const CaptureRecord &record : std::as_const(data_.shown))
            if (record.id() == id)
                return refresh();
    });
    connect(&ContextLibrary::shared(), &ContextLibrary::enginesChanged, this, &TodayModel::changed);
    connect(&MemoryStore::shared(), &MemoryStore::promisesChanged, this, &TodayModel::refresh);
    connect(&MemoryStore::shared(), &MemoryStore::ideasChanged, this, &TodayModel::ideaChanged);
    connect(this, &TodayModel::changed, this, &TodayModel::ideaChanged);  // its day, as the rest moves on
    connect(&ActionRunner::shared(), &ActionRunner::runsChanged, this, &TodayModel::changed);
    // A change of the runs also needs new Activity rows, which changed() does not make.
    connect(&ActionRunner::shared(), &ActionRunner::runsChanged, this, &TodayModel::refreshActivity);
    connect(&PageActions::shared(), &PageActions::recordingChanged, this, &TodayModel::changed);
    // Starts the first gathering. Until its answer is taken in, data_ is empty and pageCount is 0.
    refresh();
}

void TodayModel::refreshActivity()
{
    // A copy of the runs is shared, not copied; the rows stop at the fifth.
    keepNewest(
        this, activityGeneration_, activity_,
        [runs = ActionRunner::shared().runs(), now = TodayHooks::shared().now()] {
            // The runs and the time were captured on the calling thread, so the worker formats one
            // fixed list even if runs change meanwhile.
            return TodayPage::activityRows(runs, now);
        },
        [this] { emit activityChanged(); });
}

TodayModel::Data TodayModel::gather(const PromiseList &promises, const CaptureList &captures,
                                    const QDateTime &now, qsizetype shown)
{
    Data data;
    const QLocale locale;
    // needsYou() fills the memo with the due dates it reads, and the tags below take them from it,
    // so a due phrase need not be read a second time.
    MemoryStore::DueMemo dues;
    for (const PromiseItem &item : TodayPage::needsYou(promises, now, TodayPage::shownNeedsYou, dues)) {
        const auto tag = HomeRows::needsYouTag(item, dues.of(item), now, locale);
        // A promise without a tag still gets both tag values, an empty text and the plain tone, so
        // the rows have the same fields.
        data.needsYou.append({item.id,
                              {{QStringLiteral("id"), item.id},
                               {QStringLiteral("text"), item.text},
                               {QStringLiteral("detail"), HomeRows::needsYouDetail(item)},
                               {QStringLiteral("tagText"), tag ? tag->text : QString()},
                               {QStringLiteral("tagTone"), int(tag ? tag->tone : HomeKit::TagTone::plain)}}});
    }
    data.needsYou = KeyedRowsModel::uniqueKeys(std::move(data.needsYou));
    // One pass counts the page's captures and keeps the first `shown`.
    for (const CaptureRecord &record : captures) {
        if (!TodayPage::onPage(record))
            continue;
        // The count goes on past the limit, as hasOlder() and showsHowItWorks() need the full
        // number. With 95 captures for the page and `shown` at 40, the places 0 to 39 are kept and
        // pageCount ends at 95.
        if (data.pageCount++ < shown)
            data.shown.append(record);
    }
    const ContextLibrary &library = ContextLibrary::shared();
    for (const CaptureRecord &record : std::as_const(data.shown)) {
        // Added once per shown capture, in the same order: dayGroups() pairs the three lists by
        // place, so skipping a capture here would shift the tags and subtitles of those after it.
        data.handoffs.append(library.handoffs(record).keys());
        data.subtitles.append(HomeRows::captureSubtitle(record));
    }
    return data;
}

void TodayModel::refresh()
{
    // "Enhancing…" while the notes run runs (the app hands its runs in as
    // it starts, maybe after the page was made).
    if (!runsLink_)
        if (HandoffRuns *runs = TodayHooks::shared().runs)
            runsLink_ = connect(runs, &HandoffRuns::runsChanged, this, &TodayModel::changed);
    // The captures are filled now, on this thread, so the worker has the stores and the number of
    // rows as they were when it was asked.
    takeNewest(this, generation_,
               [promises = MemoryStore::shared().promises(), captures = ContextLibrary::shared().captures(),
                now = TodayHooks::shared().now(), shown = shown_] { return gather(promises, captures, now, shown); },
               [this](Data data) {
                   // The library changed where Today does not look (a brief's
                   // or a chat import's capture, which it does not list): the
                   // page stays as it is drawn.
                   if (taken_ && data == data_)
                       return;
                   // Needed because an empty library gathers data equal to the default data_.
                   // Without it the first answer would count as no change, and changed() would not
                   // go out.
                   taken_ = true;
                   data_ = std::move(data);
                   QStringList shown;
                   for (const CaptureRecord &record : std::as_const(data_.shown))
                       shown << record.id();
                   ContextLibrary::shared().showCaptures(this, shown);
                   // Set before changed(), so whoever hears the signal finds the promise rows and
                   // data_ of the same gathering. The day rows follow from the signal itself.
                   needsYou_.setRows(data_.needsYou);
                   emit changed();
               });
    // The runs that left the last day go with the column's other changes.
    refreshActivity();
}

std::optional<PromiseItem> TodayModel::promise(const QString &id) const
{
    // Returns a copy, so the caller holds no pointer into the store while it goes on to open
    // pages.
    if (const PromiseItem *item = MemoryStore::shared().promise(id))
        return *item;
    return std::nullopt;
}

QStringList TodayModel::needsYouIDs() const
{
    QStringList ids;
    // Taken from the "id" value and not from the row's key, as the keys have been through
    // uniqueKeys().
    for (const KeyedRowsModel::Row &row : data_.needsYou)
        ids << row.values.value(QStringLiteral("id")).toString();
    return ids;
}

QVariantMap TodayModel::captureRow(const CaptureRecord &record, const QStringList &handoffs, const QString &subtitle)
{
    return HomeRows::captureRow(record, handoffs, subtitle);
}

QVariantList TodayModel::dayGroups() const
{
    QVariantList groups;
    // Read at each call rather than kept from the gathering, so a later changed() titles the days
    // from the current date.
    const QDate today = TodayHooks::shared().now().toLocalTime().date();
    for (const DayGroups::Day &day : HomeDay::groupPlaces(data_.shown)) {
        QVariantList rows;
        // `places` are positions in data_.shown, and the same position finds the hand-offs and
        // subtitle. value() gives an empty one when the place is missing, where at() demands that
        // it exists.
        for (const qsizetype i : day.places)
            rows.append(captureRow(data_.shown.at(i), data_.handoffs.value(i), data_.subtitles.value(i)));
        groups.append(QVariantMap{{"title", HomeDay::title(day.day, today)}, {"captures", rows}});
    }
    return groups;
}

bool TodayModel::hasOlder() const
{
    // Compares the full count with what was asked for. With 95 captures this holds at 40 and 80
    // and ends at 120.
    return data_.pageCount > shown_;
}

void TodayModel::updateDayRows()
{
    QList<KeyedRowsModel::Row> rows;
    for (const QVariant &group : dayGroups()) {
        const QVariantMap day = group.toMap();
        const QString title = day.value(QStringLiteral("title")).toString();
        // The prefix keeps a day's key apart from the capture ids in the same list. The title is
        // the rest of the key, so a day whose title changes becomes a new heading row.
        rows.append({QStringLiteral("day ") + title, {{QStringLiteral("kind"), QStringLiteral("day")}, {QStringLiteral("title"), title}}});
        for (const QVariant &capture : day.value(QStringLiteral("captures")).toList())
            rows.append({capture.toMap().value(QStringLiteral("id")).toString(),
                         {{QStringLiteral("kind"), QStringLiteral("capture")}, {QStringLiteral("capture"), capture}}});
    }
    dayRows_.setRows(KeyedRowsModel::uniqueKeys(std::move(rows)));
}

QVariantMap TodayModel::idea() const
{
    // Read straight from the store and not from data_, so new ideas need no gathering, just
    // ideaChanged(). The first in the store's order is shown, and none gives an empty map.
    const QList<IdeaItem> &ideas = MemoryStore::shared().ideas();
    if (ideas.isEmpty())
        return {};
    const IdeaItem &first = ideas.first();
    return QVariantMap{{"hook", first.hook},
                       {"angle", first.angle},
                       {"day", HomeRows::ideaDay(first.date, TodayHooks::shared().now().toLocalTime().date())}};
}

QVariantList TodayModel::handoffEngines() const { return HomeRows::handoffEngines(); }

void TodayModel::showMore()
{
    if (!hasOlder())
        return;
    // Raised before refresh(), which captures it. The larger number stays for later refreshes too,
    // so the older rows do not vanish at the next change.
    shown_ += TodayPage::shownCaptures;
    refresh();
}

// Changes the store alone; the column follows through promisesChanged, which the constructor
// connects to refresh().
void TodayModel::tickPromise(const QString &id) { MemoryStore::shared().setPromise(id, true); }

void TodayModel::openPromise(const QString &id)
{
    const auto item = promise(id);
    // Empty for an unknown promise, one without a source and one whose source names no capture; in
    // these three cases the promises page opens instead.
    const auto capture = item && item->source ? item->source->captureID() : std::nullopt;
    if (capture)
        PageActions::shared().openCapture(*capture);
    else
        PageActions::shared().openPromises();
}

// The open run is kept in the shared LibraryState; this model holds no copy of it.
void TodayModel::openRun(const QString &id) { LibraryState::shared().setOpenRun(id); }
void TodayModel::stopRun(const QString &id) { ActionRunner::shared().stop(id); }

void TodayModel::openRunResult(const QString &id)
{
    // An id the runner does not find opens nothing.
    if (const auto run = ActionRunner::shared().run(id))
        ActionLinks::open(*run);
}

void TodayModel::showInFolder(const QString &captureID) { HomeRows::showInFolder(captureID); }
bool TodayModel::trash(const QString &captureID) { return HomeRows::trash(captureID); }
void TodayModel::handOff(const QString &engineID, const QString &captureID) { HomeRows::handOff(engineID, captureID); }
