// The credential masking of imported chats, on any text: it never crashes
// or hangs, masked text masks to itself, and nothing but secrets changes
// length in ways a mask cannot explain (every change is a mask).
#include "assistants/redact.h"
#include "fuzz_support.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    const QString once = Redact::secrets(text);
    Fuzz::check(Redact::secrets(once) == once, "masking masked text changes it");
    // Without its masks the result is a piece-by-piece subsequence of the
    // text: what was not masked is kept in order.
    static const QRegularExpression masks(QStringLiteral("\\[hidden(?: key| token| private key)?\\]"));
    QString rest = once;
    rest.remove(masks);
    qsizetype at = 0;
    for (const QChar c : rest) {
        at = text.indexOf(c, at);
        Fuzz::check(at >= 0, "the result holds text that was not in the input");
        ++at;
    }
    return 0;
}
