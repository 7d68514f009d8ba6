#pragma once
#include "speech/audio_buffer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The user-facing text of a speech failure ("Speech recognition unavailable: "
// followed by the detail).
QString speechUnavailable(const QString &detail);

// A sample rate as the speech log lines print it: "16000.0", "44100.0",
// "22050.5".
QString sampleRateText(double hz);

// One result of an analyzer: the text recognised so far for one utterance
// (partial) or its settled text (final). `start` is in seconds from the first
// sample of the analyzer's input; it may be NaN when the engine cannot tell.
struct SpeechResult
{
    QString text;
    double start = 0;
    bool isFinal = false;
};

// The input of one analyzer: an unbounded queue of buffers. The writing end is
// used from the audio thread and never waits for the reader; everything written
// before the reader starts is kept for it.
class SpeechInput
{
public:
    // False (and the buffer dropped) once the input is finished.
    bool write(const AudioBuffer &buffer);
    // Ends the input: the reader gets what is queued, then the end.
    void finish();
    bool isFinished() const;
    qint64 queuedFrames() const;

    enum class Read { buffer, ended, empty };
    // Takes the next buffer, waiting at most `waitMs` for one.
    Read read(AudioBuffer &out, int waitMs);

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<AudioBuffer> queue_;
    qint64 queuedFrames_ = 0;
    bool finished_ = false;
};

// One on-device recogniser reading one input. Every callback runs on the main
// thread; none runs after cancelAndFinishNow().
class SpeechAnalyzer
{
public:
    struct Events
    {
        std::function<void(const SpeechResult &)> result;
        // The results are over: an empty text when the input ended normally,
        // else what went wrong. Called at most once.
        std::function<void(const QString &error)> ended;
    };

    virtual ~SpeechAnalyzer() = default;
    // Starts reading `input` in the background. `started` gets an empty text
    // once the analyzer runs, or the reason it could not start.
    virtual void start(std::shared_ptr<SpeechInput> input, Events events,
                       std::function<void(const QString &error)> started) = 0;
    // Decodes what is left of the (finished) input, delivers the last results
    // and ends.
    virtual void finalizeAndFinish() = 0;
    // Stops at once, delivering nothing more.
    virtual void cancelAndFinishNow() = 0;
};

// The recognition backend: which locales it knows, the audio it wants and its
// analyzers. Locales are BCP-47 identifiers ("en-US").
class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;
    virtual QStringList supportedLocales() const = 0;
    virtual QStringList installedLocales() const = 0;
    virtual std::optional<AudioFormat> bestAudioFormat(const QString &locale) const = 0;
    virtual std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const QString &locale) = 0;
    // What the user should do to get the model of `locale`.
    virtual QString installHint(const QString &locale) const = 0;
    // Loads the model of `locale` ahead and keeps it loaded, so that the next
    // analyzer of it starts without paying for the load. Blocks for as long
    // as the load takes: call it off the main thread. Returns why it failed,
    // empty on success; an engine with nothing to load ahead succeeds.
    virtual QString preload(const QString &locale)
    {
        (void)locale;
        return {};
    }

    // The engine the app hands in at launch; until then one that knows no
    // locale.
    static std::shared_ptr<SpeechEngine> shared();
    // Replaces the shared engine; nullptr goes back to the one that knows none.
    static void setShared(std::shared_ptr<SpeechEngine> engine);
};

// Waits on the main thread, on a monotonic clock. Tests swap in a clock they
// advance by hand.
class TranscriberClock
{
public:
    virtual ~TranscriberClock() = default;
    // Calls `fn` on the main thread once `seconds` have passed, unless
    // `context` is destroyed first.
    virtual void after(double seconds, QObject *context, std::function<void()> fn) = 0;

    static TranscriberClock &system();
};
