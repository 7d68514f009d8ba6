#include "ui/today/today_page.h"

#include "agents/action_links.h"
#include "agents/action_runner.h"
#include "assistants/meeting_prep.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/meeting_link.h"
#include "library/session_log.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "ui/kit/file_reveal.h"
#include "ui/capture/capture_pages.h"
#include "ui/kit/newest_result.h"
#include "ui/pagekit/page_actions.h"
#include "ui/pagekit/page_kit.h"
#include "ui/settings/calendar_setup.h"
#include "ui/kit/shared_views.h"
#include "ui/kit/theme.h"

#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace TodayPage {

QList<PromiseItem> needsYou(const QList<PromiseItem> &promises, const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    QList<PromiseItem> kept;
    for (const PromiseItem &promise : promises)
        if (!promise.done && promise.isMine() && !promise.isSnoozed(today))
            kept.append(promise);
    const QDateTime never = QDateTime(QDate(9999, 1, 1), QTime(0, 0));
    std::stable_sort(kept.begin(), kept.end(), [&](const PromiseItem &a, const PromiseItem &b) {
        const int ua = int(a.urgency(now)), ub = int(b.urgency(now));
        if (ua != ub)
            return ua < ub;
        return a.dueDate().value_or(never) < b.dueDate().value_or(never);
    });
    return kept;
}

CaptureList pageCaptures(const CaptureList &captures)
{
    return captures.filtered([](const CaptureRecord &record) {
        return record.meta.kind != CaptureKind::prep && record.meta.kind != CaptureKind::session;
    });
}

QList<ActionRun> recentRuns(const QList<ActionRun> &runs, const QDateTime &now)
{
    QList<ActionRun> kept;
    for (const ActionRun &run : runs)
        if (run.isActive() || run.finished.value_or(run.started) > now.addSecs(-86400))
            kept.append(run);
    return kept;
}

} // namespace TodayPage

namespace HomeCalendar {

QColor calendarBlue() { return QColor::fromRgbF(0.35f, 0.71f, 0.77f); }

QList<Day> days(const QDateTime &from, int limit, int access,
                const std::function<QList<CalendarOccurrence>(const QDateTime &, const QDateTime &)> &source)
{
    if (access != MeetingPrep::fullAccess || !source || limit <= 0)
        return {};
    const QDateTime end = from.toLocalTime().date().addDays(7).startOfDay();
    if (!end.isValid())
        return {};
    QList<CalendarOccurrence> events;
    for (const CalendarOccurrence &event : source(from, end))
        if (!event.allDay && event.status != CalendarOccurrence::Status::cancelled && event.end > from)
            events.append(event);
    std::stable_sort(events.begin(), events.end(),
                     [](const CalendarOccurrence &a, const CalendarOccurrence &b) { return a.start < b.start; });
    QList<Day> out;
    for (const CalendarOccurrence &event : events) {
        const std::optional<PrepEvent> prep = PrepEvent::from(event);  // none when declined
        if (!prep)
            continue;
        const QDate day = event.start.toLocalTime().date();
        auto it = std::find_if(out.begin(), out.end(), [&](const Day &d) { return d.day == day; });
        if (it == out.end()) {
            out.append(Day{day, {}});
            it = out.end() - 1;
        }
        if (it->items.size() < 4) {
            const QColor colour(event.color);
            it->items.append(Item{*prep, colour.isValid() ? colour : calendarBlue()});
        }
    }
    std::sort(out.begin(), out.end(), [](const Day &a, const Day &b) { return a.day < b.day; });
    return out.mid(0, limit);
}

QString detail(const PrepEvent &event, const QLocale &locale)
{
    QStringList parts{TextUtils::shortTime(event.start.toLocalTime().time(), locale) + QStringLiteral(" – ") +
                      TextUtils::shortTime(event.end.toLocalTime().time(), locale)};
    const QStringList names = event.attendeeNames();
    if (names.size() == 1 || names.size() == 2)
        parts.append(names.join(QStringLiteral(", ")));
    else if (names.size() >= 3)
        parts.append(QString::number(names.size()) + QStringLiteral(" people"));
    if (const auto app = event.link ? MeetingLink::app(*event.link) : std::nullopt)
        parts.append(*app == QLatin1String("Google Meet") ? QStringLiteral("Meet") : *app);
    return parts.join(QStringLiteral(" · "));
}

QString dayTitle(const QDate &day, const QDate &today, const QLocale &locale)
{
    const QString weekday = locale.dayName(day.dayOfWeek(), QLocale::ShortFormat);
    if (day == today)
        return weekday + QStringLiteral(" · today");
    if (day == today.addDays(1))
        return weekday + QStringLiteral(" · tomorrow");
    return weekday;
}

} // namespace HomeCalendar

