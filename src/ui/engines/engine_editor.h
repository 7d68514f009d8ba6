#pragma once
#include "library/capture_list.h"
#include "library/engine.h"
#include "ui/core/ask_types.h"
#include "ui/engines/engine_draft.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// The engine editor over one engine file: the form's state (an EngineDraft),
// its rules (a new engine's shortcut follows its name until typed), validity,
// the shortcut clash, the footer's status line, saving, moving to the Trash
// and trying the unsaved draft once through Ask. One instance per opened
// engine; the Engines page makes it and answers `closed`. Main thread only.
class EngineEditor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString engineID READ engineID CONSTANT)
    Q_PROPERTY(bool isNew READ isNew CONSTANT)
    // The form.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString shortcut READ shortcut WRITE setShortcut NOTIFY changed)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY changed)
    Q_PROPERTY(QString output READ output WRITE setOutput NOTIFY changed)
    Q_PROPERTY(QString app READ app WRITE setApp NOTIFY changed)
    Q_PROPERTY(bool autoRun READ autoRun WRITE setAutoRun NOTIFY changed)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(bool voice READ voice WRITE setVoice NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY changed)
    // What the form shows around it.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool unsaved READ unsaved NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(QString clashNote READ clashNote NOTIFY changed)
    Q_PROPERTY(QVariantList scopeOptions READ scopeOptions CONSTANT)
    Q_PROPERTY(QVariantList outputOptions READ outputOptions CONSTANT)
    Q_PROPERTY(QStringList icons READ icons CONSTANT)
    Q_PROPERTY(bool handoffDisabled READ handoffDisabled NOTIFY changed)
    Q_PROPERTY(QString resultNote READ resultNote NOTIFY changed)
    Q_PROPERTY(QVariantMap appRow READ appRow NOTIFY changed)
    Q_PROPERTY(QVariantList apps READ apps NOTIFY changed)
    Q_PROPERTY(QVariantList places READ places NOTIFY changed)
    Q_PROPERTY(bool showAuto READ showAuto NOTIFY changed)
    Q_PROPERTY(QString modelTitle READ modelTitle NOTIFY changed)
    Q_PROPERTY(QVariantList models READ models NOTIFY changed)
    Q_PROPERTY(QString voiceTitle READ voiceTitle NOTIFY changed)
    Q_PROPERTY(QString voiceOnLabel READ voiceOnLabel NOTIFY changed)
    Q_PROPERTY(bool voiceChosen READ voiceChosen NOTIFY changed)
    // The footer.
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY changed)
    // The two confirmations.
    Q_PROPERTY(bool confirmDelete READ confirmDelete WRITE setConfirmDelete NOTIFY changed)
    Q_PROPERTY(bool confirmDiscard READ confirmDiscard WRITE setConfirmDiscard NOTIFY changed)
    Q_PROPERTY(QString deleteTitle READ deleteTitle CONSTANT)
    Q_PROPERTY(QString deleteMessage READ deleteMessage CONSTANT)
    Q_PROPERTY(QString discardTitle READ discardTitle CONSTANT)
    // Trying the draft.
    Q_PROPERTY(bool tryAvailable READ tryAvailable NOTIFY changed)
    Q_PROPERTY(QString tryLabel READ tryLabel NOTIFY changed)
    Q_PROPERTY(bool tryEnabled READ tryEnabled NOTIFY changed)
    Q_PROPERTY(QString tryThread READ tryThreadText NOTIFY changed)
    Q_PROPERTY(QString tryTitle READ tryTitle NOTIFY changed)
    Q_PROPERTY(QString tryState READ tryState NOTIFY changed)
    Q_PROPERTY(QString tryError READ tryError NOTIFY changed)
    Q_PROPERTY(QString tryAnswer READ tryAnswer NOTIFY changed)
    Q_PROPERTY(QString tryReady READ tryReady NOTIFY changed)
    Q_PROPERTY(QString runningText READ runningText NOTIFY changed)

