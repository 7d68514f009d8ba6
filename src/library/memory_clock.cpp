/*
 * Keeps an optional pinned moment in one static slot: setFixed() fills or empties it, and now()
 * prefers it, in local time, to the system clock.
 */
#include "library/memory_clock.h"

namespace {
std::optional<QDateTime> &fixedSlot()
{
    static std::optional<QDateTime> slot;
    return slot;
}
} // namespace

namespace MemoryClock {

QDateTime now()
{
    if (const auto &fixed = fixedSlot())
        return fixed->toLocalTime();
    return QDateTime::currentDateTime();
}

void setFixed(std::optional<QDateTime> moment)
{
    fixedSlot() = std::move(moment);
}

} // namespace MemoryClock
