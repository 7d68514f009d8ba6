#pragma once
#include "agents/reminders_export.h"
#include "platform/vdir_calendar.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Reminders kept as to-dos (VTODO) in the same vdir tree as the calendars:
// one sub-folder per list, its title in the "displayname" file, one .ics
// file per to-do. The app writes to the list titled "Corvalint Bar".
class VdirReminders : public ReminderStore
{
public:

    static inline const QString listTitle = QStringLiteral("Corvalint Bar");
    static inline const QString oldListTitle = QStringLiteral("Pelko");

    explicit VdirReminders(const QString &root = VdirCalendar::defaultRoot());
    QString root() const { return root_; }

    // Names the next to-do (its UID and file name). A fresh UUID unless a
    // test sets another.
    std::function<QString()> newUid;

    // The folder of the app's list: the one titled "Corvalint Bar", else an
    // old "Pelko" list retitled, else a new folder. Throws ActionError:
    // denied when the root cannot be made or written, failed when no list
    // folder can be made.
    QString listFolder();

    // Writes the to-dos into the app's list, all or nothing: when one cannot
    // be written, the ones written before it are removed and ActionError is
    // thrown. Returns how many were written.
    int add(const QList<Todo> &todos) override;

    // The iCalendar text of one to-do.
    static QByteArray ics(const Todo &todo, const QString &uid, const QDateTime &stamp);

private:
    QString root_;
};
