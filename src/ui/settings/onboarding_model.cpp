#include "ui/settings/onboarding_model.h"

#include "library/settings.h"
#include "ui/settings/setup_checks.h"

namespace {
const QString sessionsKey = QStringLiteral("claudeSessionsEnabled");
}

OnboardingModel::OnboardingModel(QObject *parent) : OnboardingModel(SetupChecks::shared(), parent) {}

OnboardingModel::OnboardingModel(SetupChecks &checks, QObject *parent) : QObject(parent), checks_(checks)
{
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
    emit stepChanged();
}

void OnboardingModel::next()
{
    if (step_ < lastStep) {
        ++step_;
        emit stepChanged();
        return;
    }
    Settings::shared().setValue(QStringLiteral("onboarded"), true);
    emit finished();
    if (onFinish)
        onFinish();
}

bool OnboardingModel::sessionsEnabled() const
{
    return Settings::shared().flag(sessionsKey);
}

void OnboardingModel::setSessionsEnabled(bool on)
{
    if (Settings::shared().contains(sessionsKey) && sessionsEnabled() == on)
        return;
    Settings::shared().setValue(sessionsKey, on);
}

void OnboardingModel::agentStepShown()
{
    if (!Settings::shared().contains(sessionsKey))
        setSessionsEnabled(true);
    if (checks_.claude() == PermissionState::unknown() && checks_.claudePath())
        checks_.testClaude();
}

void OnboardingModel::chooseClaude(const QUrl &file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
    if (path.isEmpty())
        return;
    Settings::shared().setValue(QStringLiteral("claudeExecutablePath"), path);
    checks_.setClaudePath(path);
    checks_.testClaude();
}
