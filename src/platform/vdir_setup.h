#pragma once
#include <QString>

// Makes a calendars folder ready to use at once: the root, a first calendar
// (a folder with a "displayname") when it holds none, and the app's
// reminders list. Sync tools (vdirsyncer, khal's own folders, an export)
// fill the same layout later; what is there already is left as it is.
namespace VdirSetup {

struct Result
{
    bool ok = false;
    QString calendarFolder;  // the calendar new events go to
    QString error;           // what failed, for the user
};

inline const QString firstCalendarTitle = QStringLiteral("Calendar");

Result prepare(const QString &root);

// The folder as the user reads it, "~/…" below the home folder.
QString shownPath(const QString &root);
// One line saying where calendars are read from and what keeps them in step.
QString hint(const QString &root);

} // namespace VdirSetup
