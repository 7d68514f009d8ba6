#include "ui/settings/microphone_picker_model.h"

#include "library/settings.h"

namespace {
const QString key = QStringLiteral("microphoneDeviceUID");
}

MicrophoneUse &MicrophoneUse::shared()
{
    static auto *instance = new MicrophoneUse();  // lives as long as the process
    return *instance;
}

void MicrophoneUse::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
}

MicrophonePickerModel::MicrophonePickerModel(QObject *parent)
    : QObject(parent)
{
    connect(&MicrophoneUse::shared(), &MicrophoneUse::busyChanged, this, &MicrophonePickerModel::busyChanged);
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString &changedKey) {
        if (changedKey == key)
            emit changed();
    });
    timer_.setInterval(refreshMs);
    connect(&timer_, &QTimer::timeout, this, &MicrophonePickerModel::refresh);
    refresh();
    timer_.start();
}

void MicrophonePickerModel::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    if (active) {
        refresh();
        timer_.start();
    } else {
        timer_.stop();
    }
    emit activeChanged();
}

void MicrophonePickerModel::refresh()
{
    auto devices = MicrophoneDevices::available();
    const auto defaultID = MicrophoneDevices::defaultInputID();
    if (devices == devices_ && defaultID == defaultID_)
        return;
    devices_ = std::move(devices);
    defaultID_ = defaultID;
    emit changed();
}

QString MicrophonePickerModel::selection() const
{
    return Settings::shared().string(key);
}

bool MicrophonePickerModel::missing() const
{
    const QString uid = selection();
    return !uid.isEmpty()
        && std::none_of(devices_.begin(), devices_.end(), [&](const auto &d) { return d.id == uid; });
}

QString MicrophonePickerModel::defaultName() const
{
    if (defaultID_) {
        for (const auto &d : devices_) {
            if (d.audioID == *defaultID_)
                return systemDefault + QStringLiteral(" — ") + d.name;
        }
    }
    return systemDefault;
}

QVariantList MicrophonePickerModel::choices() const
{
    const auto row = [](const QString &title, const QString &value) {
        return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("value"), value}};
    };
    QVariantList list{row(defaultName(), QString())};
    for (const auto &d : devices_)
        list << row(d.name, d.id);
    if (missing())
        list << row(disconnected, selection());
    return list;
}

int MicrophonePickerModel::selectedIndex() const
{
    const QString uid = selection();
    if (uid.isEmpty())
        return 0;
    for (size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].id == uid)
            return int(i) + 1;
    }
    return int(devices_.size()) + 1;  // the "Disconnected" row
}

bool MicrophonePickerModel::choose(const QString &value)
{
    if (busy())
        return false;
    Settings::shared().setValue(key, value);
    return true;
}
