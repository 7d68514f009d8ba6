#pragma once
#include "library/capture_record.h"
#include "library/engine.h"
#include "ui/handoffs/handoff_runs.h"
#include "ui/kit/markdown_section.h"
#include "ui/handoffs/slides.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class ContextLibrary;

// The hand-off page of one capture: which engines are listed and in which
// state, the engine shown, its sections and what each section shows, and the
// page's actions. The QML view (HandoffPage.qml) only draws what this says.
//
// Inputs are set once (captureID, scrolls, initialEngine), then appear() runs
// when the page comes on screen. Outputs are re-read from the disk only by
// reload(): on appear() and on every change of the runs' revision.
class HandoffPageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString captureID READ captureID WRITE setCaptureID NOTIFY changed)
    Q_PROPERTY(bool scrolls READ scrolls WRITE setScrolls NOTIFY changed)
    Q_PROPERTY(QString initialEngine READ initialEngine WRITE setInitialEngine NOTIFY changed)

    Q_PROPERTY(bool hasCurrentEngine READ hasCurrentEngine NOTIFY changed)
    Q_PROPERTY(QString currentEngineID READ currentEngineID NOTIFY changed)
    Q_PROPERTY(bool currentHasOutput READ currentHasOutput NOTIFY changed)
    // The file of the current engine's output (a cut section opens it whole).
    Q_PROPERTY(QString currentFile READ currentFile NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QVariantList engines READ engineEntries NOTIFY changed)
    Q_PROPERTY(QStringList warnings READ warnings NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QStringList sectionLabels READ sectionLabels NOTIFY changed)
    Q_PROPERTY(bool showsTabs READ showsTabs NOTIFY changed)
    Q_PROPERTY(int shownSection READ shownSection NOTIFY changed)
    Q_PROPERTY(QString bodyKind READ bodyKindName NOTIFY changed)
    Q_PROPERTY(QString sectionBody READ sectionBody NOTIFY changed)
    Q_PROPERTY(QString slideSet READ slideSetName NOTIFY changed)
    Q_PROPERTY(QStringList slideFiles READ shownSlideFiles NOTIFY changed)
    Q_PROPERTY(QVariantList gridSlides READ gridSlides NOTIFY changed)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY changed)
    Q_PROPERTY(QString runningText READ runningText CONSTANT)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
    Q_PROPERTY(QString runButtonTitle READ runButtonTitle NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY changed)
    Q_PROPERTY(QString copySymbol READ copySymbol NOTIFY changed)
    Q_PROPERTY(QString folderLabel READ folderLabel NOTIFY changed)
    Q_PROPERTY(QString menuTitle READ menuTitle CONSTANT)

public:
    enum class ChipState { done, running, notRun };
    // What the body under the tabs shows.
    enum class BodyKind { slideStrip, slideGrid, markdown, running, failed, notRun, none };

    // The runs every page follows unless it is given others; the app hands
    // in its own at launch. Without any, no run shows and none starts.
    static void setDefaultRuns(HandoffRuns *runs);

    explicit HandoffPageModel(QObject *parent = nullptr);
    ~HandoffPageModel() override;

    // Tests and embedders: use these instead of the shared instances. The
    // library and record are read from appear() on; the runs can be swapped
    // at any time.
    void setRuns(HandoffRuns *runs);
    void setLibrary(ContextLibrary *library);
    void setRecord(const CaptureRecord &record);

    QString captureID() const;
    void setCaptureID(const QString &id);
    bool scrolls() const { return scrolls_; }
    void setScrolls(bool scrolls);
    QString initialEngine() const { return initialEngine_; }
    void setInitialEngine(const QString &id);

    // --- Worked out afresh on every read ------------------------------------
    QList<Engine> listedEngines() const;
    std::optional<Engine> currentEngine() const;
    ChipState chipState(const Engine &engine) const;
    QList<MarkdownSection> sections() const;  // of the current engine's output
    BodyKind bodyKind() const;
    std::optional<SlideSet> shownSlideSetValue() const;

    bool hasCurrentEngine() const { return currentEngine().has_value(); }
    QString currentEngineID() const;
    bool currentHasOutput() const;
    QString currentFile() const;
    QVariantList chips() const;
    QVariantList engineEntries() const;
    QStringList warnings() const;
    QString emptyTitle() const;
    QString emptyText() const;
    QStringList sectionLabels() const;
    bool showsTabs() const;
    int shownSection() const;
    QString bodyKindName() const;
    QString sectionBody() const;
    QString sectionTitle() const;
    QString slideSetName() const;
    QStringList shownSlideFiles() const;
    QVariantList gridSlides() const;
    QString runningText() const;
    QString failureMessage() const;
    QString runButtonTitle() const;
    bool copied() const { return copied_; }
    QString copyTitle() const;
    QString copySymbol() const;
    QString folderLabel() const;
    QString menuTitle() const;

    std::optional<QString> selectedEngine() const { return selectedEngine_; }
    int selectedSection() const { return selectedSection_; }
    const QHash<QString, QString> &outputs() const { return outputs_; }

    // --- Actions -------------------------------------------------------------
    Q_INVOKABLE void appear();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void tapChip(const QString &engineID);
    Q_INVOKABLE void tapCard(const QString &engineID);
    Q_INVOKABLE void chooseSection(int index);
    Q_INVOKABLE void runAnother(const QString &engineID);
    // The run state's button: "Run <name>" or "Try again".
    Q_INVOKABLE void runCurrent();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void revealFolder();

signals:
    void changed();

private:
    HandoffRuns *runs() const;
    void connectRuns();
    ContextLibrary &library() const;
    QString runKey(const QString &engineID) const;
    std::optional<EngineRunState> runState(const QString &engineID) const;
    QStringList runningIDs() const;
    void select(const std::optional<QString> &engineID);
    void handOff(const QString &engineID);
    void stateChanged();
    std::optional<MarkdownSection> shownSectionValue() const;

    QPointer<HandoffRuns> runs_;
    QPointer<ContextLibrary> library_;
    std::optional<CaptureRecord> record_;
    QString captureID_;
    bool scrolls_ = true;
    QString initialEngine_;
    bool appeared_ = false;
    bool watching_ = false;
    bool exporting_ = false;     // its slides are being made again

    QHash<QString, QString> outputs_;
    std::optional<QString> selectedEngine_;
    int selectedSection_ = 0;
    bool copied_ = false;
    QMap<SlideSet, QStringList> slideFiles_;
    QStringList lastRunning_;
};
