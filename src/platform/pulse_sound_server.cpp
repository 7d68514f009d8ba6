/*
 * Talks to a PulseAudio server over one context on a threaded main loop, to list devices, follow
 * default changes and open float capture and playback streams. Public calls take the loop lock,
 * connect on demand through `ensureConnected` and turn PulseAudio's asynchronous answers into
 * blocking ones with `run` and `waitUntil`. Callbacks run on the loop's thread with the lock
 * already held; they signal those waits, move samples and call the user's functions. The server
 * object and its streams share one `Core`, so the loop keeps running until the last of them is
 * gone.
 */
#include "platform/pulse_sound_server.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <map>

namespace {

constexpr int kConnectTimeoutMs = 3000;
constexpr int kOperationTimeoutMs = 3000;

// PulseAudio may leave name and description fields null; those become a null QString.
QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// Everything that must outlive the server object while streams are open.
struct PulseSoundServer::Core
{
    // Null when the loop could not be created or started. The public methods that use the loop
    // test this first, because `Lock` and `inLoopThread` need a real loop.
    pa_threaded_mainloop *loop = nullptr;
    // Replaced by `ensureConnected` when it is no longer ready, so this pointer must be read again
    // after each reconnect.
    pa_context *context = nullptr;
    QByteArray clientName;
    // The default names last reported by the server, kept to tell a real change from a repeated
    // answer. They survive `dropContext`, so a reconnect to a server with the same defaults
    // notifies nobody.
    QString defaultSource;
    QString defaultSink;
    std::map<int, std::function<void(ServerEvent)>> listeners;  // guarded by the loop lock
    // Starts at 1 because `subscribe` returns 0 when there is no loop.
    int nextToken = 1;

    // The context is dropped under the lock, but the lock must be released before the stop:
    // stopping joins the loop's thread, which needs the lock to finish. For the same reason the
    // last owner of the core must not let go of it on that thread.
    ~Core()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        dropContext();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    bool inLoopThread() const { return pa_threaded_mainloop_in_thread(loop); }

    // Holds the loop lock for a scope, unless the caller already runs on the
    // loop's thread (where the lock is held).
    struct Lock
    {
        // PulseAudio forbids taking the lock on the loop's own thread, so there `loop` stays null
        // and both ends of the scope do nothing. That lets the same public method be called from a
        // listener and from outside.
        explicit Lock(Core &core) : loop(core.inLoopThread() ? nullptr : core.loop)
        {
            if (loop)
                pa_threaded_mainloop_lock(loop);
        }
        ~Lock()
        {
            if (loop)
                pa_threaded_mainloop_unlock(loop);
        }
        pa_threaded_mainloop *loop;
    };

    // Waits, with the lock held, until `done` holds or the time is up.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs)
    {
        // The condition is tested before the thread check, so a condition that already holds
        // succeeds on the loop's thread too.
        if (done())
            return true;
        if (inLoopThread())
            return false;  // cannot wait on the thread that makes progress
        // Lives on this stack frame, and the timer callback writes to it through a raw pointer.
        // The timer is therefore freed before the function returns.
        struct Deadline
        {
            pa_threaded_mainloop *loop;
            bool expired = false;
        } deadline{loop};
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(loop);
        timeval when;
        pa_gettimeofday(&when);
        // The limit is turned into microseconds in 64 bits: 3000 ms becomes 3,000,000.
        pa_timeval_add(&when, pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC);
        pa_time_event *timer = api->time_new(
            api, &when,
            [](pa_mainloop_api *, pa_time_event *, const timeval *, void *data) {
                auto *d = static_cast<Deadline *>(data);
                d->expired = true;
                pa_threaded_mainloop_signal(d->loop, 0);
            },
            &deadline);
        // The wait releases the lock so that the loop's thread can work, and takes it back on
        // waking. Signals are shared by whatever is happening on the loop, so a wake-up proves
        // nothing and both conditions are tested again.
        while (!done() && !deadline.expired)
            pa_threaded_mainloop_wait(loop);
        api->time_free(timer);
        // Asks once more instead of returning `!expired`, so an answer that arrives together with
        // the deadline still counts.
        return done();
    }

