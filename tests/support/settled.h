#pragma once
// The end of work that reports back on this thread's event loop.
#include <QFuture>
#include <QTest>

namespace TestSupport {

// Runs the events until the future has ended (at most 20 s), then gives its
// result; a default value when it did not end.
template <typename T>
T settled(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 20000))
        return T();
    return future.result();
}

} // namespace TestSupport
