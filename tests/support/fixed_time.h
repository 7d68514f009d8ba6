#pragma once
// For tests that read and write dates: local moments, and the shared memory
// store over a fresh home with its clock pinned.
#include "testsupport.h"

#include <QDateTime>

#include <memory>
#include <optional>

class MemoryStore;

namespace TestSupport {

// y-m-d h:min, local time.
QDateTime at(int y, int m, int d, int h = 0, int min = 0);

// A fresh home with the shared memory store bootstrapped in it. Test classes
// inherit it and call startMemory() in init() and stopMemory() in cleanup().
class MemoryFixture
{
public:
    // Pins the memory clock to `now` when given.
    void startMemory(std::optional<QDateTime> now = std::nullopt);
    // Resets the store, the home and the memory clock.
    void stopMemory();

    std::unique_ptr<TempHome> home;
    MemoryStore *store = nullptr;
};

} // namespace TestSupport
