#include "library/meeting_link.h"

#include <QRegularExpression>

namespace MeetingLink {

const std::vector<std::pair<QString, QString>> &services()
{
    static const std::vector<std::pair<QString, QString>> table = {
        {"zoom.us", "Zoom"},
        {"meet.google.com", "Google Meet"},
        {"teams.microsoft.com", "Teams"},
        {"teams.live.com", "Teams"},
        {"webex.com", "Webex"},
        {"facetime.apple.com", "FaceTime"},
        {"whereby.com", "Whereby"},
        {"around.co", "Around"},
        {"app.slack.com/huddle", "Slack"},
    };
    return table;
}

std::optional<QString> app(const QUrl &url)
{
    const QString address = url.toString(QUrl::FullyEncoded).toLower();
    for (const auto &[needle, name] : services())
        if (address.contains(needle))
            return name;
    return std::nullopt;
}

std::optional<QUrl> find(const std::optional<QUrl> &url, const std::optional<QString> &location,
                         const std::optional<QString> &notes)
{
    if (url && app(*url))
        return url;
    const QString text = location.value_or(QString()) + QLatin1Char('\n') + notes.value_or(QString());
    // Lower-case scheme only; the link stops before white space, angle
    // brackets, quotes and a closing parenthesis.
    static const QRegularExpression link(QStringLiteral("https?://[^\\s<>\"')]+"));
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QUrl candidate(it.next().captured(0), QUrl::StrictMode);
        if (candidate.isValid() && app(candidate))
            return candidate;
    }
    return url;
}

} // namespace MeetingLink
