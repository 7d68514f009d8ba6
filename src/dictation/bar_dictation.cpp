#include "dictation/bar_dictation.h"

#include "library/app_log.h"
#include "library/settings.h"
#include "speech/speech_assets.h"
#include "speech/speech_preparation.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace {

const QList<float> restingLevels(9, 0.05f);

void log(const QString &level, const QString &message)
{
    AppLog::write(level, QStringLiteral("dictation"), message);
}

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The key watch is looked at again 2 s after it could not start, then
// after 4 s, 8 s and so on up to 5 minutes: a display without XInput 2.2
// never gets it, but a lost connection may come back.
constexpr int kFirstRetryMs = 2000;
constexpr int kLongestRetryMs = 5 * 60 * 1000;

} // namespace

BarDictation &BarDictation::shared()
{
    static auto *instance = new BarDictation(nullptr, nullptr);
    return *instance;
}

BarDictation::BarDictation(DictationEngine *engine, TranscriberClock *clock, QObject *parent)
    : QObject(parent),
      ownedEngine_(engine ? nullptr : new DictationEngine()),
      engine_(engine ? engine : ownedEngine_.get()),
      clock_(clock ? *clock : TranscriberClock::system()),
      levels_(restingLevels)
{
}

BarDictation::~BarDictation() = default;

QList<qreal> BarDictation::levelValues() const
{
    QList<qreal> values;
    for (float l : levels_)
        values << qreal(l);
    return values;
}

bool BarDictation::showsHUD() const
{
    return phase_ != Phase::idle && !(services.pillIsHome && services.pillIsHome());
}

QString BarDictation::holdKeyName()
{
    const QString name = Settings::shared().string(QStringLiteral("dictationHoldKey")).trimmed();
    return name.isEmpty() ? QStringLiteral("Control_R") : name;
}

QString BarDictation::holdKeyLabel()
{
    const QString name = holdKeyName();
    static const QList<QPair<QString, QString>> labels = {
        {"Control_R", "Right Ctrl"}, {"Control_L", "Left Ctrl"}, {"Alt_R", "Right Alt"}, {"Alt_L", "Left Alt"},
        {"Super_R", "Right Super"}, {"Super_L", "Left Super"}, {"Shift_R", "Right Shift"}, {"Shift_L", "Left Shift"},
        {"ISO_Level3_Shift", "AltGr"}, {"Menu", "Menu"},
    };
    for (const auto &[keysym, label] : labels)
        if (keysym == name)
            return label;
    return name;
}

QString BarDictation::noSpeechText() const
{
    const bool mouse = Settings::shared().flag(QStringLiteral("dictationMiddleButton"));
    return "No speech was captured. Hold " + holdKeyLabel() + (mouse ? QStringLiteral(" or the middle mouse button") : QString())
        + " while speaking.";
}

// --- state --------------------------------------------------------------------

void BarDictation::setPhase(Phase phase)
{
    if (phase_ != phase) {
        phase_ = phase;
        emit phaseChanged();
    }
    pillModeChanged();
}

void BarDictation::pillModeChanged()
{
    const bool hud = showsHUD();
    if (hud != lastShowsHUD_) {
        lastShowsHUD_ = hud;
        emit showsHUDChanged();
    }
}

void BarDictation::setHandsFree(bool on)
{
    if (triggers_)
        triggers_->setHandsFree(on);
    if (handsFree_ != on) {
        handsFree_ = on;
        emit handsFreeChanged();
    }
}

void BarDictation::setLevels(const QList<float> &levels)
{
    if (levels_ != levels) {
        levels_ = levels;
        emit levelsChanged();
    }
}

void BarDictation::setShortcutsReady(bool ready)
{
    if (shortcutsReady_ != ready) {
        shortcutsReady_ = ready;
        emit shortcutsReadyChanged();
    }
}

void BarDictation::setAccessibilityReady(bool ready)
{
    if (accessibilityReady_ != ready) {
        accessibilityReady_ = ready;
        emit accessibilityReadyChanged();
    }
}

void BarDictation::show(const QString &text)
{
    if (services.showMessage)
        services.showMessage(text);
}

// --- install -------------------------------------------------------------------

