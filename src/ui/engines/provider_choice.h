#pragma once
#include "agents/ai_provider.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The agent switch of the ask boxes (QML type "ProviderChoice"): which agent
// answers Ask now, and the choice of the other one. The current agent is the
// Ask service's choice, else the setting "aiProvider" when it is exactly
// "codex", else Claude. Choosing sets the Ask service's choice for the rest of
// the run; the setting is never written. Every instance shows the same agent.
class ProviderChoice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString current READ currentID NOTIFY currentChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentChanged)
    Q_PROPERTY(QString help READ help CONSTANT)
public:
    explicit ProviderChoice(QObject *parent = nullptr);

    static AIProvider current();
    // "Claude" or "Codex".
    static QString titleOf(AIProvider agent);

    QString currentID() const { return current().rawValue(); }
    QString title() const { return titleOf(current()); }
    QString help() const;
    Q_INVOKABLE QString titleFor(const QString &agent) const;
    // Makes the agent of that raw value answer Ask; other texts do nothing.
    Q_INVOKABLE void choose(const QString &agent);

signals:
    void currentChanged();
};
