/*
 * Names call apps by comparing the identities of processes that take audio input with tables of
 * prefixes, and translates the stored settings into what to do when a call starts. The detector's
 * poll asks isEnabled(), then meetingCallUsingMic(), which takes the process list from the current
 * InputProcessSource and looks up each candidate with callAppName(). The result goes to
 * setActive(), which holds the call in progress and signals changes. callApp() later combines a
 * detected app with a calendar event's link.
 */
#include "recording/call_detector.h"

#include "library/meeting_link.h"
#include "library/settings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <mutex>

// The call detector's tables and lookups: who takes audio input, and which
// call app a process or a recording belongs to. (The poll is in
// call_detector.cpp.)

namespace {

// Guards the pointer below, not the work of the source it points to.
std::mutex sourceLock;
std::shared_ptr<InputProcessSource> replacedSource;

} // namespace

// The lock is released on return, so the reference is good only while that source stays installed;
// don't keep it across setCurrent().
InputProcessSource &InputProcessSource::current()
{
    std::lock_guard guard(sourceLock);
    if (replacedSource)
        return *replacedSource;
    static FixedInputProcesses nobody;
    return nobody;
}

void InputProcessSource::setCurrent(std::shared_ptr<InputProcessSource> source)
{
    std::lock_guard guard(sourceLock);
    replacedSource = std::move(source);
}

// Allocated once and never deleted, so this QObject and its timer aren't torn down during static
// destruction, after the application object has gone.
CallDetector &CallDetector::shared()
{
    static CallDetector *detector = new CallDetector;
    return *detector;
}

// Both values are stored before the signal, so a listener that reads them back sees the new pair.
// Setting the same pair again emits nothing.
void CallDetector::setActive(const std::optional<QString> &app, const std::optional<QString> &bundleID)
{
    if (app == activeApp_ && bundleID == activeBundleID_)
        return;
    activeApp_ = app;
    activeBundleID_ = bundleID;
    emit activeChanged();
}

// A stored bool is taken as it is; other values are compared as text, trimmed and in lower case.
// So " False " turns the feature off, while "no" leaves it on.
bool CallDetector::isEnabled()
{
    const QVariant v = Settings::shared().value(QStringLiteral("offerCallCapture"));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return true;  // "true", "1", unset or anything unreadable
}

QList<CallDetector::CallStartAction> CallDetector::allActions()
{
    return {CallStartAction::nothing, CallStartAction::offer, CallStartAction::record};
}

