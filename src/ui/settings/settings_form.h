#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class CaptureList;
class SettingsSaves;
struct Connector;
struct Engine;

// The settings window's logic: the fourteen preferences it binds (each read
// with its default, written at once, and followed when anything else writes
// it), and what its sections show of the app's models. The sections are QML
// (SettingsWindow.qml). Main thread only.
class SettingsForm : public QObject
{
    Q_OBJECT
    // Recording
    Q_PROPERTY(QString callStartAction READ callStartAction WRITE setCallStartAction NOTIFY changed)
    // "Couldn't save: <why>" while a change made here could not be written.
    Q_PROPERTY(QString saveFailure READ saveFailure NOTIFY saveFailureChanged)
    // Dictation
    Q_PROPERTY(QString holdToSpeak READ holdToSpeak NOTIFY changed)
    Q_PROPERTY(QString handsFree READ handsFree NOTIFY changed)
    Q_PROPERTY(QString shortcutsStatus READ shortcutsStatus NOTIFY dictationChanged)
    Q_PROPERTY(QString insertStatus READ insertStatus NOTIFY dictationChanged)
    Q_PROPERTY(QString lastTranscript READ lastTranscript NOTIFY dictationChanged)
    // Assistant and voice
    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY changed)
    Q_PROPERTY(QVariantList voices READ voices NOTIFY voicesChanged)
    Q_PROPERTY(QString voice READ voice WRITE setVoice NOTIFY voicesChanged)
    // Meeting prep
    Q_PROPERTY(bool prepEnabled READ prepEnabled WRITE setPrepEnabled NOTIFY changed)
    Q_PROPERTY(QString calendarState READ calendarState NOTIFY calendarChanged)
    Q_PROPERTY(QString calendarHint READ calendarHint CONSTANT)
    Q_PROPERTY(QString calendarError READ calendarError NOTIFY calendarChanged)
    Q_PROPERTY(QString ownEmail READ ownEmail NOTIFY changed)
    Q_PROPERTY(QString ownEmailError READ ownEmailError NOTIFY ownEmailErrorChanged)
    // Schedules
    Q_PROPERTY(bool remindersEnabled READ remindersEnabled WRITE setRemindersEnabled NOTIFY changed)
    Q_PROPERTY(int remindersMinute READ remindersMinute WRITE setRemindersMinute NOTIFY changed)
    Q_PROPERTY(bool sessionsEnabled READ sessionsEnabled WRITE setSessionsEnabled NOTIFY changed)
    Q_PROPERTY(bool importing READ importing NOTIFY assistantsChanged)
    Q_PROPERTY(QString lastRead READ lastRead NOTIFY assistantsChanged)
    Q_PROPERTY(bool ideasEnabled READ ideasEnabled WRITE setIdeasEnabled NOTIFY changed)
    Q_PROPERTY(int ideasMinute READ ideasMinute WRITE setIdeasMinute NOTIFY changed)
    Q_PROPERTY(bool findingIdeas READ findingIdeas NOTIFY assistantsChanged)
    // Connected apps and engines
    Q_PROPERTY(QVariantList connectors READ connectors NOTIFY connectorsChanged)
    Q_PROPERTY(QVariantList engines READ engines NOTIFY enginesChanged)
    Q_PROPERTY(QStringList engineWarnings READ engineWarnings NOTIFY enginesChanged)
    // Slides
    Q_PROPERTY(QString slideStyle READ slideStyle WRITE setSlideStyle NOTIFY changed)
    Q_PROPERTY(QString slideGround READ slideGround WRITE setSlideGround NOTIFY changed)
    Q_PROPERTY(QString slideName READ slideName WRITE setSlideName NOTIFY changed)
    Q_PROPERTY(QString slideHandle READ slideHandle WRITE setSlideHandle NOTIFY changed)
    Q_PROPERTY(bool slideVerified READ slideVerified WRITE setSlideVerified NOTIFY changed)
    Q_PROPERTY(QVariantList groundChoices READ groundChoices NOTIFY changed)
    Q_PROPERTY(QString fullUserName READ fullUserName CONSTANT)
    // Your library
    Q_PROPERTY(QString kept READ kept NOTIFY libraryChanged)
    Q_PROPERTY(QString libraryRoot READ libraryRoot CONSTANT)

