/*
 * Keeps a list of the processes that record from a microphone, fed by a PulseAudio connection with
 * its own thread. A lookup returns the last list at once and, when there is no connection, starts
 * one on a sound thread. When the context is ready, and on change events, a pass reads the
 * sources, then the capture streams, filters these through processOf() and publishes the result.
 * `lock` guards what callers share with the loop thread; the state of a pass needs no lock, since
 * only the loop thread uses it while the loop runs.
 */
#include "platform/pulse_source_outputs.h"

#include "library/app_log.h"
#include "library/text_utils.h"
#include "speech/sound_work.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringTokenizer>

#include <pulse/pulseaudio.h>

#include <chrono>
#include <mutex>

// Everything the server thread touches. Callbacks run on the threaded main
// loop's thread; the snapshot and flags are guarded by `lock`.
struct PulseSourceOutputs::Core
{
    QString clientName;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;

    std::mutex lock;
    std::vector<InputProcess> snapshot;
    bool haveSnapshot = false;
    bool failed = false;
    // Told (on the main thread) when the snapshot changes or the server goes.
    std::function<void()> changed;
    // The epoch value means that no attempt has been made yet.
    std::chrono::steady_clock::time_point lastAttempt;
    bool connecting = false;  // connect() runs on a sound thread now
    bool connected = false;   // connect() succeeded; `failed` tells whether it lasted

    // Server-thread state of a refresh in flight.
    bool refreshing = false;
    bool dirty = false;
    QSet<quint32> monitors;
    std::vector<InputProcess> collecting;

    ~Core() { disconnect(); }

    bool connect();
    void disconnect();
    void refresh();
    void publish();
    // Runs `changed` on the main thread; call with `lock` held.
    void announce();
};

void PulseSourceOutputs::Core::announce()
{
    if (!changed)
        return;
    // Queued rather than called here: the caller holds `lock`, and a listener that looks up the
    // processes would take it again. The queued call has its own copy of `changed`, so it still
    // runs if the callback is replaced meanwhile.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, changed, Qt::QueuedConnection);
}

namespace {

QHash<QString, QString> propertiesOf(const pa_proplist *list)
{
    QHash<QString, QString> out;
    void *state = nullptr;
    while (const char *key = pa_proplist_iterate(list, &state)) {
        if (const char *value = pa_proplist_gets(list, key))
            out.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    }
    return out;
}

void onContextState(pa_context *context, void *data)
{
    auto *core = static_cast<PulseSourceOutputs::Core *>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // Subscribing comes before the first read, so a change during that read leads to another
        // pass.
        pa_context_subscribe(
            context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SOURCE),
            nullptr, nullptr);
        core->refresh();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        std::lock_guard guard(core->lock);
        core->failed = true;
        core->snapshot.clear();
        core->announce();
        break;
    }
    default:
        break;
    }
}

void onSubscription(pa_context *, pa_subscription_event_type_t, uint32_t, void *data)
{
    // The kind of event and its index are ignored; any event has both lists read afresh.
    static_cast<PulseSourceOutputs::Core *>(data)->refresh();
}

void onSourceOutput(pa_context *, const pa_source_output_info *info, int eol, void *data)
{
    auto *core = static_cast<PulseSourceOutputs::Core *>(data);
    // Nonzero at the end of the list and also when the query failed, so both close the pass with
    // what was collected.
    if (eol) {
        core->publish();
        return;
    }
    if (!info)
        return;
    PulseSourceOutputs::Stream stream;
    stream.hasClient = info->client != PA_INVALID_INDEX;
    stream.corked = info->corked;
    stream.sourceIsMonitor = core->monitors.contains(info->source);
    stream.properties = propertiesOf(info->proplist);
    if (auto process = PulseSourceOutputs::processOf(stream))
        core->collecting.push_back(*process);
}

