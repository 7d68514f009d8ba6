/*
 * Finds the words of a search in a text, ignoring case and accents, and renders the hits as marked
 * HTML. marked() asks ranges() for sorted, separate stretches and wraps them; ranges() gets its
 * words from terms(), folds text and words alike, searches the folded copy and maps hits back
 * through the offsets stored with it. Offsets count UTF-16 units of the original text.
 */
#include "ui/core/highlight.h"

#include "library/text_utils.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace Highlight {

namespace {

// Text folded for matching: decomposed, without combining marks, case-folded;
// with, for each folded unit, where its character starts and ends in the
// original text (the end taking in any marks dropped after it).
struct Folded
{
    QString text;
    QList<qsizetype> from;
    QList<qsizetype> to;
};

Folded fold(const QString &original)
{
    // The three lists grow together, so index k in text has its source at from[k] to to[k]. A
    // precomposed "É" at 0 gives "e" with 0 and 1; a plain "e" followed by a combining accent
    // gives "e" with 0 and 2.
    Folded folded;
    qsizetype i = 0;
    while (i < original.size()) {
        const qsizetype start = i;
        char32_t code = original.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < original.size() && original.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(original.at(i), original.at(i + 1));
            i += 2;
        } else {
            ++i;
        }
        const QString piece = QString::fromUcs4(&code, 1).normalized(QString::NormalizationForm_D);
        bool added = false;
        for (const QChar c : piece) {
            if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing ||
                c.category() == QChar::Mark_SpacingCombining)
                continue;
            for (const QChar lower : QString(c).toCaseFolded()) {
                folded.text.append(lower);
                folded.from.append(start);
                folded.to.append(i);
                added = true;
            }
        }
        // Holds only if the previous character ended exactly here. A second mark joins too,
        // because the first one moved that end forward. A mark at the very start of the text has
        // nothing to join and is dropped.
        if (!added && !folded.to.isEmpty() && folded.to.last() == start) {
            // A mark on its own: it belongs to the character before it.
            for (qsizetype k = folded.to.size() - 1; k >= 0 && folded.to[k] == start; --k)
                folded.to[k] = i;
        }
    }
    return folded;
}

QString foldTerm(const QString &term) { return fold(term).text; }

} // namespace

QStringList terms(const QString &search)
{
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList out;
    for (const QString &piece : search.toLower().split(space, Qt::SkipEmptyParts)) {
        if (TextUtils::graphemeCount(piece) >= 2)
            out.append(piece);
    }
    return out;
}

QList<Range> ranges(const QString &text, const QString &search)
{
    const QStringList list = terms(search);
    if (list.isEmpty() || text.isEmpty())
        return {};
    const Folded folded = fold(text);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    QList<Range> found;
    for (const QString &term : list) {
        const QString needle = foldTerm(term);
        // A term made only of combining marks folds to nothing. An empty needle would match
        // without moving position on, and the loop below would not end.
        if (needle.isEmpty())
            continue;
        qsizetype position = 0;
        while (true) {
            const qsizetype at = folded.text.indexOf(needle, position);
            if (at < 0)
                break;
            // Moves past the whole hit even if it is rejected below: "aa" in "aaa" is found once,
            // at 0.
            position = at + needle.size();
            const qsizetype start = folded.from[at];
            const qsizetype end = folded.to[position - 1];
            // Both ends must fall between whole characters of the text.
            characters.setPosition(start);
            const bool startOk = characters.isAtBoundary();
            characters.setPosition(end);
            if (startOk && characters.isAtBoundary() && end > start)
                found.append({start, end - start});
        }
    }
    std::sort(found.begin(), found.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
    QList<Range> merged;
    for (const Range &r : found) {
        // Touching ranges join as well: {0, 2} and {2, 2} become {0, 4}. Taking the larger end
        // keeps a short range inside a longer one from cutting it.
        if (!merged.isEmpty() && r.start <= merged.last().start + merged.last().length) {
            Range &last = merged.last();
            last.length = std::max(last.start + last.length, r.start + r.length) - last.start;
        } else {
            merged.append(r);
        }
    }
    return merged;
}

QString marked(const QString &text, const QString &search)
{
    QString html;
    qsizetype at = 0;
    for (const Range &r : ranges(text, search)) {
        // Each piece is cut first and escaped afterwards, since the ranges count units of the
        // unescaped text.
        html += text.mid(at, r.start - at).toHtmlEscaped();
        html += QStringLiteral("<span style=\"background-color: rgba(255, 204, 0, 115)\">");
        html += text.mid(r.start, r.length).toHtmlEscaped();
        html += QStringLiteral("</span>");
        at = r.start + r.length;
    }
    html += text.mid(at).toHtmlEscaped();
    return html;
}

} // namespace Highlight
