#include "app/app_model.h"

#include "library/app_log.h"
#include "library/context_library.h"
#include "library/settings.h"

#include <QPointer>
#include <QTimer>

// The road of one recording: start, stop and what follows, the screenshot
// command and the call detector's two entry points.

namespace {

const QString kCapture = QStringLiteral("capture");

void logInfo(const QString &tag, const QString &message)
{
    AppLog::write(QStringLiteral("INFO"), tag, message);
}

} // namespace

void AppModel::setSession(std::shared_ptr<RecordingSession> session)
{
    if (session_ == session)
        return;
    session_ = std::move(session);
    emit sessionChanged();
}

void AppModel::setFinishing(const std::optional<QString> &id)
{
    if (finishingCaptureID_ == id)
        return;
    finishingCaptureID_ = id;
    emit finishingCaptureIDChanged();
}

void AppModel::toggleCapture()
{
    if (session_) {
        stopCapture();
        return;
    }
    if (services.callActive && services.callActive())
        takeNotes(NoteSurface::beside);
    else
        newNote();
}

void AppModel::toggleNote()
{
    if (session_)
        stopCapture();
    else
        startCapture(CaptureKind::thought, CaptureIntent::meeting, std::nullopt, NoteSurface::beside);
}

void AppModel::takeNotes(NoteSurface surface)
{
    if (session_)
        return;
    setMode(PillMode::idle());
    startCapture(CaptureKind::meeting, CaptureIntent::meeting, std::nullopt, surface);
}

void AppModel::newNote()
{
    if (session_)
        return;
    setMode(PillMode::idle());
    startCapture(CaptureKind::meeting, CaptureIntent::note, std::nullopt, NoteSurface::library);
}

void AppModel::startCapture(CaptureKind kind, CaptureIntent intent, const std::optional<PrepEvent> &passedEvent,
                            NoteSurface surface, std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    if (services.dictationActive && services.dictationActive()) {
        showError(QStringLiteral("Finish dictation before starting a recording."));
        return finish();
    }
    if (session_ || !services.makeSession)
        return finish();
    const bool meetingIntent = intent == CaptureIntent::meeting;
    logInfo(kCapture, QStringLiteral("start pressed (") + (meetingIntent ? QStringLiteral("meeting") : QStringLiteral("note"))
                          + QLatin1Char(')'));
    const bool isMeeting = kind == CaptureKind::meeting;
    const QString title = isMeeting && meetingIntent ? QStringLiteral("Meeting") : QStringLiteral("New note");
    auto &library = ContextLibrary::shared();
    CaptureRecord record = library.createCapture(kind, title, {QStringLiteral("mic")}, QDateTime::currentDateTime());
    const QString id = record.id();

    if (isMeeting && meetingIntent) {
        std::optional<PrepEvent> event = passedEvent;
        if (!event && services.eventNow)
            event = services.eventNow();
        if (event) {
            record.meta.title = event->title;
            record.meta.attendees = event->attendeeNames();
            QStringList emails;
            for (const auto &a : event->attendees) {
                if (a.email.contains(QLatin1Char('@')))
                    emails << a.email;
            }
            record.meta.attendeeEmails = emails;
            record.meta.eventID = event->id;
            library.save(record);
            logInfo(QStringLiteral("prep"), QStringLiteral("capture linked to event '") + event->title + QLatin1Char('\''));
        }
        if (services.callApp) {
            if (const auto app = services.callApp(event)) {
                record.meta.callApp = app->first;
                if (!app->second.isEmpty())
                    record.meta.callAppBundleID = app->second;
                library.save(record);
            }
        }
    }

    auto session = services.makeSession(record, isMeeting);
    session->setIsCall(isMeeting && meetingIntent);
    setSession(session);
    if (noteSurface_ != surface) {
        noteSurface_ = surface;
        emit noteSurfaceChanged();
    }
    if (surface == NoteSurface::library)
        navigate(SidebarItem::capture(id), LibraryTab::transcript);
    setMode(PillMode::recording());
    if (showConsentHint_ != isMeeting) {
        showConsentHint_ = isMeeting;
        emit showConsentHintChanged();
    }
    scheduler_->after(5, [this] {
        if (showConsentHint_) {
            showConsentHint_ = false;
            emit showConsentHintChanged();
        }
    });

    session->start([this, session, id, isMeeting, surface, finish](std::optional<QString> error) {
        if (!error) {
            if (isMeeting && surface == NoteSurface::beside && hooks.showNotes)
                hooks.showNotes(id, MeetingNotesTab::mine, false);
            return finish();
        }
        session->stop([this, session, id, error, finish](const CaptureRecord &finalRecord) {
            // Only while this is still the current session: a recording
            // started meanwhile must not be dropped.
            if (session_ == session)
                setSession(nullptr);
            if (selection_ == std::optional(SidebarItem::capture(id)))
                setSelection(std::nullopt);
            ContextLibrary::shared().deleteCapture(finalRecord);
            showError(*error);
            finish();
        });
    });
}