void BarDictation::install()
{
    if (triggers_ || !services.input)
        return;
    QPointer<BarDictation> self(this);
    triggers_ = new DictationTriggers(
        *services.input,
        [self](bool down) {
            if (!self)
                return;
            log(QStringLiteral("INFO"), "hold=" + flagText(down));
            if (self->phase_ == Phase::idle && self->services.pillAsks && self->services.pillAsks()) {
                if (self->services.askHold)
                    self->services.askHold(down);
                return;
            }
            if (down)
                self->begin();
            else if (!self->handsFree_)
                self->finish();
        },
        [self] {
            if (!self)
                return;
            if (self->phase_ == Phase::idle && self->services.pillAsks && self->services.pillAsks())
                return;
            if (self->handsFree_) {
                self->setHandsFree(false);
                self->finish();
                return;
            }
            self->begin();
            self->setHandsFree(self->phase_ == Phase::starting || self->phase_ == Phase::listening);
        },
        [self] {
            if (!self)
                return;
            self->cancel();
            // A lost watch cancels too: look again, and keep looking.
            if (self->shortcutsReady_ && self->triggers_ && !self->triggers_->start())
                self->retryShortcuts();
        },
        this);
    triggers_->setMiddleButton(Settings::shared().flag(QStringLiteral("dictationMiddleButton")));
    // Each look while the watch cannot start waits twice as long as the one
    // before; the interval holds the wait of the next one.
    permissionTimer_ = new QTimer(this);
    permissionTimer_->setSingleShot(true);
    permissionTimer_->setInterval(kFirstRetryMs);
    connect(permissionTimer_, &QTimer::timeout, this, [this] {
        permissionTimer_->setInterval(std::min(permissionTimer_->interval() * 2, kLongestRetryMs));
        retryShortcuts();
    });
    retryShortcuts();
    log(QStringLiteral("INFO"), "shortcut permission: xtest=" + flagText(accessible()) + " key=" + holdKeyName()
                                    + " middleButton=" + flagText(triggers_->middleButton())
                                    + " watch=" + flagText(shortcutsReady_));
    QTimer::singleShot(0, this, [] { SpeechPreparation::prepare(); });
}

void BarDictation::retryShortcuts()
{
    setAccessibilityReady(accessible());
    // The watch may have dropped (the display went away): look again.
    if (shortcutsReady_ && triggers_ && !triggers_->start())
        setShortcutsReady(false);
    if (!shortcutsReady_) {
        setShortcutsReady(triggers_ && triggers_->start());
        if (shortcutsReady_)
            log(QStringLiteral("INFO"), "dictation key watch ready key=" + holdKeyName());
    }
    if (!permissionTimer_)
        return;
    // A running watch tells when it is lost, and whether keys can be posted
    // does not change while the display stays: at rest nothing is looked at.
    if (shortcutsReady_) {
        permissionTimer_->stop();
        permissionTimer_->setInterval(kFirstRetryMs);
    } else if (!permissionTimer_->isActive()) {
        permissionTimer_->start();
    }
}

// --- begin ----------------------------------------------------------------------

void BarDictation::begin()
{
    if (phase_ != Phase::idle) {
        log(QStringLiteral("INFO"), QStringLiteral("hold ignored: the last dictation is still ending"));
        return;
    }
    if (services.otherCaptureRunning && services.otherCaptureRunning()) {
        show(QStringLiteral("Finish the current recording before dictating."));
        return;
    }
    if (!accessible()) {
        show(QStringLiteral("Dictation can't paste here: this display doesn't let apps type into other apps."));
        return;
    }
    target_ = services.windows ? services.windows->active() : std::nullopt;
    emit targetChanged();
    const QUuid id = QUuid::createUuid();
    sessionID_ = id;
    stopSignal_ = std::make_shared<DictationCaptureStopSignal>();
    cancelled_ = false;
    setPhase(Phase::starting);
    setHandsFree(false);
    if (triggers_)
        triggers_->setRecording(true);
    startedAt_ = QDateTime::currentDateTime();
    emit startedAtChanged();
    setLevels(restingLevels);

    if (services.pillResignKey)
        services.pillResignKey();
    if (services.pillIsHome && services.pillIsHome() && services.dismissPill) {
        services.dismissPill();
        pillModeChanged();
    }

    QPointer<BarDictation> self(this);
    engine_->onLevel = [self, id](float level) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, level] {
                if (!self || self->sessionID_ != id || self->phase_ != Phase::listening)
                    return;
                QList<float> levels = self->levels_.mid(std::max<qsizetype>(0, self->levels_.size() - 8));
                levels << level;
                self->setLevels(levels);
            },
            Qt::QueuedConnection);
    };
    auto task = std::make_shared<StartTask>();
    startTask_ = task;
    auto stop = stopSignal_;
    QTimer::singleShot(0, this, [this, id, stop, task] { startSequence(id, stop, task); });
}

void BarDictation::startDone(const std::shared_ptr<StartTask> &task)
{
    task->done = true;
    for (auto &waiter : std::exchange(task->waiters, {}))
        waiter();
}

