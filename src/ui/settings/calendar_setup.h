#pragma once
#include <QString>

#include <functional>

// The calendars folder as the settings and the Today page offer it: where
// calendars are read from, the line that says so, and making the folder
// ready when the user connects. The app hands in the desktop's calendar
// store; unset, there is no folder to offer and connecting makes nothing.
struct CalendarSetup
{
    struct Result
    {
        bool ok = false;
        QString error;  // what failed, for the user
    };

    std::function<QString()> folder;
    // The folder as the user reads it, "~/…" below the home folder.
    std::function<QString(const QString &folder)> shownPath;
    // One line saying where calendars are read from and what keeps them in step.
    std::function<QString(const QString &folder)> hint;
    // A first calendar and the reminders list, when the folder holds none.
    std::function<Result(const QString &folder)> prepare;

    static CalendarSetup &shared();

    QString root() const { return folder ? folder() : QString(); }
    QString shown() const { return shownPath ? shownPath(root()) : root(); }
    QString hintLine() const { return hint ? hint(root()) : QString(); }
    Result connect() const { return prepare ? prepare(root()) : Result{}; }
};