public:
    // Reads the engine's file now (an empty text when it cannot be read).
    EngineEditor(const Engine &engine, bool isNew, QObject *parent = nullptr);

    static const QStringList &iconList();
    // "One meeting", "Across meetings", … by scope.
    static QString scopeLabel(EngineScope scope);

    const Engine &engine() const { return engine_; }
    QString engineID() const { return engine_.id; }
    bool isNew() const { return isNew_; }
    const EngineDraft &draft() const { return draft_; }
    bool shortcutEdited() const { return shortcutEdited_; }

    QString name() const { return draft_.name; }
    void setName(const QString &name);
    QString shortcut() const { return draft_.shortcut; }
    // Typing in the shortcut field: from now on the name leaves it alone.
    void setShortcut(const QString &shortcut);
    QString icon() const { return draft_.icon; }
    void setIcon(const QString &icon);
    QString description() const { return draft_.description; }
    void setDescription(const QString &description);
    QString scope() const { return EngineScopes::raw(draft_.scope); }
    void setScope(const QString &scope);  // through EngineDraft::changeScope
    QString output() const { return EngineDraft::outputWord(draft_.output); }
    void setOutput(const QString &output);
    QString app() const { return draft_.app; }
    void setApp(const QString &app);
    bool autoRun() const { return draft_.autoRun; }
    void setAutoRun(bool on);
    QString model() const { return draft_.model; }
    void setModel(const QString &model);
    bool voice() const { return draft_.voice; }
    void setVoice(bool on);
    QString prompt() const { return draft_.prompt; }
    void setPrompt(const QString &prompt);
    Q_INVOKABLE void setPlace(const QString &place, bool on);

    QString title() const;
    // The draft written onto its own text differs from that text.
    bool unsaved() const;
    bool valid() const;
    // The other engine, visible or hidden, whose shortcut the draft repeats.
    std::optional<Engine> clash() const;
    QString clashNote() const;
    QVariantList scopeOptions() const;
    QVariantList outputOptions() const;
    QStringList icons() const { return iconList(); }
    bool handoffDisabled() const;
    QString resultNote() const;
    QVariantMap appRow() const;
    QVariantList apps() const;
    QVariantList places() const;
    bool showAuto() const { return draft_.scope == EngineScope::meeting; }
    QString modelTitle() const;
    QVariantList models() const;
    QString voiceTitle() const;
    QString voiceOnLabel() const;
    bool voiceChosen() const;

    bool hasMessage() const { return message_.has_value(); }
    QString message() const { return message_.value_or(QString()); }
    bool failed() const { return failed_; }
    QString path() const;
    bool saveEnabled() const;

    bool confirmDelete() const { return confirmDelete_; }
    void setConfirmDelete(bool on);
    bool confirmDiscard() const { return confirmDiscard_; }
    void setConfirmDiscard(bool on);
    QString deleteTitle() const;
    QString deleteMessage() const;
    QString discardTitle() const;

    struct TryTarget
    {
        AskScope scope;
        QString title;
        bool operator==(const TryTarget &) const = default;
    };
    std::optional<TryTarget> tryTarget() const;
    // The newest ended meeting among `captures`, as a target to try on.
    static std::optional<TryTarget> newestMeeting(const CaptureList &captures);
    bool tryAvailable() const { return tryTarget().has_value(); }
    QString tryLabel() const;
    bool tryEnabled() const;
    const std::optional<QString> &tryThread() const { return tryThread_; }
    QString tryThreadText() const { return tryThread_.value_or(QString()); }
    QString tryTitle() const { return tryTitle_; }
    // "none", "running", "error", "answer" or "stopped".
    QString tryState() const;
    QString tryError() const;
    QString tryAnswer() const;  // the answer's inline markdown as rich text
    QString tryReady() const;   // "Ready for …" of a proposed action, else empty
    QString runningText() const;

    // Takes up the edits an earlier editor of this engine left unsaved: the
    // form shows them, still marked unsaved.
    void resume(const EngineDraft &draft, bool shortcutEdited);

    // Closes at once without changes; otherwise asks first.
    Q_INVOKABLE void requestClose();
    Q_INVOKABLE void save();
    // "Move to Trash" of the confirmation.
    Q_INVOKABLE void remove();
    // "Discard changes" of the confirmation.
    Q_INVOKABLE void discard();
    Q_INVOKABLE void tryOn();
    Q_INVOKABLE void stopTry();
    Q_INVOKABLE void openInAsk();
    Q_INVOKABLE void openInTextEditor() const;
    Q_INVOKABLE void showInFolder() const;
    // The panel came on screen: the connector list is probed once.
    Q_INVOKABLE void shown();

signals:
    void changed();
    // The page's close(): the editor is done.
    void closed();

private:
    void edited();
    void setMessage(const QString &text, bool failed);
    // The end of a save(): `written` the form's text when it began.
    void endSave(const Engine::ParseResult &result, const QString &written);

    Engine engine_;
    bool isNew_ = false;
    EngineDraft draft_;
    QString lastWritten_;
    bool shortcutEdited_ = false;
    std::optional<QString> message_;
    bool failed_ = false;
    bool confirmDelete_ = false;
    bool confirmDiscard_ = false;
    std::optional<QString> tryThread_;
    QString tryTitle_;
    bool shownOnce_ = false;
    // newestMeeting() of the library, worked out on a worker as it changes.
    void refreshNewestMeeting();
    std::optional<TryTarget> newestMeeting_;
    quint64 meetingGeneration_ = 0;
};
