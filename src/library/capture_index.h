#pragma once

#include "library/capture_list.h"

#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

// A list of captures with a look-up by id: the hash of each id and its place,
// in one block sorted by hash, built without a string per capture. The
// library keeps its own list so; a read of many items off the main thread
// makes one over a copy of the list once (a walk of the list per item grew
// with items times captures). Each hit is checked against the record it
// points at, so ids whose hashes meet are told apart.
class CaptureIndex
{
public:
    CaptureIndex() = default;
    explicit CaptureIndex(CaptureList list);

    const CaptureList &list() const { return list_; }

    // Where the first capture of the id sits in the list (the newest, in the
    // library's order), or -1.
    qsizetype placeOf(QStringView id) const;
    // That capture, or none.
    const CaptureRecord *find(QStringView id) const;
    std::optional<CaptureRecord> record(QStringView id) const;

    // Edits that keep the look-up, each touching the places after its own.
    void insert(qsizetype place, CaptureRecord record);
    void removeAt(qsizetype place);
    void replace(qsizetype place, CaptureRecord record);

private:
    using Place = std::pair<size_t, qsizetype>;  // the hash of an id, its place
    CaptureList list_;
    std::vector<Place> places_;
};
