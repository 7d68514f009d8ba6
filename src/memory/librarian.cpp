#include "memory/librarian.h"

#include "agents/agent_pause.h"
#include "agents/ai_provider.h"
#include "library/session_log.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/engine_input.h"
#include "library/shown_text.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "memory/librarian_ops.h"
#include "memory/memory_store.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent>

#include <algorithm>
#include <memory>
#include <utility>

namespace Librarian {

namespace {

constexpr int kFewestWords = 15;
constexpr qsizetype kChatBudget = 40000;
const QString kTag = QStringLiteral("memory");

void logLine(const QString &level, const QString &message)
{
    AppLog::write(level, kTag, message);
}

// The library and memory a run or a catch-up started with. Its answers
// (a worker's, the agent's) come later and work on these, never on the
// shared ones of the moment: a library opened since (tests open a new one
// for each case) is not written with another's findings, nor is its memory
// made by a late answer. Once either has gone, the answers drop themselves.
struct Stores
{
    QPointer<ContextLibrary> library;
    QPointer<MemoryStore> memory;

    static Stores shared() { return {&ContextLibrary::shared(), &MemoryStore::shared()}; }
    bool gone() const { return !library || !memory; }
};

// One run on one capture, alive until the agent has answered.
struct Run
{
    Stores stores;
    CaptureRecord record;
    QString context;
    std::optional<QDateTime> through;  // the last chat entry in the context
    std::optional<AgentFailure> failure;  // how the agent failed, when it did
    bool quiet = false;                   // the first capture after a pause: the pause tells an agent failure
    Librarian::Outcome outcome;           // skipped until it is memorised or fails
    QPromise<void> done;
};
using RunPtr = std::shared_ptr<Run>;

// The catch-up as the agent's pause knows it.
const AgentPause::Runner &catchUpRunner()
{
    static const AgentPause::Runner runner{kTag, QStringLiteral("memory catch-up")};
    return runner;
}

void saveMeta(ContextLibrary &library, const CaptureRecord &record, bool memorized,
              const std::optional<QDateTime> &through)
{
    auto current = library.record(record.id());
    if (!current)
        return;
    if (memorized)
        current->meta.memorizedAt = wholeSeconds(QDateTime::currentDateTimeUtc());
    if (through)
        current->meta.sessionCursor = through;
    // Nothing waits on the file: it is written in the background.
    library.saveInBackground(*current);
}

// What a run asks about, put together on a worker thread: the capture's
// files and the memory index can be large, and the main thread never waits
// on them.
struct Gathered
{
    bool worthAsking = false;
    QString context;
    std::optional<QDateTime> through;  // the last chat entry read
    std::optional<AgentFailure> absent;  // the agent is not there: the run fails without asking
};

// The context of a chat-session capture: its next batch of unread entries,
// at most 40,000 characters of prompts and replies (the first entry always).
// Not worth asking when there is nothing new, or too little to memorise
// (the batch then still counts as read).
Gathered sessionContext(const CaptureRecord &record)
{
    Gathered gathered;
    const QList<SessionEntry> unread = SessionLog::unread(record);
    QList<SessionEntry> batch;
    qsizetype total = 0;
    for (const SessionEntry &entry : unread) {
        total += TextUtils::graphemeCount(entry.prompt) + TextUtils::graphemeCount(entry.reply);
        if (total > kChatBudget && !batch.isEmpty())
            break;
        batch.append(entry);
    }
    if (batch.isEmpty())
        return gathered;
    gathered.through = batch.last().time;
    const QString chat = SessionLog::markdown(batch, record.meta.title);
    if (wordCount(chat) < kFewestWords)
        return gathered;
    gathered.worthAsking = true;
    gathered.context = QStringLiteral("# CAPTURE: ") + record.meta.title + QStringLiteral(" (")
                       + TextUtils::localDay(record.meta.startedAt, true, QLocale())
                       + QStringLiteral(")\n\n## CLAUDE CODE SESSIONS (new since last read)\n") + chat;
    return gathered;
}

Gathered captureContext(const CaptureRecord &record)
{
    Gathered gathered;
    const QString folder = record.folder;
    const QList<TranscriptSegment> segments = ContextLibrary::readTranscript(folder).value_or(QList<TranscriptSegment>{});
    const QString notes = ContextLibrary::readNotes(folder).value_or(QString());
    const QString screen = TextUtils::readUtf8(folder + QStringLiteral("/screen.md")).value_or(QString());
    int words = wordCount(notes) + wordCount(screen);
    for (const TranscriptSegment &segment : segments)
        words += wordCount(segment.text);
    if (words < kFewestWords)
        return gathered;
    gathered.worthAsking = true;
    gathered.context = EngineInput::build(record, segments, notes);
    return gathered;
}

Gathered gather(const CaptureRecord &record, const MemoryStore::IndexSource &memory, AIProvider agent)
{
    Gathered gathered =
        record.meta.kind == CaptureKind::session ? sessionContext(record) : captureContext(record);
    if (!gathered.worthAsking)
        return gathered;
    const QStringList attendees = record.meta.attendees.value_or(QStringList{});
    if (!attendees.isEmpty())
        gathered.context += QStringLiteral("\n\n## ATTENDEES\n") + attendees.join(QStringLiteral(", "));
    // An agent that is not installed fails the run before it reads anything:
    // the index of a grown memory (a megabyte of text) is not written out
    // for it, once per capture of a launch's catch-up.
    gathered.absent = agent.absent();
    if (gathered.absent)
        return gathered;
    gathered.context += QStringLiteral("\n\n# MEMORY INDEX\n") + MemoryStore::index(memory);
    return gathered;
}

// A chat session never creates people; it may touch projects the memory
// already has, add two promises and one idea at most.
LibrarianOps sessionOps(const MemoryStore &memory, const LibrarianOps &ops)
{
    LibrarianOps cut;
    if (ops.projects) {
        const QList<MemoryEntity> &known = memory.projects();
        QList<LibrarianOps::Entity> kept;
        for (const auto &entry : *ops.projects) {
            const bool loaded = std::any_of(known.cbegin(), known.cend(), [&](const MemoryEntity &p) {
                return (entry.slug && *entry.slug == p.id)
                       || ShownText::cut(entry.name, ShownText::kName).compare(p.name, Qt::CaseInsensitive) == 0;
            });
            if (loaded)
                kept.append(entry);
        }
        cut.projects = kept;
    }
    if (ops.promises)
        cut.promises = ops.promises->mid(0, 2);
    cut.closedPromises = ops.closedPromises;
    if (ops.ideas)
        cut.ideas = ops.ideas->mid(0, 1);
    return cut;
}

void finish(const RunPtr &run)
{
    if (run->stores.memory)
        run->stores.memory->setStatus(std::nullopt);
    run->done.finish();
}

// An answer come after its library or memory went: the run ends, having
// touched nothing.
bool dropped(const RunPtr &run)
{
    if (!run->stores.gone())
        return false;
    run->outcome = {Librarian::Outcome::Kind::skipped, {}};
    finish(run);
    return true;
}

// Applies the update on the memory's worker; the run ends once the lists
// hold it and the capture is marked (or left to be tried again).
void applyAnswer(const RunPtr &run, const LibrarianOps &ops)
{
    const CaptureRecord &record = run->record;
    const bool session = record.meta.kind == CaptureKind::session;
    MemoryStore &memory = *run->stores.memory;
    const QFuture<bool> applied = memory.applyInBackground(session ? sessionOps(memory, ops) : ops, record);
    auto *watcher = new QFutureWatcher<bool>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, watcher, [watcher, run, ops] {
        watcher->deleteLater();
        const QFuture<bool> future = watcher->future();
        const CaptureRecord &record = run->record;
        if (dropped(run))
            return;
        if (future.resultCount() == 0 || !future.result()) {
            // Nothing is marked read or memorised: the next launch (or the
            // next import, for chat sessions) asks again, and applying an
            // update twice adds nothing twice.
            logLine(QStringLiteral("ERROR"), QStringLiteral("memory update from ") + record.id()
                                                 + QStringLiteral(" was not written completely; it is tried again later"));
            run->outcome = {Librarian::Outcome::Kind::failed,
                            QStringLiteral("the memory files could not be written; it is tried again later")};
        } else {
            const auto count = [](const auto &list) { return QString::number(list ? list->size() : 0); };
            logLine(QStringLiteral("INFO"), QStringLiteral("updated from ") + record.id() + QStringLiteral(": people=")
                                                + count(ops.people) + QStringLiteral(" promises=") + count(ops.promises)
                                                + QStringLiteral(" ideas=") + count(ops.ideas));
            saveMeta(*run->stores.library, record, true, run->through);
            run->outcome = {Librarian::Outcome::Kind::memorised, {}};
        }
        finish(run);
    });
    watcher->setFuture(applied);
}

// An agent failure ends the run; it is not retried.
void fail(const RunPtr &run, const AgentFailure &failure)
{
    run->failure = failure;
    run->outcome = {Librarian::Outcome::Kind::failed, failure.description()};
    if (!run->quiet || !AgentPause::appliesToEvery(failure))
        logLine(QStringLiteral("ERROR"), QStringLiteral("librarian failed: ") + failure.description());
    finish(run);
}

void ask(const RunPtr &run, int attempt)
{
    AgentRequest request;
    request.systemPrompt = LibrarianOps::systemPrompt();
    request.instruction = LibrarianOps::instruction();
    request.context = run->context;
    request.model = QStringLiteral("sonnet");
    whenAgentDone(AIProvider::runPreferredAsync(request), QCoreApplication::instance(), [run, attempt](const AgentResult &result) {
        if (dropped(run))
            return;
        if (!result.ok()) {
            fail(run, *result.failure);
            return;
        }
        const auto ops = LibrarianOps::decode(result.answer);
        if (!ops) {
            logLine(QStringLiteral("ERROR"), QStringLiteral("unreadable JSON (attempt %1)").arg(attempt));
            if (attempt == 1) {
                ask(run, 2);
            } else {
                run->outcome = {Librarian::Outcome::Kind::failed, QStringLiteral("the agent's answer could not be read")};
                finish(run);
            }
            return;
        }
        applyAnswer(run, *ops);
    });
}

RunPtr start(const Stores &stores, const CaptureRecord &record);

// One catch-up: the captures it takes, in turn, from the library it began on.
struct CatchUp
{
    Stores stores;
    QStringList ids;
    QPromise<void> done;
};

// Runs the captures from index i on, each after the one before has ended.
// A failure of the agent itself pauses the catch-up on that capture (one
// line in the log), which is tried again as the agent's pause says. A
// catch-up whose library or memory went ends there.
void runEach(const std::shared_ptr<CatchUp> &catchUp, qsizetype i, bool probe = false)
{
    if (catchUp->stores.gone()) {
        catchUp->done.finish();
        return;
    }
    // A capture deleted, or memorised by another run, since the catch-up
    // began is passed over; the others are taken as they are now.
    const QStringList &ids = catchUp->ids;
    std::optional<CaptureRecord> record;
    for (; i < ids.size(); ++i) {
        record = catchUp->stores.library->record(ids.at(i));
        if (record && !record->meta.memorizedAt)
            break;
    }
    if (i >= ids.size()) {
        catchUp->done.finish();
        return;
    }
    const auto again = [catchUp, i] { runEach(catchUp, i, true); };
    if (!AgentPause::shared().mayRun(AIProvider::preferred(), catchUpRunner(), again))
        return;
    // The next capture is taken from the event loop, also when this one
    // ended at once (too little to ask about): a catch-up over many such
    // captures neither recurses nor holds the main thread until it is done.
    const RunPtr run = start(catchUp->stores, *record);
    run->quiet = probe;
    auto *watcher = new QFutureWatcher<void>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, catchUp, i, run, again] {
        watcher->deleteLater();
        if (run->failure && AgentPause::shared().held(AIProvider::preferred(), *run->failure, catchUpRunner(), again))
            return;
        runEach(catchUp, i + 1);
    });
    watcher->setFuture(run->done.future());
}

} // namespace

