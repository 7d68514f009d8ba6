#include "agents/reminders_export.h"

#include "library/text_utils.h"
#include "platform/vdir_reminders.h"

#include <QLocale>

namespace RemindersExport {

int add(const QList<ActionItem> &items, const QString &note)
{
    QList<VdirReminders::Todo> todos;
    for (const ActionItem &item : items) {
        VdirReminders::Todo todo{item.task, note, std::nullopt};
        if (item.due)
            todo.due = item.due->toLocalTime().date();
        todos << todo;
    }
    VdirReminders store;
    return store.add(todos);
}

QString note(const CaptureRecord &capture)
{
    return QStringLiteral("From Corvalint Bar: ") + capture.meta.title + QStringLiteral(", ")
           + TextUtils::localDay(capture.meta.startedAt, true, QLocale::system());
}

int add(const QList<ActionItem> &items, const CaptureRecord &capture)
{
    return add(items, note(capture));
}

} // namespace RemindersExport
