#pragma once
#include <QElapsedTimer>
#include <QObject>

// How long the main loop waited for events past a given time. A lateness
// probe's tick can be late because the main thread was busy, or blocked in a
// call (its own lateness), or because the loop was waiting for events and
// the machine woke it late (a virtual machine's timers do, by 10 ms and
// more): the loop says when it begins to wait, and the first event handled
// after that ends the wait. Main thread only.
class LoopWaits : public QObject
{
public:
    // Times are nanoseconds of `clock`, which must be running and outlive this.
    explicit LoopWaits(const QElapsedTimer &clock, QObject *parent = nullptr);
    // How long the loop waited since the last call, counting only what came
    // after the `since` given then; from now on, after `since`.
    qint64 take(qint64 since);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;

    const QElapsedTimer &clock_;
    bool waiting_ = false;
    qint64 began_ = 0;
    qint64 since_ = 0;
    qint64 waited_ = 0;
};
