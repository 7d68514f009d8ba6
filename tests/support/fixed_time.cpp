/*
 * Builds local date-times, and sets up and tears down the shared memory store over a temporary
 * home.
 */
#include "fixed_time.h"

#include "library/memory_clock.h"
#include "memory/memory_store.h"

namespace TestSupport {

QDateTime at(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

void MemoryFixture::startMemory(std::optional<QDateTime> now)
{
    if (now)
        MemoryClock::setFixed(*now);
    home = std::make_unique<TempHome>();
    store = &MemoryStore::shared();
    store->bootstrap();
}

void MemoryFixture::stopMemory()
{
    // The store goes before the home it was bootstrapped in.
    MemoryStore::resetShared();
    store = nullptr;
    home.reset();
    MemoryClock::setFixed(std::nullopt);
}

} // namespace TestSupport
