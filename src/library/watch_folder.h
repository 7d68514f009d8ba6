#pragma once
#include <QString>

#include <optional>

// Files are moved out of a watch folder and sent to the agent, so a folder
// that belongs to the app or to another program may never be one.
namespace WatchFolder {

// Why a folder may not be watched, or none when it may, links resolved:
// "/" ("the root folder"); the home folder itself or a folder that holds it;
// a hidden folder of home (~/.ssh, ~/.config/…) or anything in one; and
// anything that lies in or holds the library, the app's settings, log, cache
// and runtime folders, or the calendars folder (calendars and reminders).
std::optional<QString> refusal(const QString &folder, const QString &libraryRoot);

} // namespace WatchFolder
