#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include "library/prep_event.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One process that is recording from a microphone right now.
struct InputProcess
{
    qint64 pid = 0;      // 0 when the sound server does not know it
    QString identity;    // application id, Flatpak id or process binary
    bool operator==(const InputProcess &) const = default;
};

// Who is taking audio input. The real backend follows the sound server's
// capture streams; tests hand in a fixed list.
class InputProcessSource
{
public:
    virtual ~InputProcessSource() = default;
    // The processes recording now, in the server's order (duplicates stay).
    virtual std::vector<InputProcess> processesUsingInput() = 0;
    // Asks to hear of changes: `changed` then runs on the main thread
    // whenever the list may have changed or the source lost its server.
    // False when this source cannot tell (it must then be polled).
    virtual bool watchChanges(std::function<void()> changed)
    {
        Q_UNUSED(changed);
        return false;
    }
    // While watched: whether changes are heard now. False while the source
    // is still connecting or has lost its server (it is then looked at now
    // and then, which also connects it again).
    virtual bool hearsChanges() { return false; }

    // The source the call lookups use: the one the app hands in at launch
    // (the sound server's); until then nobody takes input.
    static InputProcessSource &current();
    // Replaces the source; nullptr goes back to nobody.
    static void setCurrent(std::shared_ptr<InputProcessSource> source);
};

// A fixed list, for tests and for machines without a sound server.
class FixedInputProcesses : public InputProcessSource
{
public:
    explicit FixedInputProcesses(std::vector<InputProcess> list = {}) : list_(std::move(list)) {}
    void set(std::vector<InputProcess> list) { list_ = std::move(list); }
    std::vector<InputProcess> processesUsingInput() override { return list_; }

private:
    std::vector<InputProcess> list_;
};

// The call in progress as the call detector sees it, and the lookups that
// name the call app of a process or of a recording.
class CallDetector : public QObject
{
    Q_OBJECT
public:
    enum class CallStartAction { nothing, offer, record };

    struct CallApp
    {
        QString name;
        std::optional<QString> bundleID;
        bool operator==(const CallApp &) const = default;
    };

    static CallDetector &shared();

    // The call in progress; both empty while there is none.
    std::optional<QString> activeApp() const { return activeApp_; }
    std::optional<QString> activeBundleID() const { return activeBundleID_; }
    // Starts following the microphone's users (once; later calls do
    // nothing). Where the source reports its changes, a change outside a
    // call looks at once, and the 2 s poll runs only during a call (to count
    // its end); outside one a look every 30 s only while the source hears
    // nothing (connecting, or its server gone). Otherwise every 2 s.
    void start();
    // One poll: notices a call app taking the microphone (callStarted) and
    // ends the call after three polls in a row without one (callEnded). The
    // timer's; tests call it.
    void tick();

    static constexpr int pollMilliseconds = 2000;
    static constexpr int slowLookMilliseconds = 30000;

    // Changed only by the polling loop.
    void setActive(const std::optional<QString> &app, const std::optional<QString> &bundleID);
    int silentTicks = 0;
    std::unique_ptr<QTimer> timer;

    // "offerCallCapture": true when unset or not readable as a flag.
    static bool isEnabled();

    static QList<CallStartAction> allActions();
    static QString raw(CallStartAction action);
    static std::optional<CallStartAction> actionFromRaw(const QString &raw);
    static CallStartAction callStartAction();
    static void setCallStartAction(CallStartAction action);

    // Identities of the processes taking audio input now, in order.
    static QStringList bundleIDsUsingInput();
    // The first call app holding the microphone, skipping this process.
    static std::optional<std::pair<QString, QString>> meetingCallUsingMic();
    static std::optional<std::pair<QString, QString>> meetingCallUsingMic(const std::vector<InputProcess> &processes,
                                                                          qint64 ownPid, const QString &ownIdentity);
    // This process's own identity (its binary name).
    static QString ownIdentity();

    // The display name of the first call-app row whose prefix begins `identity`.
    static std::optional<QString> callAppName(const QString &identity);
    static bool isBrowser(const std::optional<QString> &bundleID);
    // The call app to note in a capture, from what was detected and the
    // meeting's calendar event (whose link names the service in a browser).
    static std::optional<CallApp> callApp(const std::optional<QString> &detectedName,
                                          const std::optional<QString> &detectedBundleID,
                                          const std::optional<PrepEvent> &event);

    // The tables, in search order.
    static const std::vector<std::pair<QString, QString>> &callAppTable();
    static const QStringList &browserPrefixes();

signals:
    void activeChanged();
    // A call app took the microphone: a new call (once per call).
    void callStarted(const QString &app, const QString &bundleID);
    void callEnded();

private:
    CallDetector() = default;
    void poll();
    // The source reports its changes: the poll runs only during a call.
    bool watched_ = false;
    std::optional<QString> activeApp_;
    std::optional<QString> activeBundleID_;
};
