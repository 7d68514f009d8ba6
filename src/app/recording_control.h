#pragma once
#include "app/app_types.h"
#include "app/engine_runs.h"
#include "app/navigation.h"
#include "app/pill_state.h"
#include "app/shell_hooks.h"
#include "library/capture_record.h"
#include "library/prep_event.h"
#include "library/scheduler.h"
#include "memory/librarian.h"
#include "recording/recording_session.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The services recording control calls. The app fills them with the real
// ones at launch; tests with fakes.
struct RecordingServices
{
    // A new session for a capture; system audio for meetings.
    std::function<std::shared_ptr<RecordingSession>(const CaptureRecord &record, bool includeSystemAudio)> makeSession;
    std::function<bool()> dictationActive;
    // The calendar event happening now (refreshing the calendar first).
    std::function<std::optional<PrepEvent>()> eventNow;
    // The upcoming events with attendees.
    std::function<QList<PrepEvent>()> upcomingEvents;
    // The call app of a recording: detected name/identity and the event.
    std::function<std::optional<std::pair<QString, QString>>(const std::optional<PrepEvent> &event)> callApp;
    // True while the call detector sees a call.
    std::function<bool()> callActive;
    // Memorises a capture; `ended` (optional) runs on the main thread with
    // how it went.
    std::function<void(const CaptureRecord &record, std::function<void(const Librarian::Outcome &)> ended)> runLibrarian;
    // Takes a screenshot capture; nothing when cancelled or failed.
    std::function<void(std::function<void(std::optional<CaptureRecord>)> done)> takeScreenshot;
};

// The road of one recording: starting it (from the hot keys, the menu, a
// meeting offer or a call), stopping and saving it and what follows (the
// librarian, a title, the enhance and automatic engines), screenshot
// captures, and what the call detector's findings lead to. Main thread only.
class RecordingControl : public QObject
{
    Q_OBJECT
public:
    enum class CaptureIntent { note, meeting };

    RecordingControl(PillState &pill, Navigation &navigation, EngineRuns &runs, const ShellHooks &hooks,
                     Scheduler &scheduler, QObject *parent = nullptr);

    RecordingServices services;

    RecordingSession *session() const { return session_.get(); }
    const std::optional<QString> &finishingCaptureID() const { return finishingCaptureID_; }
    NoteSurface noteSurface() const { return noteSurface_; }
    bool showConsentHint() const { return showConsentHint_; }

    void toggleCapture();
    void toggleNote();
    void takeNotes(NoteSurface surface);
    void newNote();
    void startCapture(CaptureKind kind, CaptureIntent intent, const std::optional<PrepEvent> &event,
                      NoteSurface surface, std::function<void()> done = {});
    // Stops the running recording (if any), saves it, then calls done.
    void stopCapture(std::function<void()> done = {});
    void captureScreenshot(std::function<void()> done = {});
    void offerCapture(const QString &app);
    void callEnded();
    // The call detector's findings, connected at launch: a call app took the
    // microphone (noted in a running recording, else offered or recorded as
    // the settings say), and the call is over (its own recording stops).
    void callDetected(const QString &app, const QString &bundleID);
    void callGone();

    // Meetings from the pill: join an offered one, or record a prepared one.
    void joinMeeting(const MeetingOffer &offer);
    void startCaptureFromPrep(const CaptureRecord &brief);

signals:
    void sessionChanged();
    void finishingCaptureIDChanged();
    void noteSurfaceChanged();
    void showConsentHintChanged();

private:
    void setSession(std::shared_ptr<RecordingSession> session);
    void setFinishing(const std::optional<QString> &id);
    void setShowConsentHint(bool shown);
    void finishStop(const CaptureRecord &record, int words, CaptureKind kind, const std::optional<QString> &unsaved);

    PillState &pill_;
    Navigation &navigation_;
    EngineRuns &runs_;
    const ShellHooks &hooks_;
    Scheduler &scheduler_;
    std::shared_ptr<RecordingSession> session_;
    std::optional<QString> finishingCaptureID_;
    NoteSurface noteSurface_ = NoteSurface::beside;
    bool showConsentHint_ = false;
};
