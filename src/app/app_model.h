#pragma once
#include "app/app_types.h"
#include "library/scheduler.h"
#include "recording/recording_session.h"
#include "library/engine.h"
#include "library/voices.h"
#include "ui/library_window/library_state.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

class ContextLibrary;

enum class MeetingNotesTab { mine, enhanced, handoffs };

// What the model asks of the windows and the pill. The shell fills these in at
// launch; tests fill them with recorders. Unset hooks do nothing.
struct ShellHooks
{
    std::function<bool()> isPillHovering;
    std::function<void()> pillResignKey;
    std::function<void()> pillBecomeKey;
    std::function<void()> showLibraryWindow;
    std::function<void(const QString &captureID, MeetingNotesTab tab, bool activate)> showNotes;
    std::function<void(const QString &captureID)> closeNotes;
    std::function<void(const QString &runID)> openRunResult;  // false when the run is unknown
    std::function<void()> stopAskDictation;
    std::function<void(const QUrl &url)> openUrl;
};

// The Ask service and voice asking as the model uses them. Unset until the
// Ask service is there; asking then reports that it is unavailable.
class AskBackend
{
public:
    virtual ~AskBackend() = default;
    // Starts an answer and returns the thread id at once; exactly one callback
    // runs later on the main thread (neither for a cancelled run).
    virtual QString ask(const QString &question, const std::optional<QString> &thread, RecordingSession *live,
                        const std::optional<CaptureRecord> &about, const AskScope &scope,
                        const std::optional<Engine> &engine, std::function<void(const AskAnswer &)> onAnswer,
                        std::function<void(const QString &error)> onError) = 0;
    virtual void cancel(const QString &thread) = 0;
    virtual bool isListening() const = 0;
    virtual bool isFinishing() const = 0;
    virtual void startListening() = 0;
    virtual void stopListening() = 0;
    virtual void finishAndSend() = 0;
};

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
    std::function<void(const CaptureRecord &record)> runLibrarian;
    // Takes a screenshot capture; nothing when cancelled or failed.
    std::function<void(std::function<void(std::optional<CaptureRecord>)> done)> takeScreenshot;
};

// The one model the whole interface goes through: the pill's mode and inbox,
// the recording in progress, engine runs on captures, the Library selection,
// the Ask draft and the writing voice. Main thread only.
class AppModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int modeKind READ modeKind NOTIFY modeChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString askDraft READ askDraft WRITE setAskDraft NOTIFY askDraftChanged)
    Q_PROPERTY(bool showConsentHint READ showConsentHint NOTIFY showConsentHintChanged)
    Q_PROPERTY(bool recording READ isRecording NOTIFY sessionChanged)
    Q_PROPERTY(QString finishingCaptureID READ finishingCaptureIDText NOTIFY finishingCaptureIDChanged)
    Q_PROPERTY(int inboxCount READ inboxCount NOTIFY inboxChanged)