// --- Calendar card -----------------------------------------------------------------

CalendarCardModel::CalendarCardModel(QObject *parent)
    : QObject(parent)
{
    connect(&MeetingPrep::shared(), &MeetingPrep::accessChanged, this, &CalendarCardModel::reload);
    connect(&MeetingPrep::shared(), &MeetingPrep::calendarChanged, this, &CalendarCardModel::reload);
    connect(&MeetingPrep::shared(), &MeetingPrep::preparingChanged, this, &CalendarCardModel::changed);
    connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, this, &CalendarCardModel::changed);
    connect(&PageActions::shared(), &PageActions::recordingChanged, this, &CalendarCardModel::changed);
    // The first reload as the card comes on screen.
    QTimer::singleShot(0, this, &CalendarCardModel::reload);
    arm();
}

CalendarCardModel::~CalendarCardModel()
{
    if (pending_)
        scheduler_->cancel(*pending_);
}

void CalendarCardModel::setScheduler(Scheduler *scheduler)
{
    if (pending_)
        scheduler_->cancel(*pending_);
    pending_.reset();
    scheduler_ = scheduler;
    arm();
}

void CalendarCardModel::arm()
{
    if (!scheduler_) {
        own_ = std::make_unique<QtScheduler>();
        scheduler_ = own_.get();
    }
    // A meeting added in the calendar shows within a minute without any action.
    pending_ = scheduler_->after(refreshSeconds, [this] {
        pending_.reset();
        reload();
        arm();
    });
}

int CalendarCardModel::access() const { return MeetingPrep::shared().access(); }

QString CalendarCardModel::emptyText() const
{
    if (!loaded_)
        return QStringLiteral(" ");
    return starts_.isEmpty() ? QStringLiteral("Nothing on your calendar this week.")
                             : QStringLiteral("Nothing in the week after that.");
}

QString CalendarCardModel::calendarRoot() const
{
    return CalendarSetup::shared().root();
}

QString CalendarCardModel::folder() const
{
    return CalendarSetup::shared().shown();
}

QString CalendarCardModel::hint() const
{
    return CalendarSetup::shared().hintLine();
}

void CalendarCardModel::reload()
{
    reloadThen({});
}

void CalendarCardModel::reloadThen(const std::function<void()> &then)
{
    // The calendar is expanded on a worker; only the newest request's
    // answer is taken in.
    const quint64 generation = ++generation_;
    const QDateTime from = starts_.isEmpty() ? TodayHooks::shared().now() : starts_.last();
    auto *watcher = new QFutureWatcher<QList<HomeCalendar::Day>>(this);
    connect(watcher, &QFutureWatcher<QList<HomeCalendar::Day>>::finished, this, [this, watcher, generation, then] {
        watcher->deleteLater();
        if (generation != generation_)
            return;
        paging_ = false;
        days_ = watcher->result();
        loaded_ = true;
        emit changed();
        if (then)
            then();
    });
    watcher->setFuture(QtConcurrent::run(&HomeCalendar::days, from, 2, access(), MeetingPrep::shared().source));
}

void CalendarCardModel::earlier()
{
    if (starts_.isEmpty() || paging_)
        return;
    starts_.removeLast();
    paging_ = true;
    reloadThen([this] { logPage(); });
}

void CalendarCardModel::later()
{
    // The next page starts after the last day shown: not before it is in.
    if (days_.isEmpty() || paging_)
        return;
    const QDateTime next = days_.last().day.addDays(1).startOfDay();
    if (!next.isValid())
        return;
    starts_.append(next);
    paging_ = true;
    reloadThen([this] { logPage(); });
}

