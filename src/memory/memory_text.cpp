/*
 * Fits values into one-line records, checks the shape of days, and splits off or makes up the
 * identifier of a line.
 */
#include "memory/memory_text.h"

#include "library/frontmatter.h"

#include <QHash>

namespace MemoryText {

QString oneLine(const QString &text)
{
    return Frontmatter::oneLine(text);
}

QString inlineValue(const QString &text)
{
    QString out = oneLine(text);
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (out.at(i) != QChar(0x00B7))
            continue;
        // The end tests come first so neither neighbour is read out of range; "a · b" becomes "a -
        // b", the same length, so n stays valid.
        if (i == 0 || i + 1 == n || out.at(i - 1).isSpace() || out.at(i + 1).isSpace())
            out[i] = QLatin1Char('-');
    }
    return out;
}

bool isDayPattern(QStringView text)
{
    // Only the shape counts: "2024-99-99" passes.
    if (text.size() != 10)
        return false;
    for (int i = 0; i < 10; ++i) {
        const QChar c = text.at(i);
        if (i == 4 || i == 7) {
            if (c != QLatin1Char('-'))
                return false;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

static bool isIdentifierChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

std::optional<QString> takeIdentifierSuffix(QString &body)
{
    qsizetype i = body.size();
    while (i > 0 && isIdentifierChar(body.at(i - 1)))
        --i;
    // "^" is no identifier character, so the scan stops on it; i < 2 keeps at(i - 2) in range.
    if (i == body.size() || i < 2 || body.at(i - 1) != QLatin1Char('^') || !body.at(i - 2).isSpace())
        return std::nullopt;
    const QString id = body.mid(i);
    // For "Call ^p-1", i is 6 and "Call" remains; further blanks before the suffix would stay.
    body.truncate(i - 2);
    return id;
}

QString fallbackIdentifier(const QString &prefix, const QString &trimmedLine)
{
    // The fixed seed gives equal lines equal identifiers under one prefix.
    return prefix + QString::number(qHash(trimmedLine, 0));
}

} // namespace MemoryText
