#pragma once
// In-memory stand-ins for the places hand-offs go: a calendar, a reminders
// list and the desktop that opens links and apps.
#include "agents/action_error.h"
#include "agents/action_run.h"
#include "agents/event_export.h"
#include "agents/reminders_export.h"
#include "agents/url_opener.h"

#include <QTimeZone>
#include <QUrl>

#include <memory>

namespace ActionFakes {

// Events in memory; new events are kept and count from then on.
class MemoryCalendar : public EventStore
{
public:
    QList<CalendarEvent> list;
    QList<NewEvent> saved;
    bool readable = true;
    bool writable = true;
    bool hasCalendar = true;

    bool hasFullAccess() const override { return readable; }
    QList<CalendarEvent> events(const QDateTime &from, const QDateTime &to) const override
    {
        QList<CalendarEvent> out;
        for (const CalendarEvent &e : list)
            if (e.start < to && e.end > from)
                out << e;
        return out;
    }
    bool canWrite() const override { return writable; }
    QString location() const override { return QStringLiteral("/calendars"); }
    std::optional<Calendar> calendarForNewEvents() const override
    {
        if (!hasCalendar)
            return std::nullopt;
        return Calendar{QStringLiteral("work"), QStringLiteral("Work"), std::nullopt};
    }
    QString save(const Calendar &, const NewEvent &event) override
    {
        saved << event;
        list << CalendarEvent{event.start, event.end, event.title};
        return QStringLiteral("event-%1").arg(saved.size());
    }

    // Makes this the app's calendar (read and write) until the returned
    // pointer is dropped by install(nullptr).
    static std::shared_ptr<MemoryCalendar> install()
    {
        auto calendar = std::make_shared<MemoryCalendar>();
        CalendarExport::setSource(calendar);
        CalendarExport::setEventStore(calendar);
        return calendar;
    }
    static void uninstall()
    {
        CalendarExport::setSource(nullptr);
        CalendarExport::setEventStore(nullptr);
    }
};

// A reminders list in memory, shared by every store made for an export.
class MemoryReminders : public ReminderStore
{
public:
    struct State
    {
        QList<Todo> added;
        bool refuse = false;  // fails as if access were refused
    };
    explicit MemoryReminders(std::shared_ptr<State> state) : state_(std::move(state)) {}
    int add(const QList<Todo> &todos) override
    {
        if (state_->refuse)
            throw ActionError::denied(QStringLiteral("Reminders"), QStringLiteral("/calendars"));
        state_->added << todos;
        return int(todos.size());
    }

    static std::shared_ptr<State> install()
    {
        auto state = std::make_shared<State>();
        RemindersExport::setStore([state] { return std::make_unique<MemoryReminders>(state); });
        return state;
    }

private:
    std::shared_ptr<State> state_;
};

// Records what would be opened or started; opening fails when told to.
class RecordingDesktop : public UrlOpener
{
public:
    QList<QUrl> opened;
    QList<QStringList> launched;  // program, then its arguments
    QHash<QString, QString> handlers;  // MIME type or "x-scheme-handler/<scheme>" -> desktop id
    bool opens = true;

    bool hasHandler(const QUrl &url) const override
    {
        return handlers.contains(QStringLiteral("x-scheme-handler/") + url.scheme());
    }
    bool open(const QUrl &url) override
    {
        if (!opens)
            return false;
        opened << url;
        return true;
    }
    QString defaultHandler(const QString &scheme) const override
    {
        return handlers.value(QStringLiteral("x-scheme-handler/") + scheme);
    }
    QString defaultHandlerForType(const QString &mimeType) const override { return handlers.value(mimeType); }
    bool launch(const QString &program, const QStringList &arguments) override
    {
        launched << (QStringList{program} + arguments);
        return true;
    }

    static std::shared_ptr<RecordingDesktop> install()
    {
        auto desktop = std::make_shared<RecordingDesktop>();
        UrlOpener::install(desktop);
        return desktop;
    }
};

// A finished or waiting run of a work app, for the runner's list.
inline ActionRun run(const QString &id, ActionRun::Status status, const QString &app = QStringLiteral("Linear"),
                     const QString &content = QStringLiteral("Notes"))
{
    ActionRun r;
    r.id = id;
    r.app = app;
    r.connectorID = app.toLower();
    r.key = ActionRun::keyOf(r.connectorID, content);
    r.icon = QStringLiteral("checklist");
    r.instruction = QStringLiteral("Make tasks");
    r.content = content;
    r.about = QStringLiteral("Weekly sync");
    r.status = status;
    r.started = QDateTime(QDate(2025, 3, 4), QTime(14, 5), QTimeZone::utc());
    if (!r.isActive())
        r.finished = r.started.addSecs(125);
    return r;
}

} // namespace ActionFakes
