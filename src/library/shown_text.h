#pragma once
#include <QString>

// Bounds for text read from files another program (or the user) may have
// written, as views show it: a name, title or description of any size must
// lay out in a frame. The file keeps its full text; only what is shown is
// cut, whole user-perceived characters, with "…" at the cut.
namespace ShownText {

constexpr qsizetype kName = 200;          // names, titles, shortcuts, icons
constexpr qsizetype kDescription = 2000;  // descriptions, one-paragraph details

// `text` when it has at most `limit` user-perceived characters, else its
// first `limit` and "…".
QString cut(const QString &text, qsizetype limit);

} // namespace ShownText
