#include "assistants/meeting_prep.h"

#include "agents/agent_pause.h"
#include "library/app_log.h"
#include "library/settings.h"
#include "library/workers.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kTickMs = 30000;
// The longest wait between passes: a timer does not count the time the
// machine slept.
constexpr qint64 kLongestWaitMs = 10 * 60 * 1000;
constexpr qint64 kAgendaBackSeconds = 14400;  // 4 h
constexpr qint64 kUpcomingSeconds = 43200;    // 12 h
constexpr qint64 kNowLeadSeconds = 600;
// Well inside the half hour before a meeting that its brief needs.
constexpr qint64 kRereadSeconds = 600;

// Seconds before the start (negative after it) that bound each window: a
// window holds the moments t with low < t <= high.
constexpr double kBriefHigh = 1800, kBriefLow = -300;
constexpr double kOfferHigh = 315, kOfferLow = -300;
constexpr double kStartHigh = 75, kStartLow = -120;

std::unique_ptr<MeetingPrep> &sharedSlot()
{
    static std::unique_ptr<MeetingPrep> slot;
    return slot;
}

void log(const QString &message)
{
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("prep"), message);
}

bool within(double t, double low, double high)
{
    return t > low && t <= high;
}

} // namespace

const AgentPause::Runner &MeetingPrep::briefRunner()
{
    static const AgentPause::Runner runner{QStringLiteral("prep"), QStringLiteral("meeting briefs")};
    return runner;
}

std::function<void()> MeetingPrep::retryTick()
{
    return [self = QPointer<MeetingPrep>(this)] {
        if (self)
            self->tick();
    };
}

MeetingPrep &MeetingPrep::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot.reset(new MeetingPrep());
    return *slot;
}

MeetingPrep *MeetingPrep::existing()
{
    return sharedSlot().get();
}

void MeetingPrep::resetShared()
{
    sharedSlot().reset();
}

MeetingPrep::MeetingPrep() = default;

QDateTime MeetingPrep::now() const
{
    // In universal time: the passes compare it with every event, and a time
    // in local time is converted again, time zone looked up, at each comparison.
    return clock ? clock().toUTC() : QDateTime::currentDateTimeUtc();
}

bool MeetingPrep::enabled()
{
    return Settings::shared().flagOrDefault(QStringLiteral("meetingPrepEnabled"));
}

void MeetingPrep::start()
{
    if (timer_)
        return;
    if (watchChanges) {
        watched_ = true;
        watchChanges([this] {
            refresh();
            emit calendarChanged();
        });
    }
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    // A changed calendar may bring a meeting nearer.
    connect(this, &MeetingPrep::upcomingChanged, this, [this] {
        const qint64 left = timer_->remainingTime();
        const qint64 wait = waitForNextTick();
        timer_->start(int(left >= 0 ? std::min(left, wait) : wait));
    });
    // There is no permission prompt to wait for: the first tick comes at once,
    // after launch has returned.
    QTimer::singleShot(0, this, [this] {
        readAccess();
        if (enabled() && access_ == notDetermined)
            requestAccess();
        tick();
    });
}

void MeetingPrep::readAccess()
{
    const int status = accessStatus ? accessStatus() : int(notDetermined);
    if (status == access_)
        return;
    access_ = status;
    emit accessChanged();
}

void MeetingPrep::requestAccess()
{
    readAccess();
    log(QStringLiteral("calendar access: ") + QString::number(access_));
    refresh();
}

void MeetingPrep::refresh()
{
    read({});
}

