#pragma once
#include <QString>

#include <optional>

// An agent's reply can be far longer than anyone reads in a panel: a runaway
// model may print megabytes. Views show at most kShownChars of a reply; a
// longer one is kept whole as a file beside what it belongs to, and the view
// says it was cut and offers that file.
//
// 256 K characters is about 40,000 words, a hundred printed pages: more than a
// person reads in a small window, yet every view lays it out in pieces, so
// showing that much never holds up a frame.
namespace LongReply {

inline constexpr qsizetype kShownChars = 256 * 1024;

bool isLong(const QString &text, qsizetype limit = kShownChars);

// The first part of `text` of at most `limit` characters, ending at the last
// line break (else the last space) of that part when there is one in its
// second half, and never between the two halves of a surrogate pair. The
// whole text when it is not longer than `limit`.
QString head(const QString &text, qsizetype limit = kShownChars);

// What a view lays out in one go without holding up a frame: a reply's
// first kFrameLines lines and at most kFrameChars characters of them (cut as
// head() cuts); the whole text when it is shorter. A view of a longer reply
// shows this part, says it was cut and offers the whole elsewhere.
inline constexpr qsizetype kFrameLines = 160;
inline constexpr qsizetype kFrameChars = 16 * 1024;
QString frameHead(const QString &text);

// The line a view shows under a cut reply.
QString cutNote(qsizetype shown, qsizetype whole);

// Writes the whole reply, atomically and readable only by the user, into
// `folder` (created when missing) as "<stem>-<yyyyMMdd-HHmmss-zzz>-<nn>.md". The
// name is ours alone, never taken from the reply; `stem` must be a plain
// name (letters, digits, "-" and "_"). The file's path, or nullopt with the
// reason in `error`.
std::optional<QString> keep(const QString &text, const QString &folder, const QString &stem,
                            QString *error = nullptr);

// Removes the oldest "<stem>-*.md" files of `folder` beyond the newest `count`.
void prune(const QString &folder, const QString &stem, int count);

} // namespace LongReply
