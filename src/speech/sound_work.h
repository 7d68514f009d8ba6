#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <utility>

// Every call into the sound server may wait for it: connecting, reading its
// sources and sinks, and opening a stream each take seconds when the server
// is slow or gone. None of them runs on the main thread. SoundWork::run does
// the work on threads kept for it and hands the result to `done` on the main
// thread; when `context` is gone by then, `orphaned` gets the result instead
// (to close a stream nobody wants any more), also on the main thread.
namespace SoundWork {

QThreadPool &pool();

struct Ignore
{
    template <typename T> void operator()(T &&) const {}
};

template <typename Work, typename Done, typename Orphaned = Ignore>
void run(QObject *context, Work work, Done done, Orphaned orphaned = {})
{
    QPointer<QObject> guard(context);
    // Moved, not copied: what the work holds is let go of where it runs.
    pool().start([guard, work = std::move(work), done = std::move(done), orphaned = std::move(orphaned)]() mutable {
        auto result = std::make_shared<decltype(work())>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, orphaned, result]() mutable {
                if (guard)
                    done(std::move(*result));
                else
                    orphaned(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

// Does `work` on the threads kept for it, then `then` (when set) on the
// main thread.
template <typename Work>
void runThen(Work work, std::function<void()> then)
{
    run(
        QCoreApplication::instance(),
        [work = std::move(work)]() mutable {
            work();
            return true;
        },
        [then = std::move(then)](bool) {
            if (then)
                then();
        });
}

// Lets go of an object whose destructor waits for the sound server, off the
// main thread.
void release(std::shared_ptr<void> object);

} // namespace SoundWork
