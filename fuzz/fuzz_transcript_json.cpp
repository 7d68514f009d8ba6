// A capture's transcript.json as found on disk.
#include "fuzz_support.h"
#include "library/capture_record.h"
#include "library/context_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto segments = TranscriptSegment::decodeList(Fuzz::bytes(data, size));
    if (!segments)
        return 0;
    ContextLibrary::transcriptMarkdown(*segments, QStringLiteral("Title"));
    // What the library writes reads back, and writes the same bytes again.
    const QByteArray written = TranscriptSegment::encodeList(*segments);
    const auto back = TranscriptSegment::decodeList(written);
    Fuzz::check(back.has_value(), "a written transcript reads back");
    Fuzz::check(TranscriptSegment::encodeList(*back) == written, "a written transcript writes the same bytes again");
    return 0;
}
