/*
 * Turns the sound server's input devices and the saved device id into picker rows, and writes the
 * id the user picks. refresh() caches the devices and the default input; the getters work from
 * that cache but read the setting afresh. The timer, the setting and both dictation objects lead
 * to the one changed() signal, on which a view reads everything again.
 */
#include "ui/settings/microphone_picker.h"

#include "dictation/bar_dictation.h"
#include "library/settings.h"
#include "recording/sound_server.h"
#include "ui/ask/ask_dictation.h"

namespace {
const QString kKey = QStringLiteral("microphoneDeviceUID");
}

const QString MicrophonePickerModel::busyText = QStringLiteral("Stop recording to change microphones");
const QString MicrophonePickerModel::missingNote =
    QStringLiteral("Your selected microphone is disconnected. Using System Default until it reconnects.");

// The default row has an empty id, the same as an unset choice, so an empty selection never adds a
// "Disconnected" row. With devices a and b and the saved id c, the rows are default, a, b, c.
QList<MicrophonePickerModel::Choice> MicrophonePickerModel::choicesFor(
    const std::vector<MicrophoneDevices::Device> &devices, std::optional<quint32> defaultID, const QString &selection)
{
    QString defaultName = QStringLiteral("System Default");
    // The device's name is added only if the default is in the list; otherwise the row stays
    // plain.
    if (defaultID) {
        for (const auto &device : devices) {
            if (device.audioID == *defaultID) {
                defaultName += QStringLiteral(" \u2014 ") + device.name;
                break;
            }
        }
    }
    QList<Choice> out{{QString(), defaultName}};
    bool found = selection.isEmpty();
    for (const auto &device : devices) {
        out << Choice{device.id, device.name};
        found = found || device.id == selection;
    }
    if (!found)
        out << Choice{selection, QStringLiteral("Disconnected \u2014 using System Default")};
    return out;
}

MicrophonePickerModel::MicrophonePickerModel(QObject *parent) : QObject(parent)
{
    timer_.setInterval(2000);
    connect(&timer_, &QTimer::timeout, this, &MicrophonePickerModel::refresh);
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString &key) {
        if (key == kKey)
            emit changed();
    });
    // busy() is computed from both dictation objects, so their changes have to reach the view as
    // well.
    connect(&BarDictation::shared(), &BarDictation::phaseChanged, this, &MicrophonePickerModel::changed);
    connect(&AskDictation::shared(), &AskDictation::changed, this, &MicrophonePickerModel::changed);
    // The first frame already shows the devices.
    refresh();
}

// The server is kept by pointer and not owned, so it must outlive its use here. Null goes back to
// the shared one.
void MicrophonePickerModel::setServer(SoundServer *server)
{
    server_ = server;
    refresh();
}

void MicrophonePickerModel::refresh()
{
    SoundServer &server = server_ ? *server_ : SoundServer::shared();
    devices_ = MicrophoneDevices::available(server);
    defaultID_ = MicrophoneDevices::defaultInputID(server);
    emit changed();
}

QVariantList MicrophonePickerModel::choices() const
{
    QVariantList out;
    for (const Choice &c : choicesFor(devices_, defaultID_, selected()))
        out << QVariantMap{{QStringLiteral("id"), c.id}, {QStringLiteral("title"), c.title}};
    return out;
}

QString MicrophonePickerModel::selected() const
{
    return Settings::shared().string(kKey);
}

bool MicrophonePickerModel::missing() const
{
    const QString selection = selected();
    if (selection.isEmpty())
        return false;
    for (const auto &device : devices_)
        if (device.id == selection)
            return false;
    return true;
}

bool MicrophonePickerModel::busy() const
{
    return recording_ || AskDictation::shared().isListening()
           || BarDictation::shared().phase() != BarDictation::Phase::idle;
}

void MicrophonePickerModel::setRecording(bool recording)
{
    if (recording_ == recording)
        return;
    recording_ = recording;
    emit changed();
}

// The running timer is itself the active state. The devices are read before it starts, because its
// first tick comes only after a full interval.
void MicrophonePickerModel::setActive(bool active)
{
    if (active == timer_.isActive())
        return;
    if (active) {
        refresh();
        timer_.start();
    } else {
        timer_.stop();
    }
    emit changed();
}

// Emits nothing itself: the view follows through the Settings::changed connection.
void MicrophonePickerModel::choose(const QString &id)
{
    if (busy())
        return;
    Settings::shared().setValue(kKey, id);
}
