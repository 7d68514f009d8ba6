#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QMap>

#include <utility>

// Bytes with some of their lines replaced, kept as the bytes as read and
// the new lines beside them. Replacing a line costs that line: a copy of
// the whole (a big promises.md on every tick) would hold the thread that
// makes the edit. The whole is put together where the copy waits on no
// one, on the writer or a worker.
class EditedBytes
{
public:
    EditedBytes() = default;
    EditedBytes(QByteArray bytes) : read_(std::move(bytes)) {}

    // The bytes as read: lines are found there, by where they stand in them.
    const QByteArray &read() const { return read_; }
    // The line at [start, stop) of the bytes as read, as it is now.
    QByteArrayView line(qsizetype start, qsizetype stop) const;
    // Puts `now` in place of the line at [start, stop) of the bytes as read.
    void replaceLine(qsizetype start, qsizetype stop, QByteArray now);
    // All of them, with the replaced lines: a copy once a line was replaced.
    QByteArray whole() const;
    // Whether whole() would equal `bytes`, without putting it together.
    bool sameAs(QByteArrayView bytes) const;

private:
    QByteArray read_;
    QMap<qsizetype, std::pair<qsizetype, QByteArray>> lines_;  // start → (stop, the line now)
};
