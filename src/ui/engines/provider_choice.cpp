/*
 * Bridges the Ask service's agent choice to QML and holds no state itself: reads go through
 * current(), and choose() writes to the service, whose changed signal is passed on as
 * currentChanged. A choice made in one instance thus reaches the others.
 */
#include "ui/engines/provider_choice.h"

#include "library/settings.h"
#include "ui/core/ask_service.h"

ProviderChoice::ProviderChoice(QObject *parent) : QObject(parent)
{
    connect(&AskService::shared(), &AskService::changed, this, &ProviderChoice::currentChanged);
    // The setting counts only while the service has no choice, yet the signal goes out either way;
    // readers may get the same value.
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString &key) {
        if (key == QStringLiteral("aiProvider"))
            emit currentChanged();
    });
}

AIProvider ProviderChoice::current()
{
    return AskService::shared().provider().value_or(AIProvider::preferred());
}

QString ProviderChoice::titleOf(AIProvider agent)
{
    return agent == AIProvider::codex ? QStringLiteral("Codex") : QStringLiteral("Claude");
}

QString ProviderChoice::help() const
{
    return QStringLiteral("Who answers: Claude or Codex");
}

QString ProviderChoice::titleFor(const QString &agent) const
{
    const auto provider = AIProvider::fromRawValue(agent);
    return provider ? titleOf(*provider) : QString();
}

void ProviderChoice::choose(const QString &agent)
{
    if (const auto provider = AIProvider::fromRawValue(agent))
        AskService::shared().setProvider(provider);
}
