#pragma once

#include <QReadWriteLock>

#include <functional>
#include <memory>
#include <utility>

class QThreadPool;

// The pool the app's own background work runs on: scans of the library,
// parses of memory files, packing of tracks, reads for the views.
//
// Not Qt's global pool: Qt's painting splits large fills and image
// conversions over the global pool and waits for the pieces on the main
// thread, so a scan of every capture queued there held a frame for as long
// as the scan ran (seconds on a big library, on a machine of two cores).
// Tests wait for the app's work with Workers::pool()->waitForDone().
//
// Every pool of the app is made here, so that none is Qt's by mistake.
//
// Their threads run below the priority of the thread that made the pool
// (the main thread's, for the app's pools): when a worker and the main
// thread both want the processor, the main thread draws its frame first.
namespace Workers {

// How much lower a worker's priority is than its pool maker's (nice steps).
inline constexpr int kBelowMain = 10;

QThreadPool *pool();

// A pool of the caller's own, apart from the shared one: for work that must
// not wait behind the long jobs there, or that runs one piece at a time. At
// most `threads` run at once.
//
// This one belongs to the caller, and its end waits for what it started.
std::unique_ptr<QThreadPool> ownPool(int threads);
// This one lasts as long as the process and is not waited for at its end
// (a caller that needs that waits for it itself).
QThreadPool &lastingPool(int threads);

// The kernel's id of the calling thread, and the nice value of a thread.
int currentThreadID();
int niceOf(int threadID);
// Puts the calling thread below the main thread's priority, as the pools'
// threads are: for a thread made apart from the pools whose work takes a
// processor for long (a speech decoder's), which would otherwise inherit the
// priority of the main thread that started it and take turns with it.
void runBelowMain();

// The gate for the hooks an object hands to its work on a worker (a
// calendar reader the app or a test handed in): the work may still be
// queued, or under way, when the object goes, and what the hook holds of
// whoever made it may be gone by then. A hook called through the gate runs
// only while the gate is open; closing it waits for the calls under way, and
// a call after that returns an empty answer without calling the hook. The
// gate closes when its owner goes (a member, destroyed with it).
class HookGate
{
public:
    HookGate() = default;
    HookGate(const HookGate &) = delete;
    HookGate &operator=(const HookGate &) = delete;
    ~HookGate() { close(); }

    // `hook` as work on a worker may call it; empty when `hook` is.
    template<typename R, typename... Args>
    std::function<R(Args...)> guarded(std::function<R(Args...)> hook) const
    {
        if (!hook)
            return {};
        return [state = state_, hook = std::move(hook)](Args... args) -> R {
            QReadLocker calling(&state->lock);
            if (state->closed)
                return R{};
            return hook(std::forward<Args>(args)...);
        };
    }
    void close()
    {
        QWriteLocker closing(&state_->lock);
        state_->closed = true;
    }

private:
    struct State
    {
        QReadWriteLock lock{QReadWriteLock::Recursive};
        bool closed = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace Workers
