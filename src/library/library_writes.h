#pragma once
#include <QString>

#include <optional>

// The library is written only inside the library. A folder kept here is one
// whose files the app writes (the library root): a write to a path below it
// is refused when the path, or any folder on the way to it from the root, is
// a link that leads out of the root or nowhere. Anywhere, a write is refused
// when something other than a regular file is at the path (a FIFO, a device,
// a socket, a folder). A file in the library that links elsewhere is read
// like any other, but what it points to is never written.
//
// Refused, not mended: replacing the link with a regular file would quietly
// part the library's copy from the file the user linked it to; refusing
// leaves both as they were, and the writer reports the failure.
namespace LibraryWrites {

// Counted: every keep() of a root wants its own release().
void keep(const QString &root);
void release(const QString &root);

enum class Way {
    Replace, // a new file takes the path's place (atomic writes)
    InPlace, // the file at the path is opened and written (appends, media
             // writers): a file with other names (hard links) is refused too
};

// Why the path must not be written, in words for the log; nullopt when it
// may be. Each refusal is logged once per path and reason.
std::optional<QString> refusal(const QString &path, Way way = Way::Replace);

// Makes the folder and those above it that are missing, unless a folder on
// the way to it from the library root is a link that leads out of the root
// or nowhere (refused and logged as refusal() does): making it would make
// folders elsewhere. True when the folder is there. Every folder the app
// makes is made through here.
bool makeFolder(const QString &path);

} // namespace LibraryWrites
