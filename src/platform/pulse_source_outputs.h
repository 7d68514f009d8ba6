#pragma once
#include "recording/call_detector.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// Who records from a microphone, read from the sound server: its capture
// streams (source outputs) that are not corked and whose source is not a
// monitor of a sink. One connection on its own thread follows the server's
// change events and keeps a snapshot, so a lookup never waits on the server:
// connecting runs on a sound thread, and a watcher hears of each change, the
// first list included.
class PulseSourceOutputs : public InputProcessSource
{
public:
    explicit PulseSourceOutputs(const QString &clientName = QStringLiteral("Corvalint Bar call watch"));
    ~PulseSourceOutputs() override;

    static PulseSourceOutputs &shared();

    // The current snapshot, at once; starts connecting on first use and again
    // after the server went away. Empty until the first list has arrived, and
    // when the server cannot be reached.
    std::vector<InputProcess> processesUsingInput() override;
    // Connects now; `changed` runs on the main thread when the list of
    // streams that count changes, and when the server goes away.
    bool watchChanges(std::function<void()> changed) override;
    // True from the first list of a connection until the server goes away.
    bool hearsChanges() override;

    // One capture stream as the server describes it.
    struct Stream
    {
        bool hasClient = true;         // module streams have none
        bool corked = false;
        bool sourceIsMonitor = false;
        QHash<QString, QString> properties;
    };
    // The process behind a stream, or nothing when the stream does not count
    // (corked, on a monitor, a module's own stream, no process id).
    static std::optional<InputProcess> processOf(const Stream &stream);
    // The identity of a process: its application id, its Flatpak id, else
    // its binary name. `flatpakInfo` reads a process's .flatpak-info.
    static QString identityOf(const QHash<QString, QString> &properties, qint64 pid);

    struct Core;

private:
    std::shared_ptr<Core> core_;
};
