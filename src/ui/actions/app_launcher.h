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

// The argument list of a desktop entry's Exec value: quoting and escapes
// undone, field codes (%f, %U, …) dropped, "%%" kept as "%". Empty when the
// value is malformed (an unclosed quote).
QStringList execArguments(const QString &exec);

// The Exec value of a desktop file's [Desktop Entry] group; empty without one.
QString execOf(const QString &desktopFile);

} // namespace AppLauncher