void onSource(pa_context *context, const pa_source_info *info, int eol, void *data)
{
    auto *core = static_cast<PulseSourceOutputs::Core *>(data);
    if (eol) {
        // The streams are requested only now because onSourceOutput() needs the finished
        // `monitors` set. The unref drops our reference only; the request carries on.
        if (pa_operation *op = pa_context_get_source_output_info_list(context, onSourceOutput, core))
            pa_operation_unref(op);
        else
            core->publish();
        return;
    }
    if (info && info->monitor_of_sink != PA_INVALID_INDEX)
        core->monitors.insert(info->index);
}

} // namespace

bool PulseSourceOutputs::Core::connect()
{
    disconnect();
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return false;
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, clientName.toUtf8().constData());
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), clientName.toUtf8().constData(), props);
    pa_proplist_free(props);
    if (!context) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        return false;
    }
    pa_context_set_state_callback(context, onContextState, this);
    pa_context_set_subscribe_callback(context, onSubscription, this);
    {
        // Reset before the loop starts, or an early failure report could be overwritten. With
        // haveSnapshot false, the first list is announced even when it is empty.
        std::lock_guard guard(lock);
        failed = false;
        haveSnapshot = false;
    }
    // Success means only that the attempt is under way; a refusal can still arrive later through
    // onContextState(). PA_CONTEXT_NOAUTOSPAWN keeps the library from launching a server itself.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop) < 0) {
        disconnect();
        return false;
    }
    return true;
}

void PulseSourceOutputs::Core::disconnect()
{
    // Stopping waits for the loop thread to end, so its callbacks cannot run while the context is
    // released. Call this from another thread and without `lock`, which a callback may be waiting
    // for.
    if (loop)
        pa_threaded_mainloop_stop(loop);
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    // Freed after the context, which works through this loop's API.
    if (loop) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
    // A pass cut off by a lost connection may have left `refreshing` set; refresh() would then
    // return early on the next connection and no list would be read.
    refreshing = false;
    dirty = false;
}

// Server thread: reads the sources (to know the monitors), then the capture
// streams. Events that arrive meanwhile run one more pass afterwards.
void PulseSourceOutputs::Core::refresh()
{
    // Three events during one pass set `dirty` three times but cause a single further pass,
    // started by publish().
    if (refreshing) {
        dirty = true;
        return;
    }
    refreshing = true;
    dirty = false;
    monitors.clear();
    collecting.clear();
    // Without a request no callback will end the pass, so it ends here with an empty list.
    if (pa_operation *op = pa_context_get_source_info_list(context, onSource, this))
        pa_operation_unref(op);
    else
        publish();
}

void PulseSourceOutputs::Core::publish()
{
    {
        std::lock_guard guard(lock);
        // If pid 1200 is the sole entry in the old and the new list, nobody is told; if it has
        // gone, or this is the connection's first list, the watcher is.
        const bool differs = !haveSnapshot || snapshot != collecting;
        snapshot = collecting;
        haveSnapshot = true;
        if (differs)
            announce();
    }
    // `lock` must be released by now: refresh() calls publish() directly when its request fails,
    // and the mutex is not recursive.
    refreshing = false;
    if (dirty)
        refresh();
}

PulseSourceOutputs::PulseSourceOutputs(const QString &clientName) : core_(std::make_shared<Core>())
{
    core_->clientName = clientName;
}

PulseSourceOutputs::~PulseSourceOutputs() = default;

PulseSourceOutputs &PulseSourceOutputs::shared()
{
    // Never destroyed: its thread may outlive static destruction order.
    static PulseSourceOutputs *instance = new PulseSourceOutputs;
    return *instance;
}

