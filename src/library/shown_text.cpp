#include "library/shown_text.h"

#include "library/text_utils.h"

namespace ShownText {

QString cut(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // A user-perceived character rarely spans more than a few UTF-16 units:
    // the boundaries are looked for in a bounded head, never the whole text.
    const QString head = text.left(limit * 8 + 1);
    const QString kept = TextUtils::leftGraphemes(head, limit);
    if (kept.size() == text.size())
        return text;
    return kept + QStringLiteral("…");
}

} // namespace ShownText
