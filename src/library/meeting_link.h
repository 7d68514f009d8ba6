#pragma once
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

// The video-meeting services the app can join and record: finds the meeting
// link of a calendar event and names the app a link belongs to.
namespace MeetingLink {

// (needle, app name) in search order; a link belongs to the first row whose
// needle occurs anywhere in its lower-cased address.
const std::vector<std::pair<QString, QString>> &services();

std::optional<QString> app(const QUrl &url);

// The event's own URL when it is a known meeting link; else the first known
// meeting link in the location, then the notes; else `url` unchanged.
std::optional<QUrl> find(const std::optional<QUrl> &url, const std::optional<QString> &location,
                         const std::optional<QString> &notes);

} // namespace MeetingLink