    // Runs an operation to its end (or the time limit); false when it did not finish.
    bool run(pa_operation *operation)
    {
        // The pa_context_* calls return null when they cannot start an operation; their result can
        // thus be passed in unchecked.
        if (!operation)
            return false;
        pa_operation_set_state_callback(
            operation, [](pa_operation *, void *data) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(data), 0); },
            loop);
        const bool finished = waitUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
                                        kOperationTimeoutMs);
        // Callers hand the operation pointers to their local variables. Without the cancel, a late
        // answer would write to a stack frame that is gone. On the loop's thread the wait gives up
        // at once, so a pending operation is cancelled here and queries made from a listener come
        // back empty.
        if (!finished)
            pa_operation_cancel(operation);
        // A cancelled operation is no longer running but is not done either, so the result is read
        // from the state and not from `finished`.
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pa_operation_unref(operation);
        return done;
    }

    // Callbacks are removed before the disconnect because disconnecting changes the state and
    // would call them again. Lock held; does nothing without a context.
    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    bool ready() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    // Connects when there is no working connection. Lock held.
    bool ensureConnected()
    {
        if (ready())
            return true;
        // Connecting needs the loop to make progress, so a callback can use a ready connection but
        // cannot make a new one.
        if (inLoopThread())
            return false;
        dropContext();
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, clientName.constData());
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), clientName.constData(), props);
        pa_proplist_free(props);
        if (!context)
            return false;
        pa_context_set_state_callback(
            context, [](pa_context *, void *data) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(data), 0); },
            loop);
        pa_context_set_subscribe_callback(context, &Core::onSubscription, this);
        // Starts the connection and returns; a negative result means it failed immediately. The
        // null server name selects the default server, and the flag keeps the library from
        // launching a daemon when none runs.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContext();
            return false;
        }
        // The intermediate states count as good, so the wait ends when the context is ready, has
        // failed or was terminated, or when the time is up.
        waitUntil([&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || ready(); }, kConnectTimeoutMs);
        if (!ready()) {
            dropContext();
            return false;
        }
        // Subscribing comes before reading the defaults: in the opposite order, a change between
        // the two steps would go unnoticed. The result is not checked, so a refused subscription
        // still leaves a usable connection.
        run(pa_context_subscribe(
            context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK),
            nullptr, nullptr));
        // On the first connection the stored names are still empty, so the names received here
        // count as changes and listeners already registered hear of them.
        run(pa_context_get_server_info(context, &Core::onServerInfo, this));
        return true;
    }

    // A float stream of the format on the connected context; nullptr with the
    // reason in *status (PA_ERR_INVALID for a format the server cannot take).
    pa_stream *newStream(const QString &streamName, const AudioFormat &format, int *status)
    {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(format.sampleRate), uint8_t(format.channels)};
        // The original integers are tested as well as the spec, since the casts can hide a bad
        // value: 258 channels would shrink to 2 in a uint8_t and pass as valid.
        if (format.sampleRate <= 0 || format.channels <= 0 || format.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec)) {
            *status = PA_ERR_INVALID;
            return nullptr;
        }
        pa_channel_map map;
        // Gives a usable map for channel counts that have no default layout too, by extending a
        // smaller layout with auxiliary channels.
        pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        const QByteArray name = streamName.toUtf8();
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_NAME, name.constData());
        pa_stream *stream = pa_stream_new_with_proplist(context, name.constData(), &spec, &map, props);
        pa_proplist_free(props);
        if (!stream)
            *status = pa_context_errno(context);
        return stream;
    }

    // Waits for a connecting stream; 0 once it is ready, else the reason.
    int waitReady(pa_stream *stream)
    {
        // Ends on ready, failed or terminated. After a timeout the stream is still creating and
        // the context may have no error recorded; PA_ERR_TIMEOUT then keeps the result from being
        // 0, which means success.
        waitUntil([&] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; }, kConnectTimeoutMs);
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            return 0;
        const int status = pa_context_errno(context);
        return status ? status : PA_ERR_TIMEOUT;
    }

    // Silences a stream's callbacks and lets it go. Lock held.
    static void dropStream(pa_stream *&stream)
    {
        if (!stream)
            return;
        // The callbacks carry a raw pointer to the stream object, which may be in its destructor.
        // They are cleared before the disconnect, whose state change would otherwise call into it.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_moved_callback(stream, nullptr, nullptr);
        pa_stream_set_suspended_callback(stream, nullptr, nullptr);
        // A stream that never connected, or has failed or ended, has nothing to disconnect; it
        // just loses its reference.
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        // The parameter is a reference to the owner's pointer, so a second release finds null and
        // does nothing.
        stream = nullptr;
    }

    // Calls the listeners on a copy of the map, so that a listener may subscribe or unsubscribe
    // during its call without breaking the iteration. One removed in that way can still get the
    // current event. They run on the loop's thread, where slow work holds up the audio streams.
    void notify(ServerEvent event)
    {
        const auto copy = listeners;
        for (const auto &[token, listener] : copy)
            if (listener)
                listener(event);
    }

    // Keeps the known defaults up to date and reports changes of them.
    static void onServerInfo(pa_context *, const pa_server_info *info, void *data)
    {
        auto *core = static_cast<Core *>(data);
        if (!info)
            return;
        const QString source = fromUtf8(info->default_source_name);
        const QString sink = fromUtf8(info->default_sink_name);
        const bool sourceChanged = source != core->defaultSource;
        const bool sinkChanged = sink != core->defaultSink;
        // Both names are stored before the first listener runs, so the state is complete whatever
        // the listener does.
        core->defaultSource = source;
        core->defaultSink = sink;
        if (sourceChanged)
            core->notify(ServerEvent::DefaultSourceChanged);
        if (sinkChanged)
            core->notify(ServerEvent::DefaultSinkChanged);
    }

    // Server events carry no names, so the defaults are asked for again and `onServerInfo` decides
    // what changed. For sources and sinks, new and removed ones count; change events, such as a
    // volume change, are left out because the lists keep their members.
    static void onSubscription(pa_context *context, pa_subscription_event_type_t type, uint32_t, void *data)
    {
        auto *core = static_cast<Core *>(data);
        const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            // This runs on the loop's thread, where waiting is impossible. Giving up the reference
            // does not cancel the request; the answer still reaches `onServerInfo` later.
            if (pa_operation *op = pa_context_get_server_info(context, &Core::onServerInfo, core))
                pa_operation_unref(op);
        } else if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            if (facility == PA_SUBSCRIPTION_EVENT_SOURCE)
                core->notify(ServerEvent::SourcesChanged);
            else if (facility == PA_SUBSCRIPTION_EVENT_SINK)
                core->notify(ServerEvent::SinksChanged);
        }
    }
};

