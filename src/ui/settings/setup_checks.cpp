/*
 * Works out whether the microphone, system audio, speech model and two agent programs are ready,
 * and keeps a state and a message for each. Apart from the speech install, the slow work goes to
 * worker threads; answers come back to the object's own thread, where set() stores them and
 * signals a change. Each kind of check has its own run counter, raised at the start and compared
 * when the answer arrives, so an answer overtaken by a newer run is dropped. refresh() only looks,
 * while the request and test methods open a stream or run an agent.
 */
#include "ui/settings/setup_checks.h"

#include "agents/agent_pause.h"
#include "agents/agent_process.h"
#include "agents/claude_runner.h"
#include "agents/codex_runner.h"
#include "library/app_log.h"
#include "library/settings.h"
#include "library/workers.h"
#include "speech/microphone_devices.h"
#include "speech/sound_server.h"
#include "speech/sound_work.h"
#include "speech/speech_assets.h"
#include "recording/system_audio_source.h"
#include "ui/settings/sound_settings.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>
#include <memory>

namespace {

// The probes' own workers, so that quitting can wait for them.
QThreadPool &probePool()
{
    // Created at the first call and kept by reference, so the probes and waitForProbes() share one
    // pool.
    static QThreadPool &pool = Workers::lastingPool(QThread::idealThreadCount());
    return pool;
}

} // namespace

void SetupChecks::waitForProbes(int ms)
{
    // Returns after `ms` even if a probe is still running. Only the worker half is waited for: the
    // continuations need the main thread's event loop.
    probePool().waitForDone(ms);
}

namespace {

// Written when a system audio test concludes, read by refresh(), so a heard output still counts as
// allowed in a later run of the app.
const QString systemAudioKey = QStringLiteral("systemAudioAllowed");

// A program found, or no longer found, by a refresh, for the log.
void logFound(const QString &program, const std::optional<QString> &before, const std::optional<QString> &now)
{
    // A changed path is logged as found too; nothing before and nothing now writes no line.
    if (before != now)
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("setup"),
                      now ? program + QStringLiteral(" found at ") + *now : program + QStringLiteral(" not found"));
}

// What a request or test ended with, for the log: "microphone allowed".
void logOutcome(const QString &what, const PermissionState &state)
{
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("setup"), what + QLatin1Char(' ') + state.name());
}

// What a worker hands back after testing an agent. The message holds the success text as well as
// the reason for a failure.
struct AgentOutcome
{
    std::optional<QString> path;
    PermissionState state;
    QString message;
};

// Any successful run counts as allowed; the answer only picks the text. "OK." contains "ok" once
// lowered and gives connectedText, while "Hello" gives the plainer SetupChecks::connected.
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
    // An empty setting means no choice was made, and the default input is used. With "a" chosen,
    // devices "b" and "c" and the default "c", the result is "c".
    const QString chosen = Settings::shared().string(QStringLiteral("microphoneDeviceUID"));
    for (const auto &device : devices)
        if (!chosen.isEmpty() && device.id == chosen)
            return device.id;
    const auto fallback = server.defaultSourceName();
    // The default counts only when it is among the listed devices; a default name that is not
    // listed gives nothing.
    for (const auto &device : devices)
        if (fallback && device.id == *fallback)
            return device.id;
    return std::nullopt;
}

} // namespace

SetupProbes SetupProbes::real()
{
    SetupProbes probes;
    // The windows that show these look again each time: the program may
    // have been installed since.
    probes.claudeLocate = [] { return ClaudeRunner::locate(AgentProcess::Lookup::fresh); };
    probes.claudeRun = [](const AgentRequest &request) { return ClaudeRunner::run(request); };
    probes.codexLocate = [] { return CodexRunner::locate(AgentProcess::Lookup::fresh); };
    probes.codexSignedIn = [] { return CodexRunner::isSignedIn(); };
    probes.codexRun = [](const AgentRequest &request) { return CodexRunner::run(request); };
    probes.speechInstalled = [] { return SpeechAssets::isInstalled(); };
    probes.speechMissing = [] { return SpeechAssets::missingModel(); };
    probes.speechInstall = [](const std::function<void(double)> &progress) { return SpeechAssets::install(progress); };
    return probes;
}

