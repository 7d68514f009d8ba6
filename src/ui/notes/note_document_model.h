#pragma once
#include "agents/action_items.h"
#include "library/capture_record.h"
#include "ui/notes/note_draft.h"
#include "ui/capture/notes_host.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

// The page of the meeting-notes window for one capture: its facts as chips,
// the "Next" section after the meeting (engine chips, Ask, and the user's
// action items to Reminders) and the status line under the notes.
class NoteDocumentModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString captureID READ captureID WRITE setCaptureID NOTIFY captureIDChanged)
    Q_PROPERTY(bool found READ found NOTIFY recordChanged)
    Q_PROPERTY(QString title READ title NOTIFY recordChanged)
    Q_PROPERTY(NoteDraft *draft READ draft NOTIFY captureIDChanged)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY recordChanged)
    Q_PROPERTY(bool showNext READ showNext NOTIFY changed)
    Q_PROPERTY(QVariantList chipEngines READ chipEngineList NOTIFY changed)
    Q_PROPERTY(bool showReminders READ showReminders NOTIFY changed)
    Q_PROPERTY(QString remindersTitle READ remindersTitle NOTIFY changed)
    Q_PROPERTY(bool remindersEnabled READ remindersEnabled NOTIFY changed)
    Q_PROPERTY(QString remindersIcon READ remindersIcon NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
public:
    explicit NoteDocumentModel(QObject *parent = nullptr);

    const QString &captureID() const { return captureID_; }
    void setCaptureID(const QString &id);
    void setHost(NotesHost *host);
    bool found() const { return record_.has_value(); }
    QString title() const { return record_ ? record_->meta.title : QString(); }
    NoteDraft *draft() const;

    // {symbol, icon (an app icon token, or empty), text}
    QVariantList chips() const { return chips_; }
    static QVariantList chipsOf(const CaptureMeta &meta, const QDate &today = QDate::currentDate());

    bool showNext() const;
    bool live() const { return facts_.live != nullptr; }
    // The engines offered as chips on this capture, in display order.
    QList<Engine> chipEngines() const;
    QVariantList chipEngineList() const;  // {id, name, description}
    QList<ActionItem> items() const;       // the user's own action items
    bool showReminders() const;
    QString remindersTitle() const;
    bool remindersEnabled() const;
    QString remindersIcon() const;
    QString footer() const;

    Q_INVOKABLE void openInLibrary();
    Q_INVOKABLE void openAsk();
    Q_INVOKABLE void runEngine(const QString &engineID);
    // Sends the items to Reminders in the background; the button is disabled
    // from the press until the page goes.
    Q_INVOKABLE void sendToReminders();
    Q_INVOKABLE void reload();

signals:
    void captureIDChanged();
    // The capture's record changed on disk or was found (a new title, the
    // end of the meeting).
    void recordChanged();
    void changed();
    void remindersDone();

private:
    NotesHost *host() const;
    void follow();
    void takeRecord();

    QString captureID_;
    std::optional<CaptureRecord> record_;
    QVariantList chips_;
    NoteFacts facts_;
    QPointer<NotesHost> host_;
    QList<QMetaObject::Connection> followed_;
    QPointer<NoteDraft> draft_;
    std::optional<QString> reminders_;
    bool exporting_ = false;
};
