#pragma once
#include "memory/memory_items.h"

#include <QList>

#include <iterator>

// The memory's promises as one value that is cheap to copy and to change
// while copies of it are held: the items stand in blocks that are shared
// between copies, so handing the list to a worker copies a handful of
// pointers, and changing one promise afterwards copies only its block,
// never the whole list (a tick on a list of tens of thousands of promises
// held by the views' workers would otherwise copy all of them).
class PromiseList
{
public:
    PromiseList() = default;
    // Made from a plain list (on the thread that read it: this walks it).
    PromiseList(const QList<PromiseItem> &items);  // NOLINT: any list of promises is one
    PromiseList(std::initializer_list<PromiseItem> items) : PromiseList(QList<PromiseItem>(items)) {}

    qsizetype size() const { return size_; }
    qsizetype count() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    const PromiseItem &at(qsizetype i) const { return blocks_.at(i >> kShift).at(i & kMask); }
    const PromiseItem &operator[](qsizetype i) const { return at(i); }
    const PromiseItem &first() const { return at(0); }
    const PromiseItem &last() const { return at(size_ - 1); }
    // The promise at `i`; a blank one past the ends.
    PromiseItem value(qsizetype i) const { return i >= 0 && i < size_ ? at(i) : PromiseItem(); }
    // Puts `item` in place of the promise at `i`; copies only its block
    // when that is shared.
    void replace(qsizetype i, const PromiseItem &item) { blocks_[i >> kShift][i & kMask] = item; }
    // The first place of `item` at or after `from`; -1 when none.
    qsizetype indexOf(const PromiseItem &item, qsizetype from = 0) const;
    // A plain list of the same promises (walks and copies all of them).
    QList<PromiseItem> toList() const;

    bool operator==(const PromiseList &other) const;
    // The very same list, not a changed copy (both held, so the place of
    // one cannot have been taken by another).
    bool isSharedWith(const PromiseList &other) const
    {
        return blocks_.constData() == other.blocks_.constData() && size_ == other.size_;
    }

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = PromiseItem;
        using difference_type = qsizetype;
        using pointer = const PromiseItem *;
        using reference = const PromiseItem &;

        const_iterator() = default;
        const_iterator(const PromiseList *list, qsizetype i) : list_(list), i_(i) {}
        reference operator*() const { return list_->at(i_); }
        pointer operator->() const { return &list_->at(i_); }
        reference operator[](difference_type n) const { return list_->at(i_ + n); }
        const_iterator &operator++() { ++i_; return *this; }
        const_iterator operator++(int) { auto was = *this; ++i_; return was; }
        const_iterator &operator--() { --i_; return *this; }
        const_iterator operator--(int) { auto was = *this; --i_; return was; }
        const_iterator &operator+=(difference_type n) { i_ += n; return *this; }
        const_iterator &operator-=(difference_type n) { i_ -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.i_ - b.i_; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.i_ == b.i_; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.i_ <=> b.i_; }

    private:
        const PromiseList *list_ = nullptr;
        qsizetype i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

private:
    // 256 promises a block: a change copies at most that many, a copy of
    // the list one pointer per block.
    static constexpr int kShift = 8;
    static constexpr qsizetype kMask = (qsizetype(1) << kShift) - 1;
    // Every block full but the last.
    QList<QList<PromiseItem>> blocks_;
    qsizetype size_ = 0;
};
