#pragma once
#include <QString>
#include <QStringList>

// Opening memory files in Obsidian, the markdown notes app, through its
// "obsidian://" links. Only files inside one of the user's Obsidian vaults
// can be opened that way; for the others the caller shows the add-vault
// alert. Nothing of Obsidian's is ever written. Main thread only; nothing is
// cached, so a vault added in Obsidian counts at the next call.
namespace Obsidian {

// Installed: a desktop entry "obsidian.desktop" or "md.obsidian.Obsidian.desktop"
// (Flatpak) lies in an XDG data folder's "applications", or the desktop names
// a handler for "obsidian://" links.
bool installed();

// The folders of Obsidian's vaults, symbolic links resolved, from
// $XDG_CONFIG_HOME/obsidian/obsidian.json (else the Flatpak copy under
// ~/.var/app/md.obsidian.Obsidian/config); empty when the file is missing or
// unusable. Entries without a text "path" are skipped.
QStringList vaults();

// The path with every character percent-encoded ("%XX" per UTF-8 byte, upper
// case) except letters, marks and digits of any script.
QString encodedPath(const QString &path);
// "obsidian://open?path=" and the encoded path.
QString linkText(const QString &path);

enum class Outcome { openedFile, openedInObsidian, askToAddVault };
// Opens the file: in its default application when Obsidian is not installed,
// in Obsidian when it lies in one of its vaults; otherwise opens nothing and
// says the add-vault alert is due.
Outcome open(const QString &file);

// The add-vault alert's texts, for a library root.
QString alertMessage();
QString alertText(const QString &root);
// "Open Obsidian" in the alert: starts Obsidian (by its link scheme) when it is
// installed, then shows the library root in the file manager.
void openAppAndReveal(const QString &root);

} // namespace Obsidian