namespace {

using Core = PulseSoundServer::Core;

// Records from a named source. Incoming fragments of varying length collect in `pending_` and
// leave through `onBuffer` as chunks of a fixed size. `open` must be called with the lock held;
// `onBuffer` and `onEvent` are called on the loop's thread, and the stream must stay alive until
// they return.
class PulseCaptureStream : public CaptureStream
{
public:
    PulseCaptureStream(std::shared_ptr<Core> core, const CaptureRequest &request)
        : core_(std::move(core)), request_(request)
    {
    }

    ~PulseCaptureStream() override
    {
        // The lock ends with this body, before `core_` is released as a member, so it is never
        // held on a core that has been destroyed.
        Core::Lock lock(*core_);
        release();
    }

    AudioFormat format() const override { return format_; }
    QString source() const override { return request_.source; }

    bool open(CaptureFailure *failure)
    {
        // Fills in the reason and undoes a half-made stream, so each early exit leaves the object
        // as if `open` had not been tried.
        auto fail = [&](CaptureFailure::Stage stage, int status) {
            if (failure) {
                failure->stage = stage;
                failure->status = status;
                failure->message = fromUtf8(pa_strerror(status));
            }
            release();
            return false;
        };
        if (!core_->ensureConnected())
            return fail(CaptureFailure::Stage::Connect, PA_ERR_CONNECTIONREFUSED);
        pa_context *context = core_->context;
        const QByteArray sourceName = request_.source.toUtf8();

        if (request_.format) {
            format_ = *request_.format;
        } else {
            std::optional<AudioFormat> native;
            core_->run(pa_context_get_source_info_by_name(
                context, sourceName.constData(),
                [](pa_context *, const pa_source_info *info, int eol, void *data) {
                    // The callback comes once per entry with `eol` 0 and then once more to close
                    // the list, or with a negative value on an error. `native` stays empty if no
                    // entry arrived.
                    if (eol == 0 && info)
                        *static_cast<std::optional<AudioFormat> *>(data) = AudioFormat{int(info->sample_spec.rate), int(info->sample_spec.channels)};
                },
                &native));
            if (!native)
                return fail(CaptureFailure::Stage::Format, pa_context_errno(context) ? pa_context_errno(context) : PA_ERR_NOENTITY);
            format_ = *native;
        }
        int status = 0;
        stream_ = core_->newStream(request_.streamName, format_, &status);
        if (!stream_)
            return fail(status == PA_ERR_INVALID ? CaptureFailure::Stage::Format : CaptureFailure::Stage::Create, status);
        const pa_sample_spec spec = *pa_stream_get_sample_spec(stream_);

        pa_stream_set_state_callback(stream_, &PulseCaptureStream::onState, this);
        pa_stream_set_read_callback(stream_, &PulseCaptureStream::onRead, this);
        pa_stream_set_moved_callback(stream_, &PulseCaptureStream::onMoved, this);
        pa_stream_set_suspended_callback(stream_, &PulseCaptureStream::onSuspended, this);

        // At least one frame. With the channel count already checked by `newStream`, a chunk is
        // never empty, which the loop in `deliver` needs in order to end.
        chunkFrames_ = std::max(1, request_.framesPerBuffer);
        chunk_.format = format_;
        chunk_.samples.resize(size_t(chunkFrames_) * size_t(format_.channels));

        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        // Asks for fragments of one chunk: 1024 stereo float frames are 1024 × 8 = 8192 bytes. The
        // server may send other sizes, which is why `deliver` regroups them. The fields set to -1
        // are left to the server.
        attr.fragsize = uint32_t(size_t(chunkFrames_) * pa_frame_size(&spec));
        if (pa_stream_connect_record(stream_, sourceName.constData(), &attr, PA_STREAM_ADJUST_LATENCY) < 0)
            return fail(CaptureFailure::Stage::Connect, pa_context_errno(context));
        if (const int failed = core_->waitReady(stream_))
            return fail(CaptureFailure::Stage::Connect, failed);
        // Set last, so `report` stays silent while opening; failures up to here go back through
        // `failure`.
        opened_ = true;
        return true;
    }

private:
    // Lock held.
    void release()
    {
        Core::dropStream(stream_);
        opened_ = false;
    }

