/*
 * Turns action items into to-dos and passes them in one call to a store made for that export. The
 * installed factory is kept in a shared slot, so setStore() has to come before the first add().
 */
#include "agents/reminders_export.h"

#include "agents/action_error.h"
#include "library/text_utils.h"

#include <QLocale>

namespace RemindersExport {

namespace {
std::function<std::unique_ptr<ReminderStore>()> &makeStore()
{
    static std::function<std::unique_ptr<ReminderStore>()> make;
    return make;
}
} // namespace

void setStore(std::function<std::unique_ptr<ReminderStore>()> make)
{
    makeStore() = std::move(make);
}

int add(const QList<ActionItem> &items, const QString &note)
{
    QList<ReminderStore::Todo> todos;
    for (const ActionItem &item : items) {
        ReminderStore::Todo todo{item.task, note, std::nullopt};
        // The day is taken in local time: 23:30 UTC on May 7 is due May 8 at UTC+2.
        if (item.due)
            todo.due = item.due->toLocalTime().date();
        todos << todo;
    }
    // An empty factory must not be called, so it is tested first; a factory that returns null ends
    // in the same denial.
    const auto store = makeStore() ? makeStore()() : nullptr;
    if (!store)
        throw ActionError::denied(QStringLiteral("Reminders"));
    return store->add(todos);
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
