/*
 * Simulates a sound server in memory: a test sets the devices, pushes captured buffers in and
 * pulls played samples out. Callers own the open streams, while the server keeps raw pointers that
 * each stream's destructor removes under the server's mutex. Stream and listener callbacks run on
 * the calling thread with that mutex held. Captures can be made to fail by reachability or a
 * failure count, playback by a flag of its own.
 */
#include "memory_sound_server.h"

#include "speech/sound_work.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

// Keeps the whole request, callbacks included, for play() and sendStreamEvent() to use. It must
// not outlive the server, whose mutex and list its destructor touches.
class MemorySoundServer::Stream : public CaptureStream
{
public:
    Stream(MemorySoundServer *server, CaptureRequest request, AudioFormat format)
        : server_(server), request_(std::move(request)), format_(format)
    {
    }
    ~Stream() override
    {
        // Closing waits here for a play() or sendStreamEvent() in progress on another thread, so
        // no callback comes once the destructor has returned.
        std::lock_guard lock(server_->mutex_);
        std::erase(server_->streams_, this);
    }
    AudioFormat format() const override { return format_; }
    QString source() const override { return request_.source; }

    MemorySoundServer *server_;
    CaptureRequest request_;
    AudioFormat format_;
};

class MemorySoundServer::Output : public PlaybackStream
{
public:
    Output(MemorySoundServer *server, PlaybackRequest request) : server_(server), request_(std::move(request)) {}
    ~Output() override
    {
        // Waits out an advance() on another thread, which may be inside this stream's fill
        // callback.
        std::lock_guard lock(server_->mutex_);
        std::erase(server_->outputs_, this);
    }
    qint64 playedFrames() override
    {
        std::lock_guard lock(server_->mutex_);
        return played_;
    }

    MemorySoundServer *server_;
    PlaybackRequest request_;
    // Counts frames, not samples, and silence as well as filled audio.
    qint64 played_ = 0;
};

MemorySoundServer::~MemorySoundServer()
{
    // Tasks in the pool may still hold streams that unregister here, so they finish while the
    // members exist.
    SoundWork::pool().waitForDone();
    // Delivers queued events now, while the server is still there. sendPostedEvents() has to run
    // on the thread the receivers live in, hence the check.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::sendPostedEvents();
}

std::unique_ptr<PlaybackStream> MemorySoundServer::openPlayback(const PlaybackRequest &request, QString *error)
{
    std::lock_guard lock(mutex_);
    // Refused opens are not counted in playbackOpens(). setReachable(false) has no effect on
    // playback; only this flag does.
    if (failPlayback_) {
        if (error)
            *error = QStringLiteral("Connection refused");
        return nullptr;
    }
    ++playbackOpens_;
    auto output = std::make_unique<Output>(this, request);
    outputs_.push_back(output.get());
    return output;
}

// Returns one interleaved buffer per open output, in the order they were opened. At 48000 Hz with
// two channels, 0.01 s gives 480 frames, or 960 samples.
std::vector<std::vector<float>> MemorySoundServer::advance(double seconds)
{
    std::lock_guard lock(mutex_);  // held so that no stream goes away mid-call
    std::vector<std::vector<float>> heard;
    for (Output *output : outputs_) {
        const AudioFormat format = output->request_.format;
        const size_t frames = size_t(std::llround(seconds * format.sampleRate));
        std::vector<float> samples(frames * size_t(format.channels), 0.0f);
        size_t done = 0;
        // Asks for at most 1024 frames at a time: 2500 frames become requests for 1024, 1024 and
        // 452.
        while (done < frames) {
            const size_t asked = std::min<size_t>(frames - done, 1024);
            const size_t got = output->request_.fill ? output->request_.fill(samples.data() + done * size_t(format.channels), asked) : 0;
            // Steps by what was asked, so the loop ends even if fill keeps returning 0, and a
            // short fill leaves its gap inside its own block.
            done += asked;  // what was not filled stays silent
            Q_UNUSED(got);
        }
        output->played_ += qint64(frames);
        heard.push_back(std::move(samples));
    }
    return heard;
}

int MemorySoundServer::playbackStreams() const
{
    std::lock_guard lock(mutex_);
    return int(outputs_.size());
}

int MemorySoundServer::playbackOpens() const
{
    std::lock_guard lock(mutex_);
    return playbackOpens_;
}

void MemorySoundServer::failPlaybackOpens(bool fail)
{
    std::lock_guard lock(mutex_);
    failPlayback_ = fail;
}

void MemorySoundServer::setSources(std::vector<SoundSource> sources)
{
    {
        std::lock_guard lock(mutex_);
        sources_ = std::move(sources);
    }
    // Sent once the block above has let go of the mutex, as notify() takes it itself.
    notify(ServerEvent::SourcesChanged);
}

void MemorySoundServer::setSinks(std::vector<SoundSink> sinks)
{
    {
        std::lock_guard lock(mutex_);
        sinks_ = std::move(sinks);
    }
    notify(ServerEvent::SinksChanged);
}

void MemorySoundServer::setDefaultSource(std::optional<QString> name)
{
    {
        std::lock_guard lock(mutex_);
        // Setting the same name again sends no notice, unlike setSources() and setSinks(), which
        // notify each time.
        if (defaultSource_ == name)
            return;
        defaultSource_ = std::move(name);
    }
    notify(ServerEvent::DefaultSourceChanged);
}