void BarDictation::startSequence(const QUuid &id, std::shared_ptr<DictationCaptureStopSignal> stop,
                                 std::shared_ptr<StartTask> task)
{
    if (sessionID_ != id || cancelled_ || phase_ == Phase::finishing) {
        startDone(task);
        return;
    }
    if (!SpeechAssets::isInstalled()) {
        QString text = SpeechAssets::install({});
        if (text.isEmpty())
            text = QStringLiteral("The speech model is not installed.");
        log(QStringLiteral("ERROR"), text);
        reset();
        show(text);
        startDone(task);
        return;
    }
    const QString uid = Settings::shared().string(QStringLiteral("microphoneDeviceUID"));
    engine_->setPreferredInputDeviceUID(uid.isEmpty() ? std::nullopt : std::optional<QString>(uid));
    QPointer<BarDictation> self(this);
    engine_->begin(id, {}, {}, true, stop, [self, id, task](std::optional<DictationError> error) {
        if (!self)
            return;
        if (!error) {
            if (self->sessionID_ == id) {
                if (self->phase_ == Phase::starting)
                    self->setPhase(Phase::listening);
                log(QStringLiteral("INFO"), QStringLiteral("microphone started"));
            }
        } else {
            const QString text = QStringLiteral("Couldn’t start dictation: ") + error->description();
            log(QStringLiteral("ERROR"), text);
            if (self->sessionID_ == id) {
                self->reset();
                self->show(text);
            }
        }
        self->startDone(task);
    });
}

// --- finish and cancel ---------------------------------------------------------------

void BarDictation::finish()
{
    if (phase_ == Phase::idle || phase_ == Phase::finishing || !sessionID_)
        return;
    setPhase(Phase::finishing);
    setHandsFree(false);
    if (stopSignal_)
        stopSignal_->requestStop();
    const QUuid id = *sessionID_;
    auto task = startTask_;
    auto next = [self = QPointer<BarDictation>(this), id] {
        if (self)
            self->finishSequence(id);
    };
    if (task && !task->done)
        task->waiters.push_back(next);
    else
        QTimer::singleShot(0, this, next);
}

void BarDictation::finishSequence(const QUuid &id)
{
    if (sessionID_ != id)
        return;
    QPointer<BarDictation> self(this);
    if (cancelled_) {
        engine_->cancel(id, [self, id] {
            if (self && self->sessionID_ == id)
                self->reset();
        });
        return;
    }
    engine_->end(id, true, [self, id](const TranscriptionResult &result) {
        if (!self || self->sessionID_ != id)
            return;
        if (self->cancelled_) {
            self->reset();
            return;
        }
        const QString text = result.transcript.trimmed();
        if (self->lastTranscript_ != text) {
            self->lastTranscript_ = text;
            emit self->lastTranscriptChanged();
        }
        if (text.isEmpty()) {
            const QString message = self->noSpeechText();
            log(QStringLiteral("ERROR"), message);
            self->reset();
            self->show(message);
            return;
        }
        self->insert(text, [self, id] {
            if (self && self->sessionID_ == id)
                self->reset();
        });
    });
}

void BarDictation::cancel()
{
    if (phase_ == Phase::idle)
        return;
    cancelled_ = true;
    if (stopSignal_)
        stopSignal_->requestStop();
    finish();
}

void BarDictation::reset()
{
    setPhase(Phase::idle);
    sessionID_.reset();
    stopSignal_.reset();
    startTask_.reset();
    setHandsFree(false);
    if (triggers_)
        triggers_->setRecording(false);
}

// --- pasting ----------------------------------------------------------------------------

bool BarDictation::canPaste() const
{
    if (cancelled_ || !target_ || !services.windows || !services.windows->isAlive(*target_))
        return false;
    if (services.pillIsKey && services.pillIsKey())
        return false;
    const auto active = services.windows->active();
    if (!active)
        return false;
    if (active->pid != 0 && target_->pid != 0)
        return active->pid == target_->pid;
    return active->id == target_->id;
}

void BarDictation::insert(const QString &text, std::function<void()> done)
{
    if (!target_ || !services.windows || !services.windows->isAlive(*target_) || !accessible() || !services.board) {
        show(QStringLiteral("Dictation is ready. Copy it from Settings → Dictation."));
        done();
        return;
    }
    const WindowInfo target = *target_;
    const double hold = std::max(PasteTransaction::holdSeconds(target.appClass), PasteTransaction::holdSeconds(target.instance));
    QPointer<BarDictation> self(this);
    PasteTransaction::paste(
        text, *services.board, hold, [self] { return self && self->canPaste(); },
        [self, target] { return self && self->services.postPaste && self->services.postPaste(target); }, clock_, this,
        [self, done](PasteTransaction::Result result) {
            if (!self)
                return;
            log(QStringLiteral("INFO"), "insertion=" + result.text());
            if (result.kind != PasteTransaction::Result::Kind::posted)
                self->show(QStringLiteral("Focus changed. Copy your dictation from Settings → Dictation."));
            done();
        });
}

void BarDictation::copyLastTranscript()
{
    if (lastTranscript_.isEmpty() || !services.board)
        return;
    services.board->clear();
    services.board->write({{{QStringLiteral("text/plain"), lastTranscript_.toUtf8()}}});
}
