#pragma once
#include <QString>

namespace TextUtils {

// Whether a file that another reader (images, audio) is about to open is a
// regular file (a link is followed) of at most `cap` bytes; a FIFO, device,
// socket or folder, or a file over the cap, is logged once like a skipped
// read. Such readers would otherwise block or read without end.
constexpr qint64 kMediaReadCap = qint64(2) << 30;
bool isRegularFile(const QString &path, qint64 cap = kMediaReadCap);

} // namespace TextUtils
