#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <optional>
#include <vector>

#include "speech/microphone_devices.h"

// Whether the microphone is taken (a recording, a spoken question, dictation).
// The app keeps it current; every microphone picker locks while it is true.
class MicrophoneUse : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static MicrophoneUse &shared();
    bool busy() const { return busy_; }
    void setBusy(bool busy);
signals:
    void busyChanged();

private:
    bool busy_ = false;
};

// The choices of a microphone picker: "System Default" (with the default
// input's name when it is listed), every input device, and, while the saved
// device is not connected, a row that keeps it selected. Choosing writes the
// setting "microphoneDeviceUID" (empty: the default input) and nothing else;
// every picker follows the setting. While `active` the devices and the
// default are read again every 2 s. The sound server is asked on a worker
// (a server that is slow to answer costs seconds): a picker shows what was
// read last, by any picker, and follows each new answer.
class MicrophonePickerModel : public QObject
{
    Q_OBJECT
    // [{title, value}] in the order shown.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(QString selection READ selection NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(bool missing READ missing NOTIFY changed)
    Q_PROPERTY(QString defaultName READ defaultName NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    static constexpr int refreshMs = 2000;
    static inline const QString systemDefault = QStringLiteral("System Default");
    static inline const QString disconnected = QStringLiteral("Disconnected — using System Default");
    static inline const QString missingNote =
        QStringLiteral("Your selected microphone is disconnected. Using System Default until it reconnects.");
    static inline const QString busyNote = QStringLiteral("Stop recording to change microphones");

    explicit MicrophonePickerModel(QObject *parent = nullptr);

    QVariantList choices() const;
    QString selection() const;
    int selectedIndex() const;
    bool missing() const;
    QString defaultName() const;
    bool busy() const { return MicrophoneUse::shared().busy(); }
    bool active() const { return active_; }
    void setActive(bool active);

    // Asks for the devices and the default input again; the answer comes
    // later, with changed() when it differs from what is shown.
    Q_INVOKABLE void refresh();
    // Stores the choice; refused while the microphone is busy.
    Q_INVOKABLE bool choose(const QString &value);

signals:
    void changed();
    void busyChanged();
    void activeChanged();

public:
    ~MicrophonePickerModel() override;

private:
    QTimer timer_{this};
    bool active_ = true;
};
