/*
 * Runs engines on captures and carries their answers back into the library, the inbox and the
 * pill. handOff builds the request, marks the run in runs_ and files a cancel handle in
 * cancelHandles_ under the same key; its callback then writes the answer, clears the run or keeps
 * the error text. supersedeRun and cancelRun both stop a run through that handle, but only the
 * first takes it out of the map. Engines that don't hand off go to askBackend instead. A hand-off
 * that isn't quiet also asks for a title when the capture still has a default one.
 */
#include "app/app_model.h"

#include "agents/ai_provider.h"
#include "library/context_library.h"
#include "library/engine_input.h"
#include "library/text_utils.h"
#include "ui/handoffs/slides.h"

#include <QFutureWatcher>
#include <QPointer>

// Engine hand-offs on captures and automatic titles of new captures. The
// agent runs off the main thread; its result comes back here. A run owns its
// key only while its own cancel handle is the one stored under that key, so a
// superseded or cancelled run that ends late changes nothing.

namespace {

// Capture "c1" and engine "slides" give "c1/slides". runs_ and cancelHandles_ share this key, so
// one capture can have several engines running, but each engine only once.
QString runKey(const QString &captureID, const QString &engineID)
{
    return captureID + QLatin1Char('/') + engineID;
}

QList<TranscriptSegment> readSegments(const CaptureRecord &record)
{
    // A transcript that can't be read counts as an empty one, so callers need no separate failure
    // path.
    return ContextLibrary::readTranscript(record.folder).value_or(QList<TranscriptSegment>{});
}

QString readNotes(const CaptureRecord &record)
{
    return ContextLibrary::readNotes(record.folder).value_or(QString());
}

// Hands an agent's result to `fn` on the context's thread, always from the
// event loop: even a run that has already ended never re-enters its caller.
void whenDone(QFuture<AgentResult> future, QObject *context, std::function<void(AgentResult)> fn)
{
    // The context is the watcher's parent, so a context destroyed early takes the watcher along
    // and fn is not called. The signal is connected before setFuture, or a quick finish could be
    // missed.
    auto *watcher = new QFutureWatcher<AgentResult>(context);
    QObject::connect(watcher, &QFutureWatcher<AgentResult>::finished, context, [watcher, fn = std::move(fn)] {
        // Deletion has to be deferred: this runs inside the watcher's own signal, and result() is
        // still read from it below.
        watcher->deleteLater();
        fn(watcher->result());
    });
    watcher->setFuture(std::move(future));
}

} // namespace

// An empty state removes the key. The signal goes out only on a real change: storing an equal
// state or removing an absent key returns early.
void AppModel::setRun(const QString &key, const std::optional<EngineRunState> &state)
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