    void report(StreamEvent event)
    {
        if (opened_ && request_.onEvent)
            request_.onEvent(event);
    }

    // The signal wakes `waitReady` during opening. Once open, a failure is passed on as an event.
    static void onState(pa_stream *stream, void *data)
    {
        auto *self = static_cast<PulseCaptureStream *>(data);
        pa_threaded_mainloop_signal(self->core_->loop, 0);
        if (pa_stream_get_state(stream) == PA_STREAM_FAILED)
            self->report(StreamEvent::Failed);
    }

    static void onMoved(pa_stream *, void *data) { static_cast<PulseCaptureStream *>(data)->report(StreamEvent::Moved); }

    static void onSuspended(pa_stream *stream, void *data)
    {
        // The call returns 1, 0 or a negative error, so the comparison with 1 leaves out errors as
        // well as the resume, which raises no event.
        if (pa_stream_is_suspended(stream) == 1)
            static_cast<PulseCaptureStream *>(data)->report(StreamEvent::Suspended);
    }

    static void onRead(pa_stream *stream, size_t, void *data)
    {
        auto *self = static_cast<PulseCaptureStream *>(data);
        while (pa_stream_readable_size(stream) > 0) {
            const void *bytes = nullptr;
            size_t length = 0;
            // A length of 0 means that the buffer is empty; there is then no fragment to drop.
            if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0)
                break;
            if (bytes) {  // a hole (no data) is skipped
                const auto *samples = static_cast<const float *>(bytes);
                self->pending_.insert(self->pending_.end(), samples, samples + length / sizeof(float));
            }
            // Needed for a hole too: until it is dropped, the next peek returns the same fragment.
            pa_stream_drop(stream);
        }
        self->deliver();
    }

