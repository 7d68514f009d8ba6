#pragma once
#include "app/app_types.h"
#include "app/asking.h"
#include "app/engine_runs.h"
#include "app/navigation.h"
#include "app/pill_state.h"
#include "app/recording_control.h"
#include "app/shell_hooks.h"
#include "library/engine.h"
#include "library/scheduler.h"
#include "library/voices.h"
#include "recording/recording_session.h"
#include "ui/core/library_state.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

// The one model the whole interface goes through, as QML and the shell see
// it. Each job is a part of its own: the pill's mode and inbox (PillState),
// the Library selection and the writing voice (Navigation), engine runs and
// automatic titles (EngineRuns), asking from the pill (Asking) and the
// recording in progress (RecordingControl). This object only hands its
// operations to them and passes their change signals on. Main thread only.
class AppModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int modeKind READ modeKind NOTIFY modeChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString askDraft READ askDraft WRITE setAskDraft NOTIFY askDraftChanged)
    Q_PROPERTY(bool showConsentHint READ showConsentHint NOTIFY showConsentHintChanged)
    Q_PROPERTY(bool recording READ isRecording NOTIFY sessionChanged)
    // The running recording as views read it (a CaptureSession), or null.
    Q_PROPERTY(QObject *session READ sessionObject NOTIFY sessionChanged)
    Q_PROPERTY(QString finishingCaptureID READ finishingCaptureIDText NOTIFY finishingCaptureIDChanged)
    Q_PROPERTY(int inboxCount READ inboxCount NOTIFY inboxChanged)
public:
    using CaptureIntent = RecordingControl::CaptureIntent;

    static AppModel &shared();
    // Tests: a fresh model over the given scheduler (the shared one uses Qt timers).
    static void resetShared(std::unique_ptr<Scheduler> scheduler = nullptr);

    explicit AppModel(std::unique_ptr<Scheduler> scheduler, QObject *parent = nullptr);
    ~AppModel() override;

    ShellHooks hooks;

private:
    std::unique_ptr<Scheduler> scheduler_;
    PillState pill_;
    Navigation navigation_;
    EngineRuns runs_;
    Asking asking_;
    RecordingControl recording_;

