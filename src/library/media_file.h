#pragma once
#include "library/text_utils.h"

#include <QString>

namespace TextUtils {

// Whether a file that another reader (images, audio, FFmpeg, QSettings) is
// about to open by its path would be opened by readFile: a regular file (a
// link followed once) of at most `cap` bytes; a FIFO, device, socket or
// folder, or a file over the cap, is logged once like a skipped read. Such
// readers would otherwise block or read without end. Prefer openForReading
// where the reader takes a descriptor: nothing can be swapped in between.
constexpr qint64 kMediaReadCap = qint64(2) << 30;
bool isRegularFile(const QString &path, qint64 cap = kMediaReadCap);

// The same checks for readers that stream a file rather than hold it whole
// (tracks, files taken from a watch folder): a descriptor open for reading
// (close-on-exec, blocking) on the regular file, or -1 with the skip logged.
// The caller owns the descriptor.
int openForReading(const QString &path, qint64 cap = kMediaReadCap, ReadFailure *failure = nullptr);

// Moves a file with rename(2); across file systems it is copied through
// openForReading (so only a regular file of at most `cap` bytes is copied,
// never a FIFO or device) and the original removed. False with the reason in
// `error` when nothing was moved.
bool moveFile(const QString &from, const QString &to, QString *error = nullptr, qint64 cap = kMediaReadCap);

} // namespace TextUtils
