/*
 * Cuts a plain list into blocks of 256 promises and joins, searches and compares them.
 */
#include "memory/promise_list.h"

PromiseList::PromiseList(const QList<PromiseItem> &items)
    : size_(items.size())
{
    const qsizetype block = kMask + 1;
    // Rounds up: 300 promises give (300 + 255) / 256 = 2 blocks, the second holding 44.
    blocks_.reserve((size_ + block - 1) / block);
    for (qsizetype i = 0; i < size_; i += block)
        blocks_.append(items.mid(i, block));
}

qsizetype PromiseList::indexOf(const PromiseItem &item, qsizetype from) const
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < size_; ++i)
        if (at(i) == item)
            return i;
    return -1;
}

QList<PromiseItem> PromiseList::toList() const
{
    QList<PromiseItem> out;
    out.reserve(size_);
    for (const QList<PromiseItem> &block : blocks_)
        out.append(block);
    return out;
}

bool PromiseList::operator==(const PromiseList &other) const
{
    // Equal lists are cut at the same places, so their blocks can be compared directly.
    return size_ == other.size_ && blocks_ == other.blocks_;
}
