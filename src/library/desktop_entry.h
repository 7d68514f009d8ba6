#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// One application as the desktop's menus know it: a freedesktop ".desktop" file.
struct DesktopEntry
{
    QString id;              // the desktop file id without ".desktop", e.g. "org.mozilla.firefox"
    QString path;
    QString name;            // Name
    QString icon;            // Icon: a theme icon name or an absolute file
    QString startupWMClass;  // StartupWMClass
    QString exec;            // the program of Exec, without its folder
    QString command;         // Exec as written: the program, its arguments and field codes
    QStringList mimeTypes;   // MimeType: the types it opens
    bool hidden = false;     // Hidden=true: the entry counts as deleted

    bool operator==(const DesktopEntry &) const = default;

    // Reads the [Desktop Entry] group of a file; none when it has none or
    // when the file is not a regular file of at most 1 MB.
    static std::optional<DesktopEntry> read(const QString &path, const QString &id);
    // The same from the file's bytes.
    static std::optional<DesktopEntry> parse(const QByteArray &bytes, const QString &path, const QString &id);
};
