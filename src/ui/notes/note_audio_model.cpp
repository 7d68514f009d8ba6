/*
 * Keeps the recording side of one capture's note page up to date. A new capture ID, a library
 * change, a new host or the host's sessionChanged all lead to reload(), which reads the record and
 * the live session again and announces both. Levels and the source label are worked out from those
 * two on request, while meter callbacks only signal that they should be read again.
 */
#include "ui/notes/note_audio_model.h"

#include "library/context_library.h"
#include "ui/capture/capture_detail_model.h"
#include "ui/capture/playback.h"
#include "ui/notes/capture_note_model.h"

NoteAudioModel::NoteAudioModel(QObject *parent) : QObject(parent)
{
    connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, this, &NoteAudioModel::reload);
    follow();
}

NotesHost *NoteAudioModel::host() const
{
    return host_ ? host_.data() : NotesHost::current();
}

void NoteAudioModel::setHost(NotesHost *host)
{
    host_ = host;
    follow();
    reload();
}

void NoteAudioModel::follow()
{
    // The old link goes first, so a replaced host no longer triggers reload().
    disconnect(hostLink_);
    if (NotesHost *h = host())
        hostLink_ = connect(h, &NotesHost::sessionChanged, this, &NoteAudioModel::reload);
}

void NoteAudioModel::setCaptureID(const QString &id)
{
    if (id == captureID_)
        return;
    captureID_ = id;
    reload();
}

void NoteAudioModel::reload()
{
    record_ = captureID_.isEmpty() ? std::nullopt : ContextLibrary::shared().record(captureID_);
    RecordingSession *now = NoteFacts::of(captureID_, host()).live;
    // The watcher is replaced only when the session differs, so the frequent reloads during one
    // recording keep the same meter subscription.
    if (now != live_) {
        delete meterWatch_;
        live_ = now;
        if (live_) {
            meterWatch_ = new QObject(this);
            live_->watchMeter(meterWatch_, [this] { emit meterChanged(); });
        }
    }
    hasAudio_ = record_ && !Playback::audioFiles(*record_).isEmpty();
    emit changed();
    // The levels and the source label notify through this signal, and both can change with the
    // record or session without a meter callback.
    emit meterChanged();
}

QList<float> NoteAudioModel::levels() const
{
    return live_ ? CaptureNoteModel::recentLevels(live_->levels()) : QList<float>{};
}

QVariantList NoteAudioModel::levelList() const
{
    QVariantList list;
    for (float level : levels())
        list << double(level);
    return list;
}

QString NoteAudioModel::sourceLabel() const
{
    if (!record_)
        return {};
    return sourceLabel(record_->meta, live_ && live_->systemAudioActive());
}

QString NoteAudioModel::sourceLabel(const CaptureMeta &meta, bool systemAudioActive)
{
    // Either sign is enough: sources listing "system" give "Mic + system audio" even when nothing
    // is being recorded.
    const bool system = systemAudioActive || meta.sources.contains(QStringLiteral("system"));
    return (system ? QStringLiteral("Mic + system audio") : QStringLiteral("Mic only"))
           + QStringLiteral(" \u00b7 on this computer");
}

QString NoteAudioModel::mainHelp(bool open, bool live)
{
    if (open)
        return QStringLiteral("Hide the transcript");
    return live ? QStringLiteral("Live transcript") : QStringLiteral("Transcript and playback");
}

QString NoteAudioModel::stopHelp(CaptureKind kind)
{
    return kind == CaptureKind::meeting ? QStringLiteral("Stop recording and enhance your notes")
                                        : QStringLiteral("Stop recording");
}

void NoteAudioModel::copyTranscript()
{
    if (!CapturePageHooks::shared().copy)
        return;
    // The hook is looked up again when the text arrives, because the worker finishes later and the
    // hook may have been cleared by then. The check above merely spares making a text nobody would
    // take.
    const auto put = [](const QString &text) {
        if (const auto &copy = CapturePageHooks::shared().copy)
            copy(text);
    };
    // Without a record the hook still runs, with an empty text.
    if (!record_)
        put(QString());
    else
        CaptureNoteModel::transcriptTextOf(*record_, live_, this, put);
}

void NoteAudioModel::copyConsentLine() const
{
    if (const auto &copy = CapturePageHooks::shared().copy)
        copy(CaptureDetailModel::consentLine);
}

void NoteAudioModel::stopRecording() const
{
    // Without a host this does nothing.
    if (NotesHost *h = host())
        h->stopCapture();
}