public:
    static AppModel &shared();
    // Tests: a fresh model over the given scheduler (the shared one uses Qt timers).
    static void resetShared(std::unique_ptr<Scheduler> scheduler = nullptr);

    explicit AppModel(std::unique_ptr<Scheduler> scheduler, QObject *parent = nullptr);
    ~AppModel() override;

    ShellHooks hooks;

    // --- State -------------------------------------------------------------
    const PillMode &mode() const { return mode_; }
    const QList<InboxItem> &inbox() const { return inbox_; }
    const QHash<QString, EngineRunState> &runs() const { return runs_; }
    const std::optional<SidebarItem> &selection() const { return selection_; }
    void setSelection(const std::optional<SidebarItem> &item);
    std::optional<QString> selectedVoiceID() const { return selectedVoiceID_; }
    void setSelectedVoiceID(const std::optional<QString> &id);
    // The chosen writing voice, else the library's first; none without voices.
    std::optional<Voice> selectedVoice() const;
    int revision() const { return revision_; }
    void bumpRevision();
    bool showConsentHint() const { return showConsentHint_; }
    const QString &askDraft() const { return askDraft_; }
    void setAskDraft(const QString &text);
    const std::optional<QString> &askScopeID() const { return askScopeID_; }
    const std::optional<QString> &finishingCaptureID() const { return finishingCaptureID_; }
    NoteSurface noteSurface() const { return noteSurface_; }
    RecordingSession *session() const { return session_.get(); }

    // For views.
    int modeKind() const { return int(mode_.kind); }
    bool isRecording() const { return session_ != nullptr; }
    QString finishingCaptureIDText() const { return finishingCaptureID_.value_or(QString()); }
    int inboxCount() const { return int(inbox_.size()); }

    // The resting mode: recording while a session runs, else idle.
    PillMode restingMode() const;

    // --- Mode changes and the inbox ------------------------------------------
    void setMode(const PillMode &mode, std::optional<double> collapseAfter = std::nullopt,
                 std::optional<InboxItem> expiresTo = std::nullopt);
    void addToInbox(const InboxItem &item);
    void removeFromInbox(const QString &id);
    void actionFinished(const QString &runID);
    void presentIdeas(const QList<DailyIdea> &ideas);
    void presentPromises(const QStringList &ids);
    void commandStarted(const QString &app);
    void commandDone(const AskAnswer &answer);
    void showNotice(const QString &text);  // 4 s information
    void showError(const QString &text);   // 10 s error

    // --- Navigation ----------------------------------------------------------
    void navigate(const SidebarItem &item, LibraryTab tab, std::optional<double> focus = std::nullopt);
    void openLibrary();
    void openHome();
    void dismissPill();
    void openNotes(const QString &captureID, std::optional<MeetingNotesTab> tab = std::nullopt);
    void openResult(const QString &captureID, const std::optional<QString> &engineID);
    void openPrep(const QString &captureID);
    void openRun(const QString &runID);
    void openRunResult(const QString &runID);
    void openThread(const std::optional<QString> &threadID);
    void openPromises();
    void openInboxItem(const InboxItem &item);

    // --- Recording control --------------------------------------------------
    enum class CaptureIntent { note, meeting };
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

    // --- Asking from the pill --------------------------------------------------
    void openAsk();
    void openAsk(const QString &captureID);
    void closeAsk();
    void submitAsk();

    // --- Meetings, ideas and promises from the pill ------------------------------
    void presentMeeting(const MeetingOffer &offer);
    void joinMeeting(const MeetingOffer &offer);
    void startCaptureFromPrep(const CaptureRecord &brief);
    void makeIdea(const DailyIdea &idea, const QList<DailyIdea> &ideas);
    void makeContent(const AskAnswer &answer);
    void completePromise(const QString &id, const QStringList &shown);
    void completeLater(const QString &id, const QStringList &shown);

    // --- Engine hand-offs ----------------------------------------------------------
    // Starts one engine run on a capture (lands with the agent runners).
    void handOff(const Engine &engine, const QString &captureID, const std::optional<QString> &focus, bool quiet);
    // Stops and forgets a run of the engine on the capture that is still running.
    void supersedeRun(const QString &captureID, const QString &engineID);
    // The user's cancel: the run ends as cancelled.
    void cancelRun(const QString &captureID, const QString &engineID);
    void runEngineInPill(const Engine &engine, const QString &captureID);
    // Runs an engine from a scoped page; the Ask thread id, or nothing for a hand-off.
    std::optional<QString> runEngineAndShow(const Engine &engine, const AskScope &scope);

    // --- Automatic titles ----------------------------------------------------------
    // Names a capture that still has a default title from what it holds.
    void nameIfNeeded(const CaptureRecord &record, const std::optional<QList<TranscriptSegment>> &segments,
                      const std::optional<QString> &notes);

    // The id of the library's enhance engine, "notes" when it has none.
    QString enhanceEngineID() const;

    Scheduler &scheduler() { return *scheduler_; }
    // The engine runs as hand-off pages follow them.
    HandoffRuns &handoffRuns() { return *handoffRuns_; }
    RecordingServices services;
    AskBackend *askBackend = nullptr;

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

protected:
    void setSession(std::shared_ptr<RecordingSession> session);
    void setFinishing(const std::optional<QString> &id);
    void finishStop(const CaptureRecord &record, int words, NoteSurface surface, CaptureKind kind);
    void afterPromiseList(const QString &id, const QStringList &shown, bool completed);
    void assignMode(const PillMode &mode);
    void announce(const PillMode &mode, double seconds, const InboxItem &item);
    bool isQuiet() const;
    void collapseCheck(quint64 generation, const std::optional<InboxItem> &expiresTo);

    std::unique_ptr<Scheduler> scheduler_;
    HandoffRuns *handoffRuns_;  // a child of the model
    PillMode mode_;
    std::shared_ptr<RecordingSession> session_;
    QHash<QString, EngineRunState> runs_;
    std::optional<SidebarItem> selection_;
    std::optional<QString> selectedVoiceID_;
    int revision_ = 0;
    bool showConsentHint_ = false;
    QString askDraft_;
    std::optional<QString> askScopeID_;
    std::optional<QString> askThreadID_;
    QList<InboxItem> inbox_;
    std::optional<QString> finishingCaptureID_;
    NoteSurface noteSurface_ = NoteSurface::beside;

    // The cancel handle of the run owning each run key ("<capture>/<engine>").
    QHash<QString, std::shared_ptr<class CancellationHandle>> cancelHandles_;
    void setRun(const QString &key, const std::optional<EngineRunState> &state);
    void autoTitle(const CaptureRecord &record, QList<TranscriptSegment> segments, const QString &notes);

    // The pending return of the pill to rest: its scheduled call and the
    // generation it belongs to (a new setMode raises the generation).
    quint64 collapseCall_ = 0;
    quint64 collapseGeneration_ = 0;
};
