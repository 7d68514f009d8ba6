#pragma once
#include "assistants/meeting_prep.h"
#include "library/capture_record.h"
#include "ui/capture/notes_host.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <optional>

// One attendee of a prep capture as its chip shows it.
struct PrepAttendee
{
    QString entry;  // as stored: a name or an e-mail address
    QString name;   // the memory person's name when known, else the entry
    QString help;
    std::optional<QString> personID;  // the person page a click opens
    bool operator==(const PrepAttendee &) const = default;
};

// The Library page of a meeting-prep capture: what the meeting is and when,
// who attends, the brief, and whether a recording can be started from it.
// Read-only but for starting that recording.
class PrepDetailModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString captureID READ captureID WRITE setCaptureID NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QVariantList attendees READ attendeeMaps NOTIFY changed)
    Q_PROPERTY(QString brief READ brief NOTIFY changed)
    Q_PROPERTY(bool canRecord READ canRecord NOTIFY changed)
public:
    using PersonLookup = std::function<std::optional<MemoryEntity>(const PrepEvent::Attendee &)>;

    explicit PrepDetailModel(QObject *parent = nullptr);

    // Tests: a host and a person lookup of their own (unset: the app's and
    // the memory's person pages).
    void setHost(NotesHost *host);
    PersonLookup personLookup;

    const QString &captureID() const { return captureID_; }
    void setCaptureID(const QString &id);
    QString title() const { return record_ ? record_->meta.title : QString(); }
    QString subtitle() const;
    QList<PrepAttendee> attendees() const;
    QVariantList attendeeMaps() const;
    // The "prep" hand-off; empty while there is none.
    const QString &brief() const { return brief_; }
    // Nothing is being recorded.
    bool canRecord() const;

    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void openAttendee(int index);
    Q_INVOKABLE void reload();

    // When, for how long, and (while ahead) how soon.
    static QString subtitle(const CaptureMeta &meta, const QDateTime &now, const QLocale &locale = QLocale());
    // An entry with an at sign is looked up as an address, any other as a name.
    static PrepAttendee attendee(const QString &entry, const PersonLookup &person);

signals:
    void changed();

private:
    NotesHost *host() const;
    void follow();

    QString captureID_;
    std::optional<CaptureRecord> record_;
    QString brief_;
    QPointer<NotesHost> host_;
    QMetaObject::Connection hostLink_;
};
