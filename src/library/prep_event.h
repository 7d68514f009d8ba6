#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct CalendarOccurrence;

// One occurrence of a calendar event as the app sees it.
struct PrepEvent
{
    struct Attendee
    {
        QString name;   // empty when unknown or when it was an address
        QString email;
        bool operator==(const Attendee &) const = default;
    };

    QString id;
    QString title;
    QDateTime start;
    QDateTime end;
    QList<Attendee> attendees;  // the other people: never the user, rooms or resources
    QString notes;              // the first 1500 characters of the event's notes
    std::optional<QUrl> link;

    bool operator==(const PrepEvent &) const = default;

    // id "@" start in whole seconds since the epoch: one occurrence.
    QString key() const;
    // Each attendee's name, or its address when the name is empty.
    QStringList attendeeNames() const;

    // Nothing when the user declined the event.
    static std::optional<PrepEvent> from(const CalendarOccurrence &event);
    // The timed, not cancelled, not declined events, by start (stable).
    static QList<PrepEvent> agenda(const QList<CalendarOccurrence> &events);
};

// An offer to join and record a meeting, with the capture of its brief.
struct MeetingOffer
{
    PrepEvent event;
    std::optional<QString> briefID;
    bool operator==(const MeetingOffer &) const = default;
};
