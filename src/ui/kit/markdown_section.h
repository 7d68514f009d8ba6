#pragma once
#include "library/text_utils.h"

#include <QList>
#include <QString>
#include <QStringList>

// Line and blank handling shared by the markdown renderer and the slide parser.
namespace MarkdownLines {

// Cuts at every newline character (U+000A–U+000D, U+0085, U+2028, U+2029),
// one cut per character: "\r\n" gives an empty line between the two.
QStringList cut(const QString &text);

using TextUtils::isBlank;     // tab or a space separator; never a newline
using TextUtils::trimBlanks;
bool isNewline(QChar c);

QString trimBlanksAndNewlines(const QString &text);

// User-perceived characters (grapheme clusters).
int characterCount(const QString &text);

} // namespace MarkdownLines

// One section of model output, cut at "## " headings.
struct MarkdownSection
{
    QString title;
    QString body;

    // Never empty: output without any "## " section is one section "Output"
    // holding the whole text unchanged.
    static QList<MarkdownSection> split(const QString &text);

    // Lines of the body that begin with "### " and mention "slide" in any case.
    int slideCount() const;

    // The caption of the section's tab: the title, plus " · N slides" when the
    // body holds slide headings.
    QString label() const;
};
