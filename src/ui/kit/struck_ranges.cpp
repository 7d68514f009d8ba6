/*
 * Gathers the struck runs of a text document, then clears them and reports where they were. The
 * clearing is lasting, so a second call on the same content returns nothing.
 */
#include "ui/kit/struck_ranges.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

StruckRanges &StruckRanges::shared()
{
    static StruckRanges instance;
    return instance;
}

QVariantList StruckRanges::take(QQuickTextDocument *document) const
{
    QTextDocument *text = document ? document->textDocument() : nullptr;
    if (!text)
        return {};
    QList<std::pair<int, int>> runs;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().fontStrikeOut())
                continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            // Fragments split where any format changes, so a struck 3–8 followed by a struck, bold
            // 8–12 is joined into 3–12.
            if (!runs.isEmpty() && runs.last().second == start)
                runs.last().second = end;
            else
                runs.append({start, end});
        }
    QVariantList out;
    if (runs.isEmpty())
        return out;
    // Only the strike-out is set in this format, so merging it leaves weight, colour and links
    // alone. It waits until the walk is over because it can change the fragments being walked.
    QTextCharFormat plain;
    plain.setFontStrikeOut(false);
    QTextCursor cursor(text);
    for (const auto &[start, end] : runs) {
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(plain);
        out << start << end;
    }
    return out;
}
