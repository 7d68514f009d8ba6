#pragma once
#include "library/session_log.h"

#include <QList>
#include <QString>

// The imported chats of a capture, from its "session.json".
namespace SessionChats {
// Empty when the file is missing, unreadable or any entry is invalid.
QList<SessionEntry> entries(const QString &folder);
// The command that reopens a chat in a terminal, with the folder and the
// session id quoted for the shell.
QString resumeCommand(const QString &folder, const QString &session);
} // namespace SessionChats