void AppModel::stopCapture(std::function<void()> done)
{
    if (!session_) {
        if (done)
            done();
        return;
    }
    logInfo(kCapture, QStringLiteral("stop pressed"));
    auto session = session_;
    session->halt();
    setSession(nullptr);
    const CaptureRecord started = session->record();
    const QString id = started.id();
    setFinishing(id);
    if (mode_.kind == PillMode::Kind::recording)
        setMode(PillMode::idle());
    const NoteSurface surface = noteSurface_;
    if (surface == NoteSurface::library)
        setSelection(SidebarItem::capture(id));
    session->stop([this, session, id, surface, done](const CaptureRecord &record) {
        const int words = session->wordCount();
        if (finishingCaptureID_ == id)
            setFinishing(std::nullopt);
        finishStop(record, words, surface, record.meta.kind);
        if (done)
            done();
    });
}

void AppModel::finishStop(const CaptureRecord &record, int words, NoteSurface, CaptureKind kind)
{
    auto &library = ContextLibrary::shared();
    const QString id = record.id();
    if (library.isEmpty(record)) {
        if (hooks.closeNotes)
            hooks.closeNotes(id);
        if (selection_ == std::optional(SidebarItem::capture(id)))
            setSelection(std::nullopt);
        library.deleteCapture(record);
        showNotice(QStringLiteral("Nothing was heard, so the note was removed."));
        return;
    }
    if (services.runLibrarian)
        services.runLibrarian(record);
    if (kind == CaptureKind::thought || words < 20)
        nameIfNeeded(record, std::nullopt, std::nullopt);

    if (kind == CaptureKind::thought) {
        showNotice(words < 3 ? QStringLiteral("Note saved. Didn't catch any words.")
                             : QStringLiteral("Note saved to memory."));
        return;
    }
    if (words < 20) {
        showNotice(QStringLiteral("Saved. Not enough speech to enhance."));
        return;
    }
    const auto enhance = kind == CaptureKind::meeting ? library.enhanceEngine() : std::nullopt;
    if (!enhance) {
        setMode(PillMode::choose(id), 12, InboxItem::handoff(id));
        return;
    }
    supersedeRun(id, enhance->id);
    handOff(*enhance, id, std::nullopt, false);
    for (const Engine &engine : library.autoEngines()) {
        if (engine.id == enhance->id)
            continue;
        supersedeRun(id, engine.id);
        handOff(engine, id, std::nullopt, true);
    }
    addToInbox(InboxItem::handoff(id));
}

void AppModel::captureScreenshot(std::function<void()> done)
{
    setMode(restingMode());
    if (!services.takeScreenshot) {
        if (done)
            done();
        return;
    }
    services.takeScreenshot([this, done](std::optional<CaptureRecord> record) {
        if (record) {
            const QString id = record->id();
            setSelection(SidebarItem::capture(id));
            if (services.runLibrarian)
                services.runLibrarian(*record);
            setMode(PillMode::choose(id), 12, InboxItem::handoff(id));
        }
        if (done)
            done();
    });
}

void AppModel::offerCapture(const QString &app)
{
    if (session_ || mode_.kind != PillMode::Kind::idle)
        return;
    setMode(PillMode::offerCapture(app), 15);
}

void AppModel::callEnded()
{
    if (!session_ || mode_.kind != PillMode::Kind::recording)
        return;
    setMode(PillMode::callEnded(), 20);
}

void AppModel::callDetected(const QString &app, const QString &bundleID)
{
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

void AppModel::callGone()
{
    if (!session_)
        return;
    if (session_->isCall()) {
        // Stopping takes a while; the detector's poll returns at once. A
        // recording started in between is not the call's and keeps running.
        QTimer::singleShot(0, this, [self = QPointer<AppModel>(this), session = session_.get()] {
            if (self && self->session() == session)
                self->stopCapture();
        });
    } else {
        callEnded();
    }
}
