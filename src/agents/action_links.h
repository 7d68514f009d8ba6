#pragma once
#include "agents/action_run.h"

#include <QUrl>

#include <optional>

// What an action run can open: the link of the first thing it made, else the
// work app itself (its desktop app when one handles the app's scheme, else
// its web page). Opens through UrlOpener::current().
namespace ActionLinks {

// Whether open() would open something.
bool canOpen(const ActionRun &run);
// Opens the run's link or app; does nothing when there is neither. False
// when there was nothing to open or the desktop refused it.
bool open(const ActionRun &run);

// The first item link that may be opened: an http or https link. Links in
// any other scheme (desktop apps, files, scripts) are never opened.
std::optional<QUrl> itemLink(const ActionRun &run);
// An address an agent reported, when it is an http or https link with a host.
std::optional<QUrl> webLink(const QString &address);
// The work app's desktop scheme when an app handles it, else its web page.
std::optional<QUrl> appURL(const QString &app);
// The desktop schemes of the work apps, to look their handlers up early.
QStringList appSchemes();

} // namespace ActionLinks
