#pragma once
#include "agents/agent_result.h"
#include "ui/settings/permission_state.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class SoundServer;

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
    // Shown on a denied row when the desktop has no sound settings to open.
    Q_PROPERTY(QString soundSettingsReason READ soundSettingsReason NOTIFY changed)
public:
    static constexpr int systemAudioTestMs = 1200;
    static inline const QString claudeConnected = QStringLiteral("Connected to your Claude account.");
    static inline const QString codexConnected = QStringLiteral("Connected to your ChatGPT account.");
    static inline const QString connected = QStringLiteral("Connected.");
    static inline const QString codexMissing = QStringLiteral("Codex isn't installed.");
    static inline const QString codexSignedOut =
        QStringLiteral("Run `codex login` in a terminal and pick Sign in with ChatGPT.");

    explicit SetupChecks(SetupProbes probes = SetupProbes::real(), QObject *parent = nullptr);
    static SetupChecks &shared();

    PermissionState mic() const { return mic_; }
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
    // Records the default output's monitor for 1.2 s.
    Q_INVOKABLE void requestSystemAudio();
    Q_INVOKABLE void installSpeech();
    Q_INVOKABLE void testClaude();
    Q_INVOKABLE void testCodex();
    // The desktop's sound settings, when one is installed.
    Q_INVOKABLE void openSoundSettings();
    QString soundSettingsReason() const;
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

    SetupProbes probes_;
    PermissionState mic_, systemAudio_, speech_, claude_, codex_;
    QString speechMessage_, claudeMessage_, codexMessage_;
    std::optional<QString> claudePath_, codexPath_;

    // The newest run of each operation; an older run's outcome is dropped.
    quint64 refreshRun_ = 0, micRun_ = 0, systemAudioRun_ = 0, speechRun_ = 0, claudeRun_ = 0, codexRun_ = 0;
};
