#pragma once
#include <QObject>

#include <functional>
#include <map>

// Delayed calls on the main thread, measured on a monotonic clock. The app uses
// QtScheduler; tests use a scheduler whose time they move by hand.
class Scheduler
{
public:
    virtual ~Scheduler() = default;
    // Runs fn once after `seconds`; the returned id cancels it.
    virtual quint64 after(double seconds, std::function<void()> fn) = 0;
    virtual void cancel(quint64 id) = 0;
    // Seconds on the scheduler's monotonic clock.
    virtual double now() const;
};

class QtScheduler : public QObject, public Scheduler
{
public:
    quint64 after(double seconds, std::function<void()> fn) override;
    void cancel(quint64 id) override;

private:
    std::map<quint64, class QTimer *> timers_;
    quint64 next_ = 1;
};
