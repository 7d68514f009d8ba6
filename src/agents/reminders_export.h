#pragma once
#include "agents/action_items.h"
#include "library/capture_record.h"

#include <QList>
#include <QString>

#include <QDate>

#include <functional>
#include <memory>
#include <optional>

// Where the user's reminders are kept. add() writes to-dos into the app's
// list, all or nothing, and returns how many were written; it throws
// ActionError when they cannot be written.
class ReminderStore
{
public:
    struct Todo
    {
        QString summary;      // the task
        QString description;  // the note; left out when empty
        std::optional<QDate> due;
        bool operator==(const Todo &) const = default;
    };

    virtual ~ReminderStore() = default;
    virtual int add(const QList<Todo> &todos) = 0;
};

// Action items as reminders in the list "Corvalint Bar" of the store the app
// hands in.
namespace RemindersExport {

// Makes the store for one export (the app's: the calendars folder as it is
// configured at that moment). Without one, exporting fails.
void setStore(std::function<std::unique_ptr<ReminderStore>()> make);

// Writes every item (the caller chooses which): the task as title, the note
// on each, the due day when set. All or nothing; returns how many were
// added. Throws ActionError.
int add(const QList<ActionItem> &items, const QString &note);
// The same with the note "From Corvalint Bar: <title>, <day it started>".
int add(const QList<ActionItem> &items, const CaptureRecord &capture);

// The note of a capture's reminders.
QString note(const CaptureRecord &capture);

} // namespace RemindersExport
