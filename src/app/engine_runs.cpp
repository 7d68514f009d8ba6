/*
 * Runs engines on captures and tracks each run until its hand-off is written. handOff marks the
 * run as running and reads the capture on a worker, then run starts the agent on that input and
 * saves the answer. The handle stored under the run's key in cancelHandles_ decides whether an
 * agent's result still counts. The pill changes its mode for a run only if the run isn't quiet and
 * nothing is being recorded; finished results otherwise go to the inbox. Captures with a default
 * title are also named by an agent, in a separate request.
 */
#include "app/engine_runs.h"

#include "agents/ai_provider.h"
#include "library/context_library.h"
#include "library/engine_input.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "ui/handoffs/slides.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

// The agent runs off the main thread; its result comes back here.

namespace {

// Capture "c1" and engine "notes" give "c1/notes". Both runs_ and cancelHandles_ use this key.
QString runKey(const QString &captureID, const QString &engineID)
{
    return captureID + QLatin1Char('/') + engineID;
}

QList<TranscriptSegment> readSegments(const CaptureRecord &record)
{
    return ContextLibrary::readTranscript(record.folder).value_or(QList<TranscriptSegment>{});
}

QString readNotes(const CaptureRecord &record)
{
    return ContextLibrary::readNotes(record.folder).value_or(QString());
}

} // namespace

// recording_ is asked again at each step rather than once per run, because a recording can start
// or end while the agent works.
EngineRuns::EngineRuns(PillState &pill, Navigation &navigation, const ShellHooks &hooks,
                       std::function<bool()> recording, QObject *parent)
    : HandoffRuns(parent)
    , pill_(pill)
    , navigation_(navigation)
    , hooks_(hooks)
    , recording_(std::move(recording))
{
}

EngineRuns::~EngineRuns() = default;

void EngineRuns::bumpRevision()
{
    ++revision_;
    emit revisionChanged();
}

QString EngineRuns::enhanceEngineID()
{
    if (const auto engine = ContextLibrary::shared().enhanceEngine())
        return engine->id;
    return QStringLiteral("notes");
}

// A state is stored, and nullopt removes the entry. Storing an equal state or removing a missing
// key returns early, so runsChanged is emitted for real changes only.
void EngineRuns::setRun(const QString &key, const std::optional<EngineRunState> &state)
{
    if (state) {
        const auto it = runs_.constFind(key);
        if (it != runs_.constEnd() && *it == *state)
            return;
        runs_.insert(key, *state);
    } else if (!runs_.remove(key)) {
        return;
    }
    emit runsChanged();
}

void EngineRuns::handOff(const Engine &engine, const QString &captureID)
{
    handOff(engine, captureID, std::nullopt, false);
}

void EngineRuns::handOff(const Engine &engine, const QString &captureID, const std::optional<QString> &focus, bool quiet)
{
    auto &library = ContextLibrary::shared();
    const auto record = library.record(captureID);
    if (!record)
        return;
    const QString key = runKey(captureID, engine.id);
    // A running entry blocks a second start. A failed one stays in runs_ to show its text, but
    // lets the engine be started again and is then overwritten.
    if (runs_.contains(key) && !runs_.value(key).failed)
        return;
    pill_.removeFromInbox(QStringLiteral("handoff-") + captureID);
    setRun(key, EngineRunState::running());
    if (!recording_() && !quiet)
        pill_.setMode(PillMode::working(engine.id, captureID));

    // Stored before the reading starts, so that a cancel or supersede during the reading already
    // finds it. The pointer also serves as the run's identity: a later run under the same key has
    // a different handle.
    auto handle = std::make_shared<CancellationHandle>();
    cancelHandles_.insert(key, handle);

    // The capture's transcript and notes are read, and the engine's input
    // made, on a worker: a long meeting's transcript takes a while to parse.
    struct Read
    {
        QList<TranscriptSegment> segments;
        QString notes;
        QString input;
    };
    auto *reading = new QFutureWatcher<Read>(this);
    // Connected before setFuture, so a reading that ends at once is not missed. The lambda holds
    // its own copies of the engine and record, since the references passed in may be gone by then.
    connect(reading, &QFutureWatcher<Read>::finished, this, [this, reading, engine, captureID, key, handle, quiet, record = *record] {
        reading->deleteLater();
        // Superseded meanwhile: the run is gone.
        if (cancelHandles_.value(key) != handle)
            return;
        const Read read = reading->result();
        run(engine, captureID, key, handle, quiet, read.input);
        // Quiet runs leave the title alone. The segments and notes just read are passed on to save
        // a second read.
        if (!quiet)
            nameIfNeeded(record, read.segments, read.notes);
    });
    // The worker gets copies and touches no member of this object, whose state belongs to the main
    // thread.
    reading->setFuture(QtConcurrent::run(Workers::pool(), [record = *record, engine, focus] {
        Read read{readSegments(record), readNotes(record), {}};
        read.input = EngineInput::build(record, read.segments, read.notes) + EngineInput::extras(engine);
        if (focus && !focus->isEmpty())
            read.input += QStringLiteral("\n\n## FOCUS\nBuild everything around this idea: ") + *focus;
        return read;
    }));
}

