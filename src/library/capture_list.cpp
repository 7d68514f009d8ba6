/*
 * Holds each record in a shared, constant object and edits only the list of pointers to them. A
 * change puts a new object in place, so other lists that share the old record still see it
 * unchanged.
 */
#include "library/capture_list.h"

CaptureList::CaptureList(const QList<CaptureRecord> &records)
{
    items_.reserve(records.size());
    for (const CaptureRecord &record : records)
        items_.append(std::make_shared<const CaptureRecord>(record));
}

// The loop detaches the list first, so other copies of it keep their records; clearing it leaves
// the caller no moved-from ones.
CaptureList::CaptureList(QList<CaptureRecord> &&records)
{
    items_.reserve(records.size());
    for (CaptureRecord &record : records)
        items_.append(std::make_shared<const CaptureRecord>(std::move(record)));
    records.clear();
}

CaptureRecord CaptureList::value(qsizetype i) const
{
    return i >= 0 && i < items_.size() ? *items_.at(i) : CaptureRecord{};
}

QList<CaptureRecord> CaptureList::toList() const
{
    QList<CaptureRecord> list;
    list.reserve(items_.size());
    for (const Item &item : items_)
        list.append(*item);
    return list;
}

bool CaptureList::operator==(const CaptureList &other) const
{
    if (items_.size() != other.items_.size())
        return false;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        // The pointers are compared first: records shared by both lists need no comparison by
        // content.
        if (items_.at(i) != other.items_.at(i) && *items_.at(i) != *other.items_.at(i))
            return false;
    }
    return true;
}

void CaptureList::append(CaptureRecord record)
{
    items_.append(std::make_shared<const CaptureRecord>(std::move(record)));
}

void CaptureList::insert(qsizetype i, CaptureRecord record)
{
    items_.insert(i, std::make_shared<const CaptureRecord>(std::move(record)));
}

void CaptureList::replace(qsizetype i, CaptureRecord record)
{
    items_.replace(i, std::make_shared<const CaptureRecord>(std::move(record)));
}
