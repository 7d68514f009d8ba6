#pragma once
#include "library/capture_record.h"
#include "library/prep_event.h"
#include "library/session_log.h"
#include "ui/kit/app_icons.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// Dates written from named, locale-aware components.
namespace CaptureDates {
// Abbreviated month and day ("Mar 5").
QString monthDay(const QDateTime &at, const QLocale &locale = QLocale());
// Abbreviated month, day, hour and minute ("Mar 5, 9:41 AM").
QString monthDayTime(const QDateTime &at, const QLocale &locale = QLocale());
// Abbreviated weekday, month and day with hour and minute ("Thu, Mar 5, 9:41 AM").
QString weekdayMonthDayTime(const QDateTime &at, const QLocale &locale = QLocale());
// The locale's short time of day ("2:05 PM", "14:05").
QString shortTime(const QDateTime &at, const QLocale &locale = QLocale());
// Length in whole minutes: halves away from zero, at least 1.
qint64 minutes(const QDateTime &start, const QDateTime &end);
} // namespace CaptureDates

// The one-line subtitle of a capture in a list: when, and for captures that
// last, for how long.
namespace CaptureRow {
QString detail(const CaptureRecord &record, const QDateTime &now = QDateTime::currentDateTime());
}

// The app a capture or a calendar event came from.
namespace CaptureIcons {
std::optional<AppIcon::Source> appIcon(const CaptureMeta &meta);
AppIcon::Source appIcon(const PrepEvent &event);
} // namespace CaptureIcons

// The imported chats of a capture, from its "session.json".
namespace SessionChats {
// Empty when the file is missing, unreadable or any entry is invalid.
QList<SessionEntry> entries(const QString &folder);
// The command that reopens a chat in a terminal, with the folder and the
// session id quoted for the shell.
QString resumeCommand(const QString &folder, const QString &session);
} // namespace SessionChats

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
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    // Screenshot: the image as a URL (empty without one) and its text.
    Q_PROPERTY(QString screenImage READ screenImage NOTIFY changed)
    Q_PROPERTY(QString screenText READ screenText NOTIFY changed)
    // Imported chats: {session, title, entries: [{id, time, prompt, reply}]}.
    Q_PROPERTY(QVariantList chats READ chats NOTIFY changed)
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
    static QString subtitle(const CaptureRecord &record, bool live);
    bool live() const;
    QString folder() const;
    QString screenImage() const;
    QString screenText() const;
    QVariantList chats() const;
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

private:
    QString captureID_;
    QString saveError_;
};

// The notes column: "notes.md" of a capture, read when it appears and written
// whole on every change. A file that exists but cannot be read as UTF-8 is
// never written over: the column is then read-only with a notice. A failed
// write shows a failure line until a write succeeds.
class NotesColumnModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(QString text READ text NOTIFY textLoaded)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
public:
    static const QString savedLine;   // "Saved as you type"
    static const QString failedLine;
    static const QString unreadableNotice;

    explicit NotesColumnModel(QObject *parent = nullptr);

    QString folder() const { return folder_; }
    void setFolder(const QString &folder);
    QString text() const { return text_; }
    bool loaded() const { return loaded_; }
    bool readOnly() const { return readOnly_; }
    QString notice() const { return readOnly_ ? unreadableNotice : QString(); }
    bool failed() const { return failed_; }
    QString status() const { return failed_ ? failedLine : savedLine; }

    // Reads the file (on appearing).
    Q_INVOKABLE void load();
    // The editor's text changed: one whole-file write.
    Q_INVOKABLE void edit(const QString &text);

signals:
    void folderChanged();
    void textLoaded();
    void stateChanged();

private:
    QString folder_;
    QString text_;      // LF breaks, as the editor has it
    QString fileText_;  // what "notes.md" holds, its breaks as written
    bool loaded_ = false;
    bool readOnly_ = false;
    bool failed_ = false;
};
