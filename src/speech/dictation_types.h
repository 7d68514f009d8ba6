#pragma once
#include <QString>

#include <functional>
#include <mutex>

// Why a dictation session could not start.
struct DictationError
{
    enum class Kind {
        captureConfigurationFailed,  // the microphone could not be set up or started; `detail` says how
        busy,                        // another session is under way
        captureDeviceUnavailable,    // there is no microphone at all
    };
    Kind kind = Kind::busy;
    QString detail;

    // What the user reads after "Couldn’t start dictation: ".
    QString description() const;
    bool operator==(const DictationError &) const = default;
};

// The end of a session: its transcript and, when one was asked for and
// written, the recovery recording.
struct TranscriptionResult
{
    QString transcript;
    QString audioFile;  // empty = none
};

// The one-shot signal with which the caller stops the microphone the moment
// the user lets go, even while the engine is still starting the session.
// requestStop() may be called from any thread, any number of times; the stop
// action runs at most once, outside the signal's mutex.
class DictationCaptureStopSignal
{
public:
    void requestStop();
    bool requested() const;

    // The engine's side: installs the action that stops the capture, unless
    // the signal was fired already (then false, and nothing is kept).
    bool link(std::function<void()> stopCapture);

private:
    mutable std::mutex lock_;
    bool requested_ = false;
    std::function<void()> stopCapture_;
};
