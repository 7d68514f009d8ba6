#pragma once
#include "agents/action_items.h"
#include "agents/event_draft.h"
#include "library/capture_record.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

// The hand-off row under one section of an engine's result: which hand-offs
// the section offers (mail, reminders, calendar, a work app), the sheet open
// over the page, the short confirmation (flash) and the newest run made from
// the section. Recomputed from the section on every read.
class ActionBarModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString sectionTitle READ sectionTitle WRITE setSectionTitle NOTIFY changed)
    Q_PROPERTY(QString sectionBody READ sectionBody WRITE setSectionBody NOTIFY changed)
    Q_PROPERTY(QString captureID READ captureID WRITE setCaptureID NOTIFY changed)
    Q_PROPERTY(bool showsMail READ showsMail NOTIFY changed)
    Q_PROPERTY(bool showsReminders READ showsReminders NOTIFY changed)
    Q_PROPERTY(bool showsCalendar READ showsCalendar NOTIFY changed)
    Q_PROPERTY(QString mailIcon READ mailIcon CONSTANT)
    Q_PROPERTY(QString mailTitle READ mailTitle NOTIFY changed)
    Q_PROPERTY(QString remindersIcon READ remindersIcon CONSTANT)
    Q_PROPERTY(QString calendarIcon READ calendarIcon CONSTANT)
    Q_PROPERTY(QVariantList featured READ featured NOTIFY changed)
    Q_PROPERTY(QVariantList others READ others NOTIFY changed)
    Q_PROPERTY(QStringList menuNotes READ menuNotes NOTIFY changed)
    Q_PROPERTY(QString flash READ flash NOTIFY changed)
    Q_PROPERTY(bool flashFailed READ flashFailed NOTIFY changed)
    Q_PROPERTY(QString latestRunID READ latestRunID NOTIFY changed)
    Q_PROPERTY(QString sheetKind READ sheetKind NOTIFY changed)
    Q_PROPERTY(QObject *sheet READ sheet NOTIFY changed)

public:
    explicit ActionBarModel(QObject *parent = nullptr);

    // How long a flash stays (tests shorten it).
    int flashMs = 4000;

    QString sectionTitle() const { return sectionTitle_; }
    void setSectionTitle(const QString &title);
    QString sectionBody() const { return sectionBody_; }
    void setSectionBody(const QString &body);
    QString captureID() const { return captureID_; }
    void setCaptureID(const QString &id);
    // Tests and embedders: the capture itself instead of the library's.
    void setRecord(const CaptureRecord &record);
    std::optional<CaptureRecord> record() const;

    QList<ActionItem> items() const;
    std::optional<EventDraft> event() const;
    bool showsMail() const;
    bool showsReminders() const { return !items().isEmpty(); }
    bool showsCalendar() const { return event().has_value(); }
    QString mailIcon() const;
    // "Open in <the mail program>", or a neutral title without one.
    QString mailTitle() const;
    QString remindersIcon() const;
    QString calendarIcon() const;
    // {id, title, enabled, iconSource, symbol} per usable connector.
    QVariantList featured() const;
    QVariantList others() const;
    // The two lines shown instead when no work app is usable.
    QStringList menuNotes() const;
    QString flash() const { return flash_; }
    bool flashFailed() const { return flashFailed_; }
    QString latestRunID() const;
    // "", "reminders", "calendar" or "connector-<id>".
    QString sheetKind() const { return sheetKind_; }
    QObject *sheet() const { return sheet_; }

    // The recipients of the mail draft: the capture's attendee addresses, else
    // the addresses among its attendees and those memory knows for the others.
    QStringList mailRecipients() const;

    // Starts the connector probe (at most hourly) and loads the stored runs.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void openMail();
    Q_INVOKABLE void addToReminders();
    Q_INVOKABLE void addToCalendar();
    Q_INVOKABLE void sendTo(const QString &connectorID);
    Q_INVOKABLE void show(const QString &text, bool failed = false);

signals:
    void changed();

private:
    void openSheet(const QString &kind, QObject *sheet);
    void closeSheet();

    QString sectionTitle_;
    QString sectionBody_;
    QString captureID_;
    std::optional<CaptureRecord> record_;
    QString flash_;
    bool flashFailed_ = false;
    QString sheetKind_;
    QPointer<QObject> sheet_;
};
