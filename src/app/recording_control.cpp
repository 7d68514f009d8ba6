/*
 * Runs a recording from start to saved result around one member, session_: it is set while a
 * recording is current and null otherwise, and the entry points test it to decide whether to
 * start, stop or do nothing. A start builds the whole record, makes the session, publishes it and
 * only then starts it. A stop takes the session out of the member first and saves afterwards, so a
 * new recording may begin while the old one is still finishing. Once saved, the record goes to
 * finishStop(), which chooses between removal, memory, naming and engines. The user hears of it
 * through the pill, the library's selection and the shell's hooks.
 */
#include "app/recording_control.h"

#include "library/app_log.h"
#include "library/context_library.h"
#include "library/meeting_link.h"
#include "library/settings.h"
#include "ui/kit/text_commits.h"

#include <QPointer>
#include <QTimer>

namespace {

const QString kCapture = QStringLiteral("capture");

void logInfo(const QString &tag, const QString &message)
{
    AppLog::write(QStringLiteral("INFO"), tag, message);
}

} // namespace

RecordingControl::RecordingControl(PillState &pill, Navigation &navigation, EngineRuns &runs, const ShellHooks &hooks,
                                   Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , pill_(pill)
    , navigation_(navigation)
    , runs_(runs)
    , hooks_(hooks)
    , scheduler_(scheduler)
{
}

void RecordingControl::setSession(std::shared_ptr<RecordingSession> session)
{
    if (session_ == session)
        return;
    session_ = std::move(session);
    emit sessionChanged();
}

void RecordingControl::setShowConsentHint(bool shown)
{
    if (showConsentHint_ == shown)
        return;
    showConsentHint_ = shown;
    emit showConsentHintChanged();
}

// The id is set from the moment a stop begins until that session's stop callback. A later stop
// overwrites it with its own id.
void RecordingControl::setFinishing(const std::optional<QString> &id)
{
    if (finishingCaptureID_ == id)
        return;
    finishingCaptureID_ = id;
    emit finishingCaptureIDChanged();
}

void RecordingControl::toggleCapture()
{
    if (session_) {
        stopCapture();
        return;
    }
    // An unset callActive counts as no call, so the toggle then makes a plain note.
    if (services.callActive && services.callActive())
        takeNotes(NoteSurface::beside);
    else
        newNote();
}

void RecordingControl::toggleNote()
{
    if (session_)
        stopCapture();
    else
        startCapture(CaptureKind::thought, CaptureIntent::meeting, std::nullopt, NoteSurface::beside);
}

void RecordingControl::takeNotes(NoteSurface surface)
{
    if (session_)
        return;
    // Done before the start, because startCapture() can still refuse and show an error, which must
    // come after this reset.
    pill_.setMode(PillMode::idle());
    startCapture(CaptureKind::meeting, CaptureIntent::meeting, std::nullopt, surface);
}

void RecordingControl::newNote()
{
    if (session_)
        return;
    pill_.setMode(PillMode::idle());
    startCapture(CaptureKind::meeting, CaptureIntent::note, std::nullopt, NoteSurface::library);
}

// Refused starts run done at once. Otherwise done waits for the session's start callback or, when
// the start failed, for the stop that cleans up after it.
void RecordingControl::startCapture(CaptureKind kind, CaptureIntent intent,
                                    const std::optional<PrepEvent> &passedEvent, NoteSurface surface,
                                    std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    if (services.dictationActive && services.dictationActive()) {
        pill_.showError(QStringLiteral("Finish dictation before starting a recording."));
        return finish();
    }
    if (session_ || !services.makeSession)
        return finish();
    const bool meetingIntent = intent == CaptureIntent::meeting;
    logInfo(kCapture, QStringLiteral("start pressed (") + (meetingIntent ? QStringLiteral("meeting") : QStringLiteral("note"))
                          + QLatin1Char(')'));
    const bool isMeeting = kind == CaptureKind::meeting;
    // The whole record first (the event it belongs to, the call's app), so
    // that the new capture joins the library's list once: each change of
    // that list has every view that follows it look again.
    CaptureMeta meta;
    meta.kind = kind;
    meta.title = isMeeting && meetingIntent ? QStringLiteral("Meeting") : QStringLiteral("New note");
    meta.sources = {QStringLiteral("mic")};
    meta.startedAt = QDateTime::currentDateTime();
    std::optional<PrepEvent> event;
    // Both conditions are needed: newNote() passes the meeting kind with the note intent, so it
    // keeps the title "New note" and is not tied to an event that happens to be on the calendar.
    // An event handed in by the caller wins over the one happening now.
    if (isMeeting && meetingIntent) {
        event = passedEvent;
        if (!event && services.eventNow)
            event = services.eventNow();
        if (event) {
            meta.title = event->title;
            meta.attendees = event->attendeeNames();
            QStringList emails;
            // Attendees without an "@" in their address are left out, so this list can be shorter
            // than the event's attendees and must not be matched to them by position.
            for (const auto &a : event->attendees) {
                if (a.email.contains(QLatin1Char('@')))
                    emails << a.email;
            }
            meta.attendeeEmails = emails;
            meta.eventID = event->id;
        }
        if (services.callApp) {
            // Asked even when no event was found. An empty second value leaves the bundle ID unset
            // rather than stored as an empty string.
            if (const auto app = services.callApp(event)) {
                meta.callApp = app->first;
                if (!app->second.isEmpty())
                    meta.callAppBundleID = app->second;
            }
        }
    }
    auto &library = ContextLibrary::shared();
    // Its folder is made on the library's writer: the session's track
    // files wait for it, on the sound work's threads.
    const CaptureRecord record = library.createCaptureInBackground(meta);
    const QString id = record.id();
    if (event)
        logInfo(QStringLiteral("prep"), QStringLiteral("capture linked to event '") + event->title + QLatin1Char('\''));

    // System audio follows the kind alone, while being a call also needs the meeting intent. A
    // newNote() recording therefore gets system audio, yet callGone() does not stop it.
    auto session = services.makeSession(record, isMeeting);
    session->setIsCall(isMeeting && meetingIntent);
    // Published before start() is called, so a second start is already refused and a stop can
    // already reach this session while it is still starting.
    setSession(session);
    if (noteSurface_ != surface) {
        noteSurface_ = surface;
        emit noteSurfaceChanged();
    }
    if (surface == NoteSurface::library)
        navigation_.navigate(SidebarItem::capture(id), LibraryTab::transcript);
    // The hint first: the pill's recording band is then made once, with it.
    setShowConsentHint(isMeeting);
    pill_.setMode(PillMode::recording());
    scheduler_.after(5, [this] { setShowConsentHint(false); });

    // The callback holds its own shared pointer, which keeps the session alive even if session_
    // has been cleared by the time it runs. The surface is likewise the one chosen at this start,
    // not whatever noteSurface_ says later.
    session->start([this, session, id, isMeeting, surface, finish](std::optional<QString> error) {
        if (!error) {
            if (isMeeting && surface == NoteSurface::beside && hooks_.showNotes)
                hooks_.showNotes(id, MeetingNotesTab::mine, false);
            return finish();
        }
        // A failed start is still stopped, since the stop delivers the final record that is then
        // deleted.
        session->stop([this, session, id, error, finish](const CaptureRecord &finalRecord) {
            // Only while this is still the current session: a recording
            // started meanwhile must not be dropped.
            if (session_ == session)
                setSession(nullptr);
            // The selection is cleared only if it is still this capture; a page the user has moved
            // to meanwhile stays open.
            if (navigation_.selection() == std::optional(SidebarItem::capture(id)))
                navigation_.setSelection(std::nullopt);
            ContextLibrary::shared().deleteCaptureInBackground(finalRecord, this, {});
            pill_.showError(*error);
            finish();
        });
    });
}

void RecordingControl::stopCapture(std::function<void()> done)
{
    // A title typed on the capture's page, still in its field, is the
    // note's title: it is written before the stop reads it (and before the
    // app ends, which stops here first).
    TextCommits::flush();
    if (!session_) {
        if (done)
            done();
        return;
    }
    logInfo(kCapture, QStringLiteral("stop pressed"));
    // This copy keeps the session alive once setSession(nullptr) drops the member's reference; the
    // stop callback below then holds it until the words and unsaved files have been read.
    auto session = session_;
    session->halt();
    setSession(nullptr);
    const CaptureRecord started = session->record();
    const QString id = started.id();
    setFinishing(id);
    // Other modes, such as the call-ended prompt or an error, are not replaced here.
    if (pill_.mode().kind == PillMode::Kind::recording)
        pill_.setMode(PillMode::idle());
    const NoteSurface surface = noteSurface_;
    if (surface == NoteSurface::library)
        navigation_.setSelection(SidebarItem::capture(id));
    session->stop([this, session, id, done](const CaptureRecord &record) {
        const int words = session->wordCount();
        // Stops can overlap: stop A, start B, stop B, and the id is B's. A's callback then leaves
        // it alone, and B's own callback clears it.
        if (finishingCaptureID_ == id)
            setFinishing(std::nullopt);
        finishStop(record, words, record.meta.kind, session->unsaved());
        if (done)
            done();
    });
}

// The order of the checks matters: unwritten files end it first, then an empty capture is removed,
// and only a record that passed both goes to the librarian and the engines.
void RecordingControl::finishStop(const CaptureRecord &record, int words, CaptureKind kind,
                                  const std::optional<QString> &unsaved)
{
    auto &library = ContextLibrary::shared();
    const QString id = record.id();
    // Files of the capture that could not be written (a full disk): said
    // as it is, never as a saved note. What was written stays; nothing goes
    // on from files that may be missing or old (the next launch's catch-up
    // memorises the capture).
    if (unsaved) {
        logInfo(kCapture, QStringLiteral("stop of ") + id + QStringLiteral(" left files unwritten"));
        pill_.showError(*unsaved);
        return;
    }
    if (library.isEmpty(record)) {
        // The notes and the library page are closed before the deletion begins, so neither keeps
        // showing a capture that is going away.
        if (hooks_.closeNotes)
            hooks_.closeNotes(id);
        if (navigation_.selection() == std::optional(SidebarItem::capture(id)))
            navigation_.setSelection(std::nullopt);
        // Told once the folder is in the Trash; a folder that stayed is told
        // by the library instead.
        library.deleteCaptureInBackground(record, this, [this](bool moved, const QString &) {
            if (moved)
                pill_.showNotice(QStringLiteral("Nothing was heard, so the note was removed."));
        });
        return;
    }
    // A thought of two words still goes to the librarian, but with an empty callback, so the
    // outcome is not announced; from three words on it is.
    const bool tellMemory = kind == CaptureKind::thought && words >= 3;
    if (services.runLibrarian) {
        // A thought is said to be in memory only once the memory took it.
        std::function<void(const Librarian::Outcome &)> ended;
        if (tellMemory) {
            // The librarian may end after the pill is gone, so the callback holds a guarded
            // pointer instead of this object or a plain reference.
            ended = [pill = QPointer<PillState>(&pill_)](const Librarian::Outcome &outcome) {
                if (!pill)
                    return;
                switch (outcome.kind) {
                case Librarian::Outcome::Kind::memorised:
                    pill->showNotice(QStringLiteral("Note saved to memory."));
                    break;
                case Librarian::Outcome::Kind::skipped:
                    pill->showNotice(QStringLiteral("Note saved."));
                    break;
                case Librarian::Outcome::Kind::failed:
                    pill->showError(QStringLiteral("Note saved, but memory was not updated: ") + outcome.problem);
                    break;
                }
            };
        }
        services.runLibrarian(record, ended);
    }
    // Meetings with 20 words or more are not named here; they go on to an engine or to the choice
    // on the pill.
    if (kind == CaptureKind::thought || words < 20)
        runs_.nameIfNeeded(record, std::nullopt, std::nullopt);

    if (kind == CaptureKind::thought) {
        if (!tellMemory)
            pill_.showNotice(QStringLiteral("Note saved. Didn't catch any words."));
        else if (services.runLibrarian)
            pill_.showNotice(QStringLiteral("Note saved. Updating memory\u2026"));
        else
            pill_.showNotice(QStringLiteral("Note saved."));
        return;
    }
    // With 19 words it ends here; with 20 it goes on to the engines.
    if (words < 20) {
        pill_.showNotice(QStringLiteral("Saved. Not enough speech to enhance."));
        return;
    }
    // Kinds other than meeting get no engine by default, so they take the branch below, where the
    // user is asked to choose.
    const auto enhance = kind == CaptureKind::meeting ? library.enhanceEngine() : std::nullopt;
    if (!enhance) {
        pill_.setMode(PillMode::choose(id), 12, InboxItem::handoff(id));
        return;
    }
    // Earlier runs are superseded before the new hand-off. Both calls carry the same capture and
    // engine, so in the other order the call would also name the run just begun.
    runs_.supersedeRun(id, enhance->id);
    runs_.handOff(*enhance, id, std::nullopt, false);
    for (const Engine &engine : library.autoEngines()) {
        // The enhance engine may also be among the automatic ones; it was handed the capture above
        // and must not get it twice.
        if (engine.id == enhance->id)
            continue;
        runs_.supersedeRun(id, engine.id);
        runs_.handOff(engine, id, std::nullopt, true);
    }
    pill_.addToInbox(InboxItem::handoff(id));
}

void RecordingControl::captureScreenshot(std::function<void()> done)
{
    pill_.rest();
    if (!services.takeScreenshot) {
        if (done)
            done();
        return;
    }
    services.takeScreenshot([this, done](std::optional<CaptureRecord> record) {
        // A cancelled or failed screenshot changes nothing in the library or on the pill, but done
        // still runs.
        if (record) {
            const QString id = record->id();
            navigation_.setSelection(SidebarItem::capture(id));
            if (services.runLibrarian)
                services.runLibrarian(*record, {});
            pill_.setMode(PillMode::choose(id), 12, InboxItem::handoff(id));
        }
        if (done)
            done();
    });
}

void RecordingControl::offerCapture(const QString &app)
{
    // An offer appears only on an idle pill, so it does not push aside a message or another
    // prompt.
    if (session_ || pill_.mode().kind != PillMode::Kind::idle)
        return;
    pill_.setMode(PillMode::offerCapture(app), 15);
}

void RecordingControl::callEnded()
{
    // This only changes the pill and leaves the recording running. A pill showing something other
    // than the recording is left alone.
    if (!session_ || pill_.mode().kind != PillMode::Kind::recording)
        return;
    pill_.setMode(PillMode::callEnded(), 20);
}

void RecordingControl::callDetected(const QString &app, const QString &bundleID)
{
    // A recording that is already running takes note of the app, and the return below keeps it
    // from being offered or started again.
    if (session_)
        session_->noteCallApp(app, bundleID);
    logInfo(QStringLiteral("calls"), app + QStringLiteral(" is using the mic recording=")
                                         + (session_ ? QStringLiteral("true") : QStringLiteral("false")));
    if (session_)
        return;
    if (Settings::shared().flag(QStringLiteral("autoRecordCalls")))
        takeNotes(NoteSurface::beside);
    else
        offerCapture(app);
}

void RecordingControl::callGone()
{
    if (!session_)
        return;
    if (session_->isCall()) {
        // Stopping takes a while; the detector's poll returns at once. A
        // recording started in between is not the call's and keeps running.
        QTimer::singleShot(0, this, [self = QPointer<RecordingControl>(this), session = session_.get()] {
            if (self && self->session() == session)
                self->stopCapture();
        });
    } else {
        callEnded();
    }
}

void RecordingControl::joinMeeting(const MeetingOffer &offer)
{
    if (offer.briefID)
        pill_.removeFromInbox(QStringLiteral("prep-") + *offer.briefID);
    // Only web links are handed to the desktop: an invitation may carry any
    // address, and a file: or smb: one would run or mount whatever it names.
    if (offer.event.link && MeetingLink::isWebLink(*offer.event.link))
        ShellHooks::call(hooks_.openUrl, *offer.event.link);
    pill_.setMode(PillMode::idle());
    // Joining during a recording opens the link but starts no second capture.
    if (!session_)
        startCapture(CaptureKind::meeting, CaptureIntent::meeting, offer.event, NoteSurface::beside);
}

void RecordingControl::startCaptureFromPrep(const CaptureRecord &brief)
{
    if (session_)
        return;
    PrepEvent event;
    // A brief without an event ID lends its own, so the new capture always carries one.
    event.id = brief.meta.eventID.value_or(brief.id());
    event.title = brief.meta.title;
    // Takes out the marker wherever it occurs: "Prep · Budget" becomes "Budget".
    event.title.remove(QStringLiteral("Prep · "));
    event.start = brief.meta.startedAt;
    event.end = brief.meta.endedAt.value_or(brief.meta.startedAt);
    // A brief's attendees are read as names only. Their addresses stay empty, so startCapture()
    // stores an empty list of emails.
    for (const QString &name : brief.meta.attendees.value_or(QStringList{}))
        event.attendees.append(PrepEvent::Attendee{name, QString()});
    // Only the link is taken from the calendar; title, times and attendees remain the brief's. It
    // travels in the event to services.callApp().
    if (brief.meta.eventID && services.upcomingEvents) {
        for (const PrepEvent &upcoming : services.upcomingEvents()) {
            if (upcoming.id == *brief.meta.eventID) {
                event.link = upcoming.link;
                break;
            }
        }
    }
    startCapture(CaptureKind::meeting, CaptureIntent::meeting, event, NoteSurface::beside);
}
