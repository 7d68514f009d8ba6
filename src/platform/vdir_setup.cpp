/*
 * Prepares a calendar root in three steps that build on each other: the root folder, a calendar
 * for new events, then the reminders list. The first step that fails is logged and ends the run
 * with its message; what earlier steps made stays in place. Two small text helpers word the path
 * and the hint for display.
 */
#include "platform/vdir_setup.h"

#include "agents/action_error.h"
#include "library/app_log.h"
#include "library/library_writes.h"
#include "library/text_utils.h"
#include "platform/vdir_calendar.h"
#include "platform/vdir_reminders.h"

#include <QDir>
#include <QFileInfo>

namespace VdirSetup {

namespace {

// The same text goes to the log and into the result, so both tell one story.
Result failed(const QString &root, const QString &why)
{
    AppLog::write(QStringLiteral("ERROR"), QStringLiteral("calendar"),
                  QStringLiteral("cannot set up ") + root + QStringLiteral(": ") + why);
    return Result{false, {}, why};
}

} // namespace

Result prepare(const QString &root)
{
    QDir dir(root);
    if (!LibraryWrites::makeFolder(root) || !QFileInfo(root).isDir() || !QFileInfo(root).isWritable())
        return failed(root, QStringLiteral("Couldn't create the calendar folder ") + root + QStringLiteral("."));

    QString folder;
    if (const auto existing = VdirCalendar(root).calendarForNewEvents()) {
        folder = existing->id;
    } else {
        const QString base = TextUtils::slugified(firstCalendarTitle);
        QString name = base;
        // Counts up until a name is free: with base "b" and folders "b" and "b-2" taken, it ends
        // at "b-3".
        for (int n = 2; dir.exists(name); ++n)
            name = base + QLatin1Char('-') + QString::number(n);
        folder = dir.filePath(name);
        QString error;
        if (!dir.mkdir(name)
            || !TextUtils::writeAtomically(folder + QStringLiteral("/displayname"), firstCalendarTitle.toUtf8(),
                                           &error)) {
            // A half-made folder would keep its name taken, and the next attempt would move on to
            // a numbered one.
            QDir(folder).removeRecursively();
            return failed(root, QStringLiteral("Couldn't create a calendar in ") + root
                                    + (error.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + error));
        }
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("calendar"),
                      QStringLiteral("created the calendar '") + firstCalendarTitle + QStringLiteral("' in ") + folder);
    }
    // Reminders go to their own list beside the calendars.
    try {
        // Called for its effect; the returned folder is not needed.
        VdirReminders(root).listFolder();
    } catch (const ActionError &error) {
        return failed(root, error.description());
    }
    return Result{true, folder, {}};
}

QString shownPath(const QString &root)
{
    const QString home = QDir::homePath();
    // The added slash keeps "/home/ann2/x" from matching the home "/home/ann".
    if (root.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + root.mid(home.size());
    return root;
}

QString hint(const QString &root)
{
    return QStringLiteral("Calendars are read from ") + shownPath(root)
           + QStringLiteral(", one folder of .ics files per calendar; tools such as vdirsyncer or khal keep it in "
                            "step with an online calendar.");
}

} // namespace VdirSetup