    // Hands on whole buffers of the requested size; the rest waits.
    void deliver()
    {
        // With chunks of 2048 samples and 5000 pending, two chunks go out, `offset` ends at 4096
        // and 904 samples stay for the next read. `chunk_` is filled anew for each call, so a
        // receiver that keeps a reference to it sees the contents change.
        const size_t chunkSamples = chunk_.samples.size();
        size_t offset = 0;
        while (pending_.size() - offset >= chunkSamples) {
            std::copy_n(pending_.begin() + ptrdiff_t(offset), chunkSamples, chunk_.samples.begin());
            offset += chunkSamples;
            if (request_.onBuffer)
                request_.onBuffer(chunk_);
        }
        // Erases once after the loop, so the remaining samples are moved a single time however
        // many chunks went out.
        pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(offset));
    }

    std::shared_ptr<Core> core_;
    CaptureRequest request_;
    pa_stream *stream_ = nullptr;
    AudioFormat format_;
    int chunkFrames_ = 4096;
    AudioBuffer chunk_;
    std::vector<float> pending_;
    bool opened_ = false;
};

// A playback stream to the default sink, filled from the write callback on the
// loop's thread. Its clock is the stream time with the sink's latency taken
// off, interpolated between the server's timing updates.
class PulsePlaybackStream : public PlaybackStream
{
public:
    PulsePlaybackStream(std::shared_ptr<Core> core, const PlaybackRequest &request)
        : core_(std::move(core)), request_(request)
    {
    }

    ~PulsePlaybackStream() override
    {
        Core::Lock lock(*core_);
        release();
    }

    // Interpolated time can step back when a timing update arrives, so the largest value seen is
    // kept and the result never falls. If the time cannot be read yet, the last value is returned.
    qint64 playedFrames() override
    {
        Core::Lock lock(*core_);
        if (!stream_)
            return played_;
        pa_usec_t usec = 0;
        if (pa_stream_get_time(stream_, &usec) == 0) {
            // Multiplies before dividing to keep the precision: 1,500,000 µs at 48,000 Hz gives
            // 72,000 frames.
            const qint64 frames = qint64(usec * uint64_t(request_.format.sampleRate) / PA_USEC_PER_SEC);
            played_ = std::max(played_, frames);
        }
        return played_;
    }

    // Call with the lock held. The write callback may ask for samples before this returns, so
    // `fill` must be ready by then.
    bool open(QString *error)
    {
        auto fail = [&](int status) {
            if (error)
                *error = fromUtf8(pa_strerror(status));
            release();
            return false;
        };
        if (!core_->ensureConnected())
            return fail(PA_ERR_CONNECTIONREFUSED);
        int status = 0;
        stream_ = core_->newStream(request_.streamName, request_.format, &status);
        if (!stream_)
            return fail(status);
        const pa_sample_spec spec = *pa_stream_get_sample_spec(stream_);
        frameSize_ = pa_frame_size(&spec);
        pa_stream_set_state_callback(stream_, &PulsePlaybackStream::onState, this);
        pa_stream_set_write_callback(stream_, &PulsePlaybackStream::onWrite, this);

        // About a tenth of a second queued: seeks and pauses are heard at once.
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        // At 48,000 Hz with two float channels, 100 ms come to 4800 frames of 8 bytes, or 38,400
        // bytes.
        attr.tlength = uint32_t(pa_usec_to_bytes(100 * PA_USEC_PER_MSEC, &spec));
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                             PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0)
            return fail(pa_context_errno(core_->context));
        if (const int failed = core_->waitReady(stream_))
            return fail(failed);
        return true;
    }

