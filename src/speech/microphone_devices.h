#pragma once
#include "speech/sound_server.h"

#include <QString>

#include <optional>
#include <vector>

// The input devices a recording can listen to, and the one it should: the
// sound server's sources that are not monitors of an output.
namespace MicrophoneDevices {

struct Device
{
    QString id;          // the source name; what "microphoneDeviceUID" stores
    quint32 audioID = 0; // the server's index of the source
    QString name;        // its description
    bool operator==(const Device &) const = default;
};

// Input sources sorted by name (case-insensitive, digit runs by value, equal
// names in the server's order); empty when the list cannot be read.
std::vector<Device> available(SoundServer &server = SoundServer::shared());

// The server's default source, or nothing when it cannot be read.
std::optional<quint32> defaultInputID(SoundServer &server = SoundServer::shared());

// The device whose id equals `uid` exactly, else `defaultID` as given.
std::optional<quint32> resolve(const QString &uid, const std::vector<Device> &devices, std::optional<quint32> defaultID);

// Orders names the way the device list is sorted: true when `a` goes first.
bool nameLess(const QString &a, const QString &b);

} // namespace MicrophoneDevices
