/*
 * Compares two texts word by word and writes each side as rich text with its removed or inserted
 * words marked. The constructor splits both texts into runs of space and non-space, gives equal
 * tokens equal numbers and lets EditScript flag the edits. oldPieces() and newPieces() cut the
 * flagged tokens into pieces, for which richText() writes the HTML. When the search exceeds its
 * budget, the tokens are kept without marks. plainPieces() skips the comparison and cuts the text
 * directly.
 */
#include "dictation/text_diff.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace {

// Decides by the first code point alone, putting a surrogate pair together first. An empty string
// counts as not being space.
bool startsWithSpace(const QString &grapheme)
{
    const char32_t first = grapheme.isEmpty() ? 0 : grapheme.at(0).isHighSurrogate() && grapheme.size() > 1
                                                         ? QChar::surrogateToUcs4(grapheme.at(0), grapheme.at(1))
                                                         : grapheme.at(0).unicode();
    return QChar::isSpace(first);
}

bool allSpace(const QString &token)
{
    return !token.isEmpty() && startsWithSpace(token);  // tokens are one class throughout
}

// Myers' shortest edit script in linear space: the middle snake of each
// stretch splits it in two, recursively, so memory stays proportional to the
// texts whatever the number of edits. Tokens are compared as integers.
// `budget` bounds the work of the whole search: a rewrite that differs
// everywhere would cost (N+M)·D steps, so the search gives up instead and
// the texts are shown without marks.
class EditScript
{
public:
    // Keeps references to both vectors, so they must outlive the object.
    EditScript(const std::vector<int> &a, const std::vector<int> &b, qint64 budget)
        : a_(a), b_(b), budget_(budget)
    {
        removed.assign(a.size(), false);
        inserted.assign(b.size(), false);
    }

    // False means the budget ran out. The flags are then only partly filled in, and the caller has
    // to discard them.
    bool run() { return compare(0, int(a_.size()), 0, int(b_.size())); }

    std::vector<bool> removed;
    std::vector<bool> inserted;

private:
    // Works on half-open ranges: aHigh and bHigh are one past the last token. The budget is shared
    // by all the recursive calls.
    bool compare(int aLow, int aHigh, int bLow, int bHigh)
    {
        // Common ends need no search.
        while (aLow < aHigh && bLow < bHigh && a_[size_t(aLow)] == b_[size_t(bLow)])
            ++aLow, ++bLow;
        // For 1 2 3 against 1 4 3 the two loops take off the 1 and the 3, so only 2 against 4 is
        // left to search.
        while (aLow < aHigh && bLow < bHigh && a_[size_t(aHigh - 1)] == b_[size_t(bHigh - 1)])
            --aHigh, --bHigh;
        // With one side used up, whatever remains of the other is purely removed or purely
        // inserted.
        if (aLow == aHigh || bLow == bHigh) {
            for (int i = aLow; i < aHigh; ++i)
                removed[size_t(i)] = true;
            for (int j = bLow; j < bHigh; ++j)
                inserted[size_t(j)] = true;
            return true;
        }
        int x = 0, y = 0;
        switch (middleSnake(aLow, aHigh, bLow, bHigh, x, y)) {
        case Split::found:
            // For 1 2 against 2 1 the split is at (2, 1). The left part, 1 2 against 2, flags the
            // 1 as removed; the right part, nothing against 1, flags that 1 as inserted; the 2 is
            // kept.
            return compare(aLow, x, bLow, y) && compare(x, aHigh, y, bHigh);
        // The searches ended without meeting, which means the stretches share no token, as with 2
        // against 4. Everything in both is an edit.
        case Split::none:
            for (int i = aLow; i < aHigh; ++i)
                removed[size_t(i)] = true;
            for (int j = bLow; j < bHigh; ++j)
                inserted[size_t(j)] = true;
            return true;
        case Split::overBudget:
            break;
        }
        return false;
    }

    enum class Split { found, none, overBudget };

