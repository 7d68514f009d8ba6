#pragma once
#include "library/calendar_source.h"
#include "library/prep_event.h"

#include <QObject>
#include <QTimer>

#include <functional>

// The calendar side of meeting preparation: today's and tomorrow's timed
// events (agenda) and the ones with other people in the next 12 hours
// (upcoming), read from the calendar store. One instance, main thread.
// (Writing briefs and offering meetings ahead of time come with the
// background assistants.)
class MeetingPrep : public QObject
{
    Q_OBJECT
public:
    static MeetingPrep &shared();

    // Where events come from, handed in by the app (the calendar store);
    // without them there is no calendar. Gets the window [from, to) and
    // answers the occurrences in it.
    std::function<QList<CalendarOccurrence>(const QDateTime &from, const QDateTime &to)> source;
    std::function<bool()> hasAccess;

    const QList<PrepEvent> &agenda() const { return agenda_; }
    const QList<PrepEvent> &upcoming() const { return upcoming_; }

    // Refreshes now and every 30 s after, so the agenda stays current.
    void start();

    // Rereads agenda and upcoming from the calendar.
    void refresh(const QDateTime &now = QDateTime::currentDateTime());
    // Refreshes, then the upcoming event that starts within 10 minutes or has
    // started and not ended, nearest to now.
    std::optional<PrepEvent> eventNow(const QDateTime &now = QDateTime::currentDateTime());
    static std::optional<PrepEvent> eventNow(const QList<PrepEvent> &upcoming, const QDateTime &now);

signals:
    void agendaChanged();
    void upcomingChanged();

private:
    MeetingPrep();
    QTimer *timer_ = nullptr;
    QList<PrepEvent> agenda_;
    QList<PrepEvent> upcoming_;
};