int wordCount(const QString &text)
{
    return int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

namespace {

RunPtr start(const Stores &stores, const CaptureRecord &record)
{
    auto state = std::make_shared<Run>();
    state->stores = stores;
    state->record = record;
    state->done.start();
    if (record.meta.kind == CaptureKind::prep) {
        state->done.finish();
        return state;
    }

    auto *watcher = new QFutureWatcher<Gathered>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<Gathered>::finished, watcher, [watcher, state] {
        watcher->deleteLater();
        if (dropped(state))
            return;
        const Gathered gathered = watcher->result();
        if (!gathered.worthAsking) {
            if (gathered.through)
                saveMeta(*state->stores.library, state->record, false, gathered.through);  // too little to memorise, but read
            state->done.finish();
            return;
        }
        state->context = gathered.context;
        state->through = gathered.through;
        state->stores.memory->setStatus(QStringLiteral("Updating memory\u2026"));
        if (gathered.absent) {
            AgentPause::shared().ended(AIProvider::preferred(), gathered.absent);
            fail(state, *gathered.absent);
        }
        else
            ask(state, 1);
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [record, memory = stores.memory->indexSource(),
                                          agent = AIProvider::preferred()] { return gather(record, memory, agent); }));
    return state;
}

} // namespace

QFuture<void> run(const CaptureRecord &record)
{
    return run(record, {});
}

