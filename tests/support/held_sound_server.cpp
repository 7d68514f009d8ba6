/*
 * Puts a gate in front of an in-memory sound server: each server call passes gate() and then
 * forwards to inner. Off the main thread the gate blocks while held_ is set; on it, the call is
 * noted and goes straight through. Opened streams are wrapped so that closing them takes the same
 * path. The mutex guards the gate's own state and is free again before inner is called.
 */
#include "held_sound_server.h"

#include "speech/sound_work.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

HeldSoundServer::~HeldSoundServer()
{
    // Opens the gate first, or waitForDone() would sit until the held calls time out.
    release();
    // Streams let go of on the sound work's threads close through this server.
    SoundWork::pool().waitForDone();
    const QStringList calls = mainThreadCalls();
    if (!calls.isEmpty() && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(QStringLiteral("sound server called on the main thread: ") + calls.join(", ")),
                     __FILE__, __LINE__);
}

void HeldSoundServer::hold()
{
    std::lock_guard lock(mutex_);
    held_ = true;
}

void HeldSoundServer::release()
{
    {
        // The flag changes under the lock so that a waiter cannot miss it between its check and
        // its sleep.
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    opened_.notify_all();
}

int HeldSoundServer::waiting() const
{
    std::lock_guard lock(mutex_);
    return waiting_;
}

QStringList HeldSoundServer::mainThreadCalls() const
{
    std::lock_guard lock(mutex_);
    return mainThreadCalls_;
}

QStringList HeldSoundServer::unreleased() const
{
    std::lock_guard lock(mutex_);
    return unreleased_;
}

void HeldSoundServer::gate(const char *call)
{
    std::unique_lock lock(mutex_);
    // Without an application object there is no main thread to compare with, and the call is
    // treated like a worker's.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        mainThreadCalls_ << QString::fromLatin1(call);
        return;
    }
    // With the gate open the wait below returns without dropping the mutex, so waiting() sees only
    // calls that are really held.
    ++waiting_;
    // Only a test that hangs waits this long: the main thread waits for
    // this call and so cannot release it.
    if (!opened_.wait_for(lock, std::chrono::seconds(30), [this] { return !held_; }))
        unreleased_ << QString::fromLatin1(call);
    --waiting_;
}

bool HeldSoundServer::available()
{
    gate("available");
    return inner.available();
}

std::vector<SoundSource> HeldSoundServer::sources()
{
    gate("sources");
    return inner.sources();
}

std::vector<SoundSink> HeldSoundServer::sinks()
{
    gate("sinks");
    return inner.sinks();
}

std::optional<QString> HeldSoundServer::defaultSourceName()
{
    gate("defaultSourceName");
    return inner.defaultSourceName();
}

std::optional<QString> HeldSoundServer::defaultSinkName()
{
    gate("defaultSinkName");
    return inner.defaultSinkName();
}

// Closing a stream waits for a real server as well.
class HeldSoundServer::HeldStream : public CaptureStream
{
public:
    HeldStream(HeldSoundServer &server, std::unique_ptr<CaptureStream> stream)
        : server_(server), stream_(std::move(stream))
    {
    }
    ~HeldStream() override
    {
        // Comes before the inner stream is destroyed, so while a close is held the inner server
        // still lists the stream.
        server_.gate("closeCapture");
        stream_.reset();
    }
    AudioFormat format() const override { return stream_->format(); }
    QString source() const override { return stream_->source(); }

private:
    HeldSoundServer &server_;
    std::unique_ptr<CaptureStream> stream_;
};

std::unique_ptr<CaptureStream> HeldSoundServer::openCapture(const CaptureRequest &request, CaptureFailure *failure)
{
    gate("openCapture");
    std::unique_ptr<CaptureStream> stream = inner.openCapture(request, failure);
    // On failure inner has already had the chance to fill in the reason, and null is passed on
    // unwrapped.
    if (!stream)
        return nullptr;
    return std::make_unique<HeldStream>(*this, std::move(stream));
}

// A playback stream's place and its close wait for a real server too.
class HeldSoundServer::HeldPlayback : public PlaybackStream
{
public:
    HeldPlayback(HeldSoundServer &server, std::unique_ptr<PlaybackStream> stream)
        : server_(server), stream_(std::move(stream))
    {
    }
    ~HeldPlayback() override
    {
        server_.gate("closePlayback");
        stream_.reset();
    }
    qint64 playedFrames() override
    {
        server_.gate("playedFrames");
        return stream_->playedFrames();
    }

private:
    HeldSoundServer &server_;
    std::unique_ptr<PlaybackStream> stream_;
};

std::unique_ptr<PlaybackStream> HeldSoundServer::openPlayback(const PlaybackRequest &request, QString *error)
{
    gate("openPlayback");
    std::unique_ptr<PlaybackStream> stream = inner.openPlayback(request, error);
    if (!stream)
        return nullptr;
    return std::make_unique<HeldPlayback>(*this, std::move(stream));
}

int HeldSoundServer::subscribe(std::function<void(ServerEvent)> listener)
{
    // The listener goes to inner unwrapped, so once subscribed it gets notices even while the
    // server is held.
    gate("subscribe");
    return inner.subscribe(std::move(listener));
}

// A real server's notices are let go of under the lock its thread holds
// while it hands on a buffer.
void HeldSoundServer::unsubscribe(int token)
{
    // While this is held the token is still registered, and its listener can still be called.
    gate("unsubscribe");
    inner.unsubscribe(token);
}