SetupChecks::SetupChecks(SetupProbes probes, QObject *parent) : QObject(parent), probes_(std::move(probes)) {}

// A copy for a worker lambda to own, so that it never reads probes_ through this object from
// another thread. Every function the workers call is wrapped by probesGate_; speechInstall is left
// as it is because installSpeech() calls it directly. The loops are separate because each pair has
// its own function type.
SetupProbes SetupChecks::probesForWorkers() const
{
    SetupProbes probes = probes_;
    for (auto *probe : {&probes.claudeLocate, &probes.codexLocate})
        *probe = probesGate_.guarded(*probe);
    for (auto *probe : {&probes.claudeRun, &probes.codexRun})
        *probe = probesGate_.guarded(*probe);
    for (auto *probe : {&probes.codexSignedIn, &probes.speechInstalled})
        *probe = probesGate_.guarded(*probe);
    probes.speechMissing = probesGate_.guarded(probes.speechMissing);
    return probes;
}

SetupChecks &SetupChecks::shared()
{
    // Never deleted, so no destructor runs while the program's statics are being torn down.
    static SetupChecks *checks = new SetupChecks();
    return *checks;
}

// The field is stored before the signal goes out, so a slot that reads it sees the new value.
// Equal values stay silent, which lets refresh() set everything each time without needless
// redraws. Both arguments must have the same type, hence the explicit QString() at the callers.
template <typename T> void SetupChecks::set(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

SoundServer &SetupChecks::sound() const
{
    // A server given with the probes wins over the shared one.
    return probes_.sound ? *probes_.sound : SoundServer::shared();
}

void SetupChecks::refresh()
{
    const quint64 run = ++refreshRun_;
    struct Read
    {
        bool serverAvailable = false;
        bool micPresent = false;
        bool speechInstalled = false;
        QString speechMissing;
        std::optional<QString> claudePath, codexPath;
    };
    // Taken here so that the worker needs only the pointer and not this object; the server must
    // outlive the probe.
    SoundServer *server = &sound();
    QtConcurrent::run(&probePool(),
                      [server, probes = probesForWorkers()] {
                          Read read;
                          read.serverAvailable = server->available();
                          read.micPresent = micSource(*server).has_value();
                          read.speechInstalled = probes.speechInstalled();
                          // Asked only when the model is not installed. Otherwise the text stays
                          // empty, and storing it below clears an older message.
                          if (!read.speechInstalled && probes.speechMissing)
                              read.speechMissing = probes.speechMissing();
                          read.claudePath = probes.claudeLocate();
                          read.codexPath = probes.codexLocate();
                          return read;
                      })
        .then(this, [this, run](const Read &read) {
            // Runs on this object's thread, and not at all once the object is gone. After two
            // quick refreshes only the second one's answer is stored.
            if (run != refreshRun_)
                return;
            // Linux asks no permission: a microphone that is there stays as
            // last tried; one that is missing is denied.
            const PermissionState micBefore = mic_;
            // The message is set before the state, so a slot that reacts to the state finds the
            // matching text. A microphone that comes back goes from denied to unknown, not to
            // allowed: it has not been tried since.
            if (!read.micPresent) {
                set(micMessage_, read.serverAvailable ? noMicrophone : noSoundServer);
                set(mic_, PermissionState::denied());
            } else if (mic_ == PermissionState::denied()) {
                set(micMessage_, QString());
                set(mic_, PermissionState::unknown());
            }
            if (mic_ != micBefore)
                logOutcome(QStringLiteral("microphone"), mic_);
            set(speech_, read.speechInstalled ? PermissionState::allowed() : PermissionState::unknown());
            // The row says what is missing before anything is tried.
            set(speechMessage_, read.speechMissing);
            // Both lines compare with the old paths, so they must come before the paths are
            // stored.
            logFound(QStringLiteral("claude"), claudePath_, read.claudePath);
            logFound(QStringLiteral("codex"), codexPath_, read.codexPath);
            set(claudePath_, read.claudePath);
            set(codexPath_, read.codexPath);
            // Only a stored yes is applied; without one the state stays as the last test left it.
            if (Settings::shared().flag(systemAudioKey))
                set(systemAudio_, PermissionState::allowed());
            // Sent even when no field changed, so a listener can tell that the look is over. An
            // overtaken refresh does not send it.
            emit refreshed();
        });
}

// Tries the microphone by opening a capture on the source a recording would use. The worker
// answers with the text of what went wrong, and an empty text means it opened.
void SetupChecks::requestMic()
{
    const quint64 run = ++micRun_;
    set(mic_, PermissionState::working());
    SoundServer *server = &sound();
    QtConcurrent::run(&probePool(),
                      [server]() -> QString {
                          if (!server->available())
                              return noSoundServer;
                          const auto source = micSource(*server);
                          if (!source)
                              return noMicrophone;
                          CaptureRequest request;
                          request.source = *source;
                          request.streamName = QStringLiteral("Corvalint Bar Microphone Check");
                          // Opening is the whole test, so the audio and the stream's events are
                          // dropped.
                          request.onBuffer = [](const AudioBuffer &) {};
                          request.onEvent = [](StreamEvent) {};
                          CaptureFailure failure;
                          // The returned stream is a temporary: it is let go before the answer
                          // reaches the main thread, so the check does not keep the microphone.
                          return server->openCapture(request, &failure) ? QString() : micNotOpened;
                      })
        .then(this, [this, run](const QString &wrong) {
            if (run != micRun_)
                return;
            set(micMessage_, wrong);
            set(mic_, wrong.isEmpty() ? PermissionState::allowed() : PermissionState::denied());
            logOutcome(QStringLiteral("microphone"), mic_);
        });
}

// Listens to the output until a first buffer arrives or the time limit passes. Three steps meet
// here: the buffer callback, the continuation that keeps the source, and the timer. They may come
// in different orders, which `answered` and the run number sort out.
void SetupChecks::requestSystemAudio()
{
    const quint64 run = ++systemAudioRun_;
    set(systemAudio_, PermissionState::working());
    // A test still running is ended: only the newest one counts. Its stream
    // closes off the main thread.
    SoundWork::release(std::exchange(systemAudioProbe_, nullptr));
    SoundServer *server = &sound();
    auto source = std::make_shared<SystemAudioSource>(*server);
    // Shared by the callback and the timer: whichever turns it to true first concludes the test,
    // and the other does nothing.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    QPointer<SetupChecks> self(this);
    // The first buffer is the server's answer, however long it takes to
    // come (a stream on the output's monitor while sound plays may wait for
    // its first full buffer); nothing within the time limit is none.
    auto conclude = [self, run](bool heard) {
        // Also stops the timer or a late buffer of an older test, which would otherwise end the
        // newer test's stream.
        if (!self || run != self->systemAudioRun_)
            return;
        // Still null when the buffer came before the source was kept; the continuation then
        // releases the source itself.
        SoundWork::release(std::exchange(self->systemAudioProbe_, nullptr));
        self->set(self->systemAudio_, heard ? PermissionState::allowed() : PermissionState::denied());
        self->set(self->systemAudioMessage_, heard ? QString() : nothingFromOutput);
        Settings::shared().setValue(systemAudioKey, heard);
        logOutcome(QStringLiteral("system audio"), self->systemAudio_);
    };
    struct Started
    {
        std::shared_ptr<SystemAudioSource> source;  // null: it could not start
        bool serverAvailable = true;
    };
    // Opening the stream waits for the sound server: off the main thread.
    SoundWork::run(
        this,
        [source, answered, conclude, server]() -> Started {
            try {
                source->start([answered, conclude](const AudioBuffer &) {
                    // Buffers keep coming, but only the first sees false here. The conclusion is
                    // posted to the main thread because it touches this object's fields and the
                    // settings.
                    if (!answered->exchange(true))
                        QMetaObject::invokeMethod(qApp, [conclude] { conclude(true); }, Qt::QueuedConnection);
                });
            } catch (...) {
                // The source ends its stream and thread when it goes; the
                // stored outcome stays as it was.
                return {nullptr, server->available()};
            }
            return {source, true};
        },
        [this, run, answered, conclude](Started started) {
            if (run != systemAudioRun_ || answered->load()) {
                // Overtaken by a newer test, or already answered: this stream
                // is not needed any more.
                SoundWork::release(std::move(started.source));
                return;
            }
            // A stream that could not start says nothing about whether sound is heard, so only the
            // state and message change and the setting is not written.
            if (!started.source) {
                set(systemAudio_, PermissionState::denied());
                set(systemAudioMessage_, started.serverAvailable ? noOutput : noSoundServer);
                logOutcome(QStringLiteral("system audio"), systemAudio_);
                return;
            }
            systemAudioProbe_ = std::move(started.source);
            // The limit starts once the stream is open, so a slow sound server does not use it up.
            QTimer::singleShot(systemAudioLimitMs, this, [answered, conclude] {
                if (!answered->exchange(true))
                    conclude(false);
            });
        },
        [](Started started) { SoundWork::release(std::move(started.source)); });
}

// Runs the install on the calling thread and returns when it has ended. Progress is shown through
// the working state, so a fraction of 0.25 becomes working(0.25), and a report from an older run
// is ignored.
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
    QtConcurrent::run(&probePool(),
                      [probes = probesForWorkers()] {
                          // Looked up only to show the path; the run goes ahead without it.
                          const auto path = probes.claudeLocate();
                          // Without a program the runner fails with its own text.
                          return answered(path, probes.claudeRun(AgentRequest::ping()), claudeConnected);
                      })
        .then(this, [this, run](const AgentOutcome &outcome) {
            if (run != claudeRun_)
                return;
            set(claudePath_, outcome.path);
            set(claudeMessage_, outcome.message);
            set(claude_, outcome.state);
            logOutcome(QStringLiteral("claude"), claude_);
            // The user's test answered: what waits for the agent goes on.
            if (outcome.state == PermissionState::allowed())
                AgentPause::shared().ended(AIProvider::claude, std::nullopt);
        });
}

