#pragma once
#include <QString>
#include <QStringList>

// Opens the desktop's own calendar app (where reminders live too): the
// default application for "text/calendar", started from its desktop entry
// with an argument list; without one, the calendars folder in the file
// manager. Everything goes through UrlOpener::current().
namespace AppLauncher {

// False when nothing could be opened.
bool openCalendarApp();

// The program and arguments of the desktop's calendar app (the default
// application for "text/calendar"); empty when there is none. Read at once,
// for a click that starts it.
QStringList calendarAppCommand();
// The same as the last look at the installed apps found it (nothing is read
// here), for what is drawn; DesktopEntries::notifier() tells when it changed.
QStringList knownCalendarAppCommand();

// The argument list of a desktop entry's Exec value: quoting and escapes
// undone, field codes (%f, %U, …) dropped, "%%" kept as "%". Empty when the
// value is malformed (an unclosed quote).
QStringList execArguments(const QString &exec);

} // namespace AppLauncher
