#pragma once
#include "app/navigation.h"
#include "app/pill_state.h"
#include "app/shell_hooks.h"
#include "library/capture_record.h"
#include "library/engine.h"
#include "ui/handoffs/handoff_runs.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class CancellationHandle;

// Engine runs on captures: hand-offs with their state by "<capture>/<engine>"
// (running, or failed with the failure text), the pill's content runs from
// ideas and answers, automatic titles of new captures, and the revision that
// rises whenever a hand-off file or a title was written. Main thread only.
class EngineRuns : public HandoffRuns
{
    Q_OBJECT
public:
    // `recording` tells whether a recording runs now (runs then stay quiet).
    EngineRuns(PillState &pill, Navigation &navigation, const ShellHooks &hooks, std::function<bool()> recording,
               QObject *parent = nullptr);
    ~EngineRuns() override;

    const QHash<QString, EngineRunState> &runs() const override { return runs_; }
    int revision() const { return revision_; }
    void bumpRevision();

    // The id of the library's enhance engine, "notes" when it has none.
    static QString enhanceEngineID();

    // Starts one engine run on a capture, unless one is running already.
    void handOff(const Engine &engine, const QString &captureID, const std::optional<QString> &focus, bool quiet);
    void handOff(const Engine &engine, const QString &captureID) override;
    // Stops and forgets a run of the engine on the capture that is still running.
    void supersedeRun(const QString &captureID, const QString &engineID);
    // The user's cancel: the run ends as cancelled.
    void cancelRun(const QString &captureID, const QString &engineID);

    // Content from the pill: an idea of the day, or an answer's first capture.
    void makeIdea(const DailyIdea &idea, const QList<DailyIdea> &ideas);
    void makeContent(const AskAnswer &answer);

    // Names a capture that still has a default title from what it holds.
    void nameIfNeeded(const CaptureRecord &record, const std::optional<QList<TranscriptSegment>> &segments,
                      const std::optional<QString> &notes);

private:
    // Starts the engine's agent on the input made for it.
    void run(const Engine &engine, const QString &captureID, const QString &key,
             const std::shared_ptr<CancellationHandle> &handle, bool quiet, const QString &input);
    void setRun(const QString &key, const std::optional<EngineRunState> &state);
    void autoTitle(const CaptureRecord &record, QList<TranscriptSegment> segments, const QString &notes);

    PillState &pill_;
    Navigation &navigation_;
    const ShellHooks &hooks_;
    std::function<bool()> recording_;
    QHash<QString, EngineRunState> runs_;
    int revision_ = 0;
    // The cancel handle of the run owning each run key. A run owns its key
    // only while its own handle is the one stored under it, so a superseded
    // or cancelled run that ends late changes nothing.
    QHash<QString, std::shared_ptr<CancellationHandle>> cancelHandles_;
};
