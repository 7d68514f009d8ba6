#pragma once
#include "agents/action_run.h"
#include "app/app_types.h"
#include "library/capture_list.h"
#include "library/capture_record.h"
#include "library/engine.h"
#include "memory/memory_items.h"
#include "memory/promise_list.h"
#include "ui/core/library_state.h"
#include "ui/notes/meeting_notes_state.h"
#include "ui/pill/home_entry.h"

#include <functional>
#include <memory>

class AppModel;

// Everything the home list is built from, read at one moment.
struct HomeInputs
{
    QDateTime now;
    struct Recording
    {
        CaptureRecord record;
        bool systemAudioActive = false;
    };
    std::optional<Recording> recording;
    std::optional<QString> callApp;       // a call app holding the microphone
    std::optional<QString> callBundleID;
    NoteSurface noteSurface = NoteSurface::library;
    QList<PrepEvent> agenda;              // by start
    CaptureList captures;                 // the library's, in its order
    QList<InboxItem> inbox;               // newest first
    // All the memory's promises: the due ones are picked from them where
    // the entries are built (a walk of every promise, kept off the main
    // thread), as of the memory's day (unset: now's).
    PromiseList promises;
    QDate promisesDay;
    QList<ActionRun> runs;                // newest first
    QList<Engine> engines;                // the visible ones
    QList<Engine> handoffEngines;
    std::optional<QString> enhanceEngineID;
    std::function<bool(const ActionRun &)> canOpen;  // unset: never
    // Whether an app has an icon of its own; unset: AppIcons::knows.
    std::function<bool(const QString &app)> knowsApp;

    // The app's state now. The answers that ask the desktop (which apps and
    // links can be opened) are read here, so the entries can then be built
    // on a worker.
    static HomeInputs of(AppModel &model, const QDateTime &now);

    // The capture of an id, and the brief of an event, looked up in an
    // index of the captures made on first use (one walk of the library per
    // build, not one per event or inbox item).
    const CaptureRecord *capture(const QString &id) const;
    const CaptureRecord *briefOf(const PrepEvent &event) const;

private:
    struct Index;
    mutable std::shared_ptr<const Index> index_;
    const Index &index() const;
};

// What the entries' actions ask for; unset ones do nothing.
struct HomeOps
{
    std::function<void()> toggleCapture;
    std::function<void(const QString &captureID, MeetingNotesTab tab)> openNotes;
    std::function<void(const SidebarItem &item, LibraryTab tab)> navigate;
    std::function<void(NoteSurface surface)> takeNotes;
    std::function<void()> newNote;
    std::function<void(const MeetingOffer &offer)> joinMeeting;
    std::function<void(const QString &captureID)> openPrep;
    std::function<void()> dismissPill;
    std::function<void(const QString &promiseID, bool done)> setPromise;
    std::function<void(const QString &promiseID, int days)> snooze;
    std::function<void(const QString &runID)> openRun;
    std::function<void(const QString &runID)> openRunResult;
    std::function<void(const QString &runID)> stopRun;
    std::function<void(const InboxItem &item)> openInboxItem;
    std::function<void(const QString &captureID, const QString &engineID)> openResult;
    std::function<void(const QString &inboxID)> removeFromInbox;
    std::function<void(const Engine &engine, const QString &captureID)> handOff;

    // The app model's operations.
    static HomeOps of(AppModel &model);
};

// The entries of the pill's home page: what records now, the meetings and
// briefs coming up, the promises due and what waits for the user, in that
// order. Pure over the inputs; the actions call the ops.
namespace HomeEntries {

QList<HomeEntry> all(const HomeInputs &in, const HomeOps &ops);

QList<HomeEntry> now(const HomeInputs &in, const HomeOps &ops);
QList<HomeEntry> comingUp(const HomeInputs &in, const HomeOps &ops);
QList<HomeEntry> promises(const HomeInputs &in, const HomeOps &ops);
QList<HomeEntry> waiting(const HomeInputs &in, const HomeOps &ops);
std::optional<HomeEntry> inboxEntry(const InboxItem &item, const HomeInputs &in, const HomeOps &ops);

// The inbox without the hand-offs of captures that also have a result.
QList<InboxItem> merged(const QList<InboxItem> &inbox);
// At most two hand-off buttons for a capture, never the enhance engine nor `except`.
QList<HomeExtra> handoffExtras(const QString &captureID, const std::optional<QString> &except,
                               const HomeInputs &in, const HomeOps &ops);
std::optional<QString> firstResult(const QString &captureID, const QList<InboxItem> &inbox);
// "Make slides" → "Slides ready", "Write follow-up" → "Follow-up ready".
QString readyLabel(const QString &engineName);
// Two attendees, the length and the meeting app, joined by " · ".
QString subtitle(const PrepEvent &event);

// The icon of a capture: the call app of a meeting (else Calendar when it
// belongs to an event, else Notes), Notes for a thought, Calendar for a
// brief; none for the other kinds.
std::optional<AppIcon::Source> captureIcon(const CaptureMeta &meta);

} // namespace HomeEntries
