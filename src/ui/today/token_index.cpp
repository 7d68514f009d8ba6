/*
 * Keeps an in-memory substring index over documents. Text is cut into distinct tokens, add() files
 * the document's slot under each token, and holding() scans the joined token text and turns hits
 * back into slots. Tokens are numbered by position: `starts_` and `lists_` share that index, and
 * `ids_` maps a token's bytes to it. remove() only clears a live bit, so queries mask their result
 * with `live_` until compact() rewrites everything. save() and restore() carry the same state
 * through a byte stream, with the hash rebuilt on reading.
 */
#include "ui/today/token_index.h"

#include "ui/today/byte_stream.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

// The views point into `folded`, so its bytes must outlive the result.
std::vector<QByteArrayView> TokenIndex::tokens(QByteArrayView folded)
{
    std::vector<QByteArrayView> out;
    const char *data = folded.data();
    const qsizetype size = folded.size();
    qsizetype at = 0;
    while (at < size) {
        while (at < size && isSpace(data[at]))
            ++at;
        const qsizetype from = at;
        while (at < size && !isSpace(data[at]))
            ++at;
        if (at > from)
            out.emplace_back(data + from, at - from);
    }
    // Distinct ones, first occurrence first.
    QSet<QByteArrayView> seen;
    seen.reserve(qsizetype(out.size()));
    // A token whose insertion leaves the set's size unchanged was seen before and is dropped: "a b
    // a" gives "a", "b".
    std::erase_if(out, [&](QByteArrayView token) {
        const qsizetype before = seen.size();
        seen.insert(token);
        return seen.size() == before;
    });
    return out;
}

// Expects distinct tokens; a repeated one would put the slot in the same list twice.
TokenIndex::Slot TokenIndex::add(const std::vector<QByteArrayView> &tokens)
{
    if (dictionary_.isEmpty())
        dictionary_.append('\n');
    Slot slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = Slot(sizes_.size());
        sizes_.push_back(0);
        // One word covers 64 slots, so slot 64 is the first to need a second word.
        if (live_.size() * 64 <= slot)
            live_.push_back(0);
    }
    for (const QByteArrayView token : tokens) {
        // The raw wrapper lets the lookup run without copying the token; the insert below makes an
        // owned copy, because the key must outlast the caller's text.
        const auto found = ids_.constFind(QByteArray::fromRawData(token.data(), token.size()));
        std::uint32_t id;
        if (found != ids_.constEnd()) {
            id = *found;
        } else {
            id = std::uint32_t(starts_.size());
            starts_.push_back(std::uint32_t(dictionary_.size()));
            dictionary_.append(token.data(), token.size());
            dictionary_.append('\n');
            ids_.insert(token.toByteArray(), id);
            lists_.emplace_back();
        }
        lists_[id].push_back(slot);
    }
    sizes_[slot] = std::uint32_t(tokens.size());
    postings_ += tokens.size();
    live_[slot / 64] |= std::uint64_t(1) << (slot % 64);
    return slot;
}

void TokenIndex::remove(Slot slot)
{
    // Also turns away a second removal or an unknown slot, so `dead_` counts each removed document
    // once.
    if (!has(live_, slot))
        return;
    live_[slot / 64] &= ~(std::uint64_t(1) << (slot % 64));
    dead_ += sizes_[slot];
    // Reused only once the lists no longer name it.
    sizes_[slot] = 0;
    // Both conditions must hold: with 10000 postings, 5000 dead ones are still tolerated and 5001
    // trigger the rewrite.
    if (dead_ > 4096 && dead_ * 2 > postings_)
        compact();
}

// Drops removed slots from the lists and tokens left without documents, so token ids change; slot
// numbers of live documents stay the same.
void TokenIndex::compact()
{
    QByteArray dictionary("\n");
    std::vector<std::uint32_t> starts;
    QHash<QByteArray, std::uint32_t> ids;
    std::vector<std::vector<Slot>> lists;
    for (std::size_t id = 0; id < starts_.size(); ++id) {
        std::vector<Slot> &list = lists_[id];
        std::erase_if(list, [&](Slot slot) { return !has(live_, slot); });
        if (list.empty())
            continue;
        // The end is the newline after the token. In "\nab\nc\n" the starts are 1 and 4, so the
        // first token ends at 3 and the last at size - 1 = 5.
        const std::uint32_t end = id + 1 < starts_.size() ? starts_[id + 1] - 1 : std::uint32_t(dictionary_.size() - 1);
        const QByteArray token = dictionary_.sliced(starts_[id], end - starts_[id]);
        ids.insert(token, std::uint32_t(starts.size()));
        starts.push_back(std::uint32_t(dictionary.size()));
        dictionary.append(token);
        dictionary.append('\n');
        list.shrink_to_fit();
        lists.push_back(std::move(list));
    }
    dictionary_ = std::move(dictionary);
    starts_ = std::move(starts);
    ids_ = std::move(ids);
    lists_ = std::move(lists);
    postings_ -= dead_;
    dead_ = 0;
    free_.clear();
    for (Slot slot = 0; slot < sizes_.size(); ++slot)
        if (!has(live_, slot))
            free_.push_back(slot);
    // add() takes from the back, so the list has to run downwards for the lowest number to go
    // first.
    std::reverse(free_.begin(), free_.end());  // lowest numbers first
}