void SetupChecks::testCodex()
{
    const quint64 run = ++codexRun_;
    set(codex_, PermissionState::working());
    QtConcurrent::run(&probePool(),
                      [probes = probesForWorkers()]() -> AgentOutcome {
                          const auto path = probes.codexLocate();
                          // Missing and signed out are settled before the run, so each gets its
                          // own text and no request is sent.
                          if (!path)
                              return {path, PermissionState::denied(), codexMissing};
                          if (!probes.codexSignedIn())
                              return {path, PermissionState::denied(), codexSignedOut};
                          return answered(path, probes.codexRun(AgentRequest::ping()), codexConnected);
                      })
        .then(this, [this, run](const AgentOutcome &outcome) {
            if (run != codexRun_)
                return;
            set(codexPath_, outcome.path);
            set(codexMessage_, outcome.message);
            set(codex_, outcome.state);
            logOutcome(QStringLiteral("codex"), codex_);
            // The user's test answered: what waits for the agent goes on.
            if (outcome.state == PermissionState::allowed())
                AgentPause::shared().ended(AIProvider::codex, std::nullopt);
        });
}

// Changes only the shown path and leaves the state untested. The next refresh or test replaces it
// with what claudeLocate finds.
void SetupChecks::setClaudePath(const std::optional<QString> &path)
{
    set(claudePath_, path);
}

void SetupChecks::openSoundSettings()
{
    SoundSettings::open();
}

bool SetupChecks::soundSettingsInstalled() const
{
    return SoundSettings::installed().has_value();
}