void CalendarCardModel::logPage() const
{
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("today"),
                  QStringLiteral("calendar shows %1 days from %2")
                      .arg(days_.size())
                      .arg(starts_.isEmpty() ? QStringLiteral("now") : starts_.last().toString(Qt::ISODate)));
}

void CalendarCardModel::openFolder()
{
    const QString path = calendarRoot();
    if (TodayHooks::shared().openFolder)
        TodayHooks::shared().openFolder(path);
    else
        FileReveal::open(path);
}

void CalendarCardModel::connectCalendar()
{
    const CalendarSetup::Result result = CalendarSetup::shared().connect();
    error_ = result.ok ? QString() : result.error;
    MeetingPrep::shared().requestAccess();
    emit changed();
}

QString CalendarCardModel::nextKey() const
{
    if (!starts_.isEmpty() || days_.isEmpty())
        return {};
    const QDateTime now = TodayHooks::shared().now();
    for (const HomeCalendar::Item &item : days_.first().items)
        if (item.event.end > now && item.event.start.toLocalTime().date() == now.toLocalTime().date())
            return item.event.key();
    return {};
}

QVariantList CalendarCardModel::dayRows() const
{
    QVariantList rows;
    const QDateTime now = TodayHooks::shared().now();
    const QString next = nextKey();
    const bool recording = TodayHooks::shared().liveCaptureID && !TodayHooks::shared().liveCaptureID().isEmpty();
    const QLocale locale;
    for (const HomeCalendar::Day &day : days_) {
        QVariantList events;
        for (const HomeCalendar::Item &item : day.items) {
            const PrepEvent &event = item.event;
            const bool isNext = event.key() == next;
            const bool hasBrief = MeetingPrep::brief(event).has_value();
            const bool preparing = MeetingPrep::shared().preparing().contains(event.key());
            QString brief = QStringLiteral("none");
            if (isNext)
                brief = preparing ? QStringLiteral("writing")
                        : hasBrief ? QStringLiteral("open")
                        : event.attendees.isEmpty() ? QStringLiteral("none")
                                                    : QStringLiteral("write");
            else
                brief = hasBrief ? QStringLiteral("ready") : preparing ? QStringLiteral("writing") : QStringLiteral("none");
            const auto app = event.link ? MeetingLink::app(*event.link) : std::nullopt;
            events.append(QVariantMap{
                {"key", event.key()},
                {"title", event.title},
                {"color", item.color},
                {"detail", HomeCalendar::detail(event, locale)},
                {"app", app.value_or(QString())},
                {"appIcon", app ? CaptureIcons::appIcon(event).token() : QString()},
                {"next", isNext},
                {"phrase", isNext ? SharedViews::shared().prepPhrase(event.start) : QString()},
                {"brief", brief},
                {"join", isNext && !recording},
                {"joinText", event.link ? QStringLiteral("Join & take notes") : QStringLiteral("Take notes")},
                {"joinArrow", event.link.has_value()},
                {"joinHelp", event.link ? QStringLiteral("Open the call and start recording")
                                        : QStringLiteral("Start recording this meeting")}});
        }
        rows.append(QVariantMap{{"key", day.day.toString(Qt::ISODate)},
                                {"number", QString::number(day.day.day())},
                                {"month", locale.monthName(day.day.month(), QLocale::LongFormat)},
                                {"monthShort", locale.monthName(day.day.month(), QLocale::ShortFormat)},
                                {"title", HomeCalendar::dayTitle(day.day, now.toLocalTime().date(), locale)},
                                {"events", events}});
    }
    return rows;
}

std::optional<PrepEvent> CalendarCardModel::event(const QString &key) const
{
    for (const HomeCalendar::Day &day : days_)
        for (const HomeCalendar::Item &item : day.items)
            if (item.event.key() == key)
                return item.event;
    return std::nullopt;
}

