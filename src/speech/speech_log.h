#pragma once
#include <QString>

#include <functional>

// The speech component's own diagnostics: the system log under the ident
// "corvalint-bar-speech", one entry per call, never a file. Warnings and
// errors go out at the same level. Safe from any thread.
namespace SpeechLog {

enum class Level { debug, info, error };

void info(const QString &message);
void debug(const QString &message);
void warning(const QString &message);
void error(const QString &message);

// Tests watch the lines here; the system log is still written unless
// PELKO_TEST_QUIET_SYSLOG is set. Pass an empty function to stop watching.
void setObserver(std::function<void(Level, const QString &)> observer);

// "true" or "false", as every line writes a flag.
inline QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace SpeechLog
