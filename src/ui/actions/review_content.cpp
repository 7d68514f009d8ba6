/*
 * Works out what a review shows and whether it can act, as free functions that keep no review
 * state: rows as maps for the view, the button's verb, and the instruction for a connector.
 * fields() is the main path: it takes the branch for the target's kind, parses the answer's text
 * where needed and builds rows with the small helpers. A row's "kind" (field, note or text) tells
 * which other keys it has. canDo() relies on the same event parse as fields(), so a text that only
 * gets the "couldn't read a time" note can't be carried out either. Addresses and the calendar's
 * name are looked up at the moment of the call, so the same text can give other rows later.
 */
#include "ui/actions/review_content.h"

#include "agents/event_export.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "ui/kit/app_icons.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

namespace ReviewContent {

// Keeps the items marked include, in their order, and falls back to all of them when none is
// marked: three parsed with one marked gives one, three with none marked gives three. The result
// is empty only when nothing was parsed, and canDo() then refuses.
QList<ActionItem> items(const QString &text, const QDateTime &madeOn)
{
    const QList<ActionItem> all = ActionItem::parse(text, madeOn);
    QList<ActionItem> mine;
    for (const ActionItem &item : all)
        if (item.include)
            mine << item;
    return mine.isEmpty() ? all : mine;
}

// Gathers addresses in source order, a capture's attendees or a person's own, then drops repeats.
// A source without a record or an address adds nothing.
QStringList recipients(const QList<ReviewSource> &sources)
{
    QStringList found;
    for (const ReviewSource &source : sources) {
        if (source.kind == ReviewSource::Kind::capture) {
            if (const auto record = ContextLibrary::shared().record(source.id))
                found << record->meta.attendeeEmails.value_or(QStringList());
        } else if (source.kind == ReviewSource::Kind::person) {
            if (const auto address = MemoryStore::shared().email(source.id, source.title))
                found << *address;
        }
    }
    QStringList out;
    QSet<QString> seen;
    for (const QString &address : found) {
        // Case is folded for the comparison only. Of two addresses that differ just in capitals,
        // the first stays, spelled as it was found.
        const QString key = address.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out << address;
    }
    return out;
}

// "hasDetail" is separate because "detail" is an empty string both when there is none and when it
// is really empty.
QVariantMap field(const QString &label, const QString &value, const std::optional<QString> &detail, bool warning)
{
    return {{QStringLiteral("kind"), QStringLiteral("field")},
            {QStringLiteral("label"), label},
            {QStringLiteral("value"), value},
            {QStringLiteral("detail"), detail.value_or(QString())},
            {QStringLiteral("hasDetail"), detail.has_value()},
            {QStringLiteral("warning"), warning}};
}

QVariantMap note(const QString &text)
{
    return {{QStringLiteral("kind"), QStringLiteral("note")}, {QStringLiteral("value"), text}};
}

QVariantMap textBlock(const QString &text, int lines)
{
    return {{QStringLiteral("kind"), QStringLiteral("text")},
            {QStringLiteral("value"), text},
            {QStringLiteral("lines"), lines}};
}

QVariantMap reminderRow(const ActionItem &item, int index, qsizetype count)
{
    std::optional<QString> due;
    // Converted to local time before the date is taken, as the day can differ: 23:30 UTC on a
    // Monday is already 01:30 on Tuesday at UTC+2.
    if (item.due)
        due = TextUtils::localMonthDay(item.due->toLocalTime().date(), QLocale::LongFormat, QLocale::ShortFormat,
                                       QLocale());
    // The index counts from 0 and the label from 1, so the first of three is "Reminder 1", while a
    // lone item gets no number. The count is that of the whole list, not of the rows that fit.
    return field(count == 1 ? QStringLiteral("Reminder") : QStringLiteral("Reminder ") + QString::number(index + 1),
                 item.task, due);
}

// A missing recipient or subject is filled in for the reader in the row alone; the draft is not
// changed.
QVariantList mailRows(const EmailDraft &draft)
{
    return {field(QStringLiteral("To"), draft.recipients.isEmpty() ? AppIcons::withMailApp(QStringLiteral("Add in"), QStringLiteral("your mail app"))
                                                                   : draft.recipients.join(QStringLiteral(", "))),
            field(QStringLiteral("Subject"), draft.subject.isEmpty() ? QStringLiteral("No subject") : draft.subject)};
}

QString withText(const QStringList &with)
{
    if (with.isEmpty())
        return QStringLiteral("Just you");
    static const QRegularExpression bracketed(QStringLiteral("<[^>]*>"));
    QStringList shown;
    for (const QString &entry : with) {
        // Cuts the bracketed address so that only the name shows. An entry that is nothing but a
        // bracketed address would end up empty, so it is shown whole.
        const QString name = TextUtils::trimSpacesAndTabs(QString(entry).remove(bracketed));
        shown << (name.isEmpty() ? entry : name);
    }
    return shown.join(QStringLiteral(", "));
}

// The calendar the event will go to, by the name the user gave it.
QString targetCalendar()
{
    // Either the store or its calendar for new events may be absent, and both cases end in "No
    // calendar yet".
    const auto store = CalendarExport::eventStore();
    const auto target = store ? store->calendarForNewEvents() : std::nullopt;
    return target ? target->title : QStringLiteral("No calendar yet");
}

// Names only the first clash, however many there are. A clash turns the Calendar row into a
// warning but doesn't hold the action back, since canDo() looks only at whether the event parses.
QVariantList calendarRows(const EventDraft &draft, const QStringList &conflicts)
{
    const QString calendar = targetCalendar();
    // The zone name can come back empty; the "When" row then has no detail at all instead of a
    // blank one.
    const QString zone =
        QTimeZone::systemTimeZone().displayName(QTimeZone::GenericTime, QTimeZone::ShortName, QLocale());
    return {field(QStringLiteral("Title"), draft.title),
            field(QStringLiteral("When"), draft.whenText(), zone.isEmpty() ? std::nullopt : std::optional(zone)),
            field(QStringLiteral("With"), withText(draft.with)),
            conflicts.isEmpty()
                ? field(QStringLiteral("Calendar"), calendar, QStringLiteral("no conflicts"))
                : field(QStringLiteral("Calendar"), calendar,
                        QStringLiteral("clashes with ") + conflicts.first(), true)};
}

// needsLogin is the status that canDo() refuses, so the warning here tells the user why the button
// can't act. Other statuses get the neutral line.
QVariantMap appRow(const Connector &c)
{
    return c.status == Connector::Status::needsLogin
               ? field(QStringLiteral("App"), c.app,
                       QStringLiteral("log in to ") + c.app + QStringLiteral(" in Claude Code first"), true)
               : field(QStringLiteral("App"), c.app, QStringLiteral("through your Claude connector"));
}

QString notConnected(const QString &name)
{
    return name + QStringLiteral(" isn't connected. Add it in Claude: Settings → Connectors, then ask again.");
}

QString verb(const std::optional<AskTarget> &target, qsizetype itemCount, bool failed)
{
    // Tested before the target, so a failed review says "Try again" whatever it was aimed at.
    if (failed)
        return QStringLiteral("Try again");
    if (!target)
        return {};
    switch (target->kind) {
    case AskTarget::Kind::calendar: return QStringLiteral("Add event");
    case AskTarget::Kind::mail: return QStringLiteral("Open draft");
    case AskTarget::Kind::reminders:
        // Zero and one both give the singular; three gives "Add 3 reminders".
        return itemCount < 2 ? QStringLiteral("Add reminder")
                             : QStringLiteral("Add ") + QString::number(itemCount) + QStringLiteral(" reminders");
    case AskTarget::Kind::connector: {
        static const QHash<QString, QString> verbs{
            {QStringLiteral("Linear"), QStringLiteral("Create ticket")},
            {QStringLiteral("Jira"), QStringLiteral("Create ticket")},
            {QStringLiteral("Slack"), QStringLiteral("Post to Slack")},
            {QStringLiteral("Notion"), QStringLiteral("Create page")},
            {QStringLiteral("Gmail"), QStringLiteral("Create draft")},
            {QStringLiteral("HubSpot"), QStringLiteral("Log note")},
            {QStringLiteral("Attio"), QStringLiteral("Log note")},
            {QStringLiteral("Todoist"), QStringLiteral("Create task")},
            {QStringLiteral("Asana"), QStringLiteral("Create task")},
            {QStringLiteral("ClickUp"), QStringLiteral("Create task")},
            {QStringLiteral("Trello"), QStringLiteral("Create task")},
            {QStringLiteral("Monday"), QStringLiteral("Create task")},
        };
        const QString app = target->connector ? target->connector->app : QString();
        // Matches the app's name exactly, capitals included. A connector outside the table still
        // gets a label, "Send to " and its name.
        return verbs.value(app, QStringLiteral("Send to ") + app);
    }
    }
    return {};
}

bool canDo(const std::optional<AskTarget> &target, const QString &text, qsizetype itemCount)
{
    if (!target)
        return false;
    switch (target->kind) {
    case AskTarget::Kind::calendar: return EventDraft::parse(text).has_value();
    // Needs neither an address nor a subject, since the user can complete the draft in the mail
    // app.
    case AskTarget::Kind::mail: return true;
    case AskTarget::Kind::reminders: return itemCount > 0;
    case AskTarget::Kind::connector:
        return target->connector && target->connector->status != Connector::Status::needsLogin;
    }
    return false;
}

// Carries only the request. The content goes to the runner as a separate argument of enqueue() in
// ReviewAction::perform().
QString instruction(const QString &question, const QString &app)
{
    return QStringLiteral("I asked Corvalint Bar: \u201c") + question + QStringLiteral("\u201d. Do that in ") + app
           + QStringLiteral(", using the CONTENT below, which Corvalint Bar prepared for it.");
}

// Each callable is called at most once, and only in its own branch: items for reminders,
// recipients for a mail. Where the text yields no task or no event, a single note replaces all the
// rows.
QVariantList fields(const std::optional<AskTarget> &target, const QString &appName, const QString &text,
                    const QString &displayText, const std::function<QList<ActionItem>()> &items,
                    const std::function<QStringList()> &recipients, const QStringList &conflicts, const Room &room)
{
    if (!target)
        return {note(notConnected(appName))};
    QVariantList rows;
    switch (target->kind) {
    case AskTarget::Kind::reminders: {
        const QList<ActionItem> list = items();
        if (list.isEmpty())
            return {note(QStringLiteral("Corvalint Bar couldn't find a task in that. Ask again with what to do."))};
        for (int i = 0; i < std::min<qsizetype>(room.reminders, list.size()); ++i)
            rows << reminderRow(list[i], i, list.size());
        // With eight items and room for six, the rows are "Reminder 1" to "Reminder 6" and then
        // "and 2 more". Without countsTheRest the list just stops at the limit.
        if (room.countsTheRest && list.size() > room.reminders)
            rows << note(QStringLiteral("and ") + QString::number(list.size() - room.reminders) + QStringLiteral(" more"));
        rows << field(QStringLiteral("List"), QStringLiteral("Corvalint Bar"));
        break;
    }
    case AskTarget::Kind::mail: {
        // perform() parses the draft in the same way, so the same text and recipients show here
        // what will open.
        const EmailDraft draft = EmailDraft::parse(text, recipients());
        rows << mailRows(draft) << textBlock(draft.body, room.mailLines);
        break;
    }
    case AskTarget::Kind::calendar: {
        const auto draft = EventDraft::parse(text);
        if (!draft)
            return {note(QStringLiteral("Corvalint Bar couldn't read a time. Ask again with a day."))};
        rows << calendarRows(*draft, conflicts);
        break;
    }
    case AskTarget::Kind::connector:
        // Shows displayText, the caller's form for reading, whereas perform() queues the request's
        // plain text.
        rows << appRow(*target->connector) << textBlock(displayText, room.appLines);
        break;
    }
    return rows;
}

} // namespace ReviewContent
