#pragma once
#include <QString>

#include <optional>

// Files are moved out of a watch folder, so some folders may never be one.
namespace WatchFolder {

// Why a folder may not be watched, or none when it may: "/" ("the root
// folder"), the home folder itself ("the home folder") and the library or
// anything in it ("inside the library"), links resolved.
std::optional<QString> refusal(const QString &folder, const QString &libraryRoot);

} // namespace WatchFolder
