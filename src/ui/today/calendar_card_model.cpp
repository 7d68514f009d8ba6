/*
 * Shows the coming meetings on a card, two days with meetings to a page. A reload picks the page's
 * start, expands the calendar on a worker with HomeCalendar::days(), and back on the model's
 * thread stores the days and builds the rows from them. starts_ is the stack of page starts, empty
 * on the first page, which begins now. Changes to briefs, captures or recording rebuild the rows
 * from the stored days without reading the calendar again. The row actions find their meeting by
 * its key among those same days.
 */
#include "ui/today/calendar_card_model.h"

#include "assistants/meeting_prep.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/meeting_link.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "ui/capture/capture_icons.h"
#include "ui/capture/capture_rows.h"
#include "ui/kit/file_reveal.h"
#include "ui/kit/shared_views.h"
#include "ui/pagekit/day_groups.h"
#include "ui/pagekit/page_actions.h"
#include "ui/settings/calendar_setup.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

namespace HomeCalendar {

QColor calendarBlue() { return QColor::fromRgbF(0.35f, 0.71f, 0.77f); }

// Runs on a worker, so all it needs comes in as arguments and it touches no model. The window ends
// at local midnight seven days on: from a Monday at 15:00 it reaches to the next Monday at 00:00,
// so the last day is always a whole one.
QList<Day> days(const QDateTime &from, int limit, int access,
                const std::function<QList<CalendarOccurrence>(const QDateTime &, const QDateTime &)> &source)
{
    if (access != MeetingPrep::fullAccess || !source || limit <= 0)
        return {};
    const QDateTime end = from.toLocalTime().date().addDays(7).startOfDay();
    if (!end.isValid())
        return {};
    QList<CalendarOccurrence> events;
    // The end is compared, not the start, so a meeting under way stays listed; one that ends
    // exactly at `from` is left out.
    for (const CalendarOccurrence &event : source(from, end))
        if (!event.allDay && event.status != CalendarOccurrence::Status::cancelled && event.end > from)
            events.append(event);
    // Meetings that start together keep the source's order, so their rows don't swap places
    // between reloads of the same calendar.
    std::stable_sort(events.begin(), events.end(),
                     [](const CalendarOccurrence &a, const CalendarOccurrence &b) { return a.start < b.start; });
    QList<Item> items;
    QList<QDate> starts;
    for (const CalendarOccurrence &event : events) {
        const std::optional<PrepEvent> prep = PrepEvent::from(event);  // none when declined
        if (!prep)
            continue;
        const QColor colour(event.color);
        items.append(Item{*prep, colour.isValid() ? colour : calendarBlue()});
        // Goes in step with items: the places byDay() gives are indexes into both lists. Skipping
        // a declined meeting must therefore leave out both entries.
        starts.append(event.start.toLocalTime().date());
    }
    QList<Day> out;
    for (const DayGroups::Day &day : DayGroups::byDay(starts)) {
        Day shown{day.day, {}};
        // At most four meetings a day are shown. The minimum is needed because first() may not be
        // asked for more than there are.
        for (const qsizetype i : day.places.first(std::min<qsizetype>(day.places.size(), 4)))
            shown.items.append(items.at(i));
        out.append(std::move(shown));
    }
    // Sorted before the cut so that the limit keeps the nearest days: with a limit of 2, meetings
    // on Monday, Wednesday and Friday give Monday and Wednesday.
    std::sort(out.begin(), out.end(), [](const Day &a, const Day &b) { return a.day < b.day; });
    return out.mid(0, limit);
}

// Joins the parts that exist: a meeting with three named attendees and a Google Meet link reads
// like "10:00 – 10:30 · 3 people · Meet". One or two attendees are named instead, and without any
// the part is left out.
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

CalendarCardModel::CalendarCardModel(QObject *parent)
    : QObject(parent)
{
    // As a member the list is destroyed before the QObject base deletes its children, and it
    // leaves the child list then, so it isn't deleted twice.
    dayList_.setParent(this);
    // These two can change which meetings there are, so they read the calendar again instead of
    // only redrawing the rows.
    connect(&MeetingPrep::shared(), &MeetingPrep::accessChanged, this, &CalendarCardModel::reload);
    connect(&MeetingPrep::shared(), &MeetingPrep::calendarChanged, this, &CalendarCardModel::reload);
    // A brief written or being written, and a recording, show on the rows:
    // drawn again only when a row shows something else (a capture made by
    // an import or an ideas pass leaves them as they are).
    connect(&MeetingPrep::shared(), &MeetingPrep::preparingChanged, this, &CalendarCardModel::takeRows);
    connect(&MeetingPrep::shared(), &MeetingPrep::briefsChanged, this, &CalendarCardModel::takeRows);
    connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, this, &CalendarCardModel::takeRows);
    connect(&PageActions::shared(), &PageActions::recordingChanged, this, &CalendarCardModel::takeRows);
    // The first reload as the card comes on screen.
    QTimer::singleShot(0, this, &CalendarCardModel::reload);
    arm();
}

CalendarCardModel::~CalendarCardModel()
{
    // The scheduled callback holds a bare `this` and must not fire once the card is gone.
    if (pending_)
        scheduler_->cancel(*pending_);
}

