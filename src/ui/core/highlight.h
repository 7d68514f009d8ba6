#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The one rule for search terms and how they are marked in text, for the
// transcript and for the library search.
namespace Highlight {

// The terms of a search text: lower-cased, split at any white space, each of
// at least two user-perceived characters; punctuation stays in a term, and a
// repeated term stays repeated.
QStringList terms(const QString &search);

struct Range
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Range &) const = default;
};

// Where the terms of the search occur in the text, ignoring case and accents:
// one term's occurrences left to right without overlapping, every term's
// added, overlaps merged; in text order. Ranges cover whole characters of the
// text (an accent written as a combining mark goes with its letter).
QList<Range> ranges(const QString &text, const QString &search);

// The text as escaped rich text with the ranges on a yellow background.
QString marked(const QString &text, const QString &search);

} // namespace Highlight
