#include "ui/settings/setup_checks.h"

#include "agents/agent_process.h"
#include "agents/claude_runner.h"
#include "agents/codex_runner.h"
#include "library/settings.h"
#include "speech/microphone_devices.h"
#include "speech/sound_server.h"
#include "speech/speech_assets.h"
#include "recording/system_audio_source.h"
#include "ui/settings/sound_settings.h"

#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>
#include <memory>

namespace {

// The probes' own workers, so that quitting can wait for them.
QThreadPool &probePool()
{
    static auto *pool = new QThreadPool();  // lives as long as the process
    return *pool;
}

} // namespace

void SetupChecks::waitForProbes(int ms)
{
    probePool().waitForDone(ms);
}

namespace {

const QString systemAudioKey = QStringLiteral("systemAudioAllowed");

AgentRequest pingRequest()
{
    AgentRequest request;
    request.systemPrompt = QStringLiteral("Reply with exactly: ok");
    request.instruction = QStringLiteral("Say ok.");
    request.context = QStringLiteral("ping");
    request.model = QStringLiteral("haiku");
    return request;
}

struct AgentOutcome
{
    std::optional<QString> path;
    PermissionState state;
    QString message;
};

AgentOutcome answered(const std::optional<QString> &path, const AgentResult &result, const QString &connectedText)
{
    if (!result.ok())
        return {path, PermissionState::denied(), result.failure->description()};
    return {path, PermissionState::allowed(),
            result.answer.toLower().contains(QLatin1String("ok")) ? connectedText : SetupChecks::connected};
}

// The source a recording would listen to: the chosen microphone when the
// server has it, else the default input; nothing when there is neither.
std::optional<QString> micSource(SoundServer &server)
{
    if (!server.available())
        return std::nullopt;
    const auto devices = MicrophoneDevices::available(server);
    const QString chosen = Settings::shared().string(QStringLiteral("microphoneDeviceUID"));
    for (const auto &device : devices)
        if (!chosen.isEmpty() && device.id == chosen)
            return device.id;
    const auto fallback = server.defaultSourceName();
    for (const auto &device : devices)
        if (fallback && device.id == *fallback)
            return device.id;
    return std::nullopt;
}

} // namespace

SetupProbes SetupProbes::real()
{
    SetupProbes probes;
    probes.claudeLocate = [] { return ClaudeRunner::locate(); };
    probes.claudeRun = [](const AgentRequest &request) { return ClaudeRunner::run(request); };
    probes.codexLocate = [] { return CodexRunner::locate(); };
    probes.codexSignedIn = [] { return CodexRunner::isSignedIn(); };
    probes.codexRun = [](const AgentRequest &request) { return CodexRunner::run(request); };
    probes.speechInstalled = [] { return SpeechAssets::isInstalled(); };
    probes.speechMissing = [] { return SpeechAssets::missingModel(); };
    probes.speechInstall = [](const std::function<void(double)> &progress) { return SpeechAssets::install(progress); };
    return probes;
}

SetupChecks::SetupChecks(SetupProbes probes, QObject *parent) : QObject(parent), probes_(std::move(probes)) {}

SetupChecks &SetupChecks::shared()
{
    static SetupChecks *checks = new SetupChecks();
    return *checks;
}

