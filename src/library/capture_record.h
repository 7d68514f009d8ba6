#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

enum class CaptureKind { meeting, thought, screenshot, selection, clipboard, prep, session };

namespace CaptureKinds {
QString raw(CaptureKind kind);
std::optional<CaptureKind> fromRaw(const QString &raw);  // exact, case-sensitive
// The word the interface uses for a capture of this kind: "note",
// "screenshot", "selection", "clipping", "brief", "Claude Code log".
QString noun(CaptureKind kind);
}

enum class Speaker { me, them };

namespace Speakers {
QString raw(Speaker speaker);                         // "Me" / "Them"
QString trackName(Speaker speaker);                   // "me" / "them"
std::optional<Speaker> fromRaw(const QString &raw);   // exact
}

struct TranscriptSegment
{
    QUuid id = QUuid::createUuid();
    Speaker speaker = Speaker::me;
    double start = 0;
    QString text;

    // The largest start, in seconds, a segment may carry (about 31 years);
    // a file with a larger, negative-beyond-it or non-finite start is damaged.
    static constexpr double maxStart = 1e9;

    bool operator==(const TranscriptSegment &) const = default;

    QJsonObject toJson() const;
    static std::optional<TranscriptSegment> fromJson(const QJsonValue &value);

    // The JSON array form of transcript.json (order kept).
    static QByteArray encodeList(const QList<TranscriptSegment> &segments);
    // nullopt when the bytes are not a JSON array of valid segments.
    static std::optional<QList<TranscriptSegment>> decodeList(const QByteArray &bytes);
};

struct CaptureMeta
{
    QString title;
    CaptureKind kind = CaptureKind::meeting;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    QStringList sources;
    std::optional<QStringList> attendees;
    std::optional<QStringList> attendeeEmails;
    std::optional<QString> eventID;
    std::optional<QDateTime> memorizedAt;
    std::optional<QString> sessionKey;
    std::optional<QDateTime> sessionCursor;
    std::optional<QString> callApp;
    std::optional<QString> callAppBundleID;
    // The shown fields (title, attendees, their addresses, the call's app)
    // are held cut to what a view lays out. Here are the values the file
    // held for the keys that were cut: toJson() writes each back while its
    // field still holds what was read from it, so a rewrite (recovery, a
    // memorized stamp) keeps the file's full text and only a change the
    // user made replaces it.
    QJsonObject uncut;

    bool operator==(const CaptureMeta &) const = default;

    QJsonObject toJson() const;
    // nullopt when a required key is missing or any value has the wrong shape.
    static std::optional<CaptureMeta> fromJson(const QJsonObject &object);

    QByteArray encode() const;  // the bytes of meta.json
    static std::optional<CaptureMeta> decode(const QByteArray &bytes);
};

struct CaptureRecord
{
    QString folder;  // absolute path of the capture folder
    CaptureMeta meta;

    // The folder name, e.g. "2025-03-04-0915-meeting".
    QString id() const;
    // The same name, as a view into `folder` (no copy): valid while the
    // record is.
    QStringView idView() const;
    // id() == id, without building the name.
    bool hasId(QStringView id) const;
    bool operator==(const CaptureRecord &) const = default;
};

// Dates are kept at whole seconds everywhere the library stores them.
QDateTime wholeSeconds(const QDateTime &date);