void EngineRuns::run(const Engine &engine, const QString &captureID, const QString &key,
                     const std::shared_ptr<CancellationHandle> &handle, bool quiet, const QString &input)
{
    AgentRequest request;
    request.systemPrompt = EngineInput::systemPrompt(engine, navigation_.selectedVoice());
    request.instruction = QStringLiteral("Run the ") + engine.name + QStringLiteral(" engine on the capture in stdin.");
    request.context = input;
    request.model = engine.model;
    request.cancel = handle;

    const QString engineID = engine.id;
    QPointer<EngineRuns> self(this);
    whenAgentDone(AIProvider::runPreferredAsync(request), this, [self, key, handle, engineID, captureID, quiet](AgentResult result) {
        if (!self)
            return;
        EngineRuns &m = *self;
        // False once supersedeRun has taken the handle or a newer run has stored its own. None of
        // the branches below then changes the run's state or the pill.
        const bool owns = m.cancelHandles_.value(key) == handle;
        if (result.ok()) {
            if (owns) {
                // Remembered to avoid raising the revision twice: if it is 4 here and 5 when the
                // write ends, written leaves it; if it is still 4, written makes it 5.
                const int revision = m.revision_;
                // Done once the hand-off is on disk; a write that failed
                // fails the run.
                const auto written = [self, key, engineID, captureID, quiet, revision](bool ok, const QString &reason) {
                    if (!self)
                        return;
                    EngineRuns &runs = *self;
                    if (!ok) {
                        const QString text = QStringLiteral("Couldn't save the result: ") + reason;
                        runs.setRun(key, EngineRunState::failure(text));
                        if (!runs.recording_() && !quiet)
                            runs.pill_.showError(text);
                        return;
                    }
                    runs.setRun(key, std::nullopt);
                    // Unless the library's news of the file raised it already.
                    if (runs.revision_ == revision)
                        runs.bumpRevision();
                    if (!runs.recording_() && !quiet)
                        runs.pill_.setMode(PillMode::done(engineID, captureID), 6,
                                           InboxItem::result(engineID, captureID));
                    else
                        runs.pill_.addToInbox(InboxItem::result(engineID, captureID));
                };
                // Fetched again because the record from the start of the run may be out of date by
                // now, for instance after a new title.
                if (const auto current = ContextLibrary::shared().record(captureID)) {
                    const QString answer = result.answer;
                    const CaptureRecord record = *current;
                    ContextLibrary::shared().writeHandoffInBackground(
                        answer, engineID, record, &m, [written, engineID, answer, record, &m](bool ok, const QString &reason) {
                            // The run is done once its slides are there too.
                            if (ok && engineID == QStringLiteral("content"))
                                Slides::exportInBackground(answer, record, false, &m, [written] { written(true, {}); });
                            else
                                written(ok, reason);
                        });
                } else {
                    written(true, {});
                }
            }
        } else if (result.failure->kind() == AgentFailure::Kind::cancelled) {
            // cancelRun leaves the handle stored, so a run the user cancelled still owns its key
            // and clears its state here. A superseded run does not, and ends without touching the
            // pill.
            if (owns) {
                m.setRun(key, std::nullopt);
                if (!m.recording_() && !quiet)
                    m.pill_.setMode(PillMode::idle());
            }
        } else if (owns) {
            const QString text = result.failure->description();
            m.setRun(key, EngineRunState::failure(text));
            if (!m.recording_() && !quiet)
                m.pill_.showError(text);
        }
        // Compared again instead of using owns, because a listener to the signals raised above
        // could have started a new run under this key, and its handle must stay.
        if (m.cancelHandles_.value(key) == handle)
            m.cancelHandles_.remove(key);
    });
}

// Taking the handle out of the map ends the run's ownership before the cancel, so its late result
// is ignored and the key is free for a new run at once. A failed entry is left as it is.
void EngineRuns::supersedeRun(const QString &captureID, const QString &engineID)
{
    const QString key = runKey(captureID, engineID);
    if (!runs_.contains(key) || runs_.value(key).failed)
        return;
    if (auto handle = cancelHandles_.take(key))
        handle->cancel();
    setRun(key, std::nullopt);
}

// The handle is only read, not taken. The run's state therefore stays until the agent reports the
// cancellation, and the callback in run clears it. With no run under the key nothing happens.
void EngineRuns::cancelRun(const QString &captureID, const QString &engineID)
{
    if (auto handle = cancelHandles_.value(runKey(captureID, engineID)))
        handle->cancel();
}