template <typename T> void SetupChecks::set(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

SoundServer &SetupChecks::sound() const
{
    return probes_.sound ? *probes_.sound : SoundServer::shared();
}

void SetupChecks::refresh()
{
    const quint64 run = ++refreshRun_;
    struct Read
    {
        bool micPresent = false;
        bool speechInstalled = false;
        QString speechMissing;
        std::optional<QString> claudePath, codexPath;
    };
    SoundServer *server = &sound();
    const SetupProbes probes = probes_;
    QtConcurrent::run(&probePool(),
                      [server, probes] {
                          Read read;
                          read.micPresent = micSource(*server).has_value();
                          read.speechInstalled = probes.speechInstalled();
                          if (!read.speechInstalled && probes.speechMissing)
                              read.speechMissing = probes.speechMissing();
                          read.claudePath = probes.claudeLocate();
                          read.codexPath = probes.codexLocate();
                          return read;
                      })
        .then(this, [this, run](const Read &read) {
            if (run != refreshRun_)
                return;
            // Linux asks no permission: a microphone that is there stays as
            // last tried; one that is missing is denied.
            if (!read.micPresent)
                set(mic_, PermissionState::denied());
            else if (mic_ == PermissionState::denied())
                set(mic_, PermissionState::unknown());
            set(speech_, read.speechInstalled ? PermissionState::allowed() : PermissionState::unknown());
            // The row says what is missing before anything is tried.
            set(speechMessage_, read.speechMissing);
            set(claudePath_, read.claudePath);
            set(codexPath_, read.codexPath);
            if (Settings::shared().flag(systemAudioKey))
                set(systemAudio_, PermissionState::allowed());
            emit refreshed();
        });
}

void SetupChecks::requestMic()
{
    const quint64 run = ++micRun_;
    SoundServer *server = &sound();
    QtConcurrent::run(&probePool(),
                      [server] {
                          const auto source = micSource(*server);
                          if (!source)
                              return false;
                          CaptureRequest request;
                          request.source = *source;
                          request.streamName = QStringLiteral("Corvalint Bar Microphone Check");
                          request.onBuffer = [](const AudioBuffer &) {};
                          request.onEvent = [](StreamEvent) {};
                          CaptureFailure failure;
                          return server->openCapture(request, &failure) != nullptr;
                      })
        .then(this, [this, run](bool opened) {
            if (run == micRun_)
                set(mic_, opened ? PermissionState::allowed() : PermissionState::denied());
        });
}

void SetupChecks::requestSystemAudio()
{
    const quint64 run = ++systemAudioRun_;
    set(systemAudio_, PermissionState::working());
    auto source = std::make_shared<SystemAudioSource>(sound());
    auto heard = std::make_shared<std::atomic<bool>>(false);
    try {
        source->start([heard](const AudioBuffer &) { *heard = true; });
    } catch (...) {
        // The source ends its stream and thread when it goes; the stored
        // outcome stays as it was.
        source.reset();
        if (run == systemAudioRun_)
            set(systemAudio_, PermissionState::denied());
        return;
    }
    QTimer::singleShot(systemAudioTestMs, this, [this, run, source, heard] {
        source->stop();
        if (run != systemAudioRun_)
            return;
        const bool delivered = *heard;
        set(systemAudio_, delivered ? PermissionState::allowed() : PermissionState::denied());
        Settings::shared().setValue(systemAudioKey, delivered);
    });
}

void SetupChecks::installSpeech()
{
    const quint64 run = ++speechRun_;
    set(speech_, PermissionState::working(0.0));
    QPointer<SetupChecks> self(this);
    const QString error = probes_.speechInstall([self, run](double fraction) {
        if (self && run == self->speechRun_)
            self->set(self->speech_, PermissionState::working(fraction));
    });
    if (run != speechRun_)
        return;
    set(speechMessage_, error);
    set(speech_, error.isEmpty() ? PermissionState::allowed() : PermissionState::denied());
}

void SetupChecks::testClaude()
{
    const quint64 run = ++claudeRun_;
    set(claude_, PermissionState::working());
    const SetupProbes probes = probes_;
    QtConcurrent::run(&probePool(),
                      [probes] {
                          const auto path = probes.claudeLocate();
                          // Without a program the runner fails with its own text.
                          return answered(path, probes.claudeRun(pingRequest()), claudeConnected);
                      })
        .then(this, [this, run](const AgentOutcome &outcome) {
            if (run != claudeRun_)
                return;
            set(claudePath_, outcome.path);
            set(claudeMessage_, outcome.message);
            set(claude_, outcome.state);
        });
}

void SetupChecks::testCodex()
{
    const quint64 run = ++codexRun_;
    set(codex_, PermissionState::working());
    const SetupProbes probes = probes_;
    QtConcurrent::run(&probePool(),
                      [probes]() -> AgentOutcome {
                          const auto path = probes.codexLocate();
                          if (!path)
                              return {path, PermissionState::denied(), codexMissing};
                          if (!probes.codexSignedIn())
                              return {path, PermissionState::denied(), codexSignedOut};
                          return answered(path, probes.codexRun(pingRequest()), codexConnected);
                      })
        .then(this, [this, run](const AgentOutcome &outcome) {
            if (run != codexRun_)
                return;
            set(codexPath_, outcome.path);
            set(codexMessage_, outcome.message);
            set(codex_, outcome.state);
        });
}

void SetupChecks::setClaudePath(const std::optional<QString> &path)
{
    set(claudePath_, path);
}

void SetupChecks::openSoundSettings()
{
    SoundSettings::open();
}

QString SetupChecks::soundSettingsReason() const
{
    return SoundSettings::installed() ? QString() : SoundSettings::missingReason();
}
