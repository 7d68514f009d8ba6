#pragma once
#include <QString>

#include <exception>

// The error of recording, thrown by the sources, the capture session and the
// transcriber. description() is the text the user sees.
class CaptureError : public std::exception
{
public:
    enum class Kind { MicUnavailable, SystemAudio, Speech, MicDenied };

    static CaptureError micUnavailable(const QString &detail) { return {Kind::MicUnavailable, detail}; }
    static CaptureError systemAudio(const QString &detail) { return {Kind::SystemAudio, detail}; }
    static CaptureError speech(const QString &detail) { return {Kind::Speech, detail}; }
    static CaptureError micDenied() { return {Kind::MicDenied, QString()}; }

    Kind kind() const { return kind_; }
    QString detail() const { return detail_; }
    QString description() const;
    const char *what() const noexcept override { return what_.constData(); }

private:
    CaptureError(Kind kind, const QString &detail);
    Kind kind_;
    QString detail_;
    QByteArray what_;
};
