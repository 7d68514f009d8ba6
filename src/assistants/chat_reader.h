#pragma once
#include "assistants/redact.h"
#include "library/session_log.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the coding agent's local chat logs (~/.claude/projects/<folder>/*.jsonl,
// one JSON record per line) into SessionEntry values: one per prompt the user
// typed, with the agent's last text answer to it. Tool traffic, command
// output, meta lines, prompts sent by programs and side chains are dropped;
// pasted blocks and system reminders are cut out and credentials masked
// before any text leaves the reader. Stateless: safe on any thread.
namespace ClaudeChatReader {

// The entries of the log files modified strictly after `modifiedSince`, at or
// after `entriesSince`, with a working folder outside `skipping` and outside
// the folders never imported (see excludedPrefixes()); `project` filled in.
// Order: project folders, then files, then records, as listed.
QList<SessionEntry> read(const QDateTime &modifiedSince, const QDateTime &entriesSince, const QString &skipping);

// The working-folder prefixes (each ending in "/") whose chats are never
// imported: temporary folders, the library, ~/Pelko and the agents' own
// scratch folders, so the app's own agent runs are not taken for the user's.
QStringList excludedPrefixes(const QString &skipping);

// One log file, in record order, `project` left empty.
QList<SessionEntry> parse(const QString &path);
// The same over bytes already in memory; `fallbackSession` names the session
// of records without a "sessionId".
QList<SessionEntry> parseBytes(QByteArrayView bytes, const QString &fallbackSession);

// The cleaned prompt of a user record, or nothing when it is not a prompt a
// person typed.
std::optional<QString> prompt(const QJsonObject &record);

// The trimmed text between the first `open` and the first `close` after it.
std::optional<QString> between(const QString &text, const QString &open, const QString &close);

// Pasted blocks become "[pasted text]", system reminders go, credentials are
// masked, the ends trimmed.
QString tidy(const QString &text);

// The project a working folder belongs to: "Home" for the home folder, else
// the nearest repository folder (agent worktrees count as their repository),
// else the folder's own name.
QString projectName(const QString &folder);

// A timestamp with fractional seconds and a zone ("2026-03-01T09:15:02.123Z");
// anything else is refused.
std::optional<QDateTime> parseTimestamp(const QString &text);

} // namespace ClaudeChatReader
