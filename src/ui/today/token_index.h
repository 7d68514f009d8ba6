#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <cstdint>
#include <vector>

class ByteReader;
class ByteWriter;

// Which documents hold a piece of text, answered without reading them.
//
// Every document's text (already folded for matching, UTF-8) is cut at ASCII
// whitespace into tokens; the index keeps each distinct token once, in one
// dictionary text, with the list of documents that hold it. A search word
// never contains whitespace, so it occurs in a document exactly when it occurs
// inside one of the document's tokens: a substring scan of the dictionary
// (a few megabytes even for a large library) finds the tokens that hold the
// word, and their lists give the documents. Whole words, prefixes, inner
// substrings and words with punctuation attached all match as a plain scan of
// the text would.
//
// Documents live in numbered slots. A removed document's slot is left in the
// lists and masked out until enough of them pile up; then the lists are
// rewritten without them and their numbers are handed out again.
class TokenIndex
{
public:
    using Slot = std::uint32_t;
    using Bits = std::vector<std::uint64_t>;  // one bit per slot

    // The distinct tokens of a folded text, as views into it.
    static std::vector<QByteArrayView> tokens(QByteArrayView folded);

    // Adds a document by its distinct tokens; returns its slot.
    Slot add(const std::vector<QByteArrayView> &tokens);
    void remove(Slot slot);

    // The live documents holding `word` (UTF-8, without whitespace) inside
    // one of their tokens.
    Bits holding(QByteArrayView word) const;
    static bool has(const Bits &bits, Slot slot)
    {
        return slot / 64 < bits.size() && (bits[slot / 64] >> (slot % 64)) & 1;
    }

    // Writes the index as it is, free slots and masked ones included.
    void save(ByteWriter &out) const;
    // Reads what save() wrote into this (empty) index; false, leaving it
    // empty, when the bytes do not describe a whole, consistent index.
    bool restore(ByteReader &in);
    // Whether `slot` is a live document.
    bool live(Slot slot) const { return has(live_, slot); }
    // Slots handed out so far (live, removed or free).
    std::size_t slotCount() const { return sizes_.size(); }

    std::size_t tokenCount() const { return starts_.size(); }
    std::size_t postingCount() const { return postings_; }

private:
    void compact();

    QByteArray dictionary_;           // "\n" before and after every token
    std::vector<std::uint32_t> starts_;  // where token i starts in the dictionary
    QHash<QByteArray, std::uint32_t> ids_;
    std::vector<std::vector<Slot>> lists_;  // slots holding token i
    std::vector<std::uint32_t> sizes_;      // distinct tokens of each slot
    Bits live_;
    std::vector<Slot> free_;
    std::size_t postings_ = 0;  // entries in all lists, removed slots' included
    std::size_t dead_ = 0;      // entries of removed slots
};
