#pragma once
#include "agents/event_export.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Calendars kept as a vdir tree: a root folder with one sub-folder per
// calendar (an optional "displayname" file holding its title) and one .ics
// file per event. The root is $PELKO_CALENDARS when set, else ~/.calendars.
// An attendee is the user when its address is the "ownEmail" setting.
// The attendee entries are CalendarParticipant; CalendarEvent is the
// reduced form the free-times and conflict lookups need. New events go into
// the first calendar folder by name that holds an event, else the first
// without items whose name says calendar (see eventFit); never a list of
// to-dos, nor an empty folder of another name.
class VdirCalendar : public EventStore
{
public:
    explicit VdirCalendar(const QString &root = defaultRoot());

    // Names the next event (its UID and file name): a fresh UUID unless a
    // test sets another.
    std::function<QString()> newUid;

    static QString defaultRoot();
    QString root() const { return root_; }

    // The calendar folders, sorted by name.
    QStringList calendarFolders() const;
    // A calendar's title: its "displayname" file, else the folder name.
    static QString displayName(const QString &folder);
    // A calendar's colour: its "color" file, trimmed; empty when there is none.
    static QString color(const QString &folder);
    // How well a folder of the given title takes new events, worst first: a
    // folder of to-dos alone, one with no items whose title and name do not
    // say "calendar", and the app's reminders list never; one with no items
    // named as a calendar may; one that holds an event is a calendar for sure.
    enum class EventFit { no, emptyNamedCalendar, holdsEvents };
    static EventFit eventFit(const QString &folder, const QString &title);

    // Every occurrence that overlaps [from, to), repeating events expanded,
    // calendar by calendar, file by file. Broken files are skipped and logged.
    // The tree is read first, on the calling thread: parsed files are kept per
    // path (all instances share them) and reread only when their size,
    // modification time or inode changed.
    QList<CalendarOccurrence> occurrences(const QDateTime &from, const QDateTime &to) const;
    // The same from the last completed read of the tree only, without touching
    // the disk: empty until one has completed. A window inside the one
    // prepared with that read is picked from its list; any other is worked out
    // from the parsed files.
    QList<CalendarOccurrence> cachedOccurrences(const QDateTime &from, const QDateTime &to) const;
    struct Window
    {
        QDateTime from;
        QDateTime to;
    };
    // Reads the tree as above. `cancelled`, when given, is asked between
    // files; a cancelled read keeps the files parsed so far but leaves the
    // last completed read in place. With `prepare`, the occurrences of at
    // least that window are worked out on this thread before the read is
    // kept (a few hours more on each side, so that the reads of an unchanged
    // tree soon after keep them). Returns whether the completed read differs
    // from the one before it (files, their versions, calendar titles or
    // colours); false when cancelled.
    // With `sameFiles`, the files of the last completed read stand for the
    // tree (nothing changed since, as a watch tells) and none is looked at.
    bool read(const std::function<bool()> &cancelled = {}, const std::optional<Window> &prepare = {},
              bool sameFiles = false) const;
    // How many completed reads of the tree (by any instance) found it changed.
    quint64 version() const;
    // How many windows were worked out from the parsed files rather than
    // picked from a prepared list, by any instance (tests, benches).
    static quint64 expansions();

    // The calendar permission in the store's raw values: 3 (full access) when
    // the root is a folder that can be read and holds a calendar, 2 (denied)
    // when something is there that cannot be read as one, 0 (never settled)
    // when nothing is, or no calendar (only the reminders list, or nothing).
    int accessStatus() const;

    // The calendar source of the app's calendar operations: the calendars
    // can be read when the root folder exists and can be read.
    bool hasFullAccess() const override;
    QList<CalendarEvent> events(const QDateTime &from, const QDateTime &to) const override;
    // On: events() answers from the last completed read of the tree, which a
    // VdirCalendarReader keeps current, and never reads on the calling thread.
    void setReadInBackground(bool on) { readInBackground_ = on; }

    // Events are written when the root folder can be written; each is one
    // new "<UID>.ics" file with its times in UTC and the notes as its
    // DESCRIPTION.
    bool canWrite() const override;
    QString location() const override { return root_; }
    std::optional<Calendar> calendarForNewEvents() const override;
    QString save(const Calendar &calendar, const NewEvent &event) override;

    // The iCalendar text of one new event.
    static QByteArray ics(const NewEvent &event, const QString &uid, const QDateTime &stamp);

    // The occurrences of one iCalendar text that overlap [from, to); files
    // that cannot be parsed give nothing and an error in `error`.
    static QList<CalendarOccurrence> parse(const QByteArray &ics, const QDateTime &from, const QDateTime &to,
                                      const QStringList &ownAddresses, QString *error = nullptr);

private:
    QString root_;
    bool readInBackground_ = false;
};