void MeetingPrep::read(std::function<void()> then)
{
    if (then)
        afterRead_.append(std::move(then));
    readAccess();
    if (access_ != fullAccess) {
        // Whatever is being read no longer counts.
        reading_ = 0;
        if (!agenda_.isEmpty() || !upcoming_.isEmpty())
            log(QStringLiteral("no calendar access (%1)").arg(access_));
        takeIn({}, {});
        for (const auto &waiting : std::exchange(afterRead_, {}))
            waiting();
        return;
    }
    const QDateTime current = now();
    readAt_ = current;
    const QDateTime from = current.addSecs(-kAgendaBackSeconds);
    QDateTime to = current.toLocalTime().date().addDays(2).startOfDay().toUTC();
    if (!to.isValid())
        to = current.addSecs(2 * 86400);
    const QDateTime soon = current.addSecs(kUpcomingSeconds);
    // Through tomorrow a big calendar holds thousands of events: they are
    // read, built and sorted on a worker.
    using Lists = std::pair<QList<PrepEvent>, QList<PrepEvent>>;
    const quint64 ticket = ++reads_;
    reading_ = ticket;
    auto *watcher = new QFutureWatcher<Lists>(this);
    connect(watcher, &QFutureWatcher<Lists>::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        if (ticket != reading_)
            return;
        reading_ = 0;
        const Lists lists = watcher->result();
        if (lists.first != agenda_)
            log(QStringLiteral("agenda: %1 events through tomorrow, %2 with people")
                    .arg(lists.first.size())
                    .arg(lists.second.size()));
        takeIn(lists.first, lists.second);
        for (const auto &waiting : std::exchange(afterRead_, {}))
            waiting();
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [source = sourceForWorkers(), from, to, soon] {
        Lists lists;
        lists.first = PrepEvent::agenda(source ? source(from, to) : QList<CalendarOccurrence>{});
        for (const PrepEvent &e : lists.first) {
            if (!e.attendees.isEmpty() && e.start < soon)
                lists.second.append(e);
        }
        return lists;
    }));
}

void MeetingPrep::takeIn(const QList<PrepEvent> &agenda, const QList<PrepEvent> &upcoming)
{
    if (agenda != agenda_) {
        agenda_ = agenda;
        emit agendaChanged();
    }
    if (upcoming != upcoming_) {
        upcoming_ = upcoming;
        emit upcomingChanged();
    }
}

void MeetingPrep::refreshWhenDue(std::function<void()> then)
{
    // Without news of changes the calendar is read at every pass. With it,
    // only when the news comes, the access or the day changes, or the
    // window of the next 12 hours has moved on by a while.
    const int before = access_;
    readAccess();
    const QDateTime current = now();
    if (!watched_ || access_ != before || !readAt_.isValid() || current < readAt_
        || readAt_.secsTo(current) >= kRereadSeconds || current.toLocalTime().date() != readAt_.toLocalTime().date())
        read(std::move(then));
    else if (reading_)
        afterRead_.append(std::move(then));  // a read under way: its answer first
    else
        then();
}

qint64 MeetingPrep::waitForNextTick() const
{
    const QDateTime current = now();
    return std::clamp<qint64>(current.msecsTo(nextTick(upcoming_, current, readAt_, watched_)), 0, kLongestWaitMs);
}

QDateTime MeetingPrep::nextTick(const QList<PrepEvent> &upcoming, const QDateTime &now, const QDateTime &readAt,
                                bool watched)
{
    const QDateTime soon = now.addMSecs(kTickMs);
    if (!watched || !readAt.isValid())
        return soon;
    QDateTime next = std::min(readAt.addSecs(kRereadSeconds), now.toLocalTime().date().addDays(1).startOfDay().toUTC());
    for (const PrepEvent &event : upcoming) {
        if (!event.start.isValid())
            continue;
        // The brief's window opens first and closes last of the three.
        const double t = double(now.msecsTo(event.start)) / 1000.0;
        if (t > kBriefHigh)
            next = std::min(next, event.start.addMSecs(-qint64(kBriefHigh * 1000)));
        else if (t > kBriefLow)
            return soon;
    }
    return next <= now ? soon : next;
}

void MeetingPrep::tick()
{
    // The prep captures are gathered while the calendars are read: the
    // pass asks for both.
    briefsKnown();
    // With the calendars being read, the look at the meetings waits for them.
    refreshWhenDue([this] { pass(); });
    if (timer_ && !timer_->isActive())
        timer_->start(int(waitForNextTick()));
}

