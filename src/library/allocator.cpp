#include "library/allocator.h"

#include <malloc.h>

namespace Allocator {

void setUp()
{
    ::mallopt(M_ARENA_MAX, 8);
    // Setting the bound also keeps it from moving.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

} // namespace Allocator
