#pragma once
#include "app/app_types.h"
#include "app/scheduler.h"
#include "ui/library_window/library_state.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

class ContextLibrary;
class CaptureSession;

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
};

// The one model the whole interface goes through: the pill's mode and inbox,
// the recording in progress, engine runs on captures, the Library selection,
// the Ask draft and the writing voice. Main thread only.
class AppModel : public QObject
{
    Q_OBJECT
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
    int revision() const { return revision_; }
    void bumpRevision();
    bool showConsentHint() const { return showConsentHint_; }
    const QString &askDraft() const { return askDraft_; }
    void setAskDraft(const QString &text);
    const std::optional<QString> &askScopeID() const { return askScopeID_; }
    const std::optional<QString> &finishingCaptureID() const { return finishingCaptureID_; }
    NoteSurface noteSurface() const { return noteSurface_; }
    CaptureSession *session() const { return session_; }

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
    void toggleCapture();
    void toggleNote();
    void captureScreenshot();
    // Stops the running recording (if any), saves it, then calls done.
    void stopCapture(std::function<void()> done = {});

    // --- Asking from the pill --------------------------------------------------
    void openAsk();

    // The id of the library's enhance engine, "notes" when it has none.
    QString enhanceEngineID() const;

    Scheduler &scheduler() { return *scheduler_; }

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
    void assignMode(const PillMode &mode);
    void announce(const PillMode &mode, double seconds, const InboxItem &item);
    bool isQuiet() const;
    void collapseCheck(quint64 generation, const std::optional<InboxItem> &expiresTo);

    std::unique_ptr<Scheduler> scheduler_;
    PillMode mode_;
    CaptureSession *session_ = nullptr;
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

    // The pending return of the pill to rest: its scheduled call and the
    // generation it belongs to (a new setMode raises the generation).
    quint64 collapseCall_ = 0;
    quint64 collapseGeneration_ = 0;
};
