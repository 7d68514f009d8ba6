/*
 * Holds the wording of start failures and the stop signal, whose two sides meet under one mutex in
 * either order.
 */
#include "speech/dictation_types.h"

QString DictationError::description() const
{
    switch (kind) {
    case Kind::captureConfigurationFailed:
        return detail;
    case Kind::busy:
        return QStringLiteral("Dictation is already under way.");
    case Kind::captureDeviceUnavailable:
        return QStringLiteral("No microphone is available.");
    }
    return {};
}

void DictationCaptureStopSignal::requestStop()
{
    std::function<void()> stop;
    {
        std::lock_guard guard(lock_);
        requested_ = true;
        // Taking the action out under the lock gives it to one caller only. Running it after the
        // lock is released lets it use the signal again without deadlocking.
        stop = std::exchange(stopCapture_, {});
    }
    if (stop)
        stop();
}

bool DictationCaptureStopSignal::requested() const
{
    std::lock_guard guard(lock_);
    return requested_;
}

bool DictationCaptureStopSignal::link(std::function<void()> stopCapture)
{
    std::lock_guard guard(lock_);
    if (requested_)
        return false;
    stopCapture_ = std::move(stopCapture);
    return true;
}
