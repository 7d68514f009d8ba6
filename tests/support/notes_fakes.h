/*
 * Stands in for the host the note views talk to and does no real work: most requests become
 * strings in a list, and state is whatever the test last set. The host holds the engine runs by
 * value and points at a recording it never deletes. A hand-off made through engineRuns() changes a
 * run at once, while requests to the host itself only add to its calls. The recording answers
 * start and stop before they return.
 */
#pragma once
// The application as the note views see it: engine runs the test sets, a
// recording the test scripts, and a record of where the user was sent.
#include "ui/capture/notes_host.h"

#include <QHash>
#include <QStringList>

namespace TestSupport {

class FakeEngineRuns : public HandoffRuns
{
public:
    const QHash<QString, EngineRunState> &runs() const override { return runs_; }
    void handOff(const Engine &engine, const QString &captureID) override
    {
        handOffs << engine.id + "/" + captureID;
        // The run key puts the capture first, the reverse of the handOffs entry: engine "e1" with
        // capture "c7" records "e1/c7" but sets the run "c7/e1".
        setRun(captureID + "/" + engine.id, EngineRunState::running());
    }
    void setRun(const QString &key, const std::optional<EngineRunState> &state)
    {
        // An empty state drops the run; the signal follows either way, even when nothing changed.
        if (state)
            runs_.insert(key, *state);
        else
            runs_.remove(key);
        emit runsChanged();
    }
    void bumpRevision() { emit revisionChanged(); }

    QStringList handOffs;  // "engine/capture" per request

private:
    QHash<QString, EngineRunState> runs_;
};

// A recording of one capture with lines and partial text set by the test.
class ScriptedRecording : public RecordingSession
{
public:
    explicit ScriptedRecording(CaptureRecord record) : record_(std::move(record)) {}
    CaptureRecord record() const override { return record_; }
    void setIsCall(bool) override {}
    void start(std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    void halt() override {}
    void stop(std::function<void(const CaptureRecord &)> done) override { done(record_); }
    int wordCount() const override { return 0; }
    QList<TranscriptSegment> transcriptSoFar() const override { return segments; }
    QStringList partialTexts() const override { return partials; }
    QList<float> levels() const override { return levelHistory; }
    bool systemAudioActive() const override { return systemAudio; }
    // Nothing here calls the function: the test does, after changing levelHistory. Before a
    // watcher registers it is empty, and calling it throws std::bad_function_call.
    void watchMeter(QObject *, std::function<void()> changed) override { meterChanged = std::move(changed); }

    QList<TranscriptSegment> segments;
    QStringList partials;
    QList<float> levelHistory;
    bool systemAudio = false;
    std::function<void()> meterChanged;  // the last watcher

private:
    CaptureRecord record_;
};

class FakeNotesHost : public NotesHost
{
public:
    RecordingSession *session() const override { return live; }
    HandoffRuns &engineRuns() override { return runs; }
    void openInLibrary(const QString &captureID) override { calls << "library:" + captureID; }
    void openAsk(const QString &captureID) override { calls << "ask:" + captureID; }
    void runEngineInPill(const Engine &engine, const QString &captureID) override
    {
        // Unlike handOff(), this leaves the runs untouched.
        calls << "pill:" + engine.id + "/" + captureID;
    }
    void stopCapture() override { calls << "stop"; }
    void startCaptureFromPrep(const CaptureRecord &brief) override { calls << "record:" + brief.id(); }
    void openPage(const SidebarItem &item) override
    {
        calls << (item.kind == SidebarItem::Kind::person ? "person:" : "page:") + item.id;
    }
    void setLive(RecordingSession *session)
    {
        // Set before the signal, so a slot that calls session() gets the new recording; assigning
        // live directly emits nothing.
        live = session;
        emit sessionChanged();
    }

    FakeEngineRuns runs;
    RecordingSession *live = nullptr;
    QStringList calls;
};

} // namespace TestSupport
