/*
 * Converts capture metadata and transcript segments to and from JSON, and takes a capture's id
 * from the last part of its folder path. Decoding is all or nothing: a missing required key or a
 * value of the wrong shape gives nullopt, not a half-filled result. Long shown values are cut on
 * reading and kept whole in `uncut`, from which toJson() puts them back.
 */
#include "library/capture_record.h"

#include "library/pelko_json.h"
#include "library/shown_text.h"

#include <QFileInfo>
#include <QJsonArray>

#include <cmath>

namespace CaptureKinds {

// These strings are what toJson() stores and fromRaw() looks for; changing one makes metadata
// already stored with it unreadable.
QString raw(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::meeting: return QStringLiteral("meeting");
    case CaptureKind::thought: return QStringLiteral("thought");
    case CaptureKind::screenshot: return QStringLiteral("screenshot");
    case CaptureKind::selection: return QStringLiteral("selection");
    case CaptureKind::clipboard: return QStringLiteral("clipboard");
    case CaptureKind::prep: return QStringLiteral("prep");
    case CaptureKind::session: return QStringLiteral("session");
    }
    return {};
}

// Meetings and thoughts share a noun, so a noun cannot be turned back into a kind.
QString noun(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::meeting:
    case CaptureKind::thought: return QStringLiteral("note");
    case CaptureKind::screenshot: return QStringLiteral("screenshot");
    case CaptureKind::selection: return QStringLiteral("selection");
    case CaptureKind::clipboard: return QStringLiteral("clipping");
    case CaptureKind::prep: return QStringLiteral("brief");
    case CaptureKind::session: return QStringLiteral("Claude Code log");
    }
    return QStringLiteral("note");
}

// Compares with what raw() gives, case included, so the spellings stand in one place. The kinds
// are listed by hand, though: one missing here would be written but refused on reading.
std::optional<CaptureKind> fromRaw(const QString &raw)
{
    for (CaptureKind k : {CaptureKind::meeting, CaptureKind::thought, CaptureKind::screenshot, CaptureKind::selection,
                          CaptureKind::clipboard, CaptureKind::prep, CaptureKind::session}) {
        if (CaptureKinds::raw(k) == raw)
            return k;
    }
    return std::nullopt;
}

} // namespace CaptureKinds

namespace Speakers {

QString raw(Speaker speaker)
{
    return speaker == Speaker::me ? QStringLiteral("Me") : QStringLiteral("Them");
}

QString trackName(Speaker speaker)
{
    return raw(speaker).toLower();
}

std::optional<Speaker> fromRaw(const QString &raw)
{
    if (raw == QStringLiteral("Me"))
        return Speaker::me;
    if (raw == QStringLiteral("Them"))
        return Speaker::them;
    return std::nullopt;
}

} // namespace Speakers

// Drops the fraction and gives the time in UTC: 12:00:00.750 UTC becomes 12:00:00. An invalid date
// comes back as it is, having no seconds to count.
QDateTime wholeSeconds(const QDateTime &date)
{
    if (!date.isValid())
        return date;
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC);
}

QJsonObject TranscriptSegment::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    o.insert(QStringLiteral("speaker"), Speakers::raw(speaker));
    o.insert(QStringLiteral("start"), start);
    o.insert(QStringLiteral("text"), text);
    return o;
}

// The bound on the start is tested as "not at most maxStart" because NaN fails every comparison: a
// plain "greater than" test would let it through.
std::optional<TranscriptSegment> TranscriptSegment::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue speaker = o.value(QStringLiteral("speaker"));
    const QJsonValue start = o.value(QStringLiteral("start"));
    const QJsonValue text = o.value(QStringLiteral("text"));
    // A missing key reads as an undefined value, so it fails here just as a wrong type does.
    if (!id.isString() || !speaker.isString() || !start.isDouble() || !text.isString())
        return std::nullopt;
    // Text that is no UUID gives a null one, which is refused below.
    const QUuid uuid = QUuid::fromString(id.toString());
    const auto who = Speakers::fromRaw(speaker.toString());
    // A start outside the bound (or NaN) is damage: no clock or conversion
    // downstream has to cope with it.
    if (uuid.isNull() || !who || !(std::abs(start.toDouble()) <= maxStart))
        return std::nullopt;
    TranscriptSegment s;
    s.id = uuid;
    s.speaker = *who;
    s.start = start.toDouble();
    s.text = text.toString();
    return s;
}