// Uses the "content" engine or, without one, the library's first; with no engines it returns
// before touching the inbox. The ideas item is replaced by one without the chosen idea, so picking
// one of three different ideas leaves two, and picking the last leaves no item.
void EngineRuns::makeIdea(const DailyIdea &idea, const QList<DailyIdea> &ideas)
{
    auto &library = ContextLibrary::shared();
    std::optional<Engine> engine = library.engine(QStringLiteral("content"));
    if (!engine && !library.engines().isEmpty())
        engine = library.engines().first();
    if (!engine)
        return;
    pill_.removeFromInbox(QStringLiteral("ideas"));
    QList<DailyIdea> others;
    for (const auto &i : ideas) {
        if (!(i == idea))
            others.append(i);
    }
    if (!others.isEmpty())
        pill_.addToInbox(InboxItem::ideasItem(others));
    // The hook and angle become the focus, which handOff puts at the end of the agent's input.
    handOff(*engine, idea.capture, idea.hook + QStringLiteral(" — ") + idea.angle, false);
}

// Content is made for one capture, the first among the answer's sources: a page, then c1, then c2
// gives c1. Unlike makeIdea, this does not fall back to another engine, and without captures or a
// "content" engine the answer stays in the inbox.
void EngineRuns::makeContent(const AskAnswer &answer)
{
    QStringList captures;
    for (const auto &source : answer.sources) {
        if (source.item.kind == SidebarItem::Kind::capture)
            captures << source.item.id;
    }
    if (captures.isEmpty())
        return;
    std::optional<Engine> engine;
    for (const Engine &e : ContextLibrary::shared().engines()) {
        if (e.id == QStringLiteral("content")) {
            engine = e;
            break;
        }
    }
    if (!engine)
        return;
    pill_.removeFromInbox(InboxItem::answerItem(answer).id());
    ShellHooks::call(hooks_.pillResignKey);
    handOff(*engine, captures.first(), answer.question + QStringLiteral(" — ") + answer.text, false);
}

// --- Automatic titles ------------------------------------------------------------------

namespace {

// An exact comparison, so "Meeting 2" counts as a title of its own and is never replaced.
bool isDefaultTitle(const QString &title)
{
    return title == QStringLiteral("New note") || title == QStringLiteral("Meeting");
}

// Takes the first non-empty line, dropping any explanation the agent adds below it. An empty
// answer gives an empty title, which autoTitle turns down.
QString cleanTitle(const QString &answer)
{
    const QStringList lines = answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString line = lines.isEmpty() ? QString() : lines.first();
    return TextUtils::trimSet(line, QStringLiteral("\"'#* ."));
}

} // namespace

// nullopt means not read yet, and the files are then read here on the calling thread. An empty
// list or string means already read with nothing found. A capture with no segments and blank notes
// keeps its default title, as there is nothing to name it from.
void EngineRuns::nameIfNeeded(const CaptureRecord &record, const std::optional<QList<TranscriptSegment>> &segments,
                            const std::optional<QString> &notes)
{
    if (!isDefaultTitle(record.meta.title))
        return;
    const QList<TranscriptSegment> lines = segments ? *segments : readSegments(record);
    const QString text = notes ? *notes : readNotes(record);
    if (lines.isEmpty() && text.trimmed().isEmpty())
        return;
    autoTitle(record, lines, text);
}

void EngineRuns::autoTitle(const CaptureRecord &record, QList<TranscriptSegment> segments, const QString &notes)
{
    // The opening of a conversation is enough for a title, and the limit keeps the request short:
    // of 200 segments the first 80 are sent.
    if (segments.size() > 80)
        segments = segments.mid(0, 80);
    AgentRequest request;
    request.systemPrompt = QStringLiteral(
        "You name meetings and notes. Reply with a 2-5 word title in Title Case. No quotes, no punctuation at the end.");
    request.instruction = QStringLiteral("Name this note.");
    request.context = EngineInput::build(record, segments, notes);
    request.model = QStringLiteral("haiku");
    const QString id = record.id();
    QPointer<EngineRuns> self(this);
    whenAgentDone(AIProvider::runPreferredAsync(request), this, [self, id](AgentResult result) {
        // A failed request is dropped silently, and the capture keeps its default title.
        if (!self || !result.ok())
            return;
        const QString title = cleanTitle(result.answer);
        // Up to 59 characters as a reader sees them are accepted; 60 or more suggest a sentence
        // rather than a title.
        if (title.isEmpty() || TextUtils::graphemeCount(title) >= 60)
            return;
        auto current = ContextLibrary::shared().record(id);
        // The capture may have been renamed or removed while the agent worked. Checking the
        // current record again keeps a title the user typed from being overwritten.
        if (!current || !isDefaultTitle(current->meta.title))
            return;
        current->meta.title = title;
        ContextLibrary::shared().saveWhenWritten(*current, self, [self](bool ok, const QString &) {
            // Raised after the save has succeeded, so whoever reacts to the revision finds the new
            // title already written.
            if (ok)
                self->bumpRevision();
        });
    });
}
