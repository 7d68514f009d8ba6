// Checklist lines of an agent's notes, read as action items.
#include "fuzz_support.h"
#include "agents/action_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDateTime madeOn(QDate(2025, 3, 5), QTime(10, 30), Qt::UTC);
    ActionItem::parse(Fuzz::text(data, size), madeOn);
    return 0;
}
