#pragma once
#include "speech/audio_buffer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The sound server as the recording sees it: the sources and sinks it has, its
// defaults, capture streams from a named source, and change notices. The real
// backend talks to PulseAudio (PipeWire desktops serve the same protocol); an
// in-memory one stands in for it in tests.
//
// Every call may wait for the server (seconds when it is slow or gone, and
// unsubscribe() or a playback's place while the server's thread hands on a
// buffer): none is made on the main thread, nor is a stream closed there;
// SoundWork runs them.
//
// Callbacks (buffers, stream events, server events) run on the server's own
// thread. They must return quickly and must not call back into the server;
// hand work to another thread instead.

struct SoundSource
{
    quint32 index = 0;
    QString name;         // stable identifier, e.g. "alsa_input.usb-…"
    QString description;  // what a person reads, e.g. "USB Headset"
    bool isMonitor = false;  // records what a sink plays
    AudioFormat format;   // the source's own rate and channel count
};

struct SoundSink
{
    quint32 index = 0;
    QString name;
    QString description;
    QString monitorSource;  // name of the source that records what it plays
};

// What happened to an open capture stream.
enum class StreamEvent {
    Moved,      // now records from another source
    Suspended,  // its source was suspended
    Failed,     // the server ended it
};

// Changes of the server's configuration.
enum class ServerEvent {
    DefaultSourceChanged,
    DefaultSinkChanged,
    SourcesChanged,  // a source appeared or went away
    SinksChanged,
};

struct CaptureRequest
{
    QString source;       // source name
    QString streamName;   // the name the stream carries in mixers
    // The sample format to deliver (float samples, interleaved); empty means
    // the source's own rate and channel count, and the server converts nothing.
    std::optional<AudioFormat> format;
    int framesPerBuffer = 4096;  // every delivered buffer holds this many frames
    std::function<void(const AudioBuffer &)> onBuffer;  // valid during the call only
    std::function<void(StreamEvent)> onEvent;
};

// Why a capture stream could not be opened.
struct CaptureFailure
{
    enum class Stage {
        Format,   // the source's format could not be read (no such source)
        Create,   // the stream could not be made
        Connect,  // the server refused to record from the source
    };
    Stage stage = Stage::Connect;
    int status = 0;    // the server's error number
    QString message;   // the server's error text
};

// An open capture stream. Destroying it disconnects it; no callback of it runs
// once the destructor has returned.
class CaptureStream
{
public:
    virtual ~CaptureStream() = default;
    virtual AudioFormat format() const = 0;
    virtual QString source() const = 0;
};

// A playback stream to the default output. The server pulls audio through
// `fill` on its own thread: the callback writes up to `frames` frames into
// `out` and returns how many it wrote; the rest is played as silence.
struct PlaybackRequest
{
    QString streamName;
    AudioFormat format;
    std::function<size_t(float *out, size_t frames)> fill;
};

// An open playback stream, playing from the moment it opens. Destroying it
// stops it at once and drops what it still holds; no callback of it runs
// once the destructor has returned.
class PlaybackStream
{
public:
    virtual ~PlaybackStream() = default;
    // Frames of the stream the listener has heard so far: the stream's time
    // less the output's latency. Starts at 0 and never goes back.
    virtual qint64 playedFrames() = 0;
};

class SoundServer
{
public:
    virtual ~SoundServer() = default;

    // The process-wide server the app hands in at launch; until then one
    // that is never available and has no sources.
    static SoundServer &shared();
    // The server is never destroyed: streams may still be closing while the
    // process exits.
    static void setShared(SoundServer *server);

    // True when the server can be reached now.
    virtual bool available() = 0;
    // Every source, monitors included, in the server's order; empty when the
    // list cannot be read.
    virtual std::vector<SoundSource> sources() = 0;
    virtual std::vector<SoundSink> sinks() = 0;
    virtual std::optional<QString> defaultSourceName() = 0;
    virtual std::optional<QString> defaultSinkName() = 0;

    // Opens a capture stream and waits until it records; on failure returns
    // nothing and fills `failure`.
    virtual std::unique_ptr<CaptureStream> openCapture(const CaptureRequest &request, CaptureFailure *failure) = 0;

    // Opens a playback stream on the default output; on failure returns
    // nothing and fills `error`.
    virtual std::unique_ptr<PlaybackStream> openPlayback(const PlaybackRequest &request, QString *error) = 0;

    // Registers a listener for configuration changes; returns its token. After
    // unsubscribe() returns, the listener is not called again.
    virtual int subscribe(std::function<void(ServerEvent)> listener) = 0;
    virtual void unsubscribe(int token) = 0;
};