QByteArray TranscriptSegment::encodeList(const QList<TranscriptSegment> &segments)
{
    QJsonArray array;
    for (const auto &s : segments)
        array.append(s.toJson());
    return PelkoJson::encode(array);
}

// One bad segment refuses the whole list instead of leaving a gap in it. An empty array is valid
// and gives an empty list, which differs from nullopt.
std::optional<QList<TranscriptSegment>> TranscriptSegment::decodeList(const QByteArray &bytes)
{
    const auto value = PelkoJson::parse(bytes);
    if (!value || !value->isArray())
        return std::nullopt;
    QList<TranscriptSegment> out;
    for (const QJsonValue &v : value->toArray()) {
        auto s = fromJson(v);
        if (!s)
            return std::nullopt;
        out.append(*s);
    }
    return out;
}

namespace {

QJsonArray toArray(const QStringList &list)
{
    QJsonArray a;
    for (const auto &s : list)
        a.append(s);
    return a;
}

// Reads an optional key; false when present with the wrong shape.
bool readStrings(const QJsonObject &o, const QString &key, std::optional<QStringList> &out)
{
    // A missing key is fine and leaves `out` as it was. A key present with a JSON null is not
    // missing: it fails the shape test below.
    if (!o.contains(key))
        return true;
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return false;
    // Collected apart, so `out` is untouched when a later item turns out not to be a string.
    QStringList list;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isString())
            return false;
        list.append(item.toString());
    }
    out = list;
    return true;
}

// Follows the same rule as readStrings(): missing is fine, the wrong shape is not.
bool readString(const QJsonObject &o, const QString &key, std::optional<QString> &out)
{
    if (!o.contains(key))
        return true;
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool readDate(const QJsonObject &o, const QString &key, std::optional<QDateTime> &out)
{
    if (!o.contains(key))
        return true;
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return false;
    // A string that does not parse as a date counts as the wrong shape, and so refuses the whole
    // metadata.
    const auto d = PelkoJson::parseDate(v.toString());
    if (!d)
        return false;
    out = *d;
    return true;
}

// What a view is given of a shown key's value read from meta.json: a
// string, or each string of a list, cut to a name's length.
QJsonValue shownValue(const QJsonValue &value)
{
    if (value.isString())
        return ShownText::cut(value.toString(), ShownText::kName);
    // Other values, a missing one included, pass unchanged; fromJson() then sees no difference and
    // keeps nothing aside for them.
    if (!value.isArray())
        return value;
    QJsonArray out;
    for (const QJsonValue &item : value.toArray())
        out.append(shownValue(item));
    return out;
}

// The keys fromJson() cuts; the others are read at full length. A key added here also has to be
// written by toJson(), or its long value will not be put back.
const char *const kShownKeys[] = {"title", "attendees", "attendeeEmails", "callApp"};

} // namespace

// Optional keys are written only when set, so an unset field is again unset after a round trip.
QJsonObject CaptureMeta::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("kind"), CaptureKinds::raw(kind));
    o.insert(QStringLiteral("startedAt"), PelkoJson::formatDate(startedAt));
    o.insert(QStringLiteral("sources"), toArray(sources));
    if (endedAt)
        o.insert(QStringLiteral("endedAt"), PelkoJson::formatDate(*endedAt));
    if (attendees)
        o.insert(QStringLiteral("attendees"), toArray(*attendees));
    if (attendeeEmails)
        o.insert(QStringLiteral("attendeeEmails"), toArray(*attendeeEmails));
    if (eventID)
        o.insert(QStringLiteral("eventID"), *eventID);
    if (memorizedAt)
        o.insert(QStringLiteral("memorizedAt"), PelkoJson::formatDate(*memorizedAt));
    if (sessionKey)
        o.insert(QStringLiteral("sessionKey"), *sessionKey);
    if (sessionCursor)
        o.insert(QStringLiteral("sessionCursor"), PelkoJson::formatDate(*sessionCursor));
    if (callApp)
        o.insert(QStringLiteral("callApp"), *callApp);
    if (callAppBundleID)
        o.insert(QStringLiteral("callAppBundleID"), *callAppBundleID);
    // A long value goes back only while the field still equals its cut form. If the title was
    // changed since reading, the two differ and the new title stays; if the attendees were unset,
    // the key is absent and the old list does not return.
    for (auto it = uncut.constBegin(); it != uncut.constEnd(); ++it) {
        if (o.value(it.key()) == shownValue(it.value()))
            o.insert(it.key(), it.value());
    }
    return o;
}