private:
    // Lock held.
    void release() { Core::dropStream(stream_); }

    static void onState(pa_stream *, void *data)
    {
        pa_threaded_mainloop_signal(static_cast<PulsePlaybackStream *>(data)->core_->loop, 0);
    }

    // Fills the space the server asks for, in whole frames. `pa_stream_begin_write` may offer less
    // than was requested, hence the loop.
    static void onWrite(pa_stream *stream, size_t bytes, void *data)
    {
        auto *self = static_cast<PulsePlaybackStream *>(data);
        while (bytes >= self->frameSize_) {
            void *buffer = nullptr;
            size_t length = bytes;
            if (pa_stream_begin_write(stream, &buffer, &length) < 0 || !buffer || length < self->frameSize_)
                return;
            const size_t frames = length / self->frameSize_;
            auto *out = static_cast<float *>(buffer);
            const size_t channels = size_t(self->request_.format.channels);
            // The count that `fill` returns is limited to the frames offered, so the padding below
            // cannot start past the end. If 480 stereo frames are offered and 300 are filled,
            // samples 600 to 959 become silence. Without a `fill` function the whole buffer is
            // silent.
            const size_t filled = self->request_.fill ? std::min(frames, self->request_.fill(out, frames)) : 0;
            std::fill(out + filled * channels, out + frames * channels, 0.0f);
            if (pa_stream_write(stream, buffer, frames * self->frameSize_, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            // The subtraction is limited because `bytes` is unsigned and would wrap round if the
            // buffer offered was larger than the request.
            bytes -= std::min(bytes, frames * self->frameSize_);
        }
    }

    std::shared_ptr<Core> core_;
    PlaybackRequest request_;
    pa_stream *stream_ = nullptr;
    size_t frameSize_ = sizeof(float);
    qint64 played_ = 0;
};

} // namespace

// Starts the loop but does not connect; the first call that needs the server does that. If the
// loop cannot start, `loop` goes back to null and the other methods give their empty or failed
// results.
PulseSoundServer::PulseSoundServer(const QString &clientName) : core_(std::make_shared<Core>())
{
    core_->clientName = clientName.toUtf8();
    core_->loop = pa_threaded_mainloop_new();
    if (core_->loop) {
        pa_threaded_mainloop_set_name(core_->loop, "pelko-pulse");
        if (pa_threaded_mainloop_start(core_->loop) < 0) {
            pa_threaded_mainloop_free(core_->loop);
            core_->loop = nullptr;
        }
    }
}

// Releases just this object's share of the core; open streams keep theirs and go on working.
PulseSoundServer::~PulseSoundServer() = default;

bool PulseSoundServer::available()
{
    if (!core_->loop)
        return false;
    Core::Lock lock(*core_);
    return core_->ensureConnected();
}

std::vector<SoundSource> PulseSoundServer::sources()
{
    std::vector<SoundSource> list;
    if (!core_->loop)
        return list;
    Core::Lock lock(*core_);
    if (!core_->ensureConnected())
        return list;
    const bool done = core_->run(pa_context_get_source_info_list(
        core_->context,
        [](pa_context *, const pa_source_info *info, int eol, void *data) {
            if (eol != 0 || !info)
                return;
            // The strings are copied because `info` is valid only during the callback. A source
            // with a valid sink index in `monitor_of_sink` records what that sink plays.
            static_cast<std::vector<SoundSource> *>(data)->push_back(
                {info->index, fromUtf8(info->name), fromUtf8(info->description), info->monitor_of_sink != PA_INVALID_INDEX,
                 AudioFormat{int(info->sample_spec.rate), int(info->sample_spec.channels)}});
        },
        &list));
    // A partial list is thrown away, so the caller gets a complete list or an empty one.
    if (!done)
        list.clear();
    return list;
}

