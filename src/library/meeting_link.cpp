/*
 * Recognises meeting links by comparing host and path with a fixed table, and picks candidate
 * addresses out of free text. app() passes links through isWebLink() before the table lookup, and
 * find() uses app() both on the event's own URL and on the addresses its pattern finds.
 */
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

bool isWebLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
}

std::optional<QString> app(const QUrl &url)
{
    if (!isWebLink(url))
        return std::nullopt;
    // QUrl gives the host lower-cased, without user info or port; a trailing
    // dot names the same host.
    QString host = url.host(QUrl::FullyEncoded);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    // Lower-cased to compare with the table, whose paths are in lower case.
    const QString path = url.path(QUrl::FullyDecoded).toLower();
    for (const auto &[needle, name] : services()) {
        const qsizetype slash = needle.indexOf(QLatin1Char('/'));
        const QString domain = slash < 0 ? needle : needle.left(slash);
        // The added dot lets "us02web.zoom.us" match "zoom.us" but not "notzoom.us".
        if (host != domain && !host.endsWith(QLatin1Char('.') + domain))
            continue;
        if (slash >= 0) {
            const QString prefix = needle.mid(slash);
            // Matches whole path segments: for "/huddle", the paths "/huddle" and "/huddle/x" pass
            // and "/huddles" does not.
            if (path != prefix && !path.startsWith(prefix + QLatin1Char('/')))
                continue;
        }
        return name;
    }
    return std::nullopt;
}

std::optional<QUrl> find(const std::optional<QUrl> &url, const std::optional<QString> &location,
                         const std::optional<QString> &notes)
{
    if (url && app(*url))
        return url;
    // The line feed stops a link at the end of the location from running on into the notes.
    const QString text = location.value_or(QString()) + QLatin1Char('\n') + notes.value_or(QString());
    // Lower-case scheme only; the link stops before white space, angle
    // brackets, quotes and a closing parenthesis.
    static const QRegularExpression link(QStringLiteral("https?://[^\\s<>\"')]+"));
    for (auto it = link.globalMatch(text); it.hasNext();) {
        // Strict parsing makes a malformed address invalid, and the search goes on with the next
        // match.
        const QUrl candidate(it.next().captured(0), QUrl::StrictMode);
        if (candidate.isValid() && app(candidate))
            return candidate;
    }
    // Web links to unlisted hosts found in the text are passed over; only the event's own URL is
    // returned without a table match.
    if (url && isWebLink(*url))
        return url;
    return std::nullopt;
}

} // namespace MeetingLink
