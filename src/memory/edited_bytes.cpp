/*
 * Holds the bytes as read untouched and the new lines in a map sorted by start offset. Putting
 * together and comparing both walk that map once, alternating the stretch before a line with its
 * replacement, so replaced ranges must not overlap. Offsets stay those of the bytes as read,
 * whatever the length of the new lines.
 */
#include "memory/edited_bytes.h"

QByteArrayView EditedBytes::line(qsizetype start, qsizetype stop) const
{
    const auto it = lines_.constFind(start);
    if (it != lines_.constEnd() && it->first == stop)
        return it->second;
    return QByteArrayView(read_).sliced(start, stop - start);
}

void EditedBytes::replaceLine(qsizetype start, qsizetype stop, QByteArray now)
{
    lines_.insert(start, {stop, std::move(now)});
}

QByteArray EditedBytes::whole() const
{
    if (lines_.isEmpty())
        return read_;  // shared, not copied
    qsizetype size = read_.size();
    // A line at [4, 10) replaced by 9 bytes adds 9 - 6 = 3.
    for (auto it = lines_.cbegin(); it != lines_.cend(); ++it)
        size += it->second.size() - (it->first - it.key());
    QByteArray out;
    out.reserve(size);
    qsizetype from = 0;
    for (auto it = lines_.cbegin(); it != lines_.cend(); ++it) {
        out.append(QByteArrayView(read_).sliced(from, it.key() - from));
        out.append(it->second);
        from = it->first;
    }
    out.append(QByteArrayView(read_).sliced(from));
    return out;
}

bool EditedBytes::sameAs(QByteArrayView bytes) const
{
    qsizetype at = 0;
    const auto take = [&bytes, &at](QByteArrayView piece) {
        if (bytes.size() - at < piece.size() || bytes.sliced(at, piece.size()) != piece)
            return false;
        at += piece.size();
        return true;
    };
    qsizetype from = 0;
    for (auto it = lines_.cbegin(); it != lines_.cend(); ++it) {
        if (!take(QByteArrayView(read_).sliced(from, it.key() - from)) || !take(it->second))
            return false;
        from = it->first;
    }
    // The tail must match and also end `bytes`, or a longer input with the same beginning would
    // pass.
    return take(QByteArrayView(read_).sliced(from)) && at == bytes.size();
}
