#pragma once
#include <QDateTime>

#include <optional>

// The memory's idea of "now". Due dates, urgencies, labels and snooze days are
// all relative to it; tests pin it to a fixed moment.
namespace MemoryClock {

QDateTime now();

// Pins now() to a moment (tests and benchmarks); nullopt returns to the real clock.
void setFixed(std::optional<QDateTime> moment);

} // namespace MemoryClock
