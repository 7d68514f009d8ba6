#pragma once
#include "library/capture_record.h"
#include "ui/capture/notes_host.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

// The recording side of a meeting's note page, shared by the transcript card
// and the audio capsule: whether this capture is being recorded, its newest
// input levels and sources, whether audio was kept, and the copy and stop
// actions. Follows the host's recording and the library as they change.
class NoteAudioModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString captureID READ captureID WRITE setCaptureID NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(QObject *session READ sessionObject NOTIFY changed)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    Q_PROPERTY(bool isMeeting READ isMeeting NOTIFY changed)
    Q_PROPERTY(bool hasAudio READ hasAudio NOTIFY changed)
    Q_PROPERTY(QVariantList levels READ levelList NOTIFY meterChanged)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY meterChanged)
    Q_PROPERTY(QString stopHelp READ stopHelpText NOTIFY changed)
public:
    explicit NoteAudioModel(QObject *parent = nullptr);

    // Tests: a host of their own (unset: the app's).
    void setHost(NotesHost *host);

    const QString &captureID() const { return captureID_; }
    void setCaptureID(const QString &id);
    bool live() const { return live_ != nullptr; }
    QObject *sessionObject() const { return dynamic_cast<QObject *>(live_); }
    QString folder() const { return record_ ? record_->folder : QString(); }
    bool isMeeting() const { return record_ && record_->meta.kind == CaptureKind::meeting; }
    bool hasAudio() const { return hasAudio_; }
    QList<float> levels() const;
    QVariantList levelList() const;
    QString sourceLabel() const;
    QString stopHelpText() const { return stopHelp(record_ ? record_->meta.kind : CaptureKind::meeting); }
    Q_INVOKABLE QString helpFor(bool open, bool live) const { return mainHelp(open, live); }

    // The transcript as plain text on the clipboard (the live lines while
    // recording), once made on a worker.
    Q_INVOKABLE void copyTranscript();
    // The line telling the others that notes are being taken, on the clipboard.
    Q_INVOKABLE void copyConsentLine() const;
    Q_INVOKABLE void stopRecording() const;

    // "Mic + system audio" when the other side is heard (or was asked for),
    // else "Mic only", and where it all stays.
    static QString sourceLabel(const CaptureMeta &meta, bool systemAudioActive);
    // The capsule's help: what its main button does now.
    static QString mainHelp(bool open, bool live);
    static QString stopHelp(CaptureKind kind);

signals:
    void changed();
    void meterChanged();

private:
    NotesHost *host() const;
    void follow();
    void reload();

    QString captureID_;
    std::optional<CaptureRecord> record_;
    RecordingSession *live_ = nullptr;
    bool hasAudio_ = false;
    QPointer<NotesHost> host_;
    QPointer<QObject> meterWatch_;  // lives as long as the watched recording does
    QMetaObject::Connection hostLink_;
};