public:
    // "Run setup again": the app shows the setup window.
    static inline std::function<void()> runSetup;
    // Opens a folder or page (the app: QDesktopServices); tests record.
    static inline std::function<void(const QUrl &)> openUrl;

    explicit SettingsForm(QObject *parent = nullptr);

    // --- Recording: "When a call starts" over two flags ------------------------
    QString callStartAction() const;
    void setCallStartAction(const QString &action);

    // --- Dictation ------------------------------------------------------------
    QString holdToSpeak() const;
    QString handsFree() const;
    static QString shortcutsText(bool ready);
    static QString insertText(bool ready);
    QString shortcutsStatus() const;
    QString insertStatus() const;
    QString lastTranscript() const;
    Q_INVOKABLE void copyLastTranscript();

    // --- Assistant and voice --------------------------------------------------
    QString provider() const;
    // Stores the default agent; Ask's own choice, when it has one, is cleared.
    void setProvider(const QString &provider);
    QVariantList voices() const;
    // The id of the chosen voice: the stored one when it exists, else the first.
    QString voice() const;
    void setVoice(const QString &id);
    Q_INVOKABLE void openVoicesFolder();

    // --- Meeting prep: the calendar folder -------------------------------------
    bool prepEnabled() const;
    void setPrepEnabled(bool on);
    // "connect" (no calendar folder), "connected" (readable), "open" (not readable).
    static QString calendarStateFor(int access);
    QString calendarState() const;
    // Makes a first calendar and the reminders list in the calendars folder,
    // and has meeting prep read it again.
    Q_INVOKABLE void connectCalendar();
    Q_INVOKABLE void openCalendarFolder();
    QString calendarHint() const;
    QString calendarError() const { return calendarError_; }
    // "Your email address": one or more addresses, comma-separated, stored
    // under "ownEmail" as "a@x.com, b@y.com". The addresses of `text`, or
    // nothing when one of them is not an address.
    static std::optional<QStringList> emailAddresses(const QString &text);
    QString ownEmail() const;
    // Stores the addresses (empty text clears them); false, with the reason in
    // ownEmailError, when they are not addresses: nothing is stored then.
    Q_INVOKABLE bool setOwnEmail(const QString &text);
    QString ownEmailError() const { return ownEmailError_; }

    // --- Schedules ------------------------------------------------------------
    bool remindersEnabled() const;
    void setRemindersEnabled(bool on);
    int remindersMinute() const;
    void setRemindersMinute(int minute);
    bool sessionsEnabled() const;
    // Stores the choice; turning it on starts a read at once.
    void setSessionsEnabled(bool on);
    bool importing() const;
    QString lastRead() const;
    bool ideasEnabled() const;
    void setIdeasEnabled(bool on);
    int ideasMinute() const;
    void setIdeasMinute(int minute);
    bool findingIdeas() const;
    // The clock time of a stored minute, and the minute of a picked time.
    Q_INVOKABLE int hourOf(int minute) const;
    Q_INVOKABLE int minuteOf(int minute) const;
    Q_INVOKABLE int minuteFor(int hour, int minute) const;
    Q_INVOKABLE void remindNow();
    Q_INVOKABLE void readChatsNow();
    Q_INVOKABLE void findIdeasNow();

    // --- Connected apps and engines ---------------------------------------------
    // [{app, icon, status, tone}] with tone "dim", "ready" or "warn".
    static QVariantMap connectorRow(const Connector &connector, bool checking);
    QVariantList connectors() const;
    static QString engineText(const Engine &engine);
    QVariantList engines() const;  // [{icon, text}]
    QStringList engineWarnings() const;
    Q_INVOKABLE void openEnginesFolder();

    // --- Slides -----------------------------------------------------------------
    QString slideStyle() const;
    // Storing "bold" while the background is "dim" turns it "black".
    void setSlideStyle(const QString &style);
    QString slideGround() const;
    void setSlideGround(const QString &ground);
    QString slideName() const;
    void setSlideName(const QString &name);
    QString slideHandle() const;
    void setSlideHandle(const QString &handle);
    bool slideVerified() const;
    void setSlideVerified(bool on);
    QVariantList groundChoices() const;  // [{title, value}] of the current look
    QString fullUserName() const;
    // The fingerprint the slide preview redraws on.
    Q_INVOKABLE QString slideLook() const;

    // --- Your library -----------------------------------------------------------
    // "N notes · size · since Mar 3, 2025", the empty parts left out.
    static QString keptText(const CaptureList &captures, const QString &size);
    // Total bytes of every file below the folder (0 when it cannot be read).
    static qint64 folderSize(const QString &folder);
    // keptText() of the library as it stood at its last change, worked out
    // on a worker (it walks every capture).
    QString kept() const { return kept_; }
    QString libraryRoot() const;
    Q_INVOKABLE void openLibrary();
    Q_INVOKABLE void runSetupAgain();

    // The window came on screen: fresh readiness, connectors and folder size.
    Q_INVOKABLE void appeared();
    QString saveFailure() const;

signals:
    void changed();
    void saveFailureChanged();
    void dictationChanged();
    void voicesChanged();
    void calendarChanged();
    void ownEmailErrorChanged();
    void assistantsChanged();
    void connectorsChanged();
    void enginesChanged();
    void libraryChanged();

private:
    void open(const QString &folder);
    SettingsSaves *saves_;
    void refreshKept();
    QString size_;
    quint64 sizeRun_ = 0;
    QString kept_;
    quint64 keptGeneration_ = 0;
    QString calendarError_;
    QString ownEmailError_;
};
