#pragma once
#include "library/capture_record.h"
#include "library/engine.h"
#include "memory/memory_items.h"
#include "memory/memory_store.h"
#include "ui/core/ask_types.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The data side of the memory pages' rows and labels: a capture row, an open
// loop row, the engines offered under a page's ask box, and the date and
// length texts that label and group captures. Pure functions of their
// arguments (the present moment is always handed in), main thread only.
namespace PeopleKit {

// How a capture of today is dated: its clock time, or the word "Today".
enum class DateStyle { timeToday, dayWord };

// "12 min": the whole minutes from start to end (at least 1); none without an
// end or with an end not after the start.
std::optional<QString> minutes(const CaptureRecord &record);
// The abbreviated month and day ("Mar 5"); with `today` set, "today" for a
// date on the day of `now`.
QString shortDay(const QDateTime &date, bool today, const QDateTime &now);
// "Today", "Yesterday", "This week", the month ("March") or the month with its
// year ("March 2024").
QString dayLabel(const QDateTime &date, const QDateTime &now);

struct DayGroup
{
    QString label;
    QList<CaptureRecord> records;
    bool operator==(const DayGroup &) const = default;
};
// The records cut into consecutive runs of one dayLabel each, in the order given.
QList<DayGroup> byDay(const QList<CaptureRecord> &records, const QDateTime &now);

// At most `limit` engines for the chips under a scope's ask box: those
// suggested at the scope's place, else the scope's engine scopes in turn.
QList<Engine> engines(const AskScope &scope, int limit);

// The id of the engine whose hand-off marks a meeting's notes as ready.
QString notesEngineID();
// The capture's hand-off of that engine exists; `engineID` is notesEngineID(),
// read on the main thread (the rest only looks at files, anywhere).
bool notesReady(const CaptureRecord &record, const QString &engineID);
bool notesReady(const CaptureRecord &record);
// The notes hand-off exists, or "notes.md" is not empty.
bool hasNotes(const CaptureRecord &record, const QString &engineID);
bool hasNotes(const CaptureRecord &record);

// A capture row: {id, title, subtitle, meeting (bool), avatar (the name of a
// meeting's avatar), symbol (the tile of other kinds), notesReady (bool),
// date}.
QVariantMap captureRow(const CaptureRecord &record, const QString &subtitle, DateStyle style, const QDateTime &now);
// The same with the notes engine read already: made on a worker.
QVariantMap captureRow(const CaptureRecord &record, const QString &subtitle, DateStyle style, const QDateTime &now,
                       const QString &notesEngine);
// The symbol of a capture kind that is not a meeting.
QString kindSymbol(CaptureKind kind);

// An open loop row: {id, done, title, subtitle, tag, tone ("warn", "plain"
// or "" for no tag), help (the toggle's tooltip)}; `due` is the promise's.
QVariantMap loopRow(const PromiseItem &promise, const MemoryStore::DueInfo &due, bool personPage, const QDateTime &now);

// The first word of a name split at spaces, or the whole name when it has none.
QString firstWord(const QString &name);
// The text with its first character lower-cased.
QString lowerFirst(const QString &text);
// Engine chips for QML: {id, name, description}.
QVariantList engineChips(const QList<Engine> &engines);

} // namespace PeopleKit
