#pragma once
#include "assistants/assistant_hooks.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>

class QTimer;

// Once a day, from a chosen minute of the day on ("promiseRemindersMinute",
// 09:00 unless changed), shows the user's own promises that are due today or
// late. The first look comes 20 s after launch, then one at the day's minute
// (today's until the day is marked, else tomorrow's), at most five minutes
// apart; the day is marked done ("promiseRemindersLastDay") whether or not
// anything was due. One instance, main thread.
class PromiseReminder : public QObject
{
    Q_OBJECT
public:
    static PromiseReminder &shared();
    static void resetShared();

    AssistantHooks hooks;
    // Shows promises by id in the pill, or keeps them in its inbox.
    std::function<void(const QStringList &ids)> presentPromises;

    // Launch: the first tick 20 s from now; each tick sets the next.
    void start();
    // The daily look (public for tests).
    void tick();
    // When the look after one at `now` is due: the day's minute, today's
    // when `lastDay` is not today, else tomorrow's; invalid when reminders
    // are off or the minute is never reached.
    static QDateTime nextLook(const QDateTime &now, bool enabled, int minute, const QString &lastDay);
    // The settings' "show now": due, soon and waiting promises, or "Nothing
    // due.", once a worker has looked through them. Reads and writes none of
    // the settings.
    void remindNow();

    bool isEnabled() const;
    int minute() const;

private:
    PromiseReminder() = default;
    // Sets the timer for the next look, once the launch's look has been.
    void plan();
    void look();
    QTimer *timer_ = nullptr;
    bool lookedOnce_ = false;
};
