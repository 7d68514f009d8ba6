/*
 * Collects the failed writes that Settings reports for a given set of keys and turns the latest
 * one still standing into a single message, signalling only when that message changes.
 */
#include "ui/settings/settings_saves.h"

#include "library/settings.h"

SettingsSaves::SettingsSaves(QStringList keys, QObject *parent)
    : QObject(parent)
    , keys_(std::move(keys))
{
    connect(&Settings::shared(), &Settings::written, this, [this](const QString &key, const QString &error) {
        if (!keys_.contains(key))
            return;
        const QString before = failure();
        if (error.isEmpty()) {
            failed_.remove(key);
            // When the shown key is written, another key still failing takes its place, in no set
            // order.
            if (lastFailed_ == key)
                lastFailed_ = failed_.isEmpty() ? QString() : failed_.constBegin().key();
        } else {
            failed_.insert(key, error);
            lastFailed_ = key;
        }
        if (failure() != before)
            emit failureChanged();
    });
}

QString SettingsSaves::failure() const
{
    if (lastFailed_.isEmpty())
        return {};
    return QStringLiteral("Couldn't save: ") + failed_.value(lastFailed_);
}
