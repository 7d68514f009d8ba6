#pragma once

#include "library/capture_record.h"

#include <QList>

#include <initializer_list>
#include <iterator>
#include <memory>

// The loaded captures, read like a list of records. Each record is held once
// and shared: copying the list for a worker, or changing one record while a
// copy is still out, costs a pointer per capture and never copies the records
// themselves (with ten thousand captures a full copy kept the interface
// waiting for a frame).
class CaptureList
{
public:
    using Item = std::shared_ptr<const CaptureRecord>;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = CaptureRecord;
        using difference_type = qsizetype;
        using pointer = const CaptureRecord *;
        using reference = const CaptureRecord &;

        const_iterator() = default;
        explicit const_iterator(const Item *at) : at_(at) {}

        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator &operator++() { ++at_; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++at_; return was; }
        const_iterator &operator--() { --at_; return *this; }
        const_iterator operator--(int) { const_iterator was = *this; --at_; return was; }
        const_iterator &operator+=(difference_type n) { at_ += n; return *this; }
        const_iterator &operator-=(difference_type n) { at_ -= n; return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
        friend auto operator<=>(const_iterator a, const_iterator b) = default;

    private:
        const Item *at_ = nullptr;
    };
    using iterator = const_iterator;

    CaptureList() = default;
    // Each record is copied into its own shared place.
    CaptureList(const QList<CaptureRecord> &records);
    CaptureList(QList<CaptureRecord> &&records);
    CaptureList(std::initializer_list<CaptureRecord> records) : CaptureList(QList<CaptureRecord>(records)) {}

    qsizetype size() const { return items_.size(); }
    qsizetype count() const { return items_.size(); }
    bool isEmpty() const { return items_.isEmpty(); }
    bool empty() const { return items_.isEmpty(); }

    const CaptureRecord &at(qsizetype i) const { return *items_.at(i); }
    const CaptureRecord &operator[](qsizetype i) const { return *items_.at(i); }
    const CaptureRecord &first() const { return *items_.first(); }
    const CaptureRecord &last() const { return *items_.last(); }
    const CaptureRecord &constFirst() const { return first(); }
    const CaptureRecord &constLast() const { return last(); }
    // A default record when `i` is out of range.
    CaptureRecord value(qsizetype i) const;

    const_iterator begin() const { return const_iterator(items_.constData()); }
    const_iterator end() const { return const_iterator(items_.constData() + items_.size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    QList<CaptureRecord> toList() const;
    // Both share the records with this list.
    CaptureList mid(qsizetype pos, qsizetype length = -1) const
    {
        CaptureList part;
        part.items_ = items_.mid(pos, length);
        return part;
    }
    template<typename Pred>
    CaptureList filtered(Pred pred) const
    {
        CaptureList kept;
        for (const Item &item : items_) {
            if (pred(*item))
                kept.items_.append(item);
        }
        return kept;
    }
    bool operator==(const CaptureList &other) const;

    // Edits; each touches only the record it names.
    void append(CaptureRecord record);
    void insert(qsizetype i, CaptureRecord record);
    void replace(qsizetype i, CaptureRecord record);
    void removeAt(qsizetype i) { items_.removeAt(i); }
    void reserve(qsizetype n) { items_.reserve(n); }
    template<typename Pred>
    qsizetype removeIf(Pred pred)
    {
        return items_.removeIf([&pred](const Item &item) { return pred(*item); });
    }

private:
    QList<Item> items_;
};
