#pragma once
// How late the main loop runs: a 1 ms timer that notes how late each of its
// ticks comes. The benchmarks that measure stalls of the main thread share it.
//
// A tick can come late for two reasons: the main thread was busy (or blocked
// in a call) when it was due, or the loop was asleep waiting for events and
// the machine woke it late (a virtual machine's timers do, by 10 ms and more
// with nothing running). The probe tells them apart: the loop says when it
// is about to wait for events, and the first event handled after that is
// when it went on. The time it waited after the tick was due is the
// machine's; the rest of the lateness is the thread's own.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

class LatenessProbe : private QObject
{
public:
    LatenessProbe()
    {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(1);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 due = last_ + 1'000'000;
            const double late = std::max(0.0, (now - due) / 1e6);
            const double own = std::max(0.0, (now - due - waited_) / 1e6);
            waited_ = 0;
            worst_ = std::max(worst_, late);
            worstOwn_ = std::max(worstOwn_, own);
            if (phase_)
                *phase_ = std::max(*phase_, own);
            last_ = now;
        });
        if (auto *dispatcher = QThread::currentThread()->eventDispatcher())
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                asleep_ = true;
                blocked_ = clock_.isValid() ? clock_.nsecsElapsed() : 0;
            });
        // An application's filter sees every event of the main thread.
        QCoreApplication::instance()->installEventFilter(this);
    }

    void start()
    {
        clock_.start();
        last_ = 0;
        waited_ = 0;
        asleep_ = false;
        tick_.start();
    }
    void stop() { tick_.stop(); }
    // The longest lateness since start(), in milliseconds.
    double worst() const { return worst_; }
    // The longest part of a lateness that the main thread itself spent,
    // awake (busy, or blocked in a call).
    double worstOwn() const { return worstOwn_; }
    // From now on each lateness of the thread's own also raises `*phase`
    // (none: stop doing so).
    void notePhase(double *phase) { phase_ = phase; }

private:
    bool eventFilter(QObject *, QEvent *) override
    {
        if (asleep_ && clock_.isValid()) {
            asleep_ = false;
            const qint64 due = last_ + 1'000'000;
            waited_ += std::max<qint64>(0, clock_.nsecsElapsed() - std::max(blocked_, due));
        }
        return false;
    }

    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    bool asleep_ = false;
    qint64 blocked_ = 0;  // when the loop last began to wait
    qint64 waited_ = 0;   // how long it waited since the tick was due
    double worst_ = 0;
    double worstOwn_ = 0;
    double *phase_ = nullptr;
};
