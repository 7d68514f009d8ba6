#pragma once
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

// The video-meeting services the app can join and record: finds the meeting
// link of a calendar event and names the app a link belongs to.
namespace MeetingLink {

// (domain[/path], app name) in search order. A link belongs to the first row
// whose domain is its host or a parent domain of its host (and, for a row
// with a path, whose path starts with that path); the rest of the address
// never counts, so a service named only in a query or a user name is no
// match.
const std::vector<std::pair<QString, QString>> &services();

// Whether the link may be handed to the desktop as a meeting: http or https
// with a host. Anything else (file:, smb:, javascript:, data:, …) is never
// opened from an invitation.
bool isWebLink(const QUrl &url);

std::optional<QString> app(const QUrl &url);

// The event's own URL when it is a known meeting link; else the first known
// meeting link in the location, then the notes; else `url` when it is a web
// link, and none otherwise.
std::optional<QUrl> find(const std::optional<QUrl> &url, const std::optional<QString> &location,
                         const std::optional<QString> &notes);

} // namespace MeetingLink