std::vector<SoundSink> PulseSoundServer::sinks()
{
    std::vector<SoundSink> list;
    if (!core_->loop)
        return list;
    Core::Lock lock(*core_);
    if (!core_->ensureConnected())
        return list;
    const bool done = core_->run(pa_context_get_sink_info_list(
        core_->context,
        [](pa_context *, const pa_sink_info *info, int eol, void *data) {
            // Skips the closing call, which has no entry.
            if (eol != 0 || !info)
                return;
            static_cast<std::vector<SoundSink> *>(data)->push_back(
                {info->index, fromUtf8(info->name), fromUtf8(info->description), fromUtf8(info->monitor_source_name)});
        },
        &list));
    if (!done)
        list.clear();
    return list;
}

namespace {

struct Defaults
{
    QString source;
    QString sink;
    // Tells an answer with empty names from no answer at all.
    bool read = false;
};

// Asks the server afresh and leaves the names stored in the core alone. Updating them here would
// make `onServerInfo` find no difference and miss notifying the listeners. The caller must have
// checked that the loop exists.
std::optional<Defaults> readDefaults(Core &core)
{
    Core::Lock lock(core);
    if (!core.loop || !core.ensureConnected())
        return std::nullopt;
    Defaults defaults;
    core.run(pa_context_get_server_info(
        core.context,
        [](pa_context *, const pa_server_info *info, void *data) {
            auto *d = static_cast<Defaults *>(data);
            if (!info)
                return;
            d->source = fromUtf8(info->default_source_name);
            d->sink = fromUtf8(info->default_sink_name);
            d->read = true;
        },
        &defaults));
    if (!defaults.read)
        return std::nullopt;
    return defaults;
}

} // namespace

std::optional<QString> PulseSoundServer::defaultSourceName()
{
    if (!core_->loop)
        return std::nullopt;
    const auto defaults = readDefaults(*core_);
    if (!defaults || defaults->source.isEmpty())
        return std::nullopt;
    return defaults->source;
}

std::optional<QString> PulseSoundServer::defaultSinkName()
{
    if (!core_->loop)
        return std::nullopt;
    const auto defaults = readDefaults(*core_);
    if (!defaults || defaults->sink.isEmpty())
        return std::nullopt;
    return defaults->sink;
}

std::unique_ptr<CaptureStream> PulseSoundServer::openCapture(const CaptureRequest &request, CaptureFailure *failure)
{
    if (!core_->loop) {
        if (failure)
            *failure = {CaptureFailure::Stage::Connect, PA_ERR_INTERNAL, fromUtf8(pa_strerror(PA_ERR_INTERNAL))};
        return nullptr;
    }
    // Declared before the lock, so on failure the lock is released first and the stream's
    // destructor then takes its own.
    auto stream = std::make_unique<PulseCaptureStream>(core_, request);
    Core::Lock lock(*core_);
    if (!stream->open(failure))
        return nullptr;
    return stream;
}

std::unique_ptr<PlaybackStream> PulseSoundServer::openPlayback(const PlaybackRequest &request, QString *error)
{
    if (!core_->loop) {
        if (error)
            *error = fromUtf8(pa_strerror(PA_ERR_INTERNAL));
        return nullptr;
    }
    auto stream = std::make_unique<PulsePlaybackStream>(core_, request);
    Core::Lock lock(*core_);
    if (!stream->open(error))
        return nullptr;
    return stream;
}

// The listener is stored before connecting, so it also hears the defaults found by a first
// connection. It stays registered when connecting fails and gets events once a later call
// connects.
int PulseSoundServer::subscribe(std::function<void(ServerEvent)> listener)
{
    if (!core_->loop)
        return 0;
    Core::Lock lock(*core_);
    const int token = core_->nextToken++;
    core_->listeners[token] = std::move(listener);
    core_->ensureConnected();
    return token;
}

void PulseSoundServer::unsubscribe(int token)
{
    if (!core_->loop)
        return;
    // Taking the lock waits for a callback in progress, so when this returns on another thread the
    // listener is not running and will not be called again.
    Core::Lock lock(*core_);
    core_->listeners.erase(token);
}
