#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The leading "---" block of a markdown file: "key: value" lines, then the
// body. Engines, writing voices and Ask threads all go through this reader.
namespace Frontmatter {

struct Parsed
{
    QMap<QString, QString> fields;  // lower-cased keys, cleaned values
    QString body;                   // everything after the closing line, or the whole text
    bool hasBlock = false;

    bool operator==(const Parsed &) const = default;
};

Parsed parse(const QString &text);

// A list value: "[a, b]", "a, b" and "['a', \"b\"]" all give {a, b}.
QStringList list(const std::optional<QString> &value);

// Lines as the reader sees them: split at every line-break character,
// a CR LF pair counting as one break. Empty lines are kept.
QStringList lines(const QString &text);

// The key of a "key: value" line, trimmed and lower-cased; none without a colon.
std::optional<QString> lineKey(const QString &line);
// Index of the first line after the first one that is "---" once spaces and
// tabs are trimmed; -1 when there is none.
qsizetype closingLine(const QStringList &lines);

// Spaces, tabs and every line-break character.
QString trimWhitespace(const QString &text);

// Whether `c` ends a line for lines(): LF, VT, FF, CR, NEL, U+2028, U+2029.
bool isLineBreak(QChar c);

// A value made fit for one "key: value" line (or any other one-line place a
// reader splits at lines()): each line break, a CR LF pair as one, becomes a
// space. Every writer of such a line goes through it, so what it writes
// reads back whole.
QString oneLine(const QString &value);

} // namespace Frontmatter
