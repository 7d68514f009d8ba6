/*
 * Reads a leading block of "key: value" lines between two "---" lines, one line at a time and
 * without nesting. parse() splits the text, finds the closing line and cleans each value; what
 * follows is the body. A text without a complete block is no error and comes back whole as the
 * body. Values stay plain strings until a caller passes one to list().
 */
#include "library/frontmatter.h"

#include "library/text_utils.h"

#include <algorithm>

namespace Frontmatter {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

QString oneLine(const QString &value)
{
    if (std::none_of(value.cbegin(), value.cend(), isLineBreak))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (!isLineBreak(c)) {
            out += c;
            continue;
        }
        out += QLatin1Char(' ');
        // A CR LF pair counts as one break, so "a\r\nb" gives "a b" with a single space, while
        // "a\n\nb" gets two.
        if (c == QLatin1Char('\r') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
            ++i;
    }
    return out;
}

namespace {

QString cleanValue(QString value)
{
    // Trimming first keeps a value that starts with "#": " #fff # red" becomes "#fff # red", and
    // the cut below leaves "#fff".
    value = TextUtils::trimSpacesAndTabs(value);
    // An end-of-line comment starts at the first " #".
    const qsizetype comment = value.indexOf(QStringLiteral(" #"));
    if (comment >= 0)
        value = TextUtils::trimSpacesAndTabs(value.left(comment));
    return TextUtils::trimSet(value, QStringLiteral("\"'"));
}

} // namespace


QString trimWhitespace(const QString &text)
{
    return TextUtils::trimSet(text, QStringLiteral(" \t\n\v\f\r\u0085\u2028\u2029"));
}


QStringList lines(const QString &text)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isLineBreak(c))
            continue;
        result.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // The rest after the last break is kept even when empty: "a\n" gives "a" and "", and an empty
    // text gives one empty line.
    result.append(text.mid(start));
    return result;
}

std::optional<QString> lineKey(const QString &line)
{
    // Only the first colon separates, so "Time: 10:30" has the key "time" and the value "10:30".
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    return TextUtils::trimSpacesAndTabs(line.left(colon)).toLower();
}

qsizetype closingLine(const QStringList &lines)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (TextUtils::trimSpacesAndTabs(lines.at(i)) == QStringLiteral("---"))
            return i;
    }
    return -1;
}

Parsed parse(const QString &text)
{
    Parsed none;
    none.body = text;
    const QStringList all = lines(text);
    if (all.size() < 2 || TextUtils::trimSpacesAndTabs(all.first()) != QStringLiteral("---"))
        return none;
    const qsizetype close = closingLine(all);
    if (close < 0)
        return none;

    Parsed parsed;
    parsed.hasBlock = true;
    for (qsizetype i = 1; i < close; ++i) {
        const QString &line = all.at(i);
        // Lines without a colon are skipped, and a repeated key keeps its last value.
        if (const auto key = lineKey(line))
            parsed.fields.insert(*key, cleanValue(line.mid(line.indexOf(QLatin1Char(':')) + 1)));
    }
    // Breaks in the body become "\n" here, whereas a text without a block keeps its own.
    parsed.body = all.mid(close + 1).join(QLatin1Char('\n'));
    return parsed;
}

QStringList list(const std::optional<QString> &value)
{
    if (!value)
        return {};
    QStringList items;
    // Brackets are optional: "[a, 'b', ]" and "a, b" both give "a" and "b", as empty pieces are
    // dropped.
    const QString inner = TextUtils::trimSet(*value, QStringLiteral("[] "));
    for (const QString &piece : inner.split(QLatin1Char(','))) {
        const QString item = TextUtils::trimSet(piece, QStringLiteral(" \"'"));
        if (!item.isEmpty())
            items.append(item);
    }
    return items;
}

} // namespace Frontmatter
