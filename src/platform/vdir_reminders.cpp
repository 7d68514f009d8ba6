/*
 * Stores to-dos as iCalendar files, one per item, in a single calendar folder of the tree. add()
 * first has listFolder() find, take over or create that folder, then names each to-do with newUid,
 * builds its text with ics() and passes it to IcalText::writeNew. Failures surface as ActionError,
 * and a failed write first removes the files the same call had written.
 */
#include "platform/vdir_reminders.h"

#include "agents/action_error.h"
#include "library/app_log.h"
#include "library/library_writes.h"
#include "library/line_breaks.h"
#include "library/text_utils.h"
#include "platform/ical_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <libical/ical.h>

namespace {

const QString kService = QStringLiteral("Reminders");

} // namespace

VdirReminders::VdirReminders(const QString &root)
    : newUid([] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }), root_(root)
{
}

QString VdirReminders::listFolder()
{
    QDir dir(root_);
    if (!LibraryWrites::makeFolder(root_) || !QFileInfo(root_).isDir() || !QFileInfo(root_).isWritable())
        throw ActionError::denied(kService, root_);

    const VdirCalendar calendars(root_);
    const QStringList folders = calendars.calendarFolders();
    for (const QString &folder : folders)
        if (VdirCalendar::displayName(folder) == listTitle)
            return folder;
    // A separate second pass, so a folder that already has the new title wins even when an
    // old-titled one sorts before it.
    for (const QString &folder : folders) {
        if (VdirCalendar::displayName(folder) == oldListTitle) {
            // Taken over under the new title, with the break the file had
            // after it; a failed rename leaves it usable.
            const QString path = folder + QStringLiteral("/displayname");
            const QString old = TextUtils::readUtf8(path, TextUtils::kMetadataReadCap).value_or(QString());
            const bool broken = old.endsWith(QLatin1Char('\n')) || old.endsWith(QLatin1Char('\r'));
            LineBreaks::writeKeepingBreaks(path, listTitle + (broken ? QStringLiteral("\n") : QString()));
            return folder;
        }
    }

    const QString base = TextUtils::slugified(listTitle);
    QString name = base;
    // The plain name is tried first, then suffixes from 2: with "x" and "x-2" taken, the folder
    // becomes "x-3".
    for (int n = 2; dir.exists(name); ++n)
        name = base + '-' + QString::number(n);
    const QString folder = dir.filePath(name);
    if (!dir.mkdir(name) || !TextUtils::writeAtomically(folder + QStringLiteral("/displayname"), listTitle.toUtf8())) {
        QDir(folder).removeRecursively();
        throw ActionError::failed(QStringLiteral("No Reminders list found."));
    }
    return folder;
}

QByteArray VdirReminders::ics(const Todo &todo, const QString &uid, const QDateTime &stamp)
{
    icalcomponent *calendar = IcalText::newCalendar("Reminders");

    icalcomponent *item = icalcomponent_new(ICAL_VTODO_COMPONENT);
    icalcomponent_add_property(item, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_property(item, icalproperty_new_dtstamp(IcalText::utc(stamp)));
    icalcomponent_add_property(item, icalproperty_new_created(IcalText::utc(stamp)));
    icalcomponent_add_property(item, icalproperty_new_summary(todo.summary.toUtf8().constData()));
    if (!todo.description.isEmpty())
        icalcomponent_add_property(item, icalproperty_new_description(todo.description.toUtf8().constData()));
    if (todo.due) {
        // A due date is a whole day. The null date leaves the time fields at zero, and DUE
        // defaults to a date-time, so the VALUE parameter has to mark it: 7 March 2025 comes out
        // as DUE;VALUE=DATE:20250307.
        icaltimetype day = icaltime_null_date();
        day.year = todo.due->year();
        day.month = todo.due->month();
        day.day = todo.due->day();
        icalproperty *due = icalproperty_new_due(day);
        icalproperty_add_parameter(due, icalparameter_new_value(ICAL_VALUE_DATE));
        icalcomponent_add_property(item, due);
    }
    icalcomponent_add_property(item, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    // The calendar owns the item and its properties from here on; freeing the item separately
    // would free it twice.
    icalcomponent_add_component(calendar, item);

    return IcalText::take(calendar);
}

int VdirReminders::add(const QList<Todo> &todos)
{
    // Runs even for an empty list, so adding nothing can still create the folder or throw;
    // otherwise it returns 0.
    const QString folder = listFolder();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList written;
    for (const Todo &todo : todos) {
        // One value serves as both file name and UID property, so the two agree.
        QString uid = newUid();
        const QString path = folder + '/' + uid + QStringLiteral(".ics");
        QString error;
        if (!IcalText::writeNew(path, ics(todo, uid, now), &error)) {
            // Nothing of a failed call stays behind.
            for (const QString &done : std::as_const(written))
                QFile::remove(done);
            AppLog::write(QStringLiteral("ERROR"), QStringLiteral("action"),
                          QStringLiteral("reminder not saved in ") + folder + QStringLiteral(": ") + error);
            throw ActionError::failed(QStringLiteral("Couldn't save the reminder \"") + todo.summary
                                      + QStringLiteral("\": ") + error);
        }
        // Listed only after a successful write, so the rollback leaves the path that failed alone.
        written << path;
    }
    return int(written.size());
}
