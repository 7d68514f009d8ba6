#pragma once
#include "assistants/assistant_hooks.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QTimer;

// Once a day, from a chosen minute of the day on ("promiseRemindersMinute",
// 09:00 unless changed), shows the user's own promises that are due today or
// late. The first look comes 20 s after launch, then one every 2 minutes; the
// day is marked done ("promiseRemindersLastDay") whether or not anything was
// due. One instance, main thread.
class PromiseReminder : public QObject
{
    Q_OBJECT
public:
    static PromiseReminder &shared();
    static void resetShared();

    AssistantHooks hooks;
    // Shows promises by id in the pill, or keeps them in its inbox.
    std::function<void(const QStringList &ids)> presentPromises;

    // Launch: the 120 s timer, and the first tick 20 s from now.
    void start();
    // The daily look (public for tests).
    void tick();
    // The settings' "show now": due, soon and waiting promises, or "Nothing
    // due." Reads and writes none of the settings.
    void remindNow();

    bool isEnabled() const;
    int minute() const;

private:
    PromiseReminder() = default;
    QTimer *timer_ = nullptr;
};
