/*
 * Takes text apart into lines with their own breaks, and puts an edited text together again with
 * the breaks of the original. carried() first matches unchanged lines from both ends, then handles
 * the middle by position or by content, and falls back on usual() for lines left without a break.
 * writeKeepingBreaks() feeds it the file's present text and passes the result to a writer as
 * UTF-8.
 */
#include "library/line_breaks.h"

#include "library/text_utils.h"

#include <QHash>
#include <QList>

#include <deque>

namespace {

// Both members are views into the string given to split(), which must outlive the lines and stay
// unchanged.
struct Line
{
    QStringView text;
    QStringView end;  // "\n", "\r\n", "\r", or empty for a last line without one
};

QList<Line> split(const QString &text)
{
    QList<Line> lines;
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        // In "a\r\nb" the width at index 1 is 2, so the line "a" ends with "\r\n" and the index
        // moves past the LF, which would otherwise count as an empty line of its own.
        const qsizetype width = c == QLatin1Char('\r') && i + 1 < all.size() && all.at(i + 1) == QLatin1Char('\n') ? 2 : 1;
        lines.append({all.sliced(start, i - start), all.sliced(i, width)});
        i += width - 1;
        start = i + 1;
    }
    // A final break opens no further line: "a\n" gives one line, and empty text gives none.
    if (start < all.size())
        lines.append({all.sliced(start), QStringView()});
    return lines;
}

} // namespace

namespace LineBreaks {

QString toLf(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r')) {
            out += c;
            continue;
        }
        out += QLatin1Char('\n');
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
    }
    return out;
}

QString usual(const QString &text)
{
    int lf = 0, crlf = 0, cr = 0;
    QString first;
    for (const Line &line : split(text)) {
        if (line.end.isEmpty())
            continue;
        if (first.isEmpty())
            first = line.end.toString();
        (line.end == u"\n" ? lf : line.end == u"\r\n" ? crlf : cr) += 1;
    }
    const int most = std::max({lf, crlf, cr});
    if (most == 0)
        return QStringLiteral("\n");
    // For "a\r\nb\n" both counts are 1; the first break is CR LF and its count equals the highest,
    // so it wins the tie.
    const int firstCount = first == QStringLiteral("\n") ? lf : first == QStringLiteral("\r\n") ? crlf : cr;
    if (firstCount == most)
        return first;
    return most == lf ? QStringLiteral("\n") : most == crlf ? QStringLiteral("\r\n") : QStringLiteral("\r");
}

QString carried(const QString &original, const QString &edited)
{
    // A new file, or one of a single line, has no breaks to keep.
    if (!original.contains(QLatin1Char('\n')) && !original.contains(QLatin1Char('\r')))
        return edited;
    const QList<Line> old = split(original);
    const QList<Line> now = split(edited);
    const QString common = usual(original);
    // The break each line of `now` gets: that of its line in `old`, when it has one.
    QList<QStringView> ends(now.size());
    qsizetype head = 0;
    while (head < old.size() && head < now.size() && old[head].text == now[head].text) {
        ends[head] = old[head].end;
        ++head;
    }
    // Limited to what the head left over, so no line is matched from both ends. From "a\n" to
    // "a\na\n" the head takes the only old line, the tail stays 0 and the second "a" gets the
    // usual break.
    qsizetype tail = 0;
    while (tail < old.size() - head && tail < now.size() - head
           && old[old.size() - 1 - tail].text == now[now.size() - 1 - tail].text) {
        ends[now.size() - 1 - tail] = old[old.size() - 1 - tail].end;
        ++tail;
    }
    const qsizetype oldMiddle = old.size() - head - tail;
    const qsizetype newMiddle = now.size() - head - tail;
    // With the lines a, b, c turned into a, X, c, head and tail are 1 and both middles are 1, so X
    // takes the break of b.
    if (oldMiddle == newMiddle) {
        // Lines edited in place.
        for (qsizetype i = 0; i < newMiddle; ++i)
            ends[head + i] = old[head + i].end;
    } else {
        // Lines added or removed: the ones left as they were keep their
        // breaks, matched in order.
        QHash<QStringView, std::deque<qsizetype>> where;
        // Ascending positions for each text, so repeated lines are handed out in the order they
        // had.
        for (qsizetype i = head; i < old.size() - tail; ++i)
            where[old[i].text].push_back(i);
        // The last old line used; matches may only move forward from it.
        qsizetype after = head - 1;
        for (qsizetype i = head; i < now.size() - tail; ++i) {
            auto it = where.find(now[i].text);
            if (it == where.end())
                continue;
            // Positions already passed are dropped. When A, B becomes B, C, A, the line B takes
            // position 1; position 0 of A then lies behind it, so A gets the usual break.
            while (!it->empty() && it->front() <= after)
                it->pop_front();
            if (it->empty())
                continue;
            after = it->front();
            it->pop_front();
            ends[i] = old[after].end;
        }
    }
    QString out;
    out.reserve(edited.size() + edited.size() / 16);
    for (qsizetype i = 0; i < now.size(); ++i) {
        out += now[i].text;
        // The edited text alone decides whether a line has a break. One that matched an old last
        // line without a break, but now has lines after it, takes the usual one.
        if (now[i].end.isEmpty())
            continue;
        out += ends[i].isEmpty() ? QStringView(common) : ends[i];
    }
    return out;
}

bool writeKeepingBreaks(const QString &path, const QString &text, QString *error)
{
    return writeKeepingBreaks(path, text, TextUtils::writeAtomically, error);
}

bool writeKeepingBreaks(const QString &path, const QString &text, const Disk &disk, QString *error)
{
    // Read before the writer runs, since the writer replaces the text whose breaks are wanted.
    const auto original = TextUtils::readUtf8(path);
    const QString written = original ? carried(*original, text) : text;
    return disk(path, written.toUtf8(), error);
}

} // namespace LineBreaks
