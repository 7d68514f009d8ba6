#pragma once
#include "agents/agent_pause.h"
#include "library/calendar_source.h"
#include "library/capture_list.h"
#include "library/capture_record.h"
#include "library/prep_event.h"
#include "library/workers.h"
#include "memory/memory_items.h"
#include "memory/promise_list.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

class QTimer;
struct AgentRequest;

// Meeting preparation. The calendar side keeps today's and tomorrow's timed
// events (agenda) and the ones with other people in the next 12 hours
// (upcoming), read again when the calendars announce a change (or every
// 30 s when they cannot); every 30 s while a meeting is near, and whenever
// they change, it looks at the upcoming meetings: half an hour ahead it has a
// brief written into a prep capture, five minutes ahead it offers the meeting
// with its brief, and in the last minute it offers it once more. With no
// meeting near it waits for the next one's half hour (or the next reading of
// the calendars). One instance, main thread; the calendars are read and the
// lists worked out on a worker, and taken in here.
class MeetingPrep : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int access READ access NOTIFY accessChanged)
public:
    // The calendar permission, with the raw values the log shows. Only full
    // access fills the lists.
    enum Access { notDetermined = 0, restricted = 1, denied = 2, fullAccess = 3, writeOnly = 4 };

    static MeetingPrep &shared();
    // The shared instance if one is made: for news that comes in later and
    // must not make one (after resetShared, say).
    static MeetingPrep *existing();
    // Tests: drops the shared instance; the next shared() makes a fresh one.
    static void resetShared();

    // --- Handed in by the app (tests hand in their own) ---------------------------
    using Source = std::function<QList<CalendarOccurrence>(const QDateTime &from, const QDateTime &to)>;
    // The occurrences of the window [from, to) in all calendars.
    Source source;
    // The calendar permission as an Access value; unset reads as not determined.
    std::function<int()> accessStatus;
    // Sets up the calendar store's change notification: onChange runs on the
    // main thread after every change. Called once, by start().
    std::function<void(std::function<void()> onChange)> watchChanges;
    // The current time; unset: the system clock.
    std::function<QDateTime()> clock;
    // Offers a meeting in the pill (the app decides what the pill can show).
    std::function<void(const MeetingOffer &offer)> presentMeeting;
    // The meeting offer the pill shows at this moment, if any.
    std::function<std::optional<MeetingOffer>()> shownOffer;
    // What the tick starts for a meeting in its brief window; unset: prepare().
    std::function<void(const PrepEvent &event)> startBrief;

    // --- Calendar ------------------------------------------------------------------
    // The source as work on a worker calls it: once this instance is gone a
    // read still queued answers nothing, and its going waits for a read
    // under way, so what the source holds of its maker is never used after.
    Source sourceForWorkers() const { return sourceGate_.guarded(source); }
    int access() const { return access_; }
    // Full access as last seen: only then are there events to list.
    bool hasAccess() const { return access_ == fullAccess; }
    const QList<PrepEvent> &agenda() const { return agenda_; }
    const QList<PrepEvent> &upcoming() const { return upcoming_; }
    // Keys of the events whose brief is being written now.
    const QSet<QString> &preparing() const { return preparing_; }

    // Launch: watches the calendars, ticks once right away (asking for
    // access first when it was never settled) and from then on when the
    // next pass is due.
    void start();
    // Nobody is asked on this system: rereads the permission, logs it and refreshes.
    void requestAccess();
    // Rereads access at once, and agenda and upcoming from the calendar on a
    // worker: they come in later, each with its change signal. A refresh
    // made while one is under way supersedes it (an older answer that comes
    // in late is dropped).
    void refresh();
    // The pass over the upcoming meetings (public for tests).
    void tick();
    // When the pass after one at `now` is due: 30 s later while a meeting is
    // near enough for one of its moments (or the calendars are not watched,
    // or were never read); else the first of the next meeting's half hour,
    // the calendars' next reading and the next local midnight.
    static QDateTime nextTick(const QList<PrepEvent> &upcoming, const QDateTime &now, const QDateTime &readAt,
                              bool watched);
    // The upcoming events that have not ended, at most `limit`, as last read
    // (the calendars are read again on every change and every ten minutes,
    // and once more now for the next caller).
    QList<PrepEvent> nextEvents(int limit);
    // The upcoming event that starts within 10 minutes or has started and not
    // ended, nearest to now, as last read (read again as above).
    std::optional<PrepEvent> eventNow();
    static std::optional<PrepEvent> eventNow(const QList<PrepEvent> &upcoming, const QDateTime &now);

    // --- Briefs (meeting_brief.cpp) -----------------------------------------------
    // Writes the event's brief through the agent into the event's prep capture
    // and hands that capture to `done`, or nothing when there is no "prep"
    // engine, the agent failed or the brief could not be written. `done` runs
    // later, from the event loop.
    void prepare(const PrepEvent &event, std::function<void(std::optional<CaptureRecord>)> done = {});
    // What a brief is gathered from, taken on the main thread (the lists
    // share their items): the brief is then put together on a worker, since
    // over a big memory it reads many pages and walks every promise and capture.
    struct Known
    {
        QList<MemoryEntity> people;
        PromiseList promises;
        CaptureList captures;
        static Known now();
    };
    // The standard-input text of a brief.
    static QString context(const PrepEvent &event) { return context(event, Known::now()); }
    static QString context(const PrepEvent &event, const Known &known);
    // The newest three finished captures linked to these people or this meeting.
    static QList<CaptureRecord> relatedCaptures(const PrepEvent &event, const QSet<QString> &slugs)
    {
        return relatedCaptures(event, slugs, Known::now());
    }
    static QList<CaptureRecord> relatedCaptures(const PrepEvent &event, const QSet<QString> &slugs, const Known &known);
    // The memory's person page of an attendee, if one matches.
    static std::optional<MemoryEntity> personIn(const PrepEvent::Attendee &attendee, const QList<MemoryEntity> &people);
    static std::optional<MemoryEntity> person(const PrepEvent::Attendee &attendee);
    // The prep capture holding the event's brief: kind "prep", the event's id,
    // started less than 60 s from the event's start; the newest such capture.
    // Looked up among the prep captures gathered on a worker after each
    // change of the library: nothing until the first gathering is in, and
    // briefsChanged() once each is.
    static std::optional<CaptureRecord> brief(const PrepEvent &event);
    // Whether the gathering of the library as it is now is in.
    static bool briefsKnown();
    // A brief just written is known at once, before the gathering that
    // follows its capture is in.
    static void keepBrief(const CaptureRecord &record);
    // Whether the capture holds the event's brief, by the rule above.
    static bool isBrief(const CaptureRecord &record, const PrepEvent &event);
    // The briefs as the agent's pause knows them.
    static const AgentPause::Runner &briefRunner();

