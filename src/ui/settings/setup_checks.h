#pragma once
#include "agents/agent_result.h"
#include "library/workers.h"
#include "ui/settings/permission_state.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SoundServer;
class SystemAudioSource;

// What the readiness probes reach outside the app: the agents, the speech
// model and the sound server. The real ones are the default; tests hand in
// their own. The blocking ones run on a worker thread.
struct SetupProbes
{
    std::function<std::optional<QString>()> claudeLocate;
    std::function<AgentResult(const AgentRequest &)> claudeRun;
    std::function<std::optional<QString>()> codexLocate;
    std::function<bool()> codexSignedIn;
    std::function<AgentResult(const AgentRequest &)> codexRun;
    std::function<bool()> speechInstalled;
    // What the speech model lacks and how to get it; empty when nothing does.
    std::function<QString()> speechMissing;
    // Reports progress on the calling thread; answers the error text, empty on success.
    std::function<QString(const std::function<void(double)> &)> speechInstall;
    SoundServer *sound = nullptr;  // null: SoundServer::shared()

    static SetupProbes real();
};

// What the app knows of its own readiness: the microphone, the system audio,
// the speech model and both coding agents. Every outcome is a state (and, for
// the agents and the speech model, a short text); nothing is thrown. Runs on
// the main thread. Of two overlapping runs of the same operation only the one
// started last writes its outcome.
class SetupChecks : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString mic READ micName NOTIFY changed)
    Q_PROPERTY(QString systemAudio READ systemAudioName NOTIFY changed)
    Q_PROPERTY(QString speech READ speechName NOTIFY changed)
    Q_PROPERTY(double speechProgress READ speechProgress NOTIFY changed)
    Q_PROPERTY(QString speechMessage READ speechMessage NOTIFY changed)
    Q_PROPERTY(QString claude READ claudeName NOTIFY changed)
    Q_PROPERTY(QString claudeMessage READ claudeMessage NOTIFY changed)
    Q_PROPERTY(QString claudePath READ claudePathText NOTIFY changed)
    Q_PROPERTY(QString codex READ codexName NOTIFY changed)
    Q_PROPERTY(QString codexMessage READ codexMessage NOTIFY changed)
    Q_PROPERTY(QString codexPath READ codexPathText NOTIFY changed)
    // What is wrong with a denied microphone or system audio, and what
    // fixes it; empty otherwise.
    Q_PROPERTY(QString micMessage READ micMessage NOTIFY changed)
    Q_PROPERTY(QString systemAudioMessage READ systemAudioMessage NOTIFY changed)
    // Whether the desktop has sound settings to open (else no button offers them).
    Q_PROPERTY(bool soundSettingsInstalled READ soundSettingsInstalled NOTIFY changed)
public:
    // How long the system-audio test waits for the sound server's first buffer.
    static constexpr int systemAudioLimitMs = 5000;
    static inline const QString claudeConnected = QStringLiteral("Connected to your Claude account.");
    static inline const QString codexConnected = QStringLiteral("Connected to your ChatGPT account.");
    static inline const QString connected = QStringLiteral("Connected.");
    static inline const QString codexMissing = QStringLiteral("Codex isn't installed.");
    static inline const QString codexSignedOut =
        QStringLiteral("Run \"codex login\" in a terminal and pick Sign in with ChatGPT.");
    // A denied microphone or system audio: what is wrong and what fixes it.
    static inline const QString noSoundServer =
        QStringLiteral("No sound server is running. Start PulseAudio or PipeWire, then press Allow.");
    static inline const QString noMicrophone = QStringLiteral("No microphone found. Connect one, then press Allow.");
    static inline const QString micNotOpened =
        QStringLiteral("The microphone couldn't be opened: another app may hold it. Press Allow to try again.");
    static inline const QString noOutput = QStringLiteral(
        "There's no sound output to record. Connect speakers or headphones, or choose an output, then press Allow.");
    static inline const QString nothingFromOutput =
        QStringLiteral("Nothing came from the sound output in time. Press Allow to try again.");

    explicit SetupChecks(SetupProbes probes = SetupProbes::real(), QObject *parent = nullptr);
    static SetupChecks &shared();

    PermissionState mic() const { return mic_; }
    QString micMessage() const { return micMessage_; }
    QString systemAudioMessage() const { return systemAudioMessage_; }
    PermissionState systemAudio() const { return systemAudio_; }
    PermissionState speech() const { return speech_; }
    QString speechMessage() const { return speechMessage_; }
    std::optional<QString> claudePath() const { return claudePath_; }
    PermissionState claude() const { return claude_; }
    QString claudeMessage() const { return claudeMessage_; }
    std::optional<QString> codexPath() const { return codexPath_; }
    PermissionState codex() const { return codex_; }
    QString codexMessage() const { return codexMessage_; }

    // Re-reads what can be read without trying anything: the microphone's
    // source, the speech model, both programs, the stored system-audio outcome.
    Q_INVOKABLE void refresh();
    // Opens a capture stream on the chosen (else default) microphone.
    Q_INVOKABLE void requestMic();
    // Records the default output's monitor until the server sends its first
    // buffer (allowed) or for systemAudioLimitMs (denied).
    Q_INVOKABLE void requestSystemAudio();
    Q_INVOKABLE void installSpeech();
    Q_INVOKABLE void testClaude();
    Q_INVOKABLE void testCodex();
    // The desktop's sound settings, when one is installed.
    Q_INVOKABLE void openSoundSettings();
    bool soundSettingsInstalled() const;
    // Quitting: waits up to `ms` for probes still running in the background.
    static void waitForProbes(int ms);
    // The program the user picked by hand.
    void setClaudePath(const std::optional<QString> &path);

signals:
    void changed();
    void refreshed();  // a refresh has ended

private:
    QString micName() const { return mic_.name(); }
    QString systemAudioName() const { return systemAudio_.name(); }
    QString speechName() const { return speech_.name(); }
    double speechProgress() const { return speech_.shownProgress(); }
    QString claudeName() const { return claude_.name(); }
    QString codexName() const { return codex_.name(); }
    QString claudePathText() const { return claudePath_.value_or(QString()); }
    QString codexPathText() const { return codexPath_.value_or(QString()); }

    template <typename T> void set(T &field, const T &value);
    SoundServer &sound() const;

    // The probes as the workers call them: once this object is gone a probe
    // still queued does not run, and its going waits for one under way.
    SetupProbes probesForWorkers() const;

    SetupProbes probes_;
    Workers::HookGate probesGate_;
    PermissionState mic_, systemAudio_, speech_, claude_, codex_;
    QString micMessage_, systemAudioMessage_, speechMessage_, claudeMessage_, codexMessage_;
    std::shared_ptr<SystemAudioSource> systemAudioProbe_;  // the system-audio test running
    std::optional<QString> claudePath_, codexPath_;

    // The newest run of each operation; an older run's outcome is dropped.
    quint64 refreshRun_ = 0, micRun_ = 0, systemAudioRun_ = 0, speechRun_ = 0, claudeRun_ = 0, codexRun_ = 0;
};
