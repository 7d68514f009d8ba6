#pragma once
#include <QStringList>

// The folders a freedesktop variable names ("XDG_DATA_DIRS" and the like).
namespace XdgFolders {

// The absolute folders of a colon-separated variable, cleaned; `fallback`
// when it names none (unset, empty, or only relative entries, which are not
// valid there).
QStringList fromVariable(const char *name, const QStringList &fallback);

} // namespace XdgFolders
