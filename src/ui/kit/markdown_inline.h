#pragma once
#include <QList>
#include <QString>

// Inline markdown of one line of model output: emphasis, strong emphasis,
// code spans, strikethrough, links and autolinks. Whitespace and line feeds
// are kept as written. Raw HTML is never interpreted: it stays visible text.
namespace MarkdownInline {

struct Run
{
    QString text;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool code = false;
    QString link;  // set only for http, https and mailto targets

    bool operator==(const Run &) const = default;
};

// The styled runs of a text, adjacent runs of equal style merged.
QList<Run> parse(const QString &text);

// Whether a link target may be opened from model output.
bool isClickable(const QString &url);

// The runs as Qt rich text (the HTML subset of QTextDocument and of QML Text
// with textFormat RichText): every character of the text is escaped, so
// nothing in it is ever read as markup.
QString toRichText(const QList<Run> &runs);

// The text of the runs without any styling.
QString plainText(const QList<Run> &runs);

} // namespace MarkdownInline
