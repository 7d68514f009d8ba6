#pragma once
#include "recording/microphone_devices.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <optional>
#include <vector>

class SoundServer;

// The one chooser of the microphone, bound to the setting
// "microphoneDeviceUID" (empty: the system default). It lists the input
// devices under a "System Default" row, keeps a saved device that is gone as
// a "Disconnected" row, and refuses a change while the microphone is in use
// (a recording, voice asking or dictation). While `active` it reads the
// devices again every 2 s. Main thread only.
class MicrophonePickerModel : public QObject
{
    Q_OBJECT
    // {id, title} rows: the default, each device, then a missing saved one.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(QString selected READ selected NOTIFY changed)
    Q_PROPERTY(bool missing READ missing NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Set by the view: a recording runs (the app's session).
    Q_PROPERTY(bool recording READ recording WRITE setRecording NOTIFY changed)
    // Set by the view while it is on screen: the list follows the devices.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
public:
    static const QString busyText;     // "Stop recording to change microphones"
    static const QString missingNote;  // the full form's note

    struct Choice
    {
        QString id;
        QString title;
        bool operator==(const Choice &) const = default;
    };
    // The rows for the devices, the default source and the saved choice.
    static QList<Choice> choicesFor(const std::vector<MicrophoneDevices::Device> &devices,
                                    std::optional<quint32> defaultID, const QString &selection);

    explicit MicrophonePickerModel(QObject *parent = nullptr);

    // Tests: another sound server than the shared one (read again at once).
    void setServer(SoundServer *server);

    QVariantList choices() const;
    QString selected() const;
    bool missing() const;
    bool busy() const;
    bool recording() const { return recording_; }
    void setRecording(bool recording);
    bool active() const { return timer_.isActive(); }
    void setActive(bool active);

    Q_INVOKABLE void refresh();
    // Writes the choice, unless the microphone is in use.
    Q_INVOKABLE void choose(const QString &id);

signals:
    void changed();

private:
    SoundServer *server_ = nullptr;
    std::vector<MicrophoneDevices::Device> devices_;
    std::optional<quint32> defaultID_;
    bool recording_ = false;
    QTimer timer_;
};
