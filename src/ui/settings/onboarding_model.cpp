/*
 * Runs the first-run setup as a step counter from 1 to lastStep, storing choices in Settings as
 * they are made. A program path comes from the file chooser or straight from the view; both end in
 * chooseClaude(), which has SetupChecks test it. Leaving the last step flushes pending text,
 * stores "onboarded" and only then tells the app.
 */
#include "ui/settings/onboarding_model.h"

#include "library/app_log.h"
#include "library/settings.h"
#include "ui/settings/file_chooser.h"
#include "ui/settings/settings_saves.h"
#include "ui/settings/setup_checks.h"
#include "ui/kit/text_commits.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {
const QString sessionsKey = QStringLiteral("claudeSessionsEnabled");
}

OnboardingModel::OnboardingModel(QObject *parent) : OnboardingModel(SetupChecks::shared(), parent) {}

// The list also names the microphone and the voice, which this class does not write, so that a
// failure to save them shows in the setup too. `checks` is held by reference and must outlive the
// model.
OnboardingModel::OnboardingModel(SetupChecks &checks, QObject *parent)
    : QObject(parent)
    , checks_(checks)
    , saves_(new SettingsSaves({sessionsKey, QStringLiteral("claudeExecutablePath"), QStringLiteral("microphoneDeviceUID"),
                                QStringLiteral("selectedVoiceID"), QStringLiteral("onboarded")},
                               this))
{
    connect(saves_, &SettingsSaves::failureChanged, this, &OnboardingModel::saveFailureChanged);
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString &key) {
        if (key == sessionsKey)
            emit sessionsEnabledChanged();
    });
}

void OnboardingModel::back()
{
    if (step_ <= 1)
        return;
    --step_;
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("onboarding"), QStringLiteral("step %1").arg(step_));
    emit stepChanged();
}

void OnboardingModel::next()
{
    if (step_ < lastStep) {
        ++step_;
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("onboarding"), QStringLiteral("step %1").arg(step_));
        emit stepChanged();
        return;
    }
    // Samples pasted on the last step are kept, saved or not with its button.
    TextCommits::flushWindowOf(this);
    // Stored before finished() and onFinish, so that code run by either finds the setup marked as
    // done.
    Settings::shared().setValue(QStringLiteral("onboarded"), true);
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("onboarding"), QStringLiteral("finished"));
    emit finished();
    if (onFinish)
        onFinish();
}

bool OnboardingModel::sessionsEnabled() const
{
    return Settings::shared().flag(sessionsKey);
}

// A value equal to the current one is still written while the key is absent. That makes an
// explicit "off" a stored choice, which agentStepShown() then leaves alone.
void OnboardingModel::setSessionsEnabled(bool on)
{
    if (Settings::shared().contains(sessionsKey) && sessionsEnabled() == on)
        return;
    Settings::shared().setValue(sessionsKey, on);
}

// Coming back to the step repeats neither part needlessly: the key exists after the first visit,
// and the test starts only while the state is unknown and a program path is known.
void OnboardingModel::agentStepShown()
{
    if (!Settings::shared().contains(sessionsKey))
        setSessionsEnabled(true);
    if (checks_.claude() == PermissionState::unknown() && checks_.claudePath())
        checks_.testClaude();
}

QUrl OnboardingModel::claudeFolder()
{
    const QString home = QDir::homePath();
    for (const QString &folder : {home + QStringLiteral("/.local/bin"), home + QStringLiteral("/.claude/local")}) {
        if (QFileInfo(folder).isDir())
            return QUrl::fromLocalFile(folder);
    }
    return QUrl::fromLocalFile(home);
}

FileChoice OnboardingModel::claudeChoice()
{
    return {QStringLiteral("Choose the claude program"), claudeFolder().toLocalFile(), true};
}

void OnboardingModel::pickClaude()
{
    if (!chooser)
        return;
    // The chooser answers later, when the setup may already be closed; the guarded pointer then
    // turns the answer into nothing.
    QPointer<OnboardingModel> self(this);
    chooser->choose(claudeChoice(), [self](const std::optional<QString> &path) {
        if (self && path)
            self->chooseClaude(QUrl::fromLocalFile(*path));
    });
}

// A URL that is not a local file gives an empty path and changes nothing. The path is handed to
// the checks before the test, so that the test runs the new program.
void OnboardingModel::chooseClaude(const QUrl &file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
    if (path.isEmpty())
        return;
    Settings::shared().setValue(QStringLiteral("claudeExecutablePath"), path);
    checks_.setClaudePath(path);
    checks_.testClaude();
}

QString OnboardingModel::saveFailure() const
{
    return saves_->failure();
}