void AppModel::handOff(const Engine &engine, const QString &captureID, const std::optional<QString> &focus, bool quiet)
{
    auto &library = ContextLibrary::shared();
    const auto record = library.record(captureID);
    if (!record)
        return;
    const QString key = runKey(captureID, engine.id);
    // A failed run stays in runs_ with its error and may be started again; one still going blocks
    // a second start. This comes before any change, so a refused call leaves inbox, pill and maps
    // as they were.
    if (runs_.contains(key) && !runs_.value(key).failed)
        return;
    removeFromInbox(QStringLiteral("handoff-") + captureID);
    setRun(key, EngineRunState::running());
    // A recording session keeps the pill for itself. The callback tests session_ again, because a
    // session may begin or end while the agent works.
    if (!session_ && !quiet)
        setMode(PillMode::working(engine.id, captureID));

    const QList<TranscriptSegment> segments = readSegments(*record);
    const QString notes = readNotes(*record);
    QString input = EngineInput::build(*record, segments, notes) + EngineInput::extras(engine);
    if (focus && !focus->isEmpty())
        input += QStringLiteral("\n\n## FOCUS\nBuild everything around this idea: ") + *focus;

    auto handle = std::make_shared<CancellationHandle>();
    // Stored before the agent starts, so cancelRun can reach the run from its first moment. The
    // callback keeps its own copy of the pointer to compare with the stored one.
    cancelHandles_.insert(key, handle);

    AgentRequest request;
    request.systemPrompt = EngineInput::systemPrompt(engine, selectedVoice());
    request.instruction = QStringLiteral("Run the ") + engine.name + QStringLiteral(" engine on the capture in stdin.");
    request.context = input;
    request.model = engine.model;
    request.cancel = handle;

    const QString engineID = engine.id;
    QPointer<AppModel> self(this);
    whenDone(AIProvider::runPreferredAsync(request), this, [self, key, handle, engineID, captureID, quiet](AgentResult result) {
        if (!self)
            return;
        AppModel &m = *self;
        const bool owns = m.cancelHandles_.value(key) == handle;
        if (result.ok()) {
            if (owns) {
                // Fetched anew, since the record read at the start may be out of date by now. If
                // the capture is gone, nothing is written for it.
                if (const auto current = ContextLibrary::shared().record(captureID)) {
                    ContextLibrary::shared().writeHandoff(result.answer, engineID, *current);
                    if (engineID == QStringLiteral("content"))
                        Slides::exportSlides(result.answer, *current);
                }
                m.setRun(key, std::nullopt);
                m.bumpRevision();
                // With the pill free, the inbox item is passed along with the mode; otherwise it
                // goes straight to the inbox, so a quiet result is still found there.
                if (!m.session_ && !quiet)
                    m.setMode(PillMode::done(engineID, captureID), 6, InboxItem::result(engineID, captureID));
                else
                    m.addToInbox(InboxItem::result(engineID, captureID));
            }
        } else if (result.failure->kind() == ClaudeRunner::Failure::Kind::cancelled) {
            // Reached with ownership after cancelRun, which leaves the handle in the map. After
            // supersedeRun the state is already cleared and a newer run may hold the key, so
            // nothing is touched.
            if (owns) {
                m.setRun(key, std::nullopt);
                if (!m.session_ && !quiet)
                    m.setMode(PillMode::idle());
            }
        } else if (owns) {
            const QString text = result.failure->description();
            m.setRun(key, EngineRunState::failure(text));
            if (!m.session_ && !quiet)
                m.showError(text);
        }
        // Compared afresh instead of through owns: setRun emits a signal, and if a slot has
        // started a new run under this key, its handle must stay.
        if (m.cancelHandles_.value(key) == handle)
            m.cancelHandles_.remove(key);
    });

    if (!quiet)
        nameIfNeeded(*record, segments, notes);
}

// Taking the handle out before cancelling makes the old run lose ownership, so the key is free for
// a new handOff at once, without waiting for the agent to end. A failed run keeps its error.
void AppModel::supersedeRun(const QString &captureID, const QString &engineID)
{
    const QString key = runKey(captureID, engineID);
    if (!runs_.contains(key) || runs_.value(key).failed)
        return;
    if (auto handle = cancelHandles_.take(key))
        handle->cancel();
    setRun(key, std::nullopt);
}

// Only asks the agent to stop. The handle and the running state stay until the callback clears
// them, so handOff refuses this key until then.
void AppModel::cancelRun(const QString &captureID, const QString &engineID)
{
    if (auto handle = cancelHandles_.value(runKey(captureID, engineID)))
        handle->cancel();
}

void AppModel::runEngineInPill(const Engine &engine, const QString &captureID)
{
    if (engine.result.kind == EngineResult::Kind::handoff) {
        handOff(engine, captureID, std::nullopt, false);
        return;
    }
    setMode(PillMode::asking(engine.name));
    if (!askBackend) {
        showError(QStringLiteral("Ask isn't available yet."));
        return;
    }
    QPointer<AppModel> self(this);
    askThreadID_ = askBackend->ask(
        engine.name, std::nullopt, session_.get(), std::nullopt, AskScope::capture(captureID), engine,
        [self](const AskAnswer &answer) {
            // An answer that arrives after the pill has moved on to another mode must not replace
            // what it shows now.
            if (self && self->mode_.kind == PillMode::Kind::asking)
                self->setMode(PillMode::answerMode(answer), 30, InboxItem::answerItem(answer));
        },
        [self](const QString &error) {
            if (self)
                self->showError(error);
        });
}