void CalendarCardModel::setScheduler(Scheduler *scheduler)
{
    // The pending handle belongs to the old scheduler, so it is cancelled there before the pointer
    // changes. A null scheduler makes arm() create its own.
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
        // This run has fired, so its handle is dropped before arm() stores the next one; otherwise
        // a spent handle could be cancelled later.
        pending_.reset();
        reload();
        arm();
    });
}

int CalendarCardModel::access() const { return MeetingPrep::shared().access(); }

QString CalendarCardModel::emptyText() const
{
    // Until the first answer is in, the card doesn't claim that the calendar is empty.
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
    // The first page moves with the clock on each reload; later pages keep the start they were
    // opened with.
    const QDateTime from = starts_.isEmpty() ? TodayHooks::shared().now() : starts_.last();
    auto *watcher = new QFutureWatcher<QList<HomeCalendar::Day>>(this);
    // Connected before setFuture() so that a run that ends at once is still noticed. With `this`
    // as context, the answer is handled on the model's thread, and not at all once the model is
    // gone.
    connect(watcher, &QFutureWatcher<QList<HomeCalendar::Day>>::finished, this, [this, watcher, generation, then] {
        watcher->deleteLater();
        // The minute's refresh can overtake a page turn. It reads the same starts_, so the page
        // still arrives, but the older run's `then` is dropped with its answer. paging_ stays set
        // until the newest answer is in.
        if (generation != generation_)
            return;
        paging_ = false;
        days_ = watcher->result();
        loaded_ = true;
        dayList_.setRows(makeRows());
        emit changed();
        if (then)
            then();
    });
    // The access and the source are read here, on the calling thread, and handed to the worker as
    // values. The 2 is the number of days on a page.
    watcher->setFuture(QtConcurrent::run(Workers::pool(), &HomeCalendar::days, from, 2, access(), MeetingPrep::shared().sourceForWorkers()));
}

void CalendarCardModel::earlier()
{
    // With no start on the stack the first page is already showing.
    if (starts_.isEmpty() || paging_)
        return;
    // Dropping the top start uncovers the page before: with Friday and Tuesday stacked, Friday's
    // page returns. With only one stacked, the card goes back to now.
    starts_.removeLast();
    paging_ = true;
    reloadThen([this] { logPage(); });
}

void CalendarCardModel::later()
{
    // The next page starts after the last day shown: not before it is in.
    if (days_.isEmpty() || paging_)
        return;
    // Counted from the last day shown, not from the week's end, so days cut by the limit come
    // next: after a page with Tuesday and Thursday the next starts on Friday at 00:00.
    const QDateTime next = days_.last().day.addDays(1).startOfDay();
    if (!next.isValid())
        return;
    starts_.append(next);
    paging_ = true;
    reloadThen([this] { logPage(); });
}

// Called once the new days are in, so the count is that of the page turned to.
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
    // A success clears the error of an earlier try. The rows are rebuilt from the days already
    // held; new ones come through the reloads that MeetingPrep's signals start.
    error_ = result.ok ? QString() : result.error;
    MeetingPrep::shared().requestAccess();
    dayList_.setRows(makeRows());
    emit changed();
}

// The meeting that gets the join button and the countdown phrase: on the first page only, the
// first of the first day that starts today and hasn't ended. At 10:15 a meeting from 10:00 to
// 10:30 is still the next one, ahead of one at 11:00.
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

void CalendarCardModel::takeRows()
{
    QList<KeyedRowsModel::Row> rows = makeRows();
    // Equal rows end it here, so signals that change nothing on the card don't make the view
    // redraw.
    if (rows == dayList_.rows())
        return;
    dayList_.setRows(std::move(rows));
    emit changed();
}

QList<KeyedRowsModel::Row> CalendarCardModel::makeRows() const
{
    QList<KeyedRowsModel::Row> rows;
    const QDateTime now = TodayHooks::shared().now();
    const QString next = nextKey();
    // The hook may be unset; then, as with an empty id, nothing counts as being recorded.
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
            // For the next meeting a brief being written hides one already there; for the others a
            // finished brief comes first. Only the next one offers "write", and only when it has
            // attendees.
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
        // Identified by the ISO date, which stays the same for a day across reloads while its
        // contents change.
        rows.append({day.day.toString(Qt::ISODate),
                     QVariantMap{{"number", QString::number(day.day.day())},
                                 {"month", locale.monthName(day.day.month(), QLocale::LongFormat)},
                                 {"monthShort", locale.monthName(day.day.month(), QLocale::ShortFormat)},
                                 {"title", HomeCalendar::dayTitle(day.day, now.toLocalTime().date(), locale)},
                                 {"events", events}}});
    }
    return rows;
}

// Searches only the days now held, so a key from a row that a reload has since removed finds
// nothing and the action does nothing. The meeting is returned as a copy, which outlasts a later
// change of days_.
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
    // The callback captures nothing of the card, so it still works if the card is gone when the
    // brief is done. Without a record no page is opened.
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
    // The brief's id goes along when there is one; a meeting without a brief can be joined just
    // the same.
    TodayHooks::shared().joinMeeting(MeetingOffer{*found, brief ? std::optional<QString>(brief->id()) : std::nullopt});
}