std::vector<InputProcess> PulseSourceOutputs::processesUsingInput()
{
    Core &core = *core_;
    std::lock_guard guard(core.lock);
    // What is known now: connecting waits for the server, so it runs on a
    // sound thread and the watcher hears of the first list.
    std::vector<InputProcess> known = core.haveSnapshot && !core.failed ? core.snapshot : std::vector<InputProcess>{};
    // `connecting` keeps a second call from rebuilding the context while a sound thread is still
    // at it.
    if (core.connecting || (core.connected && !core.failed))
        return known;
    // A missing or lost server is tried again at most every 5 s.
    const auto now = std::chrono::steady_clock::now();
    // After an attempt at second 100, a call at 103 only returns `known`, while one at 105 tries
    // again.
    if (core.lastAttempt.time_since_epoch().count() != 0 && now - core.lastAttempt < std::chrono::seconds(5))
        return known;
    core.lastAttempt = now;
    core.connecting = true;
    // The captured pointer keeps Core alive until the attempt is over, even if its owner is
    // destroyed. connect() runs before the lock is taken because it takes `lock` itself.
    SoundWork::pool().start([core = core_] {
        const bool started = core->connect();
        std::lock_guard guard(core->lock);
        core->connecting = false;
        core->connected = started;
    });
    return known;
}

bool PulseSourceOutputs::watchChanges(std::function<void()> changed)
{
    {
        // Held for the assignment only, since processesUsingInput() locks the same mutex.
        std::lock_guard guard(core_->lock);
        core_->changed = std::move(changed);
    }
    processesUsingInput();  // starts connecting
    return true;
}

bool PulseSourceOutputs::hearsChanges()
{
    std::lock_guard guard(core_->lock);
    return core_->haveSnapshot && !core_->failed;
}

std::optional<InputProcess> PulseSourceOutputs::processOf(const Stream &stream)
{
    if (!stream.hasClient || stream.corked || stream.sourceIsMonitor)
        return std::nullopt;
    bool ok = false;
    // A missing or non-numeric property leaves `ok` false, and the stream is dropped.
    const qint64 pid = stream.properties.value(QStringLiteral(PA_PROP_APPLICATION_PROCESS_ID)).toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    InputProcess process;
    process.pid = pid;
    process.identity = identityOf(stream.properties, pid);
    if (process.identity.isEmpty())
        return std::nullopt;
    return process;
}

namespace {

// "name" of the [Application] group of a .flatpak-info file.
QString flatpakAppName(const QByteArray &bytes)
{
    // For "[Application]", then "name=org.example.App", the first line sets inGroup and the second
    // returns "org.example.App". A "name" under another group is skipped.
    bool inGroup = false;
    const QString text = QString::fromUtf8(bytes);
    for (const QStringView raw : QStringTokenizer(text, QLatin1Char('\n'))) {
        const QStringView line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Application]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inGroup && eq > 0 && line.left(eq).trimmed() == QLatin1String("name"))
            return line.mid(eq + 1).trimmed().toString();
    }
    return {};
}

} // namespace

// Tries the sources in order and takes the first that is not blank: the stream's id properties,
// the Flatpak file, then the binary name. The result can still be empty, in which case processOf()
// drops the stream.
QString PulseSourceOutputs::identityOf(const QHash<QString, QString> &properties, qint64 pid)
{
    for (const char *key : {PA_PROP_APPLICATION_ID, "pipewire.access.portal.app_id", "application.flatpak.id"}) {
        const QString value = properties.value(QString::fromLatin1(key)).trimmed();
        if (!value.isEmpty())
            return value;
    }
    // A sandboxed process names its app in /.flatpak-info under [Application].
    if (pid > 0) {
        // The process's own root decides what is there: read it bounded,
        // never blocking on a FIFO or device put in its place.
        const auto bytes = TextUtils::readFile(QStringLiteral("/proc/%1/root/.flatpak-info").arg(pid),
                                               TextUtils::kMetadataReadCap);
        const QString name = bytes ? flatpakAppName(*bytes) : QString();
        if (!name.isEmpty())
            return name;
    }
    return properties.value(QStringLiteral(PA_PROP_APPLICATION_PROCESS_BINARY)).trimmed();
}