void CalendarCardModel::writeBrief(const QString &key)
{
    if (const auto found = event(key))
        MeetingPrep::shared().prepare(*found, [](std::optional<CaptureRecord> record) {
            if (record)
                PageActions::shared().openCapture(record->id());
        });
}

void CalendarCardModel::openBrief(const QString &key)
{
    if (const auto found = event(key))
        if (const auto brief = MeetingPrep::brief(*found))
            PageActions::shared().openCapture(brief->id());
}

void CalendarCardModel::join(const QString &key)
{
    const auto found = event(key);
    if (!found || !TodayHooks::shared().joinMeeting)
        return;
    const auto brief = MeetingPrep::brief(*found);
    TodayHooks::shared().joinMeeting(MeetingOffer{*found, brief ? std::optional<QString>(brief->id()) : std::nullopt});
}

// --- Today column ----------------------------------------------------------------------

TodayModel::TodayModel(QObject *parent)
    : QObject(parent)
{
    needsYou_.setParent(this);
    dayRows_.setParent(this);
    // What a capture row shows follows the engines, the runs and the
    // recording too: the rows are worked out again, and only those that
    // changed are drawn again.
    connect(this, &TodayModel::changed, this, &TodayModel::updateDayRows);
    connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, this, &TodayModel::refresh);
    // A hand-off of a shown capture written here or by another program
    // (its tags), its notes or title.
    connect(&ContextLibrary::shared(), &ContextLibrary::captureFilesChanged, this, [this](const QString &id) {
        for (const CaptureRecord &record : std::as_const(data_.shown))
            if (record.id() == id)
                return refresh();
    });
    connect(&ContextLibrary::shared(), &ContextLibrary::enginesChanged, this, &TodayModel::changed);
    connect(&MemoryStore::shared(), &MemoryStore::promisesChanged, this, &TodayModel::refresh);
    connect(&MemoryStore::shared(), &MemoryStore::ideasChanged, this, &TodayModel::changed);
    connect(&ActionRunner::shared(), &ActionRunner::runsChanged, this, &TodayModel::changed);
    connect(&PageActions::shared(), &PageActions::recordingChanged, this, &TodayModel::changed);
    refresh();
}

