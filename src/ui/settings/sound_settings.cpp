/*
 * Finds a sound settings app the desktop has and starts it; the list is tried from the top, so
 * pavucontrol wins over the GNOME and KDE pages.
 */
#include "ui/settings/sound_settings.h"

#include <QProcess>
#include <QStandardPaths>

namespace SoundSettings {

std::optional<App> installed()
{
    static const QList<App> known = {
        {QStringLiteral("org.pulseaudio.pavucontrol.desktop"), {QStringLiteral("pavucontrol")}},
        {QStringLiteral("pavucontrol.desktop"), {QStringLiteral("pavucontrol")}},
        {QStringLiteral("gnome-sound-panel.desktop"), {QStringLiteral("gnome-control-center"), QStringLiteral("sound")}},
        {QStringLiteral("kcm_pulseaudio.desktop"), {QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")}},
    };
    for (const App &app : known) {
        // Both must be found: a desktop entry can be left without its program on the PATH, and
        // starting it would then fail.
        if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, app.desktopEntry).isEmpty()
            && !QStandardPaths::findExecutable(app.command.first()).isEmpty())
            return app;
    }
    return std::nullopt;
}

bool open()
{
    const auto app = installed();
    // The first word is the program, the rest its arguments: "gnome-control-center" with "sound",
    // or pavucontrol with none.
    return app && QProcess::startDetached(app->command.first(), app->command.mid(1));
}

QString missingReason()
{
    return QStringLiteral("No sound settings app is installed (pavucontrol, GNOME or KDE sound settings).");
}

} // namespace SoundSettings
