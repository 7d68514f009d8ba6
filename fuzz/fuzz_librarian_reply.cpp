// The librarian agent's reply: free text around one JSON object.
#include "fuzz_support.h"
#include "memory/librarian_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto ops = LibrarianOps::decode(Fuzz::text(data, size));
    if (!ops)
        return 0;
    // What the keys say comes back from their JSON form unchanged.
    const auto again = LibrarianOps::fromJson(ops->toJson());
    Fuzz::check(again && *again == *ops, "a decoded reply reads back from its JSON form");
    return 0;
}