TodayModel::Data TodayModel::gather(const QList<PromiseItem> &promises, const CaptureList &captures,
                                    const QDateTime &now, qsizetype shown)
{
    Data data;
    const QLocale locale;
    for (const PromiseItem &item : TodayPage::needsYou(promises, now)) {
        if (data.needsYou.size() == 4)
            break;
        const auto tag = HomeRows::needsYouTag(item, now, locale);
        data.needsYou.append({item.id,
                              {{QStringLiteral("id"), item.id},
                               {QStringLiteral("text"), item.text},
                               {QStringLiteral("detail"), HomeRows::needsYouDetail(item)},
                               {QStringLiteral("tagText"), tag ? tag->text : QString()},
                               {QStringLiteral("tagTone"), int(tag ? tag->tone : HomeKit::TagTone::plain)}}});
    }
    data.needsYou = KeyedRowsModel::uniqueKeys(std::move(data.needsYou));
    const CaptureList page = TodayPage::pageCaptures(captures);
    data.pageCount = page.size();
    data.shown = page.mid(0, std::min<qsizetype>(shown, page.size())).toList();
    const ContextLibrary &library = ContextLibrary::shared();
    for (const CaptureRecord &record : std::as_const(data.shown)) {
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
    takeNewest(this, generation_,
               [promises = MemoryStore::shared().promises(), captures = ContextLibrary::shared().captures(),
                now = TodayHooks::shared().now(), shown = shown_] { return gather(promises, captures, now, shown); },
               [this](Data data) {
                   data_ = std::move(data);
                   QStringList shown;
                   for (const CaptureRecord &record : std::as_const(data_.shown))
                       shown << record.id();
                   ContextLibrary::shared().showCaptures(this, shown);
                   needsYou_.setRows(data_.needsYou);
                   emit changed();
               });
}

std::optional<PromiseItem> TodayModel::promise(const QString &id) const
{
    for (const PromiseItem &item : MemoryStore::shared().promises())
        if (item.id == id)
            return item;
    return std::nullopt;
}

QStringList TodayModel::needsYouIDs() const
{
    QStringList ids;
    for (const KeyedRowsModel::Row &row : data_.needsYou)
        ids << row.values.value(QStringLiteral("id")).toString();
    return ids;
}

QVariantList TodayModel::activity() const
{
    QVariantList rows;
    const QLocale locale;
    for (const ActionRun &run : TodayPage::recentRuns(ActionRunner::shared().runs(), TodayHooks::shared().now())) {
        if (rows.size() == 5)
            break;
        QString symbol;
        QColor tint;
        if (run.status == ActionRun::Status::done) {
            symbol = QStringLiteral("checkmark.circle.fill");
            tint = Theme::ready();
        } else if (run.status == ActionRun::Status::failed) {
            symbol = QStringLiteral("xmark.octagon.fill");
            tint = Theme::record();
        } else if (run.needsCheck()) {
            symbol = QStringLiteral("exclamationmark.triangle.fill");
            tint = QColor(255, 149, 0);
        }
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

QVariantMap TodayModel::captureRow(const CaptureRecord &record) { return HomeRows::captureRow(record); }

QVariantMap TodayModel::captureRow(const CaptureRecord &record, const QStringList &handoffs, const QString &subtitle)
{
    return HomeRows::captureRow(record, handoffs, subtitle);
}

QVariantList TodayModel::dayGroups() const
{
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < data_.shown.size(); ++i)
        at.insert(data_.shown.at(i).id(), i);
    QVariantList groups;
    const QDate today = TodayHooks::shared().now().toLocalTime().date();
    for (const HomeDay &day : HomeDay::group(data_.shown)) {
        QVariantList rows;
        for (const CaptureRecord &record : day.records) {
            const qsizetype i = at.value(record.id());
            rows.append(captureRow(record, data_.handoffs.value(i), data_.subtitles.value(i)));
        }
        groups.append(QVariantMap{{"title", HomeDay::title(day.day, today)}, {"captures", rows}});
    }
    return groups;
}

bool TodayModel::hasOlder() const
{
    return data_.pageCount > shown_;
}

void TodayModel::updateDayRows()
{
    QList<KeyedRowsModel::Row> rows;
    for (const QVariant &group : dayGroups()) {
        const QVariantMap day = group.toMap();
        const QString title = day.value(QStringLiteral("title")).toString();
        rows.append({QStringLiteral("day ") + title, {{QStringLiteral("kind"), QStringLiteral("day")}, {QStringLiteral("title"), title}}});
        for (const QVariant &capture : day.value(QStringLiteral("captures")).toList())
            rows.append({capture.toMap().value(QStringLiteral("id")).toString(),
                         {{QStringLiteral("kind"), QStringLiteral("capture")}, {QStringLiteral("capture"), capture}}});
    }
    dayRows_.setRows(KeyedRowsModel::uniqueKeys(std::move(rows)));
}

QVariantMap TodayModel::idea() const
{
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
    shown_ += TodayPage::shownCaptures;
    refresh();
}

void TodayModel::tickPromise(const QString &id) { MemoryStore::shared().setPromise(id, true); }

void TodayModel::openPromise(const QString &id)
{
    const auto item = promise(id);
    const auto capture = item && item->source ? item->source->captureID() : std::nullopt;
    if (capture)
        PageActions::shared().openCapture(*capture);
    else
        PageActions::shared().openPromises();
}

void TodayModel::openRun(const QString &id) { LibraryState::shared().setOpenRun(id); }
void TodayModel::stopRun(const QString &id) { ActionRunner::shared().stop(id); }

void TodayModel::openRunResult(const QString &id)
{
    for (const ActionRun &run : ActionRunner::shared().runs())
        if (run.id == id)
            ActionLinks::open(run);
}

void TodayModel::showInFolder(const QString &captureID) { HomeRows::showInFolder(captureID); }
bool TodayModel::trash(const QString &captureID) { return HomeRows::trash(captureID); }
void TodayModel::handOff(const QString &engineID, const QString &captureID) { HomeRows::handOff(engineID, captureID); }