public:
    RecordingServices &services = recording_.services;

    // --- The parts ------------------------------------------------------------
    PillState &pill() { return pill_; }
    Navigation &navigation() { return navigation_; }
    EngineRuns &engineRuns() { return runs_; }
    Asking &asking() { return asking_; }
    RecordingControl &recordingControl() { return recording_; }
    // The engine runs as hand-off pages follow them.
    HandoffRuns &handoffRuns() { return runs_; }
    Scheduler &scheduler() { return *scheduler_; }

    // --- State -------------------------------------------------------------
    const PillMode &mode() const { return pill_.mode(); }
    const QList<InboxItem> &inbox() const { return pill_.inbox(); }
    const QHash<QString, EngineRunState> &runs() const { return runs_.runs(); }
    const std::optional<SidebarItem> &selection() const { return navigation_.selection(); }
    void setSelection(const std::optional<SidebarItem> &item) { navigation_.setSelection(item); }
    std::optional<QString> selectedVoiceID() const { return navigation_.selectedVoiceID(); }
    void setSelectedVoiceID(const std::optional<QString> &id) { navigation_.setSelectedVoiceID(id); }
    // The chosen writing voice, else the library's first; none without voices.
    std::optional<Voice> selectedVoice() const { return navigation_.selectedVoice(); }
    int revision() const { return runs_.revision(); }
    void bumpRevision() { runs_.bumpRevision(); }
    bool showConsentHint() const { return recording_.showConsentHint(); }
    const QString &askDraft() const { return asking_.askDraft(); }
    void setAskDraft(const QString &text) { asking_.setAskDraft(text); }
    const std::optional<QString> &askScopeID() const { return asking_.askScopeID(); }
    const std::optional<QString> &finishingCaptureID() const { return recording_.finishingCaptureID(); }
    NoteSurface noteSurface() const { return recording_.noteSurface(); }
    RecordingSession *session() const { return recording_.session(); }

    // For views.
    int modeKind() const { return int(mode().kind); }
    bool isRecording() const { return session() != nullptr; }
    QObject *sessionObject() const { return dynamic_cast<QObject *>(session()); }
    QString finishingCaptureIDText() const { return finishingCaptureID().value_or(QString()); }
    int inboxCount() const { return int(inbox().size()); }

    // The resting mode: recording while a session runs, else idle.
    PillMode restingMode() const { return pill_.restingMode(); }

    // --- Mode changes and the inbox ------------------------------------------
    void setMode(const PillMode &mode, std::optional<double> collapseAfter = std::nullopt,
                 std::optional<InboxItem> expiresTo = std::nullopt)
    {
        pill_.setMode(mode, collapseAfter, std::move(expiresTo));
    }
    void addToInbox(const InboxItem &item) { pill_.addToInbox(item); }
    void removeFromInbox(const QString &id) { pill_.removeFromInbox(id); }
    void actionFinished(const QString &runID) { pill_.actionFinished(runID); }
    void presentIdeas(const QList<DailyIdea> &ideas) { pill_.presentIdeas(ideas); }
    void presentPromises(const QStringList &ids) { pill_.presentPromises(ids); }
    void commandStarted(const QString &app) { pill_.commandStarted(app); }
    void commandDone(const AskAnswer &answer) { pill_.commandDone(answer); }
    void showNotice(const QString &text) { pill_.showNotice(text); }  // 4 s information
    void showError(const QString &text) { pill_.showError(text); }    // 10 s error

    // --- Navigation ----------------------------------------------------------
    void navigate(const SidebarItem &item, LibraryTab tab, std::optional<double> focus = std::nullopt)
    {
        navigation_.navigate(item, tab, focus);
    }
    void openLibrary() { navigation_.openLibrary(); }
    void openHome() { asking_.openHome(); }
    void dismissPill() { pill_.dismiss(); }
    void openNotes(const QString &captureID, std::optional<MeetingNotesTab> tab = std::nullopt)
    {
        navigation_.openNotes(captureID, tab);
    }
    void openResult(const QString &captureID, const std::optional<QString> &engineID)
    {
        navigation_.openResult(captureID, engineID);
    }
    void openPrep(const QString &captureID) { navigation_.openPrep(captureID); }
    void openRun(const QString &runID) { navigation_.openRun(runID); }
    void openRunResult(const QString &runID) { navigation_.openRunResult(runID); }
    void openThread(const std::optional<QString> &threadID) { navigation_.openThread(threadID); }
    void openPromises() { navigation_.openPromises(); }
    void openInboxItem(const InboxItem &item) { navigation_.openInboxItem(item); }

    // --- Recording control --------------------------------------------------
    void toggleCapture() { recording_.toggleCapture(); }
    void toggleNote() { recording_.toggleNote(); }
    void takeNotes(NoteSurface surface) { recording_.takeNotes(surface); }
    void newNote() { recording_.newNote(); }
    void startCapture(CaptureKind kind, CaptureIntent intent, const std::optional<PrepEvent> &event,
                      NoteSurface surface, std::function<void()> done = {})
    {
        recording_.startCapture(kind, intent, event, surface, std::move(done));
    }
    // Stops the running recording (if any), saves it, then calls done.
    void stopCapture(std::function<void()> done = {}) { recording_.stopCapture(std::move(done)); }
    void captureScreenshot(std::function<void()> done = {}) { recording_.captureScreenshot(std::move(done)); }
    void offerCapture(const QString &app) { recording_.offerCapture(app); }
    void callEnded() { recording_.callEnded(); }
    // The call detector's findings, connected at launch.
    void callDetected(const QString &app, const QString &bundleID) { recording_.callDetected(app, bundleID); }
    void callGone() { recording_.callGone(); }

    // --- Asking from the pill --------------------------------------------------
    void openAsk() { asking_.openAsk(); }
    void openAsk(const QString &captureID) { asking_.openAsk(captureID); }
    void closeAsk() { asking_.closeAsk(); }
    void submitAsk() { asking_.submitAsk(); }

    // --- Meetings, ideas and promises from the pill ------------------------------
    void presentMeeting(const MeetingOffer &offer) { pill_.presentMeeting(offer); }
    void joinMeeting(const MeetingOffer &offer) { recording_.joinMeeting(offer); }
    void startCaptureFromPrep(const CaptureRecord &brief) { recording_.startCaptureFromPrep(brief); }
    void makeIdea(const DailyIdea &idea, const QList<DailyIdea> &ideas) { runs_.makeIdea(idea, ideas); }
    void makeContent(const AskAnswer &answer) { runs_.makeContent(answer); }
    void completePromise(const QString &id, const QStringList &shown) { pill_.completePromise(id, shown); }
    void completeLater(const QString &id, const QStringList &shown) { pill_.completeLater(id, shown); }

    // --- Engine hand-offs ----------------------------------------------------------
    // Starts one engine run on a capture (lands with the agent runners).
    void handOff(const Engine &engine, const QString &captureID, const std::optional<QString> &focus, bool quiet)
    {
        runs_.handOff(engine, captureID, focus, quiet);
    }
    // Stops and forgets a run of the engine on the capture that is still running.
    void supersedeRun(const QString &captureID, const QString &engineID) { runs_.supersedeRun(captureID, engineID); }
    // The user's cancel: the run ends as cancelled.
    void cancelRun(const QString &captureID, const QString &engineID) { runs_.cancelRun(captureID, engineID); }
    void runEngineInPill(const Engine &engine, const QString &captureID) { asking_.runEngineInPill(engine, captureID); }
    // Runs an engine from a scoped page; the Ask thread id, or nothing for a hand-off.
    std::optional<QString> runEngineAndShow(const Engine &engine, const AskScope &scope)
    {
        return asking_.runEngineAndShow(engine, scope);
    }

    // --- Automatic titles ----------------------------------------------------------
    // Names a capture that still has a default title from what it holds.
    void nameIfNeeded(const CaptureRecord &record, const std::optional<QList<TranscriptSegment>> &segments,
                      const std::optional<QString> &notes)
    {
        runs_.nameIfNeeded(record, segments, notes);
    }

    // The id of the library's enhance engine, "notes" when it has none.
    QString enhanceEngineID() const { return EngineRuns::enhanceEngineID(); }

signals:
    void modeChanged();
    void inboxChanged();
    void runsChanged();
    void selectionChanged();
    void selectedVoiceIDChanged();
    void revisionChanged();
    void showConsentHintChanged();
    void askDraftChanged();
    void askScopeIDChanged();
    void finishingCaptureIDChanged();
    void noteSurfaceChanged();
    void sessionChanged();
};
