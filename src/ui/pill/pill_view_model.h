#pragma once
#include "library/engine.h"
#include "ui/pill/dictation_band.h"
#include "ui/pill/home_page.h"
#include "ui/pill/pill_layout.h"

#include <QDateTime>
#include <QObject>
#include <QSizeF>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class ContextLibrary;
class RecordingSession;

// What the pill's buttons ask of the app, one operation each. The app fills
// them in; unset ones do nothing.
struct PillActions
{
    std::function<void()> openHome;
    std::function<void()> toggleCapture;  // stops the running recording
    std::function<void()> dismissPill;
    std::function<void()> closeAsk;
    std::function<void(const QString &captureID)> openNotes;  // at the user's own notes
    std::function<void(const QString &captureID)> openAsk;    // a question about the capture
    std::function<void(const QString &captureID, const QString &engineID)> cancelRun;
    // Without an engine: the capture itself in the Library window.
    std::function<void(const QString &captureID, const std::optional<QString> &engineID)> openResult;
    std::function<void()> takeNotes;  // beside the detected call
    std::function<void(const QString &captureID)> openPrep;
    std::function<void(const MeetingOffer &offer)> joinMeeting;
    std::function<void(const Engine &engine, const QString &captureID)> handOff;
    std::function<void(const QString &runID)> openRun;
    std::function<void(const QString &runID)> openRunResult;
    std::function<void(const DailyIdea &idea, const QList<DailyIdea> &shown)> makeIdea;
    std::function<void(const QString &promiseID, const QStringList &shown)> completePromise;
    std::function<void(const QString &promiseID, const QStringList &shown)> completeLater;
    std::function<void()> openPromises;
    // The Ask field.
    std::function<void(const QString &text)> setAskDraft;
    std::function<void()> submitAsk;
    // The answer page and the review of its action.
    std::function<void(const AskAnswer &answer)> commandDone;
    std::function<void(const QString &app)> commandStarted;
    std::function<void(const QString &text, bool isError, double seconds)> showMessage;
    std::function<void()> resignKey;
    std::function<void(const SidebarItem &item)> openSource;  // its transcript in the Library window
    std::function<void(const AskAnswer &answer)> makeContent;
    std::function<void(const QString &thread)> openThread;
};

