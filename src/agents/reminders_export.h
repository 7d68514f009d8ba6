#pragma once
#include "agents/action_items.h"
#include "library/capture_record.h"

#include <QList>
#include <QString>

// Action items as reminders in the list "Corvalint Bar" of the calendars
// folder (see VdirReminders).
namespace RemindersExport {

// Writes every item (the caller chooses which): the task as title, the note
// on each, the due day when set. All or nothing; returns how many were
// added. Throws ActionError.
int add(const QList<ActionItem> &items, const QString &note);
// The same with the note "From Corvalint Bar: <title>, <day it started>".
int add(const QList<ActionItem> &items, const CaptureRecord &capture);

// The note of a capture's reminders.
QString note(const CaptureRecord &capture);

} // namespace RemindersExport
