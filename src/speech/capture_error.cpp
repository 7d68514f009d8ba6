/*
 * Turns the kind of a recording error and its detail into the sentence shown to the user.
 */
#include "speech/capture_error.h"

CaptureError::CaptureError(Kind kind, const QString &detail) : kind_(kind), detail_(detail)
{
    // Encoded up front because what() returns a pointer into these bytes, which must live as long
    // as the exception.
    what_ = description().toUtf8();
}

QString CaptureError::description() const
{
    switch (kind_) {
    case Kind::MicUnavailable:
        return QStringLiteral("Couldn't start the microphone: ") + detail_;
    case Kind::SystemAudio:
        return QStringLiteral("System audio unavailable: ") + detail_;
    case Kind::Speech:
        return QStringLiteral("Speech recognition unavailable: ") + detail_;
    case Kind::MicDenied:
        return QStringLiteral("Corvalint Bar needs the microphone. Allow it in Settings → Privacy.");
    }
    return detail_;
}