// The model of the pill's root view (PillView.qml): the width, identity key,
// corner radius and resting look of the pill for what the app shows and
// whether the pointer is over it, the fixed texts of the band of the current
// key, the live values the bands read (inbox count, actions running, the
// recording's clock, meter and sources), and the bands' buttons. The view
// writes back the measured height of its content. Main thread only.
class PillViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int width READ width NOTIFY layoutChanged)
    Q_PROPERTY(QString key READ key NOTIFY layoutChanged)
    Q_PROPERTY(double radius READ radius NOTIFY layoutChanged)
    Q_PROPERTY(bool resting READ resting NOTIFY layoutChanged)
    Q_PROPERTY(double opacity READ opacity NOTIFY layoutChanged)
    Q_PROPERTY(double contentHeight READ contentHeight WRITE setContentHeight NOTIFY layoutChanged)
    Q_PROPERTY(QVariantMap band READ band NOTIFY bandChanged)
    Q_PROPERTY(int inboxCount READ inboxCount NOTIFY statusChanged)
    Q_PROPERTY(bool actionsActive READ actionsActive NOTIFY statusChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)
    Q_PROPERTY(QString captureKind READ captureKind NOTIFY sessionChanged)
    Q_PROPERTY(QDateTime startedAt READ startedAt NOTIFY sessionChanged)
    Q_PROPERTY(QVariantList levels READ levels NOTIFY meterChanged)
    Q_PROPERTY(QString sourcesText READ sourcesText NOTIFY meterChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(DictationBandModel *dictation READ dictation CONSTANT)
    // The app's Ask draft and the capture the next question is about (empty: none).
    Q_PROPERTY(QString askDraft READ askDraft WRITE setAskDraftFromView NOTIFY askChanged)
    Q_PROPERTY(QString askScopeID READ askScopeID NOTIFY askChanged)
    Q_PROPERTY(HomePageModel *home READ home CONSTANT)
public:
    static const QString consentLine;
    // Every view a band of the pill is shown in (a file qrc:/qml/<view>.qml).
    static const QStringList &bandViews();

    explicit PillViewModel(QObject *parent = nullptr);
    ~PillViewModel() override;

    PillActions actions;

    // --- Inputs --------------------------------------------------------------
    void setContent(const PillMode &content);
    const PillMode &content() const { return content_; }
    void setHovering(bool hovering);
    // The app's consent hint; it counts only while the mode is recording.
    void setConsentHint(bool shown);
    // Dictation is under way and the pill is not on its home page.
    void setDictating(bool dictating);
    void setInboxCount(int count);
    void setActionsActive(bool active);
    // The running recording, or none; the model follows its meter.
    void setSession(RecordingSession *session);
    // Tests: another library than the shared one.
    void setLibrary(ContextLibrary *library);
    void setContentHeight(double height);
    // The app's Ask draft and scope, as they change.
    void setAsk(const QString &draft, const QString &scopeID);

    // --- Derived -------------------------------------------------------------
    bool hovering() const { return hovering_; }
    bool consent() const;
    bool dictating() const { return dictating_; }
    int width() const;
    QString key() const;
    double radius() const;
    bool resting() const;
    // The pill's opacity: 0.85 at rest, else 1.
    double opacity() const { return resting() ? 0.85 : 1; }
    double contentHeight() const { return contentHeight_; }
    QVariantMap band() const { return band_; }
    int inboxCount() const { return inboxCount_; }
    bool actionsActive() const { return actionsActive_; }
    bool hasSession() const { return session_ != nullptr; }
    QString captureKind() const;
    QString captureID() const;
    QDateTime startedAt() const;
    QVariantList levels() const;  // the newest 12
    QString sourcesText() const;
    bool copied() const { return copied_; }
    DictationBandModel *dictation() { return &dictation_; }
    QString askDraft() const { return askDraft_; }
    QString askScopeID() const { return askScopeID_; }
    // The library the pages read (the shared one unless a test set another).
    ContextLibrary &library() const;
    HomePageModel *home() { return &home_; }

    // The fixed texts of the working and done bands.
    struct Titles
    {
        QString title;
        QString detail;  // empty: none
    };
    Titles workingTitles(const QString &engineID) const;
    Titles doneTitles(const QString &engineID, const QString &captureID) const;

    // --- The bands' buttons -------------------------------------------------------
    Q_INVOKABLE void openHome();
    // The stop button: stops the running recording; without one it only
    // returns the pill to rest (it never starts a recording).
    Q_INVOKABLE void stop();
    Q_INVOKABLE void copyConsentLine();
    Q_INVOKABLE void openNotes();
    Q_INVOKABLE void askAboutCapture();
    Q_INVOKABLE void cancelRun(const QString &captureID, const QString &engineID);
    Q_INVOKABLE void openResult(const QString &captureID, const QString &engineID);
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void closeAsk();
    // The field's edits go to the app, which hands the draft back.
    Q_INVOKABLE void setAskDraftFromView(const QString &text);
    Q_INVOKABLE void submitAsk();

    // --- The answer page and its review --------------------------------------------
    // Calls onAnswer with the answer shown now and with each new one, while
    // `context` lives (a new answer under the same question keeps the page).
    // Each page keeps the answer it was given, so a page fading out as the
    // pill moves on still shows its own.
    void watchAnswer(QObject *context, std::function<void(const AskAnswer &)> onAnswer);
    void commandDone(const AskAnswer &answer);
    void commandStarted(const QString &app);
    void showMessage(const QString &text, bool isError, double seconds);
    void resignKey();
    // Shows the source in the Library window, then closes Ask.
    void openSource(const SidebarItem &item);
    void makeContent(const AskAnswer &answer);
    void openThread(const QString &thread);

    // --- The offers' and pages' buttons (they act on what the pill shows) ---------
    // The primary button of a call, brief or call-ended offer.
    Q_INVOKABLE void acceptOffer();
    Q_INVOKABLE void openBrief(const QString &captureID);
    Q_INVOKABLE void joinMeeting();
    Q_INVOKABLE void handOff(const QString &engineID, const QString &captureID);
    Q_INVOKABLE void keepInLibrary(const QString &captureID);
    Q_INVOKABLE void openRun(const QString &runID);
    Q_INVOKABLE void openRunResult(const QString &runID);
    Q_INVOKABLE void makeIdea(int index);
    Q_INVOKABLE void completePromise(const QString &promiseID);
    // Snoozes the promise until the next calendar day, then drops it from the list.
    Q_INVOKABLE void completeLater(const QString &promiseID);
    Q_INVOKABLE void openPromises();

signals:
    void layoutChanged();
    void bandChanged();
    void statusChanged();
    void sessionChanged();
    void meterChanged();
    void copiedChanged();
    void askChanged();
    // The pill shows another answer (see watchAnswer).
    void answerChanged();
    // The measured size of the content: the pill's width and its content's height.
    void sizeReported(QSizeF size);

private:
    void refresh();
    QVariantMap makeBand() const;
    // The band of a page that offers something to act on: the engines for a
    // saved capture, a call, brief or meeting to take notes in, the day's ideas.
    void offerBand(const PillMode &mode, QVariantMap &band) const;
    bool isEnhance(const QString &engineID) const;
    std::optional<QString> engineName(const QString &engineID) const;

    PillMode content_;
    bool hovering_ = false;
    bool consentHint_ = false;
    bool dictating_ = false;
    int inboxCount_ = 0;
    bool actionsActive_ = false;
    RecordingSession *session_ = nullptr;
    std::unique_ptr<QObject> sessionWatch_;
    ContextLibrary *library_ = nullptr;
    double contentHeight_ = 30;
    bool copied_ = false;
    QString askDraft_;
    QString askScopeID_;

    // What was last announced, so that only real changes notify.
    QString key_;
    int width_ = 0;
    double radius_ = 0;
    bool resting_ = false;
    QVariantMap band_;
    QSizeF reported_;
    DictationBandModel dictation_;
    HomePageModel home_;
};
