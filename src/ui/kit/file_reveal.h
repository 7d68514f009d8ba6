#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// Showing files to the user in the desktop's file manager.
namespace FileReveal {

// Opens the file manager with the items selected (the freedesktop
// FileManager1.ShowItems call on the session bus); when no file manager
// answers, opens the folder of the first item instead.
void showItems(const QStringList &paths);

// Opens a file with the desktop's default application for it.
void open(const QString &path);

// Tests: every request goes to `handler` ("show" or "open", the paths)
// instead of the desktop; an empty handler restores the desktop.
void setHandlerForTests(std::function<void(const QString &action, const QStringList &paths)> handler);

} // namespace FileReveal
