#pragma once
#include "dictation/active_window.h"
#include "dictation/dictation_triggers.h"
#include "dictation/paste_transaction.h"
#include "speech/dictation_engine.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class TranscriberClock;

// What dictation needs of the desktop and the app around it. The app fills
// these at launch; tests with fakes. Unset hooks answer no and do nothing.
struct DictationServices
{
    TriggerInput *input = nullptr;
    ActiveWindows *windows = nullptr;
    PasteBoard *board = nullptr;
    // Key events can be posted to other programs (the display has XTest).
    std::function<bool()> canPostKeys;
    // Posts the paste keys to `target` (Ctrl+V, Ctrl+Shift+V in terminals).
    std::function<bool(const WindowInfo &target)> postPaste;
    // A recording runs, or voice Ask listens or finishes.
    std::function<bool()> otherCaptureRunning;
    std::function<void(const QString &text)> showMessage;  // an error message in the pill
    std::function<bool()> pillIsHome;
    // The pill's Ask band is up: holding the key speaks the question there
    // instead (askHold gets the key going down and up), and Space with it
    // latches nothing.
    std::function<bool()> pillAsks;
    std::function<void(bool down)> askHold;
    std::function<void()> dismissPill;
    std::function<void()> pillResignKey;
    std::function<bool()> pillIsKey;
};

// System-wide dictation: hold the dictation key (Right Ctrl by default, or
// the middle button when it is turned on), speak, let go, and the transcript
// is pasted into the window that was active when the hold began, the
// clipboard put back after. Key + Space latches it on; Escape cancels. Every
// refusal and failure goes to the pill. Main thread only.
class BarDictation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int phase READ phaseValue NOTIFY phaseChanged)
    Q_PROPERTY(bool shortcutsReady READ shortcutsReady NOTIFY shortcutsReadyChanged)
    Q_PROPERTY(bool accessibilityReady READ accessibilityReady NOTIFY accessibilityReadyChanged)
    Q_PROPERTY(QString targetName READ targetName NOTIFY targetChanged)
    Q_PROPERTY(QString targetClass READ targetClass NOTIFY targetChanged)
    Q_PROPERTY(QDateTime startedAt READ startedAt NOTIFY startedAtChanged)
    Q_PROPERTY(QList<qreal> levels READ levelValues NOTIFY levelsChanged)
    Q_PROPERTY(QString lastTranscript READ lastTranscript NOTIFY lastTranscriptChanged)
    Q_PROPERTY(bool handsFree READ handsFree NOTIFY handsFreeChanged)
    Q_PROPERTY(bool showsHUD READ showsHUD NOTIFY showsHUDChanged)
public:
    enum class Phase { idle, starting, listening, finishing };
    Q_ENUM(Phase)

    static BarDictation &shared();
    // Tests make their own, with their own engine and clock.
    BarDictation(DictationEngine *engine, TranscriberClock *clock, QObject *parent = nullptr);
    ~BarDictation() override;

    DictationServices services;

    Phase phase() const { return phase_; }
    int phaseValue() const { return int(phase_); }
    bool shortcutsReady() const { return shortcutsReady_; }
    bool accessibilityReady() const { return accessibilityReady_; }
    const std::optional<WindowInfo> &target() const { return target_; }
    QString targetName() const { return target_ ? target_->appName() : QString(); }
    QString targetClass() const { return target_ ? target_->appClass : QString(); }
    QDateTime startedAt() const { return startedAt_; }
    const QList<float> &levels() const { return levels_; }
    QList<qreal> levelValues() const;
    QString lastTranscript() const { return lastTranscript_; }
    bool handsFree() const { return handsFree_; }
    // Dictation is under way and the pill is not on its home page: the pill
    // shows the dictation band.
    bool showsHUD() const;

    // The key that dictates while held (a keysym name, user default
    // "dictationHoldKey") and how a person reads it ("Right Ctrl").
    static QString holdKeyName();
    static QString holdKeyLabel();

    // Starts watching the keys (retrying until it works, 2 s later and then
    // twice as long each time; again when the watch is lost) and the speech
    // model's preparation. Later calls do nothing.
    void install();
    void begin();
    void finish();
    void cancel();
    void retryShortcuts();
    // Puts the last transcript on the clipboard, to stay there.
    void copyLastTranscript();
    // The pill changed pages: showsHUD may have changed.
    void pillModeChanged();

    DictationTriggers *triggers() const { return triggers_; }
    DictationEngine &engine() { return *engine_; }

signals:
    void phaseChanged();
    void shortcutsReadyChanged();
    void accessibilityReadyChanged();
    void targetChanged();
    void startedAtChanged();
    void levelsChanged();
    void lastTranscriptChanged();
    void handsFreeChanged();
    void showsHUDChanged();

private:
    struct StartTask
    {
        bool done = false;
        std::vector<std::function<void()>> waiters;
    };

    void startSequence(const QUuid &id, std::shared_ptr<DictationCaptureStopSignal> stop, std::shared_ptr<StartTask> task);
    void startDone(const std::shared_ptr<StartTask> &task);
    void finishSequence(const QUuid &id);
    void insert(const QString &text, std::function<void()> done);
    bool canPaste() const;
    void reset();
    void show(const QString &text);
    QString noSpeechText() const;

    void setPhase(Phase phase);
    void setHandsFree(bool on);
    void setLevels(const QList<float> &levels);
    void setShortcutsReady(bool ready);
    void setAccessibilityReady(bool ready);
    bool accessible() const { return services.canPostKeys && services.canPostKeys(); }

    std::unique_ptr<DictationEngine> ownedEngine_;
    DictationEngine *engine_;
    TranscriberClock &clock_;
    Phase phase_ = Phase::idle;
    bool shortcutsReady_ = false;
    bool accessibilityReady_ = false;
    std::optional<WindowInfo> target_;
    QDateTime startedAt_ = QDateTime::currentDateTime();
    QList<float> levels_;
    QString lastTranscript_;
    bool handsFree_ = false;
    DictationTriggers *triggers_ = nullptr;
    QTimer *permissionTimer_ = nullptr;
    std::optional<QUuid> sessionID_;
    std::shared_ptr<DictationCaptureStopSignal> stopSignal_;
    std::shared_ptr<StartTask> startTask_;
    bool cancelled_ = false;
    bool lastShowsHUD_ = false;
};
