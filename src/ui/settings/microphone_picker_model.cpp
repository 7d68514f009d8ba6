/*
 * Feeds the microphone pickers from one reading of the sound server that they share. A picker's
 * refresh starts a read on a single worker thread; the result is queued back to the main thread,
 * stored in DeviceReads and announced to the registered pickers if it differs. The getters combine
 * that result with the saved id from Settings. Choosing only writes the setting, whose change
 * signal then updates the pickers.
 */
#include "ui/settings/microphone_picker_model.h"

#include "library/settings.h"
#include "library/workers.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace {
const QString key = QStringLiteral("microphoneDeviceUID");

// What the sound server said last, and the one read under way. Main thread
// only, except the read itself, which runs on a worker of its own.
struct DeviceReads
{
    std::vector<MicrophoneDevices::Device> devices;
    std::optional<quint32> defaultID;
    bool answered = false;  // until then no saved device counts as missing
    bool reading = false;
    bool again = false;     // asked for while a read was under way
    QList<MicrophonePickerModel *> pickers;

    static DeviceReads &shared()
    {
        static auto *reads = new DeviceReads();  // a read may still run while the process exits
        return *reads;
    }

    // At most one read runs at a time. Requests made meanwhile collapse into one flag: three calls
    // during a read cause one further read, started when the first answer is taken.
    void start()
    {
        if (reading) {
            again = true;
            return;
        }
        reading = true;
        static QThreadPool &pool = Workers::lastingPool(1);
        // The worker touches no field of this object. It hands its results to take() through a
        // queued call on the application object, which is why the fields need no lock.
        pool.start([] {
            auto devices = MicrophoneDevices::available();
            const auto defaultID = MicrophoneDevices::defaultInputID();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [devices = std::move(devices), defaultID]() mutable { shared().take(std::move(devices), defaultID); },
                Qt::QueuedConnection);
        });
    }

    void take(std::vector<MicrophoneDevices::Device> read, std::optional<quint32> readDefault)
    {
        // Has to be cleared before start() is called below, which would otherwise only set `again`
        // and read nothing.
        reading = false;
        // Compared before the moves below replace the old values. The first answer counts as a
        // change even when it is empty, because missing() depends on `answered`.
        const bool same = answered && read == devices && readDefault == defaultID;
        devices = std::move(read);
        defaultID = readDefault;
        answered = true;
        if (again) {
            again = false;
            start();
        }
        if (same)
            return;
        // Loops over a copy, since a slot run by changed() may create a picker and so extend the
        // list.
        for (MicrophonePickerModel *picker : QList(pickers))
            emit picker->changed();
    }
};
} // namespace

MicrophoneUse &MicrophoneUse::shared()
{
    static auto *instance = new MicrophoneUse();  // lives as long as the process
    return *instance;
}

void MicrophoneUse::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
}

MicrophonePickerModel::MicrophonePickerModel(QObject *parent)
    : QObject(parent)
{
    connect(&MicrophoneUse::shared(), &MicrophoneUse::busyChanged, this, &MicrophonePickerModel::busyChanged);
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString &changedKey) {
        if (changedKey == key)
            emit changed();
    });
    timer_.setInterval(refreshMs);
    connect(&timer_, &QTimer::timeout, this, &MicrophonePickerModel::refresh);
    DeviceReads::shared().pickers << this;
    refresh();
    // active_ starts out true, so the timer has to run from the beginning to match it.
    timer_.start();
}

// A read may end after this picker is gone, and take() emits through each pointer in the list.
MicrophonePickerModel::~MicrophonePickerModel()
{
    DeviceReads::shared().pickers.removeOne(this);
}

void MicrophonePickerModel::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    if (active) {
        refresh();
        timer_.start();
    } else {
        timer_.stop();
    }
    emit activeChanged();
}

void MicrophonePickerModel::refresh()
{
    DeviceReads::shared().start();
}

QString MicrophonePickerModel::selection() const
{
    return Settings::shared().string(key);
}

bool MicrophonePickerModel::missing() const
{
    const QString uid = selection();
    const DeviceReads &reads = DeviceReads::shared();
    return !uid.isEmpty() && reads.answered
        && std::none_of(reads.devices.begin(), reads.devices.end(), [&](const auto &d) { return d.id == uid; });
}

QString MicrophonePickerModel::defaultName() const
{
    const DeviceReads &reads = DeviceReads::shared();
    if (reads.defaultID) {
        for (const auto &d : reads.devices) {
            if (d.audioID == *reads.defaultID)
                return systemDefault + QStringLiteral(" — ") + d.name;
        }
    }
    return systemDefault;
}

QVariantList MicrophonePickerModel::choices() const
{
    const auto row = [](const QString &title, const QString &value) {
        return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("value"), value}};
    };
    // selectedIndex() counts on this order: the default first, the devices as read, the missing
    // one last.
    QVariantList list{row(defaultName(), QString())};
    for (const auto &d : DeviceReads::shared().devices)
        list << row(d.name, d.id);
    if (missing())
        list << row(disconnected, selection());
    return list;
}

// Gives the row in choices(). The default is row 0, so device i is row i + 1: with two devices,
// the second gives 2 and an id not listed gives 3. Before the first answer only the default row
// exists, hence 0.
int MicrophonePickerModel::selectedIndex() const
{
    const QString uid = selection();
    if (uid.isEmpty() || !DeviceReads::shared().answered)
        return 0;
    const auto &devices = DeviceReads::shared().devices;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].id == uid)
            return int(i) + 1;
    }
    return int(devices.size()) + 1;  // the "Disconnected" row
}

// False means that the microphone is busy and the setting was left as it was.
bool MicrophonePickerModel::choose(const QString &value)
{
    if (busy())
        return false;
    Settings::shared().setValue(key, value);
    return true;
}