void MemorySoundServer::setDefaultSink(std::optional<QString> name)
{
    {
        std::lock_guard lock(mutex_);
        if (defaultSink_ == name)
            return;
        defaultSink_ = std::move(name);
    }
    notify(ServerEvent::DefaultSinkChanged);
}

void MemorySoundServer::setReachable(bool reachable)
{
    std::lock_guard lock(mutex_);
    // Sends no notice and leaves open streams alone. The stored devices are kept and show up again
    // when this turns true.
    reachable_ = reachable;
}

void MemorySoundServer::failOpens(int count, CaptureFailure failure)
{
    std::lock_guard lock(mutex_);
    // 2 fails two opens, 0 turns the failures off, and a negative count never runs out.
    failuresLeft_ = count;
    failure_ = std::move(failure);
}

int MemorySoundServer::play(const QString &source, const AudioBuffer &buffer)
{
    std::lock_guard lock(mutex_);  // held so that no stream goes away mid-call
    int count = 0;
    for (Stream *stream : streams_) {
        if (stream->request_.source == source && stream->request_.onBuffer) {
            // Handed over as it is, with no conversion to the stream's own format.
            stream->request_.onBuffer(buffer);
            ++count;
        }
    }
    return count;
}

void MemorySoundServer::sendStreamEvent(const QString &source, StreamEvent event)
{
    std::lock_guard lock(mutex_);
    for (Stream *stream : streams_)
        if (stream->request_.source == source && stream->request_.onEvent)
            stream->request_.onEvent(event);
}

int MemorySoundServer::openAttempts() const
{
    std::lock_guard lock(mutex_);
    return int(openTimes_.size());
}

std::vector<MemorySoundServer::Clock::time_point> MemorySoundServer::openTimes() const
{
    std::lock_guard lock(mutex_);
    return openTimes_;
}

QStringList MemorySoundServer::liveStreams() const
{
    std::lock_guard lock(mutex_);
    QStringList list;
    for (Stream *stream : streams_)
        list << stream->request_.source;
    return list;
}

QStringList MemorySoundServer::streamNames() const
{
    std::lock_guard lock(mutex_);
    QStringList list;
    for (Stream *stream : streams_)
        list << stream->request_.streamName;
    return list;
}

int MemorySoundServer::listenerCount() const
{
    std::lock_guard lock(mutex_);
    return int(listeners_.size());
}

bool MemorySoundServer::available()
{
    std::lock_guard lock(mutex_);
    return reachable_;
}

std::vector<SoundSource> MemorySoundServer::sources()
{
    std::lock_guard lock(mutex_);
    return reachable_ ? sources_ : std::vector<SoundSource>{};
}

std::vector<SoundSink> MemorySoundServer::sinks()
{
    std::lock_guard lock(mutex_);
    return reachable_ ? sinks_ : std::vector<SoundSink>{};
}

std::optional<QString> MemorySoundServer::defaultSourceName()
{
    std::lock_guard lock(mutex_);
    return reachable_ ? defaultSource_ : std::nullopt;
}

std::optional<QString> MemorySoundServer::defaultSinkName()
{
    std::lock_guard lock(mutex_);
    return reachable_ ? defaultSink_ : std::nullopt;
}

std::unique_ptr<CaptureStream> MemorySoundServer::openCapture(const CaptureRequest &request, CaptureFailure *failure)
{
    std::lock_guard lock(mutex_);
    // Recorded ahead of the checks, so refused attempts show in openAttempts() and openTimes()
    // too.
    openTimes_.push_back(Clock::now());
    auto fail = [&](CaptureFailure f) {
        if (failure)
            *failure = std::move(f);
        return nullptr;
    };
    if (!reachable_)
        return fail({CaptureFailure::Stage::Connect, 6, QStringLiteral("Connection refused")});
    // Opens refused as unreachable have returned above and do not use up the count.
    if (failuresLeft_ != 0) {
        if (failuresLeft_ > 0)
            --failuresLeft_;
        return fail(failure_);
    }
    const auto source = std::find_if(sources_.begin(), sources_.end(), [&](const SoundSource &s) { return s.name == request.source; });
    if (source == sources_.end())
        return fail({CaptureFailure::Stage::Format, 5, QStringLiteral("No such entity")});
    // A format in the request wins over the source's own.
    auto stream = std::make_unique<Stream>(this, request, request.format.value_or(source->format));
    streams_.push_back(stream.get());
    return stream;
}

int MemorySoundServer::subscribe(std::function<void(ServerEvent)> listener)
{
    std::lock_guard lock(mutex_);
    // Each subscription gets a new number, so unsubscribing an old token twice cannot remove a
    // later listener.
    const int token = nextToken_++;
    listeners_.emplace_back(token, std::move(listener));
    return token;
}

void MemorySoundServer::unsubscribe(int token)
{
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const auto &entry) { return entry.first == token; });
}

void MemorySoundServer::notify(ServerEvent event)
{
    std::lock_guard lock(mutex_);
    // The event goes to the listeners present at this point. As the mutex stays held for the whole
    // round, an unsubscribe() on another thread returns only after it, and its listener is not
    // called again.
    const auto copy = listeners_;
    for (const auto &[token, listener] : copy)
        if (listener)
            listener(event);
}
