#pragma once
#include "app/app_types.h"
#include "app/engine_runs.h"
#include "app/navigation.h"
#include "app/pill_state.h"
#include "app/shell_hooks.h"
#include "library/capture_record.h"
#include "library/engine.h"
#include "recording/recording_session.h"

#include <QObject>

#include <functional>
#include <optional>

// Asking from the pill: the Ask field's text and the capture the next
// question is about, the question in flight, the pill's home, and engines
// that answer rather than write a hand-off. Questions go to the Ask service,
// spoken ones come from voice asking. Main thread only.
class Asking : public QObject
{
    Q_OBJECT
public:
    // `live` is the recording in progress, if any.
    Asking(PillState &pill, Navigation &navigation, EngineRuns &runs, const ShellHooks &hooks,
           std::function<RecordingSession *()> live, QObject *parent = nullptr);

    const QString &askDraft() const { return askDraft_; }
    void setAskDraft(const QString &text);
    const std::optional<QString> &askScopeID() const { return askScopeID_; }

    void openHome();
    void openAsk();
    void openAsk(const QString &captureID);
    void closeAsk();
    void submitAsk();

    void runEngineInPill(const Engine &engine, const QString &captureID);
    // Runs an engine from a scoped page; the Ask thread id, or nothing for a hand-off.
    std::optional<QString> runEngineAndShow(const Engine &engine, const AskScope &scope);

signals:
    void askDraftChanged();
    void askScopeIDChanged();

private:
    void setScope(const std::optional<QString> &captureID);
    // Asks in the pill: shows the answer for 30 s, or the error.
    void askInPill(const QString &question, const std::optional<CaptureRecord> &about, const AskScope &scope,
                   const std::optional<Engine> &engine, bool resignOnError);

    PillState &pill_;
    Navigation &navigation_;
    EngineRuns &runs_;
    const ShellHooks &hooks_;
    std::function<RecordingSession *()> live_;
    QString askDraft_;
    std::optional<QString> askScopeID_;
    std::optional<QString> askThreadID_;
};
