#pragma once
#include <QDateTime>
#include <QString>

// The one log of the app. Each event goes to the system log and is appended
// as one line to handoff.log: "yyyy-MM-dd HH:mm:ss.SSS LEVEL [tag] message".
// Appends happen in order on one background writer, so callers never wait on
// the disk; write() may be called from any thread.
namespace AppLog {

void write(const QString &level, const QString &tag, const QString &message);

// $XDG_STATE_HOME/Pelko/handoff.log (default ~/.local/state/Pelko/handoff.log).
// The first read creates the folder.
QString url();

// Blocks until every queued append is on disk (tests, and the quit path).
void flush();

// A name taken from the disk (a folder or file name) as it goes into a
// message: a CR or LF in it is written as "\r" or "\n", so the name cannot
// split its record or pass for a record of its own.
QString name(const QString &text);

// The record written for one event, without the trailing line feed.
QString record(const QDateTime &time, const QString &level, const QString &tag, const QString &message);

} // namespace AppLog
