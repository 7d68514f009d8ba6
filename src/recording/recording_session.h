#pragma once
#include "library/capture_record.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QString>

#include <functional>
#include <optional>

// What the app model needs of a running recording. CaptureSession is the real
// one; tests use a scripted fake.
class RecordingSession
{
public:
    virtual ~RecordingSession() = default;

    virtual CaptureRecord record() const = 0;
    virtual void setIsCall(bool isCall) = 0;
    virtual bool isCall() const { return false; }
    // The call detector names the app that carries a call being recorded.
    virtual void noteCallApp(const QString &name, const std::optional<QString> &bundleID)
    {
        Q_UNUSED(name);
        Q_UNUSED(bundleID);
    }
    // Opens the microphone (and system audio for meetings). `done` runs on the
    // main thread with nothing on success, or the error text the user sees.
    virtual void start(std::function<void(std::optional<QString> error)> done) = 0;
    // Stops timers and sources at once; safe to call twice.
    virtual void halt() = 0;
    // Finishes the transcribers, writes the transcript and starts packing the
    // audio; `done` runs on the main thread with the final record once the
    // capture's files are written (a file that could not be is logged). It
    // returns without waiting for the disk. Also works after a failed start.
    virtual void stop(std::function<void(const CaptureRecord &record)> done) = 0;
    // What the stop could not write (the audio, the end time, the
    // transcript), as a sentence for the user with the first reason; none
    // when everything was written. Asked once stop() has called `done`.
    virtual std::optional<QString> unsaved() const { return std::nullopt; }
    // Words of the final transcript lines.
    virtual int wordCount() const = 0;
    // The final transcript lines so far.
    virtual QList<TranscriptSegment> transcriptSoFar() const { return {}; }
    // The partial text of each speaker that is still being heard, "Me" first.
    virtual QStringList partialTexts() const { return {}; }

    // The recent input levels for a meter, oldest first, each 0…1.
    virtual QList<float> levels() const { return {}; }
    // The other side's system audio is recorded besides the microphone.
    virtual bool systemAudioActive() const { return false; }
    // Calls `changed` on the main thread whenever levels() or
    // systemAudioActive() change, for as long as `context` lives.
    virtual void watchMeter(QObject *context, std::function<void()> changed)
    {
        Q_UNUSED(context);
        Q_UNUSED(changed);
    }
};