    // Runs the search from both ends of the stretch until the paths meet;
    // (x, y) is then a point on an optimal path, strictly inside the stretch.
    Split middleSnake(int aLow, int aHigh, int bLow, int bHigh, int &outX, int &outY)
    {
        const int n = aHigh - aLow;
        const int m = bHigh - bLow;
        // Each search has to cover only half of the edits, rounded up: for 2 and 4 tokens that is
        // (2 + 4 + 1) / 2 = 3 rounds.
        const int maxD = (n + m + 1) / 2;
        const int offset = maxD;
        const int length = 2 * maxD + 2;
        // Each array holds, per diagonal k = x - y, the farthest x reached; offset shifts negative
        // diagonals to valid indexes, and -1 means not reached yet.
        forward_.assign(size_t(length), -1);
        backward_.assign(size_t(length), -1);
        // Lets round 0 start at x = 0, since its only diagonal reads the entry above itself.
        forward_[size_t(offset + 1)] = 0;
        backward_[size_t(offset + 1)] = 0;
        const int delta = n - m;
        // The length difference fixes whether the number of edits is odd or even, and so which
        // search can notice the meeting. With 5 and 4 tokens the difference is odd and the forward
        // loop tests for it; otherwise the backward loop does.
        const bool front = (delta % 2) != 0;
        int k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        const auto A = [&](int i) { return a_[size_t(aLow + i)]; };
        const auto B = [&](int j) { return b_[size_t(bLow + j)]; };
        for (int d = 0; d < maxD; ++d) {
            // A round visits up to d + 1 diagonals in each direction, so round 3 costs 4 + 4 = 8.
            // Steps along equal tokens are charged separately below.
            budget_ -= 2 * qint64(d) + 2;
            if (budget_ < 0)
                return Split::overBudget;
            // Diagonals go in steps of two, because after d edits only those with the same parity
            // as d can be reached.
            for (int k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const int k1Offset = offset + k1;
                // Continues from the neighbour that got farther. Coming from k + 1 keeps x and
                // inserts a token of b; coming from k - 1 adds one to x and removes a token of a.
                int x1 = (k1 == -d || (k1 != d && forward_[size_t(k1Offset - 1)] < forward_[size_t(k1Offset + 1)]))
                             ? forward_[size_t(k1Offset + 1)]
                             : forward_[size_t(k1Offset - 1)] + 1;
                int y1 = x1 - k1;
                const int from1 = x1;
                while (x1 < n && y1 < m && A(x1) == B(y1))
                    ++x1, ++y1;
                budget_ -= x1 - from1;
                forward_[size_t(k1Offset)] = x1;
                // A path that left the grid on either side is finished, and later rounds skip the
                // diagonals beyond it.
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    // The same diagonal as the backward search numbers it from the far corner. The
                    // paths meet when the forward x reaches the backward one, counted from the
                    // start.
                    const int k2Offset = offset + delta - k1;
                    if (k2Offset >= 0 && k2Offset < length && backward_[size_t(k2Offset)] != -1 &&
                        x1 >= n - backward_[size_t(k2Offset)]) {
                        outX = aLow + x1;
                        outY = bLow + y1;
                        return Split::found;
                    }
                }
            }
            // The mirror of the loop above, with x2 and y2 counting tokens from the ends. It runs
            // second, so its test sees the forward positions of this same round.
            for (int k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const int k2Offset = offset + k2;
                int x2 = (k2 == -d || (k2 != d && backward_[size_t(k2Offset - 1)] < backward_[size_t(k2Offset + 1)]))
                             ? backward_[size_t(k2Offset + 1)]
                             : backward_[size_t(k2Offset - 1)] + 1;
                int y2 = x2 - k2;
                const int from2 = x2;
                while (x2 < n && y2 < m && A(n - x2 - 1) == B(m - y2 - 1))
                    ++x2, ++y2;
                budget_ -= x2 - from2;
                backward_[size_t(k2Offset)] = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const int k1Offset = offset + delta - k2;
                    if (k1Offset >= 0 && k1Offset < length && forward_[size_t(k1Offset)] != -1) {
                        const int x1 = forward_[size_t(k1Offset)];
                        // Takes y back from the stored x: y = x - k, where k is k1Offset - offset.
                        const int y1 = offset + x1 - k1Offset;
                        if (x1 >= n - x2) {
                            outX = aLow + x1;
                            outY = bLow + y1;
                            return Split::found;
                        }
                    }
                }
            }
        }
        return Split::none;
    }

    const std::vector<int> &a_;
    const std::vector<int> &b_;
    qint64 budget_;
    std::vector<int> forward_;
    std::vector<int> backward_;
};

QList<TextDiff::Token> marked(const QStringList &tokens, const std::vector<bool> &edits)
{
    QList<TextDiff::Token> out;
    out.reserve(tokens.size());
    // Blanks stay unmarked even where they changed, so colour appears only on words.
    for (int i = 0; i < tokens.size(); ++i)
        out.append({tokens.at(i), edits[size_t(i)] && !allSpace(tokens.at(i))});
    return out;
}

