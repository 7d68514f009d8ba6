// A capture's meta.json as found on disk.
#include "fuzz_support.h"
#include "library/capture_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto meta = CaptureMeta::decode(Fuzz::bytes(data, size));
    if (!meta)
        return 0;
    // What the library writes reads back, and writes the same bytes again.
    const QByteArray written = meta->encode();
    const auto back = CaptureMeta::decode(written);
    Fuzz::check(back.has_value(), "a written meta.json reads back");
    Fuzz::check(back->encode() == written, "a written meta.json writes the same bytes again");
    return 0;
}
