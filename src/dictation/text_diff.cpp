#include "dictation/text_diff.h"

#include <QTextBoundaryFinder>

#include <vector>

namespace {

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

// Myers' shortest edit script over two token lists: marks every removed old
// token and every inserted new token.
void markEdits(const QStringList &a, const QStringList &b, std::vector<bool> &removed, std::vector<bool> &inserted)
{
    const int n = int(a.size());
    const int m = int(b.size());
    removed.assign(n, false);
    inserted.assign(m, false);
    const int max = n + m;
    if (max == 0)
        return;
    const int offset = max;
    std::vector<int> v(2 * max + 2, 0);
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= max && found < 0; ++d) {
        trace.push_back(v);
        for (int k = -d; k <= d; k += 2) {
            int x;
            if (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]))
                x = v[offset + k + 1];  // down: an insertion
            else
                x = v[offset + k - 1] + 1;  // right: a removal
            int y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            v[offset + k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    // Walk back through the saved frontiers.
    int x = n;
    int y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int> &prev = trace[d];
        const int k = x - y;
        int prevK;
        if (k == -d || (k != d && prev[offset + k - 1] < prev[offset + k + 1]))
            prevK = k + 1;
        else
            prevK = k - 1;
        const int prevX = prev[offset + prevK];
        const int prevY = prevX - prevK;
        while (x > prevX && y > prevY) {
            --x;
            --y;
        }
        if (prevK == k + 1)
            inserted[y - 1] = true, --y;
        else
            removed[x - 1] = true, --x;
        x = prevX;
        y = prevY;
    }
}

QList<TextDiff::Token> marked(const QStringList &tokens, const std::vector<bool> &edits)
{
    QList<TextDiff::Token> out;
    out.reserve(tokens.size());
    for (int i = 0; i < tokens.size(); ++i)
        out.append({tokens.at(i), edits[size_t(i)] && !allSpace(tokens.at(i))});
    return out;
}

QString richText(const QList<TextDiff::Token> &tokens, const QString &markOpen)
{
    QString body;
    for (const TextDiff::Token &token : tokens) {
        // Line breaks as <br>: a raw one would start a paragraph that takes
        // the style of the word before it.
        QString escaped = token.text.toHtmlEscaped();
        escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        for (const QChar br : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029)})
            escaped.replace(br, QLatin1String("<br>"));
        body += token.marked ? markOpen + escaped + QStringLiteral("</span>") : escaped;
    }
    return QStringLiteral("<div style=\"white-space: pre-wrap;\">") + body + QStringLiteral("</div>");
}

} // namespace

QStringList TextDiff::tokens(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QString current;
    int previous = -1;  // 0 = other, 1 = whitespace
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QString grapheme = text.mid(start, end - start);
        start = end;
        const int kind = startsWithSpace(grapheme) ? 1 : 0;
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
    // Canonically equivalent spellings count as the same word.
    QStringList na, nb;
    for (const QString &t : a)
        na.append(t.normalized(QString::NormalizationForm_C));
    for (const QString &t : b)
        nb.append(t.normalized(QString::NormalizationForm_C));
    std::vector<bool> removed, inserted;
    markEdits(na, nb, removed, inserted);
    old_ = marked(a, removed);
    new_ = marked(b, inserted);
}

QString TextDiff::oldMarked() const
{
    return richText(old_, QStringLiteral("<span style=\"text-decoration: line-through; color: #bf382b;\">"));
}

QString TextDiff::newMarked(const QColor &accent) const
{
    // The accent at 16 % over the panel's white paper.
    const auto mix = [](int c) { return int(c * 0.16 + 255 * 0.84 + 0.5); };
    const QColor behind(mix(accent.red()), mix(accent.green()), mix(accent.blue()));
    return richText(new_, QStringLiteral("<span style=\"background-color: %1;\">").arg(behind.name()));
}

QString TextDiff::plain(const QString &text)
{
    return richText({{text, false}}, {});
}
