#pragma once
#include "library/workers.h"

#include <QThreadPool>

#include <utility>

namespace Workers {

// Lets go of a large value on a worker: freeing thousands of items (a
// list's old rows, a parsed file's old items) would hold the calling thread
// for a frame. A value shared with another holder is only let go here.
template <typename T>
void freeElsewhere(T value)
{
    if (value.isEmpty() || !value.isDetached())
        return;
    pool()->start([old = std::move(value)] {});
}

} // namespace Workers