QString CallDetector::raw(CallStartAction action)
{
    switch (action) {
    case CallStartAction::nothing: return QStringLiteral("nothing");
    case CallStartAction::offer: return QStringLiteral("offer");
    case CallStartAction::record: return QStringLiteral("record");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new action lacks a case.
    return {};
}

// The inverse of raw(), matching exactly: "record" is found, "Record" is not. A new action must be
// added to allActions() to be found here.
std::optional<CallDetector::CallStartAction> CallDetector::actionFromRaw(const QString &text)
{
    for (CallStartAction action : allActions())
        if (raw(action) == text)
            return action;
    return std::nullopt;
}

// The first setting outranks the second: with offerCallCapture off the answer is `nothing`, even
// if autoRecordCalls is still on.
CallDetector::CallStartAction CallDetector::callStartAction()
{
    if (!isEnabled())
        return CallStartAction::nothing;
    return Settings::shared().flag(QStringLiteral("autoRecordCalls")) ? CallStartAction::record
                                                                      : CallStartAction::offer;
}

// Stores the action as two flags, offerCallCapture then autoRecordCalls: `nothing` is false and
// false, `offer` true and false, `record` true and true.
void CallDetector::setCallStartAction(CallStartAction action)
{
    Settings::shared().setValue(QStringLiteral("offerCallCapture"), action != CallStartAction::nothing);
    Settings::shared().setValue(QStringLiteral("autoRecordCalls"), action == CallStartAction::record);
}

// Rows are prefixes and the first match wins, so a longer prefix with a different name must stand
// before a shorter one that begins it. Case counts, hence both "Discord" and "discord".
const std::vector<std::pair<QString, QString>> &CallDetector::callAppTable()
{
    // The macOS bundle identifiers come first in each group; the Linux
    // identities that follow are Flatpak ids (reverse-DNS) and process
    // binaries, which is what the sound server reports for a stream.
    static const std::vector<std::pair<QString, QString>> table = {
        {"us.zoom", "Zoom"},
        {"zoom", "Zoom"},
        {"com.microsoft.teams", "Teams"},
        {"com.github.IsmaelMartinez.teams_for_linux", "Teams"},
        {"teams", "Teams"},
        {"com.cisco.webex", "Webex"},
        {"com.webex", "Webex"},
        {"com.apple.FaceTime", "FaceTime"},
        {"com.tinyspeck.slackmacgap", "Slack"},
        {"com.slack.Slack", "Slack"},
        {"slack", "Slack"},
        {"com.hnc.Discord", "Discord"},
        {"com.discordapp.Discord", "Discord"},
        {"Discord", "Discord"},
        {"discord", "Discord"},
        {"com.google.Chrome", "Google Meet"},
        {"google-chrome", "Google Meet"},
        {"chrome", "Google Meet"},
        {"org.chromium.Chromium", "Chromium"},
        {"chromium", "Chromium"},
        {"company.thebrowser", "Arc"},
        {"com.apple.Safari", "Safari"},
        {"com.apple.WebKit", "Safari"},
        {"com.brave.Browser", "Brave"},
        {"brave", "Brave"},
        {"com.microsoft.edgemac", "Edge"},
        {"com.microsoft.Edge", "Edge"},
        {"msedge", "Edge"},
        {"microsoft-edge", "Edge"},
        {"org.mozilla.firefox", "Firefox"},
        {"firefox", "Firefox"},
        {"com.loom", "Loom"},
        {"app.around", "Around"},
    };
    return table;
}

// Each prefix here also has a row in callAppTable(). A new browser needs both: without this entry
// callApp() would treat it as a call app and ignore the meeting's link.
const QStringList &CallDetector::browserPrefixes()
{
    static const QStringList prefixes = {
        "com.google.Chrome", "google-chrome", "chrome", "org.chromium.Chromium", "chromium",
        "company.thebrowser", "com.apple.Safari", "com.apple.WebKit", "com.brave.Browser", "brave",
        "com.microsoft.edgemac", "com.microsoft.Edge", "msedge", "microsoft-edge",
        "org.mozilla.firefox", "firefox",
    };
    return prefixes;
}

QStringList CallDetector::bundleIDsUsingInput()
{
    QStringList ids;
    for (const InputProcess &process : InputProcessSource::current().processesUsingInput())
        if (!process.identity.isEmpty())
            ids << process.identity;
    return ids;
}

QString CallDetector::ownIdentity()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// Matching by prefix also covers longer identities: "com.google.Chrome.helper" is found through
// "com.google.Chrome".
std::optional<QString> CallDetector::callAppName(const QString &identity)
{
    for (const auto &[prefix, name] : callAppTable())
        if (identity.startsWith(prefix, Qt::CaseSensitive))
            return name;
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> CallDetector::meetingCallUsingMic()
{
    return meetingCallUsingMic(InputProcessSource::current().processesUsingInput(),
                               QCoreApplication::applicationPid(), ownIdentity());
}

// Takes the list and our own identity as arguments, so the choice can be tested without a sound
// server. Server order decides between two call apps, and processes without a table row are passed
// over.
std::optional<std::pair<QString, QString>> CallDetector::meetingCallUsingMic(const std::vector<InputProcess> &processes,
                                                                             qint64 ownPid, const QString &ownIdentity)
{
    for (const InputProcess &process : processes) {
        if (process.identity.isEmpty())
            continue;
        // Our own recording holds the microphone too. An empty identity would
        // be a prefix of every identity, so it is only compared when set.
        if (ownPid > 0 && process.pid == ownPid)
            continue;
        // Compared by prefix as well as by pid, because the sound server may not know the pid and
        // reports 0.
        if (!ownIdentity.isEmpty() && process.identity.startsWith(ownIdentity))
            continue;
        if (auto name = callAppName(process.identity))
            return std::make_pair(*name, process.identity);
    }
    return std::nullopt;
}

bool CallDetector::isBrowser(const std::optional<QString> &bundleID)
{
    if (!bundleID)
        return false;
    for (const QString &prefix : browserPrefixes())
        if (bundleID->startsWith(prefix, Qt::CaseSensitive))
            return true;
    return false;
}

// Picks the most telling name. An app that isn't a browser stands as detected. For a browser, or
// when nothing was detected, the event's link decides: "Firefox" with a link that yields "Zoom"
// becomes "Zoom". Without a usable link the browser's own name is kept, and with no name at all
// the result is empty.
std::optional<CallDetector::CallApp> CallDetector::callApp(const std::optional<QString> &detectedName,
                                                           const std::optional<QString> &detectedBundleID,
                                                           const std::optional<PrepEvent> &event)
{
    const bool browser = isBrowser(detectedBundleID);
    if (detectedName && !browser)
        return CallApp{*detectedName, detectedBundleID};
    if (event && event->link) {
        if (auto name = MeetingLink::app(*event->link))
            return CallApp{*name, browser ? std::nullopt : detectedBundleID};
    }
    if (detectedName)
        return CallApp{*detectedName, detectedBundleID};
    return std::nullopt;
}