signals:
    void accessChanged();
    void agendaChanged();
    void upcomingChanged();
    void preparingChanged();
    // The prep captures were gathered again: brief() may answer otherwise.
    void briefsChanged();
    // The calendars changed on disk (after the refresh that follows).
    void calendarChanged();

private:
    MeetingPrep();
    QDateTime now() const;
    // A pass again, unless this instance is gone by then.
    std::function<void()> retryTick();
    static bool enabled();
    void readAccess();
    // Reads the calendars, then runs `then` (and whatever else waits for the
    // read) once the lists are in; at once without access.
    void read(std::function<void()> then);
    // Reads them when due, else runs `then` (after a read under way).
    void refreshWhenDue(std::function<void()> then);
    // The tick's look at the upcoming meetings, once the calendars are read.
    void pass();
    void takeIn(const QList<PrepEvent> &agenda, const QList<PrepEvent> &upcoming);
    void offer(const PrepEvent &event, const std::optional<CaptureRecord> &brief);
    void setPreparing(const QString &key, bool on);
    void ask(const PrepEvent &event, const AgentRequest &request, const QDateTime &started,
             const std::function<void(std::optional<CaptureRecord>)> &done);
    void finishBrief(const PrepEvent &event, const QString &answer, const QDateTime &started,
                     const std::function<void(std::optional<CaptureRecord>)> &done);

    int access_ = notDetermined;
    QList<PrepEvent> upcoming_;
    QList<PrepEvent> agenda_;
    QSet<QString> preparing_;
    // Keys of the occurrences already dealt with in each window; they only grow.
    QSet<QString> attempted_;
    bool passAwaitsBriefs_ = false;  // a pass waits for the prep captures to be gathered
    QSet<QString> shown_;
    QSet<QString> prompted_;
    // Milliseconds from now to the next pass, at most ten minutes.
    qint64 waitForNextTick() const;

    QTimer *timer_ = nullptr;
    bool watched_ = false;  // the calendars announce their changes
    QDateTime readAt_;      // when they were last read
    quint64 reading_ = 0;   // the read whose answer is awaited; 0: none
    quint64 reads_ = 0;     // reads started
    QList<std::function<void()>> afterRead_;  // waiting for the read under way
    Workers::HookGate sourceGate_;
};
