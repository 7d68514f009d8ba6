#pragma once
#include <QString>

#include <functional>

// Line breaks as the user or another program wrote them. A file the app
// rewrites keeps the breaks it has (LF, CR LF, CR alone, or a mix): the
// app's readers and editors work on LF text, and the writers put each
// line's own break back.
namespace LineBreaks {

// The text with each CR LF pair and each lone CR made an LF.
QString toLf(const QString &text);

// The break most lines of `text` end with: "\n", "\r\n" or "\r"; "\n" when
// it has none. A tie goes to the break met first.
QString usual(const QString &text);

// `edited` (its lines ended by any break) with the breaks of `original`: a
// line that is also in `original`, in the same order, keeps the break it
// ended with there, a line edited in place keeps the break of the line it
// replaces, and every other line takes the usual break of `original`. A
// last line without a break stays without one. An `original` without any
// break gives `edited` as it is.
QString carried(const QString &original, const QString &edited);

// Writes `text` over the file at `path`, atomically, with the breaks the
// file has now (a missing or unreadable file gives `text` as it is).
bool writeKeepingBreaks(const QString &path, const QString &text, QString *error = nullptr);
// The same through another writer of whole files (the background writer's
// disk, handed to its updates).
using Disk = std::function<bool(const QString &path, const QByteArray &bytes, QString *error)>;
bool writeKeepingBreaks(const QString &path, const QString &text, const Disk &disk, QString *error);

} // namespace LineBreaks
