#pragma once
#include <QString>

// The desktop's default application for a MIME type, found the way desktops
// agree on: the "mimeapps.list" files of the configuration and data folders,
// most important first (in each folder the current desktops' own lists
// before the shared one), then the applications that say they open the type
// (the "mimeinfo.cache" of each applications folder, or its desktop entries
// where there is none). Only files are read, no program is started; it reads
// a few small files, so call it off the main thread where that matters.
namespace MimeDefaults {

// The desktop entry id (e.g. "thunderbird.desktop") of the application that
// opens `mimeType` ("text/calendar", "x-scheme-handler/mailto"); empty when
// none is installed. The folders come from the XDG variables of the process
// environment as they are at the call.
QString defaultApplication(const QString &mimeType);

} // namespace MimeDefaults