// `strike`: the marked tokens' ranges go into the piece's strike list.
TextDiff::Piece richText(const QList<TextDiff::Token> &tokens, const QString &markOpen, bool strike = false)
{
    TextDiff::Piece piece;
    QString body;
    int position = 0;  // in the text's document, where each line break is one
    for (const TextDiff::Token &token : tokens) {
        // Line breaks as <br>: a raw one would start a paragraph that takes
        // the style of the word before it.
        QString escaped = token.text.toHtmlEscaped();
        // Comes before the single characters, or a Windows line ending would become two breaks.
        // All breaks go in after the escaping, which would otherwise turn the tags into visible
        // text.
        escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        for (const QChar br : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029)})
            escaped.replace(br, QLatin1String("<br>"));
        // Counts positions as the document has them, not as the HTML does: "a\r\nb" has four
        // characters but takes three positions.
        const int length = int(token.text.size() - token.text.count(QLatin1String("\r\n")));
        // A flat list of start and end pairs: a marked three-letter word at position 4 adds 4 and
        // 7. Positions begin at 0 again in each piece.
        if (token.marked && strike)
            piece.struck << position << position + length;
        position += length;
        body += token.marked ? markOpen + escaped + QStringLiteral("</span>") : escaped;
    }
    piece.text = QStringLiteral("<div style=\"white-space: pre-wrap;\">") + body + QStringLiteral("</div>");
    return piece;
}

// Red; the line through is drawn by the view over the piece's strike ranges.
const QString removedOpen = QStringLiteral("<span style=\"color: #bf382b;\">");

QString insertedOpen(const QColor &accent)
{
    // The accent at 16 % over the panel's white paper.
    const auto mix = [](int c) { return int(c * 0.16 + 255 * 0.84 + 0.5); };
    // Adding 0.5 before the cut to int rounds to the nearest value: a channel of 53 gives 8.48 +
    // 214.2 + 0.5, so 223.
    const QColor behind(mix(accent.red()), mix(accent.green()), mix(accent.blue()));
    return QStringLiteral("<span style=\"background-color: %1;\">").arg(behind.name());
}

// At most n characters of the text's start, never half a surrogate pair.
qsizetype cutAt(const QString &text, qsizetype n)
{
    if (n >= text.size())
        return text.size();
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    // At least 1, so that a loop which removes the returned length always moves forward.
    return std::max<qsizetype>(n, 1);
}

QList<TextDiff::Piece> pieces(const QList<TextDiff::Token> &tokens, const QString &markOpen, bool strike,
                              qsizetype limit)
{
    QList<TextDiff::Piece> out;
    QList<TextDiff::Token> current;
    qsizetype currentChars = 0;
    qsizetype total = 0;
    // Ends the current piece if it holds anything, so two flushes in a row add no empty piece.
    const auto flush = [&] {
        if (!current.isEmpty())
            out.append(richText(current, markOpen, strike));
        current.clear();
        currentChars = 0;
    };
    for (const TextDiff::Token &token : tokens) {
        if (total >= limit)
            break;
        TextDiff::Token rest = token;
        // The token that crosses the limit is shortened instead of dropped, and the test above
        // ends the loop on the next turn.
        if (total + rest.text.size() > limit)
            rest.text.truncate(cutAt(rest.text, limit - total));
        total += rest.text.size();
        // A word longer than a piece fills pieces of its own.
        while (rest.text.size() > TextDiff::kPieceChars) {
            // Closes what came before, so the long word starts in a piece of its own. Each part
            // repeats the mark, as a span cannot reach across pieces.
            flush();
            const qsizetype n = cutAt(rest.text, TextDiff::kPieceChars);
            current.append({rest.text.left(n), rest.marked});
            flush();
            rest.text.remove(0, n);
        }
        current.append(rest);
        currentChars += rest.text.size();
        const bool space = allSpace(rest.text);
        const bool lineBreak = space && (rest.text.contains(QLatin1Char('\n')) || rest.text.contains(QLatin1Char('\r'))
                                         || rest.text.contains(QChar(0x2028)) || rest.text.contains(QChar(0x2029)));
        // Pieces end only after space, so a piece may run past kPieceChars until the next space
        // token comes. A line break ends it at any length.
        if (lineBreak || (space && currentChars >= TextDiff::kPieceChars))
            flush();
    }
    flush();
    return out;
}

} // namespace

