#pragma once
#include "library/capture_record.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One prompt the user sent to the coding agent, with the agent's answer.
struct SessionEntry
{
    QString id;       // the prompt's identifier in the chat logs (de-duplication key)
    QString session;  // the chat session it belongs to
    std::optional<QString> title;
    QString project;
    QString folder;   // the chat's working folder
    QDateTime time;   // when the prompt was sent
    QString prompt;
    QString reply;    // empty when there is none

    bool operator==(const SessionEntry &) const = default;

    // "title" is left out when absent; every other key is required on reading
    // and "time" is an ISO-8601 date with whole seconds.
    QJsonObject toJson() const;
    static std::optional<SessionEntry> fromJson(const QJsonValue &value);

    // The bytes of "session.json" (a JSON array, order kept).
    static QByteArray encodeList(const QList<SessionEntry> &entries);
    // nullopt when the bytes are not an array of valid entries.
    static std::optional<QList<SessionEntry>> decodeList(const QByteArray &bytes);
};

// The readable form of imported chats.
namespace SessionLog {

struct Group
{
    QString session;
    QString title;
    QList<SessionEntry> entries;  // time order
};

// One group per chat session, ordered by each chat's first prompt; the title
// is the latest title an entry carries, else the start of the first prompt.
QList<Group> grouped(const QList<SessionEntry> &entries);

// "# title", "Folder: …", then per chat a "## " heading and "[time] Me: …" /
// "Claude: …" lines; ends with a line feed.
QString markdown(const QList<SessionEntry> &entries, const QString &title);

// The entries of the capture's "session.json" later than its sessionCursor
// (all of them without one), in stored order; a missing or undecodable file
// gives none.
QList<SessionEntry> unread(const CaptureRecord &record);

// Every entry of the "session.json" in a capture folder, in stored order; a
// missing, unreadable or undecodable file gives none.
QList<SessionEntry> entries(const QString &folder);

// Writes "session.json" (the list as given) and "session.md" (markdown() with
// the capture's title) into the capture folder, each atomically; the second
// is written whatever happened to the first. False, with the reasons in
// `error`, when either could not be written. `write` puts the bytes in a
// file (the library writer's disk, in its turn); unset: written here.
using Write = std::function<bool(const QString &path, const QByteArray &bytes, QString *error)>;
bool save(const QList<SessionEntry> &entries, const CaptureRecord &record, QString *error = nullptr,
          const Write &write = {});

} // namespace SessionLog
