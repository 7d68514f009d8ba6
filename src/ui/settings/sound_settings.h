#pragma once
#include <QString>
#include <QStringList>

#include <optional>

// The desktop's sound settings, where a missing or muted microphone or output
// is put right: the volume control's or the desktop's own page.
namespace SoundSettings {

struct App
{
    QString desktopEntry;  // e.g. "org.pulseaudio.pavucontrol.desktop"
    QStringList command;   // program and arguments, run without a shell
};

// The first one installed (its desktop entry found), or nothing.
std::optional<App> installed();
// Starts it; false when none is installed or it could not be started.
bool open();
// What the user reads when there is none to open.
QString missingReason();

} // namespace SoundSettings