TokenIndex::Bits TokenIndex::holding(QByteArrayView word) const
{
    if (word.isEmpty())
        return live_;
    Bits bits(live_.size(), 0);
    const char *data = dictionary_.constData();
    const qsizetype size = dictionary_.size();
    qsizetype at = 0;
    while (at < size) {
        const void *hit = ::memmem(data + at, size_t(size - at), word.data(), size_t(word.size()));
        if (!hit)
            break;
        // The last start not beyond the hit names its token: with starts 1 and 5, a hit at 6 gives
        // upper_bound 2, hence id 1.
        const auto position = std::uint32_t(static_cast<const char *>(hit) - data);
        // The token the hit lies in: words hold no "\n", so it never spans two.
        const std::size_t id = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), position) - starts_.begin()) - 1;
        for (const Slot slot : lists_[id])
            bits[slot / 64] |= std::uint64_t(1) << (slot % 64);
        // One hit is enough for a token, so the scan resumes at the next one.
        at = id + 1 < starts_.size() ? qsizetype(starts_[id + 1]) : size;
    }
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] &= live_[i];
    return bits;
}

// The order of writes is the format: restore() reads the fields in the same sequence. The lists go
// out as one flat array plus a length for each.
void TokenIndex::save(ByteWriter &out) const
{
    out.putBytes(dictionary_);
    out.putArray(starts_);
    std::vector<std::uint32_t> counts;
    std::vector<Slot> flat;
    counts.reserve(lists_.size());
    flat.reserve(postings_);
    for (const std::vector<Slot> &list : lists_) {
        counts.push_back(std::uint32_t(list.size()));
        flat.insert(flat.end(), list.begin(), list.end());
    }
    out.putArray(counts);
    out.putArray(flat);
    out.putArray(sizes_);
    out.putArray(live_);
    out.putArray(free_);
    out.put(std::uint64_t(dead_));
}

// Everything is read into locals and checked first; members are assigned only after the last
// check, so a failure leaves the index untouched.
bool TokenIndex::restore(ByteReader &in)
{
    const QByteArrayView dictionary = in.getBytes();
    std::vector<std::uint32_t> starts = in.getArray<std::uint32_t>();
    const std::vector<std::uint32_t> counts = in.getArray<std::uint32_t>();
    const std::vector<Slot> flat = in.getArray<Slot>();
    std::vector<std::uint32_t> sizes = in.getArray<std::uint32_t>();
    Bits live = in.getArray<std::uint64_t>();
    std::vector<Slot> free = in.getArray<Slot>();
    const auto dead = in.get<std::uint64_t>();
    if (in.failed())
        return false;

    // Every token starts after a "\n", holds none and is followed by one:
    // the newlines are exactly those before each token and the last byte.
    const std::size_t tokens = starts.size();
    if (dictionary.isEmpty() ? tokens > 0 : dictionary.front() != '\n' || dictionary.back() != '\n')
        return false;
    if (!dictionary.isEmpty() && std::size_t(std::count(dictionary.begin(), dictionary.end(), '\n')) != tokens + 1)
        return false;
    for (std::size_t i = 0; i < tokens; ++i) {
        // The zero test must come first, since the byte before the start is read next. Starts lie
        // at least 2 apart: one byte of token and its newline.
        if (starts[i] == 0 || starts[i] >= std::size_t(dictionary.size()) || dictionary[starts[i] - 1] != '\n' ||
            (i > 0 && starts[i] < starts[i - 1] + 2) || dictionary[starts[i]] == '\n')
            return false;
    }
    // Lists name handed-out flat only; the live bits cover exactly those.
    const std::size_t slotCount = sizes.size();
    if (counts.size() != tokens || live.size() != (slotCount + 63) / 64)
        return false;
    // Bits past the last slot must be clear: 70 slots use two words, and only the low 6 bits of
    // the second.
    if (slotCount % 64 && live.back() >> (slotCount % 64))
        return false;
    std::size_t postings = 0;
    for (const std::uint32_t count : counts)
        postings += count;
    if (postings != flat.size() || dead > postings)
        return false;
    // holding() uses these numbers to index its bit words unchecked.
    if (std::any_of(flat.begin(), flat.end(), [&](Slot slot) { return slot >= slotCount; }))
        return false;
    Bits freed(live.size(), 0);
    for (const Slot slot : free) {
        // A slot listed free twice, or free while live, would be given to two documents.
        if (slot >= slotCount || has(live, slot) || has(freed, slot) || sizes[slot] != 0)
            return false;
        freed[slot / 64] |= std::uint64_t(1) << (slot % 64);
    }

    QHash<QByteArray, std::uint32_t> ids;
    ids.reserve(qsizetype(tokens));
    std::vector<std::vector<Slot>> lists(tokens);
    auto from = flat.begin();
    for (std::size_t i = 0; i < tokens; ++i) {
        const std::uint32_t end = i + 1 < tokens ? starts[i + 1] - 1 : std::uint32_t(dictionary.size() - 1);
        ids.insert(dictionary.sliced(starts[i], end - starts[i]).toByteArray(), std::uint32_t(i));
        lists[i].assign(from, from + counts[i]);
        from += counts[i];
    }
    // Inserting an equal key replaces the earlier entry, so a repeat shows as a smaller hash.
    if (std::size_t(ids.size()) != tokens)
        return false;  // a token listed twice

    dictionary_ = dictionary.toByteArray();
    starts_ = std::move(starts);
    ids_ = std::move(ids);
    lists_ = std::move(lists);
    sizes_ = std::move(sizes);
    live_ = std::move(live);
    free_ = std::move(free);
    postings_ = postings;
    dead_ = std::size_t(dead);
    return true;
}
