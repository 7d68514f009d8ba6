/*
 * Keeps a capture list and a vector of hash and place pairs in step. Each record has one pair, so
 * every edit here changes both or shows that the pair still holds. A look-up searches the vector
 * by hash, then asks the record itself.
 */
#include "library/capture_index.h"

#include <QHash>

#include <algorithm>

CaptureIndex::CaptureIndex(CaptureList list)
    : list_(std::move(list))
{
    places_.reserve(size_t(list_.size()));
    for (qsizetype i = 0; i < list_.size(); ++i)
        places_.emplace_back(qHash(list_.at(i).idView()), i);
    std::sort(places_.begin(), places_.end());
}

qsizetype CaptureIndex::placeOf(QStringView id) const
{
    // Sorted by hash, then by place: the first hit is the first in the list.
    const size_t hash = qHash(id);
    const auto byHash = [](const Place &place, size_t h) { return place.first < h; };
    for (auto at = std::lower_bound(places_.begin(), places_.end(), hash, byHash);
         at != places_.end() && at->first == hash; ++at) {
        if (list_.at(at->second).hasId(id))
            return at->second;
    }
    return -1;
}

const CaptureRecord *CaptureIndex::find(QStringView id) const
{
    const qsizetype i = placeOf(id);
    return i < 0 ? nullptr : &list_.at(i);
}

std::optional<CaptureRecord> CaptureIndex::record(QStringView id) const
{
    const CaptureRecord *found = find(id);
    return found ? std::optional<CaptureRecord>(*found) : std::nullopt;
}

void CaptureIndex::insert(qsizetype place, CaptureRecord record)
{
    const Place entry(qHash(record.idView()), place);
    list_.insert(place, std::move(record));
    // Places from the new one on move up before the new pair goes in; the shift keeps their
    // relative order, so the vector stays sorted.
    for (Place &at : places_) {
        if (at.second >= place)
            ++at.second;
    }
    places_.insert(std::upper_bound(places_.begin(), places_.end(), entry), entry);
}

void CaptureIndex::removeAt(qsizetype place)
{
    list_.removeAt(place);
    // The pair must go before the shift, which moves the next record's pair onto this same place.
    std::erase_if(places_, [place](const Place &at) { return at.second == place; });
    for (Place &at : places_) {
        if (at.second > place)
            --at.second;
    }
}

void CaptureIndex::replace(qsizetype place, CaptureRecord record)
{
    // The same id means the same hash and place, so the look-up needs no change.
    const bool sameId = list_.at(place).hasId(record.idView());
    if (sameId) {
        list_.replace(place, std::move(record));
        return;
    }
    removeAt(place);
    insert(place, std::move(record));
}