std::optional<QString> AppModel::runEngineAndShow(const Engine &engine, const AskScope &scope)
{
    // A hand-off needs a capture to write to, so with any other scope even a hand-off engine is
    // asked as a question. The returned value is the thread's id, and empty when no thread was
    // started.
    if (engine.result.kind == EngineResult::Kind::handoff && scope.kind == AskScope::Kind::capture) {
        handOff(engine, scope.id, std::nullopt, false);
        navigate(SidebarItem::capture(scope.id), LibraryTab::handoffs);
        return std::nullopt;
    }
    if (!askBackend) {
        showError(QStringLiteral("Ask isn't available yet."));
        return std::nullopt;
    }
    const QString thread =
        askBackend->ask(engine.name, std::nullopt, session_.get(), std::nullopt, scope, engine, {}, {});
    LibraryState::shared().askThread = thread;
    navigate(SidebarItem::page(SidebarItem::Kind::ask), LibraryTab::transcript);
    return thread;
}

// --- Automatic titles ------------------------------------------------------------------

namespace {

// An exact comparison, used both before asking for a title and before saving one, so a title given
// by the user is kept.
bool isDefaultTitle(const QString &title)
{
    return title == QStringLiteral("New note") || title == QStringLiteral("Meeting");
}

QString cleanTitle(const QString &answer)
{
    // Agents may add blank lines or an explanation: "\n\nTeam Sync\nBecause..." yields "Team
    // Sync".
    const QStringList lines = answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString line = lines.isEmpty() ? QString() : lines.first();
    return TextUtils::trimSet(line, QStringLiteral("\"'#* ."));
}

} // namespace

void AppModel::nameIfNeeded(const CaptureRecord &record, const std::optional<QList<TranscriptSegment>> &segments,
                            const std::optional<QString> &notes)
{
    if (!isDefaultTitle(record.meta.title))
        return;
    // An unset argument means "read it from the library"; an empty one means it is known to be
    // empty and is not read again.
    const QList<TranscriptSegment> lines = segments ? *segments : readSegments(record);
    const QString text = notes ? *notes : readNotes(record);
    if (lines.isEmpty() && text.trimmed().isEmpty())
        return;
    autoTitle(record, lines, text);
}

void AppModel::autoTitle(const CaptureRecord &record, QList<TranscriptSegment> segments, const QString &notes)
{
    // The opening of a long meeting has to do for a title; the cut keeps the request small.
    if (segments.size() > 80)
        segments = segments.mid(0, 80);
    AgentRequest request;
    request.systemPrompt = QStringLiteral(
        "You name meetings and notes. Reply with a 2-5 word title in Title Case. No quotes, no punctuation at the end.");
    request.instruction = QStringLiteral("Name this note.");
    request.context = EngineInput::build(record, segments, notes);
    request.model = QStringLiteral("haiku");
    const QString id = record.id();
    QPointer<AppModel> self(this);
    whenDone(AIProvider::runPreferredAsync(request), this, [self, id](AgentResult result) {
        if (!self || !result.ok())
            return;
        const QString title = cleanTitle(result.answer);
        // A title of 59 graphemes is kept, one of 60 is dropped and the default title stays.
        if (title.isEmpty() || TextUtils::graphemeCount(title) >= 60)
            return;
        // The user may have renamed or removed the capture meanwhile. Setting the title on the
        // current record also keeps other edits made since the request.
        auto current = ContextLibrary::shared().record(id);
        if (!current || !isDefaultTitle(current->meta.title))
            return;
        current->meta.title = title;
        ContextLibrary::shared().save(*current);
        self->bumpRevision();
    });
}