std::optional<CaptureMeta> CaptureMeta::fromJson(const QJsonObject &read)
{
    // Shown keys are read cut (the long values kept aside for a rewrite):
    // a title of a megabyte must not reach a view, nor take its time there.
    QJsonObject o = read;
    CaptureMeta m;
    for (const char *key : kShownKeys) {
        const QJsonValue value = read.value(QLatin1String(key));
        const QJsonValue shown = shownValue(value);
        // Only values that the cut really changed are kept aside, so `uncut` stays empty for
        // ordinary metadata.
        if (shown != value) {
            m.uncut.insert(QLatin1String(key), value);
            o.insert(QLatin1String(key), shown);
        }
    }
    const QJsonValue title = o.value(QStringLiteral("title"));
    const QJsonValue kind = o.value(QStringLiteral("kind"));
    const QJsonValue started = o.value(QStringLiteral("startedAt"));
    if (!title.isString() || !kind.isString() || !started.isString())
        return std::nullopt;
    m.title = title.toString();
    const auto k = CaptureKinds::fromRaw(kind.toString());
    const auto s = PelkoJson::parseDate(started.toString());
    if (!k || !s)
        return std::nullopt;
    m.kind = *k;
    m.startedAt = *s;
    // Unlike the other lists, this one is required. readStrings() accepts a missing key, so
    // contains() has to be asked first; without it the dereference below could meet an empty
    // optional.
    std::optional<QStringList> sources;
    if (!o.contains(QStringLiteral("sources")) || !readStrings(o, QStringLiteral("sources"), sources))
        return std::nullopt;
    m.sources = *sources;
    // Each reader returns true for a missing key, so only a damaged value ends the chain, and `m`
    // is then dropped with whatever was already filled in.
    if (!readDate(o, QStringLiteral("endedAt"), m.endedAt) || !readStrings(o, QStringLiteral("attendees"), m.attendees)
        || !readStrings(o, QStringLiteral("attendeeEmails"), m.attendeeEmails)
        || !readString(o, QStringLiteral("eventID"), m.eventID)
        || !readDate(o, QStringLiteral("memorizedAt"), m.memorizedAt)
        || !readString(o, QStringLiteral("sessionKey"), m.sessionKey)
        || !readDate(o, QStringLiteral("sessionCursor"), m.sessionCursor)
        || !readString(o, QStringLiteral("callApp"), m.callApp)
        || !readString(o, QStringLiteral("callAppBundleID"), m.callAppBundleID))
        return std::nullopt;
    return m;
}

QByteArray CaptureMeta::encode() const
{
    return PelkoJson::encode(toJson());
}

std::optional<CaptureMeta> CaptureMeta::decode(const QByteArray &bytes)
{
    const auto value = PelkoJson::parse(bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    return fromJson(value->toObject());
}

QString CaptureRecord::id() const
{
    // The folder's own name (called for every capture in every look-up, so
    // without a QFileInfo).
    return idView().toString();
}

// In "/a/b" the last slash is at 2, so the view starts at 3 and gives "b". Without a slash
// lastIndexOf() gives -1 and the view is the whole string. It points into `folder`, so it must not
// outlive the record or a change of that path.
QStringView CaptureRecord::idView() const
{
    return QStringView(folder).mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

// Gives the same answer as comparing with idView(), but looks only at the end of the path instead
// of searching for the slash.
bool CaptureRecord::hasId(QStringView id) const
{
    if (id.contains(QLatin1Char('/')))
        return false;  // a name never holds one
    // For "x/ab" and the id "ab", the character at 4 - 2 - 1 = 1 is the slash and the last two
    // match. For "b" the character at 2 is "a", so a mere ending of a name is refused. A path no
    // longer than the id has no room for a slash before it and must match whole.
    const qsizetype n = id.size();
    if (folder.size() <= n)
        return folder == id;
    return folder.at(folder.size() - n - 1) == QLatin1Char('/') && QStringView(folder).right(n) == id;
}