QVariantMap TextDiff::Piece::toMap() const
{
    QVariantList ranges;
    for (const int position : struck)
        ranges << position;
    return {{QStringLiteral("text"), text}, {QStringLiteral("struck"), ranges}};
}

QList<TextDiff::Piece> TextDiff::oldPieces(qsizetype limit) const
{
    return pieces(old_, removedOpen, true, limit);
}

QList<TextDiff::Piece> TextDiff::newPieces(const QColor &accent, qsizetype limit) const
{
    return pieces(new_, insertedOpen(accent), false, limit);
}

QList<TextDiff::Piece> TextDiff::plainPieces(const QString &text, qsizetype limit)
{
    // Without marks there is nothing to tokenise: pieces end after a line
    // break, or at a space once a piece is long enough.
    const auto isBreak = [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029);
    };
    const qsizetype size = cutAt(text, limit);
    QList<Piece> out;
    qsizetype from = 0;
    while (from < size) {
        qsizetype end = from;
        const qsizetype most = std::min(size, from + kPieceChars);
        while (end < most && !isBreak(text.at(end)))
            ++end;
        if (end < most) {
            while (end < size && isBreak(text.at(end)))
                ++end;  // the break and the blank lines after it
        } else if (end < size) {
            // The search looks back through the whole text, so the space found may lie before this
            // piece. If kPieceChars were 100 and the piece began at 200, a space at 280 would end
            // it at 281; one at 240 would be ignored and the cut made at 300.
            const qsizetype space = QStringView(text).left(end).lastIndexOf(QLatin1Char(' '));
            end = space > from + kPieceChars / 2 ? space + 1 : from + cutAt(text.mid(from, end - from), end - from);
        }
        out.append(richText({{text.mid(from, end - from), false}}, {}));
        from = end;
    }
    return out;
}

QStringList TextDiff::tokens(const QString &text)
{
    QStringList out;
    // Steps by grapheme, so a combining accent is never parted from its letter.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QString current;
    int previous = -1;  // 0 = other, 1 = whitespace
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QString grapheme = text.mid(start, end - start);
        start = end;
        const int kind = startsWithSpace(grapheme) ? 1 : 0;
        // A token ends where space and non-space change over: "a  b" gives "a", two blanks and
        // "b". Joined again, the tokens are exactly the input.
        if (previous >= 0 && kind != previous) {
            out.append(current);
            current.clear();
        }
        current += grapheme;
        previous = kind;
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

TextDiff::TextDiff(const QString &oldText, const QString &newText)
{
    const QStringList a = tokens(oldText);
    const QStringList b = tokens(newText);
    // Each distinct token becomes a number; canonically equivalent spellings
    // count as the same word.
    QHash<QString, int> numbers;
    const auto number = [&numbers](const QStringList &list) {
        std::vector<int> out;
        out.reserve(size_t(list.size()));
        for (const QString &t : list) {
            // Only the key is normalised. The token lists keep each text's own spelling, so the
            // display shows what was really written.
            const QString key = t.normalized(QString::NormalizationForm_C);
            auto it = numbers.constFind(key);
            if (it == numbers.constEnd())
                it = numbers.insert(key, int(numbers.size()));
            out.push_back(*it);
        }
        return out;
    };
    // Both calls share one table, so a word gets the same number in either text: "a b a" becomes 0
    // 1 2 1 0, with 1 for the blank.
    const std::vector<int> na = number(a);
    const std::vector<int> nb = number(b);
    EditScript script(na, nb, kSearchBudget);
    marked_ = script.run();
    if (marked_) {
        // Counts every edited token, including the blanks that marked() leaves without a mark.
        edits_ = int(std::count(script.removed.begin(), script.removed.end(), true) +
                     std::count(script.inserted.begin(), script.inserted.end(), true));
    } else {
        // Clears the flags a search that gave up had already set; half a result would mark some
        // words and miss others.
        script.removed.assign(na.size(), false);
        script.inserted.assign(nb.size(), false);
    }
    old_ = marked(a, script.removed);
    new_ = marked(b, script.inserted);
}

// The whole side as a single piece without a length limit, so its strike positions run through the
// entire text.
TextDiff::Piece TextDiff::oldMarked() const
{
    return richText(old_, removedOpen, true);
}

QString TextDiff::newMarked(const QColor &accent) const
{
    return richText(new_, insertedOpen(accent)).text;
}

QString TextDiff::plain(const QString &text)
{
    return richText({{text, false}}, {}).text;
}