void MeetingPrep::pass()
{
    if (timer_)
        timer_->start(int(waitForNextTick()));
    if (!enabled())
        return;
    // Whether a meeting has its brief is known once the prep captures are
    // gathered as the library is now: the pass waits for them, so no brief
    // is written twice nor a meeting offered without its brief.
    if (!briefsKnown()) {
        if (!passAwaitsBriefs_)
            connect(this, &MeetingPrep::briefsChanged, this, [this] {
                passAwaitsBriefs_ = false;
                pass();
            }, Qt::SingleShotConnection);
        passAwaitsBriefs_ = true;
        return;
    }
    const QDateTime current = now();
    // A copy: offering a meeting hands control to the app, which may refresh.
    const QList<PrepEvent> events = upcoming_;
    // One brief at a time: a pass starts none while one is written, and
    // one at most (the next pass takes the next meeting).
    bool briefFree = preparing_.isEmpty();
    for (const PrepEvent &event : events) {
        if (!event.start.isValid() || !current.isValid())
            continue;
        const double t = double(current.msecsTo(event.start)) / 1000.0;
        const QString key = event.key();

        // While the agent is paused the meeting waits (the pause tries the
        // agent and says when it works again).
        if (briefFree && within(t, kBriefLow, kBriefHigh) && !attempted_.contains(key) && !brief(event)
            && AgentPause::shared().mayRun(AIProvider::preferred(), briefRunner(), retryTick())) {
            briefFree = false;
            attempted_.insert(key);
            // The brief starts once this pass is over; a failed one is not
            // retried, unless its agent failed as it would for every meeting.
            QMetaObject::invokeMethod(
                this,
                [this, event] {
                    if (startBrief)
                        startBrief(event);
                    else
                        prepare(event);
                },
                Qt::QueuedConnection);
        }
        if (within(t, kOfferLow, kOfferHigh) && !shown_.contains(key)) {
            if (const auto capture = brief(event)) {
                shown_.insert(key);
                offer(event, capture);
            }
        }
        if (within(t, kStartLow, kStartHigh) && !prompted_.contains(key)) {
            prompted_.insert(key);
            const std::optional<MeetingOffer> showing = shownOffer ? shownOffer() : std::nullopt;
            if (!showing || showing->event.key() != key)
                offer(event, brief(event));
        }
    }
}

void MeetingPrep::offer(const PrepEvent &event, const std::optional<CaptureRecord> &brief)
{
    if (!presentMeeting)
        return;
    MeetingOffer offer{event, std::nullopt};
    if (brief)
        offer.briefID = brief->id();
    presentMeeting(offer);
}

QList<PrepEvent> MeetingPrep::nextEvents(int limit)
{
    refresh();
    const QDateTime current = now();
    QList<PrepEvent> events;
    for (const PrepEvent &e : upcoming_) {
        if (events.size() >= limit)
            break;
        if (e.end > current)
            events.append(e);
    }
    return events;
}

std::optional<PrepEvent> MeetingPrep::eventNow()
{
    refresh();
    return eventNow(upcoming_, now());
}

std::optional<PrepEvent> MeetingPrep::eventNow(const QList<PrepEvent> &upcoming, const QDateTime &now)
{
    std::optional<PrepEvent> best;
    qint64 bestDistance = 0;
    for (const PrepEvent &e : upcoming) {
        if (e.start.addSecs(-kNowLeadSeconds) > now || e.end < now)
            continue;
        const qint64 distance = std::llabs(now.secsTo(e.start));
        if (!best || distance < bestDistance) {
            best = e;
            bestDistance = distance;
        }
    }
    return best;
}

void MeetingPrep::setPreparing(const QString &key, bool on)
{
    if (on == preparing_.contains(key))
        return;
    if (on)
        preparing_.insert(key);
    else
        preparing_.remove(key);
    emit preparingChanged();
}
