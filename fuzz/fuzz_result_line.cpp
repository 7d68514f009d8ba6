// The "RESULT:" line an agent ends a work-app action with.
#include "fuzz_support.h"
#include "agents/action_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ActionRunner::report(Fuzz::text(data, size));
    return 0;
}
