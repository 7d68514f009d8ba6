#include "assistants/promise_reminder.h"

#include "library/app_log.h"
#include "library/due_wake.h"
#include "library/memory_clock.h"
#include "library/settings.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "memory/memory_store.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent>

#include <memory>

namespace {

const QString kEnabled = QStringLiteral("promiseRemindersEnabled");
const QString kMinute = QStringLiteral("promiseRemindersMinute");
const QString kLastDay = QStringLiteral("promiseRemindersLastDay");

std::unique_ptr<PromiseReminder> &slot()
{
    static std::unique_ptr<PromiseReminder> instance;
    return instance;
}

QStringList ids(const QList<PromiseItem> &promises)
{
    QStringList list;
    for (const PromiseItem &p : promises)
        list << p.id;
    return list;
}

} // namespace

PromiseReminder &PromiseReminder::shared()
{
    if (!slot())
        slot().reset(new PromiseReminder());
    return *slot();
}

void PromiseReminder::resetShared()
{
    slot().reset();
}

bool PromiseReminder::isEnabled() const
{
    return Settings::shared().flagOrDefault(kEnabled);
}

int PromiseReminder::minute() const
{
    return Settings::shared().integerOrDefault(kMinute);
}

void PromiseReminder::start()
{
    if (timer_)
        return;
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &PromiseReminder::tick);
    timer_->start(20 * 1000);
    // The switch and the minute move the next look; the day is written only here.
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString &key) {
        if (key == kEnabled || key == kMinute)
            plan();
    });
}

QDateTime PromiseReminder::nextLook(const QDateTime &now, bool enabled, int minute, const QString &lastDay)
{
    if (!enabled)
        return {};
    const QDate today = now.toLocalTime().date();
    return DueWake::atMinute(lastDay == TextUtils::dayStamp(today) ? today.addDays(1) : today, minute);
}

void PromiseReminder::plan()
{
    // Until the launch's look has been, that look comes first.
    if (!timer_ || !lookedOnce_)
        return;
    const QDateTime now = hooks.now();
    const QDateTime due = nextLook(now, isEnabled(), minute(), Settings::shared().string(kLastDay));
    if (due.isValid())
        DueWake::startFor(*timer_, now, due);
    else
        timer_->stop();
}

void PromiseReminder::tick()
{
    lookedOnce_ = true;
    look();
    plan();
}

void PromiseReminder::look()
{
    if (!isEnabled())
        return;
    const QDateTime now = hooks.now();
    const QTime time = now.toLocalTime().time();
    const QString today = TextUtils::dayStamp(now.toLocalTime().date());
    if (time.hour() * 60 + time.minute() < minute())
        return;
    if (Settings::shared().string(kLastDay) == today)
        return;
    const QList<PromiseItem> due = MemoryStore::shared().duePromises(false);
    Settings::shared().setValue(kLastDay, today);
    if (due.isEmpty())
        return;
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("promises"),
                  QStringLiteral("reminding about %1 promises").arg(due.size()));
    if (presentPromises)
        presentPromises(ids(due));
}

void PromiseReminder::remindNow()
{
    // Every promise is looked at: on a worker, from a copy of the list.
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QStringList due = watcher->result();
        if (due.isEmpty()) {
            hooks.message(QStringLiteral("Nothing due. You're all caught up."), false, 4);
            return;
        }
        if (presentPromises)
            presentPromises(due);
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [all = MemoryStore::shared().promises(),
                                                           day = MemoryClock::now().date()] {
        return ids(MemoryStore::dueAmong(all, day, true));
    }));
}
