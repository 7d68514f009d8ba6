#pragma once
#include "library/capture_record.h"
#include "ui/kit/keyed_rows_model.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// What the capture pages need of the app, handed in by it (tests hand in
// their own). Unset members do nothing.
struct CapturePageHooks
{
    // The folder name of the capture being recorded now, if any.
    std::function<std::optional<QString>()> liveCaptureID;
    // A short notice in the pill.
    std::function<void(const QString &)> showNotice;
    // Puts one plain-text string on the clipboard.
    std::function<void(const QString &)> copy;
    static CapturePageHooks &shared();
};

// The capture page of every kind but meetings: its title, subtitle, tabs,
// the screenshot and chat bodies and the consent line. The QML type
// "CaptureDetailModel", bound to one capture by its folder name.
class CaptureDetailModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString captureID READ captureID WRITE setCaptureID NOTIFY changed)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString storedTitle READ storedTitle NOTIFY changed)
    Q_PROPERTY(QString firstTab READ firstTab NOTIFY changed)
    // An imported-chat capture's counts come with its chats (read on a worker).
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    // Screenshot: the image as a URL (empty without one) and its text.
    Q_PROPERTY(QString screenImage READ screenImage NOTIFY changed)
    Q_PROPERTY(QString screenText READ screenText NOTIFY changed)
    // Imported chats, oldest first, as one list's rows: each chat's header
    // {kind: "chat", session, title, first} and then its requests
    // {kind: "request", id, time, prompt, reply, hasReply}. Read on a worker.
    Q_PROPERTY(KeyedRowsModel *chatRows READ chatRows CONSTANT)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)

public:
    static const QString consentLine;

    explicit CaptureDetailModel(QObject *parent = nullptr);
    ~CaptureDetailModel() override;

    QString captureID() const { return captureID_; }
    void setCaptureID(const QString &id);
    std::optional<CaptureRecord> record() const;
    bool exists() const { return record().has_value(); }
    QString kind() const;
    QString storedTitle() const;
    QString firstTab() const;
    QString subtitle() const;
    // `chatRows`: the rows chatRows() made of its chats; none while they are
    // being read (the date alone then).
    static QString subtitle(const CaptureRecord &record, bool live,
                            const std::optional<QList<KeyedRowsModel::Row>> &chatRows = std::nullopt);
    bool live() const;
    QString folder() const;
    QString screenImage() const;
    QString screenText() const;
    KeyedRowsModel *chatRows() { return &chatRows_; }
    // The rows of the chats in the "session.json" of `folder`.
    static QList<KeyedRowsModel::Row> chatRows(const QString &folder);
    QString saveError() const { return saveError_; }

    // Leaving the title field: stores the trimmed text when it differs; false
    // when it is not stored (blank, gone, or the write failed, which leaves
    // the old title).
    Q_INVOKABLE bool saveTitle(const QString &text);
    Q_INVOKABLE void openImage() const;
    Q_INVOKABLE void copyResumeCommand(const QString &session) const;
    Q_INVOKABLE void copyConsentLine() const;

    // The app tells it when the recording started or stopped.
    static void recordingChanged();

signals:
    void changed();
    void saveErrorChanged();
    void subtitleChanged();

private:
    void refreshChats();

    QString captureID_;
    QString saveError_;
    KeyedRowsModel chatRows_;
    QString chatsAsked_;   // the folder of the newest chats asked for
    QString chatsFolder_;  // the folder of the chats taken in
};