QFuture<void> run(const CaptureRecord &record, std::function<void(const Outcome &outcome)> ended)
{
    const RunPtr state = start(Stores::shared(), record);
    auto *watcher = new QFutureWatcher<void>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, state, ended] {
        watcher->deleteLater();
        if (ended)
            ended(state->outcome);
    });
    watcher->setFuture(state->done.future());
    return state->done.future();
}

QFuture<void> catchUp()
{
    auto catchUp = std::make_shared<CatchUp>();
    catchUp->stores = Stores::shared();
    catchUp->done.start();
    QFuture<void> future = catchUp->done.future();
    // The captures are sorted out on a worker (a copy of the list shares the
    // records): over ten thousand of them the scan held the main thread.
    // Only the ids are kept: a long catch-up holds no copy of their records.
    auto *watcher = new QFutureWatcher<QStringList>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<QStringList>::finished, watcher, [watcher, catchUp] {
        watcher->deleteLater();
        catchUp->ids = watcher->result();
        runEach(catchUp, 0);
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [captures = catchUp->stores.library->captures()] {
        QList<std::pair<QDateTime, QString>> pending;
        for (const CaptureRecord &record : captures) {
            const CaptureKind kind = record.meta.kind;
            if (!record.meta.memorizedAt && record.meta.endedAt && kind != CaptureKind::prep
                && kind != CaptureKind::session)
                pending.append({record.meta.startedAt, record.id()});
        }
        std::stable_sort(pending.begin(), pending.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList ids;
        ids.reserve(pending.size());
        for (const auto &entry : std::as_const(pending))
            ids.append(entry.second);
        return ids;
    }));
    return future;
}

} // namespace Librarian
