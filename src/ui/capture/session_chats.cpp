#include "ui/capture/session_chats.h"

namespace {

// A word the shell takes as it is: letters, digits, ".", "_" and "-".
bool isPlainWord(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                           || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!plain)
            return false;
    }
    return true;
}

QString shellQuoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

QList<SessionEntry> SessionChats::entries(const QString &folder)
{
    return SessionLog::entries(folder);
}

QString SessionChats::resumeCommand(const QString &folder, const QString &session)
{
    // The session id comes from imported logs: quoted unless it is a plain word.
    const QString id = isPlainWord(session) ? session : shellQuoted(session);
    return QStringLiteral("cd ") + shellQuoted(folder) + QStringLiteral(" && claude --resume ") + id;
}
