/*
 * Keeps a queue of work and a time stamp of the last activity. An event filter on the whole
 * application renews the stamp, while a single-shot timer calls check(), which either sleeps for
 * the time still missing or runs one piece. Input never touches the timer: a wake that comes too
 * early finds time left and sets it again.
 */
#include "app/rest_gate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <utility>

namespace {
qint64 monotonicMs()
{
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

// What a person does to the app's windows, and a window coming on screen.
bool isActivity(QObject *watched, QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::InputMethod:
        return true;
    case QEvent::Show:
    case QEvent::Expose:
        // Only native windows count, so a widget or item shown inside a window that is already
        // open does not.
        return watched->isWindowType();
    default:
        return false;
    }
}
} // namespace

RestGate::RestGate(int quiet, Clock clock, QObject *parent)
    : QObject(parent)
    , quiet(quiet)
    , clock_(clock ? std::move(clock) : Clock(&monotonicMs))
{
    lastActivity_ = clock_();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RestGate::check);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

RestGate::~RestGate()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

RestGate &RestGate::shared()
{
    static auto *instance = new RestGate(2000, {}, QCoreApplication::instance());  // lives as long as the app
    return *instance;
}

void RestGate::setClock(Clock clock)
{
    clock_ = clock ? std::move(clock) : Clock(&monotonicMs);
    lastActivity_ = clock_();
}

void RestGate::whenAtRest(QObject *context, std::function<void()> work)
{
    waiting_.append({context, std::move(work)});
    wake(0);
}

void RestGate::stir()
{
    lastActivity_ = clock_();
}

bool RestGate::atRest() const
{
    return clock_() - lastActivity_ >= quiet && !(busy && busy());
}

void RestGate::check()
{
    waiting_.removeIf([](const Piece &piece) { return !piece.context; });
    if (waiting_.isEmpty())
        return;
    // Being busy renews the stamp, so the full quiet time is left and the gate looks again after
    // that long.
    if (busy && busy())
        stir();
    // With quiet at 2000 and the last activity 500 ms ago, 1500 is left.
    const qint64 left = quiet - (clock_() - lastActivity_);
    if (left > 0) {
        wake(int(left));
        return;
    }
    // Removed from the queue before it runs, since the work may itself call whenAtRest().
    const Piece piece = waiting_.takeFirst();
    piece.work();
    if (!waiting_.isEmpty())
        wake(0);
}

void RestGate::wake(int in)
{
    // A wake can be brought forward but not put off.
    if (!timer_.isActive() || timer_.remainingTime() > in)
        timer_.start(in);
}

bool RestGate::eventFilter(QObject *watched, QEvent *event)
{
    if (isActivity(watched, event->type()))
        lastActivity_ = clock_();
    return false;
}
