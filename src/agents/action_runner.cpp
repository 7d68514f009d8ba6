/*
 * Carries out user instructions through Claude Code and keeps a record of each in memory and as a
 * JSON file. A request enters at enqueue(), which lists it and calls pump(); pump() hands the
 * oldest queued run to execute(), and the agent's result comes back through attemptEnded() to
 * complete() or finish(). While a run is worked on, its changes are made on a copy and put back
 * through update(), which rebuilds the lookup tables and saves the file. finish() records an end
 * before pump() looks for more work, because pump() counts free slots by status.
 */
#include "agents/action_runner.h"

#include "agents/agent_pause.h"
#include "agents/agent_process.h"
#include "agents/ai_provider.h"
#include "agents/claude_runner.h"
#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/library_writes.h"
#include "library/pelko_json.h"
#include "library/text_utils.h"
#include "library/workers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent>

namespace {

constexpr qsizetype kSummaryLength = 140;
constexpr qsizetype kQuotedOutput = 300;
constexpr qsizetype kLoggedInstruction = 120;
// This much of the key goes into the id, so different requests to one app with the same time stamp
// usually differ; uniqueID() numbers those that still collide.
constexpr qsizetype kKeyInID = 6;
const QString kModel = QStringLiteral("sonnet");

void logAction(const QString &message)
{
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("action"), message);
}

} // namespace

ActionRunner &ActionRunner::shared()
{
    // Made on the first call and never deleted, so no destructor of this instance runs while the
    // app is shutting down.
    static auto *instance = new ActionRunner();
    return *instance;
}

ActionRunner::ActionRunner(QObject *parent) : QObject(parent) {}

ActionRunner::~ActionRunner()
{
    for (const CancellationHandlePtr &handle : std::as_const(handles_))
        handle->cancel();
}

QString ActionRunner::folder()
{
    return ContextLibrary::shared().root() + QStringLiteral("/actions");
}

// The closing line asked for here is a contract with report() and complete(): the JSON must fit on
// the "RESULT:" line, since nothing after the line break is read, and the "verified" flags decide
// whether a run counts as done.
QString ActionRunner::systemPrompt()
{
    return QStringList{
        QStringLiteral("You act for the user in one app, using only that app's tools. \"Me\" is the user."),
        QStringLiteral("Do exactly the INSTRUCTION with the CONTENT. Do not ask questions. If something you need is "
                       "missing, stop and say what."),
        QStringLiteral("Never delete, archive or change anything that already exists unless the INSTRUCTION says to."),
        QStringLiteral("Before you create something, look for one with the same title made today. If it exists, "
                       "don't make it again; list it as an item."),
        QStringLiteral("After you create or change something, read it back with the app's tools. An item is verified "
                       "only if the read-back shows it."),
        QStringLiteral("End with exactly one line, and nothing after it:"),
        QStringLiteral("RESULT: {\"status\":\"done|partial|failed\",\"summary\":\"<one short sentence, e.g. Added 3 "
                       "tasks to Todoist>\",\"items\":[{\"title\":\"...\",\"url\":\"<the item's web link from the "
                       "tools, or empty>\",\"verified\":true}]}"),
    }.join('\n');
}

// The headings are the words the system prompt uses for its parts, INSTRUCTION and CONTENT, so
// they must change together.
QString ActionRunner::context(const ActionRun &run)
{
    return QStringLiteral("# INSTRUCTION\n") + run.instruction + QStringLiteral("\n\n# FROM\n") + run.about
           + QStringLiteral("\n\n# CONTENT\n") + run.content;
}

// A plain substring search, ignoring case: "Archive old notes" and "list deleted tasks" both give
// true, "Add 3 tasks" gives false. With false, execute() takes the connector's destructive tools
// away.
bool ActionRunner::allowsDestructive(const QString &instruction)
{
    const QString lower = instruction.toLower();
    for (const char *word : {"delete", "remove", "archive", "trash"})
        if (lower.contains(QLatin1String(word)))
            return true;
    return false;
}

std::optional<ActionRunner::Report> ActionRunner::report(const QString &output)
{
    const QStringList lines = output.split('\n');
    QString found;
    bool any = false;
    // Searched from the end, so an earlier line that quotes the format loses to the real closing
    // line. Trimming the set first lets a line dressed as **RESULT: {...}** match too; mid(7) then
    // drops the seven characters of "RESULT:".
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = TextUtils::trimSet(*it, QStringLiteral(" *`"));
        if (line.toUpper().startsWith(QLatin1String("RESULT:"))) {
            found = line.mid(7);
            any = true;
            break;
        }
    }
    if (!any)
        return std::nullopt;
    found = TextUtils::trimSpacesAndTabs(found);

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(found.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    if (!object.value(QStringLiteral("status")).isString())
        return std::nullopt;
    Report report;
    report.status = object.value(QStringLiteral("status")).toString();
    report.summary = object.value(QStringLiteral("summary")).toString();
    const QJsonValue items = object.value(QStringLiteral("items"));
    if (items.isArray()) {
        QList<ActionRun::Item> parsed;
        bool allObjects = true;
        for (const QJsonValue &item : items.toArray()) {
            allObjects = allObjects && item.isObject();
            parsed << ActionRun::Item::fromJson(item.toObject());
        }
        // One entry that is not an object leaves items unset rather than half filled. complete()
        // reads unset as an empty list, so such a report cannot end as done.
        if (allObjects)
            report.items = parsed;
    }
    return report;
}

bool ActionRunner::hasActive() const
{
    return std::any_of(runs_.cbegin(), runs_.cend(), [](const ActionRun &r) { return r.isActive(); });
}

std::optional<ActionRun> ActionRunner::run(const QString &id) const
{
    if (const auto it = at_.constFind(id); it != at_.cend())
        return runs_.at(*it);
    return std::nullopt;
}

std::optional<ActionRun> ActionRunner::latest(const QString &connectorID, const QString &content) const
{
    if (const auto it = newestOfKey_.constFind(ActionRun::keyOf(connectorID, content)); it != newestOfKey_.cend())
        return runs_.at(*it);
    return std::nullopt;
}

// The content is trimmed here because setRuns() indexes it trimmed; the two must stay alike or
// lookups miss.
std::optional<ActionRun> ActionRunner::latest(const QString &content) const
{
    if (const auto it = newestOfContent_.constFind(content.trimmed()); it != newestOfContent_.cend())
        return runs_.at(*it);
    return std::nullopt;
}

std::optional<ActionRun> ActionRunner::latestIn(const QList<ActionRun> &runs, const QString &content)
{
    const QString wanted = content.trimmed();
    for (const ActionRun &r : runs)
        if (r.content.trimmed() == wanted)
            return r;
    return std::nullopt;
}

// The pointer leads into runs_ and holds only until the next setRuns(). Callers copy the run
// before they call update() or finish().
ActionRun *ActionRunner::find(const QString &id)
{
    if (const auto it = at_.constFind(id); it != at_.cend())
        return &runs_[*it];
    return nullptr;
}

// Sole place where runs_ is replaced, so the three index tables always match its positions. The
// list must come in newest first, and an equal list returns early without a signal, which spares
// views a needless redraw.
void ActionRunner::setRuns(const QList<ActionRun> &runs)
{
    if (runs == runs_)
        return;
    runs_ = runs;
    // The first of each wins: the list is newest first.
    at_.clear();
    newestOfKey_.clear();
    newestOfContent_.clear();
    const auto keepFirst = [](QHash<QString, qsizetype> &index, const QString &key, qsizetype i) {
        if (!index.contains(key))
            index.insert(key, i);
    };
    for (qsizetype i = 0; i < runs_.size(); ++i) {
        const ActionRun &run = runs_.at(i);
        keepFirst(at_, run.id, i);
        keepFirst(newestOfKey_, run.key, i);
        keepFirst(newestOfContent_, run.content.trimmed(), i);
    }
    emit runsChanged();
}

void ActionRunner::save(const ActionRun &run)
{
    // On the library's writer, each run's file in the order of its changes;
    // the runs shown are those held here.
    const QString dir = folder();
    const QString path = dir + '/' + run.id + QStringLiteral(".json");
    // The run is encoded now, on the calling thread, so the bytes written are the state at this
    // call even if the run changes before the writer gets to it.
    BackgroundWriter::shared().update(
        path,
        [dir, path, bytes = PelkoJson::encode(run.toJson())](const BackgroundWriter::Disk &write, QString *error) {
            LibraryWrites::makeFolder(dir);
            return write(path, bytes, error);
        },
        nullptr, [path](bool ok, const QString &error) {
            if (!ok)
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("action"),
                              QStringLiteral("could not write ") + path + QStringLiteral(": ") + error);
        });
}

// Marking the list as loaded keeps a later enqueue(), which calls load(), from reading the folder
// and mixing its runs in.
void ActionRunner::assign(const QList<ActionRun> &runs)
{
    loaded_ = true;
    setRuns(runs);
}

void ActionRunner::load()
{
    if (loaded_)
        return;
    // Set before the worker starts, not when it ends, so a second call in between does not start a
    // second read.
    loaded_ = true;
    // The run files grow with every action the user ever sent: they are
    // read and parsed on a worker. A folder not made yet holds no run: the
    // first run's save makes it.
    auto *watcher = new QFutureWatcher<QList<ActionRun>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        QList<ActionRun> list = watcher->result();
        // Runs queued since load() was called were never in a file read here.
        QSet<QString> queued;
        for (const ActionRun &run : std::as_const(runs_))
            queued.insert(run.id);
        // A run queued meanwhile may already have its file on disk when the worker lists the
        // folder. The copy held here wins; otherwise the run would appear twice and be marked
        // interrupted while it is still being worked on.
        list.removeIf([&](const ActionRun &run) { return queued.contains(run.id); });
        QStringList interrupted;
        for (ActionRun &run : list) {
            if (!run.isActive())
                continue;
            // No agent from an earlier session is followed here, so a run stored as waiting or
            // working cannot be continued. It is saved with its new status at once, and so is not
            // reported again at the next load.
            run.status = ActionRun::Status::interrupted;
            run.finished = QDateTime::currentDateTimeUtc();
            save(run);
            interrupted << run.id;
        }
        list += runs_;
        std::stable_sort(list.begin(), list.end(),
                         [](const ActionRun &a, const ActionRun &b) { return a.started > b.started; });
        setRuns(list);
        // Sent only after setRuns(), so a receiver that looks the id up finds the run in the list.
        for (const QString &id : std::as_const(interrupted))
            emit runInterrupted(id);
    });
    // folder() is evaluated here, before the worker starts, so the worker touches only its own
    // copy of the path. A file that cannot be read or parsed is skipped and the others still load.
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [dir = folder()] {
        QList<ActionRun> list;
        const QStringList entries = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
        for (const QString &name : entries) {
            if (QFileInfo(name).suffix() != QLatin1String("json"))
                continue;
            const auto bytes = TextUtils::readFile(dir + '/' + name);
            if (!bytes)
                continue;
            const auto value = PelkoJson::parse(*bytes);
            if (!value || !value->isObject())
                continue;
            if (auto run = ActionRun::fromJson(value->toObject()))
                list << *run;
        }
        return list;
    }));
}

QString ActionRunner::uniqueID(const QString &base) const
{
    // The same request queued again within the same minute would get the same
    // id and replace the earlier run's file: number the later ones instead.
    auto taken = [this](const QString &id) {
        // Both places are asked: the list may not have been loaded yet, and the file of a run just
        // queued may still be waiting for the background writer. A taken base "x" becomes "x-2",
        // then "x-3".
        return run(id).has_value() || QFileInfo::exists(folder() + '/' + id + QStringLiteral(".json"));
    };
    QString id = base;
    for (int n = 2; taken(id); ++n)
        id = base + '-' + QString::number(n);
    return id;
}

ActionRun ActionRunner::enqueue(const Connector &connector, const QString &instruction, const QString &content,
                                const QString &about, const std::optional<QString> &captureID,
                                const std::optional<QString> &askThread)
{
    // Loading is asynchronous, so the check for duplicates below sees just the runs held at this
    // moment; runs still being read join the list later.
    load();
    const QString key = ActionRun::keyOf(connector.id, content);
    for (const ActionRun &r : runs_)
        if (r.key == key && r.isActive())
            return r;

    const QDateTime now = QDateTime::currentDateTimeUtc();
    ActionRun run;
    run.id = uniqueID(TextUtils::folderStamp(now) + '-' + TextUtils::slugified(connector.app) + '-'
                      + key.left(kKeyInID));
    run.key = key;
    run.app = connector.app;
    run.connectorID = connector.id;
    run.icon = connector.icon;
    run.instruction = instruction;
    run.content = content;
    run.about = about;
    run.captureID = captureID;
    run.askThread = askThread;
    run.started = now;

    // Put at the front to keep the list newest first, and listed before pump(), which picks its
    // work from runs_.
    QList<ActionRun> next = runs_;
    next.prepend(run);
    setRuns(next);
    save(run);
    logAction(QStringLiteral("queued ") + run.id + QStringLiteral(": ") + instruction.left(kLoggedInstruction));
    pump();
    // pump() may have started or even failed the run already, so the current state is looked up
    // rather than returning the local copy, which still says queued.
    return this->run(run.id).value_or(run);
}

// Uses the connector as it is now, matched by id. As this goes through enqueue(), a request that
// is already active again gives back that run instead of a new one.
std::optional<ActionRun> ActionRunner::retry(const ActionRun &old)
{
    for (const Connector &connector : Connectors::shared().all())
        if (connector.id == old.connectorID)
            return enqueue(connector, old.instruction, old.content, old.about, old.captureID, old.askThread);
    return std::nullopt;
}

// Three cases: a queued run ends here; a working one has its handle cancelled and ends later in
// attemptEnded(); one between attempts also ends here, and taking its id out of pausing_ tells the
// pending timer to do nothing. A run that has ended has no handle and is left as it was.
void ActionRunner::stop(const QString &id)
{
    const ActionRun *run = find(id);
    if (!run)
        return;
    if (run->status == ActionRun::Status::queued) {
        finish(id, ActionRun::Status::stopped);
        pump();
        return;
    }
    if (const CancellationHandlePtr handle = handles_.value(id))
        handle->cancel();
    // Between two attempts nothing runs: the stop ends the run at once.
    if (pausing_.remove(id)) {
        finish(id, ActionRun::Status::stopped);
        handles_.remove(id);
        pump();
    }
}

// Fills the free slots. The loop ends because execute() moves each run it is given out of queued,
// either to running or to failed. A run pausing between attempts still has the status running and
// so keeps its slot.
void ActionRunner::pump()
{
    for (;;) {
        const auto running = std::count_if(runs_.cbegin(), runs_.cend(),
                                           [](const ActionRun &r) { return r.status == ActionRun::Status::running; });
        if (running >= maxRunning)
            return;
        auto oldest = std::find_if(runs_.crbegin(), runs_.crend(),
                                   [](const ActionRun &r) { return r.status == ActionRun::Status::queued; });
        if (oldest == runs_.crend())
            return;
        const QString id = oldest->id;  // execute() replaces the list the iterator points into
        execute(id);
    }
}

void ActionRunner::execute(const QString &id)
{
    const ActionRun *found = find(id);
    if (!found)
        return;
    ActionRun run = *found;
    const auto &all = Connectors::shared().all();
    const auto connector = std::find_if(all.cbegin(), all.cend(), [&](const Connector &c) { return c.id == run.connectorID; });
    if (connector == all.cend()) {
        finish(id, ActionRun::Status::failed,
               run.app + QStringLiteral(" isn't connected any more. Check Claude: Settings → Connectors."));
        return;
    }
    // The status must change before the agent starts, since pump() counts running runs on its next
    // turn.
    run.status = ActionRun::Status::running;
    update(run);

    auto handle = std::make_shared<CancellationHandle>();
    // One handle serves all attempts of the run; it stays here until the run ends, so that stop()
    // and the destructor can reach the agent.
    handles_.insert(id, handle);

    AgentRequest request;
    request.systemPrompt = systemPrompt();
    request.instruction = QStringLiteral("Do the instruction in stdin with ") + run.app + QStringLiteral(".");
    request.context = context(run);
    request.model = kModel;
    request.timeout = timing.attemptTimeout;
    request.cancel = handle;

    ClaudeRunner::Options options;
    options.mcp = ClaudeRunner::Mcp{connector->config, connector->allow()};
    // Only the instruction can lift this ban. Words such as "delete" in the content or in the
    // source text are not looked at.
    if (!allowsDestructive(run.instruction))
        options.disallowed = connector->destructiveTools();
    options.requireTools = connector->allow();

    attempt(id, request, options, 1);
}

void ActionRunner::attempt(const QString &id, const AgentRequest &request, const ClaudeRunner::Options &options,
                           int number)
{
    // The request and options are captured by value, because attemptEnded() needs them again to
    // start the next attempt.
    whenAgentDone(ClaudeRunner::runAsync(request, options), this, [=, this](const AgentResult &result) {
        attemptEnded(id, request, options, number, result);
    });
}

void ActionRunner::attemptEnded(const QString &id, const AgentRequest &request, const ClaudeRunner::Options &options,
                                int number, const AgentResult &result)
{
    using Kind = AgentFailure::Kind;
    // What the run says of Claude Code reaches the runners paused on it.
    AgentPause::shared().ended(AIProvider::claude, result.failure);
    // Called after finish(), never before: until the status has changed, pump() would still count
    // this run as running and leave the slot empty.
    auto end = [this, id] {
        handles_.remove(id);
        pump();
    };
    if (result.ok()) {
        complete(id, result.answer);
        end();
        return;
    }
    const Kind kind = result.failure->kind();
    const ActionRun *run = find(id);
    const QString app = run ? run->app : QString();
    // With maxAttempts at 4, attempts 1 to 3 lead to another start and the fourth ends the run as
    // failed in the switch below.
    if (kind == Kind::toolsNotReady && number < maxAttempts) {
        logAction(id + QStringLiteral(": ") + app + QStringLiteral(" tools not loaded yet (attempt %1), starting again").arg(number));
        pausing_.insert(id);
        QTimer::singleShot(timing.retryPauseMs, this, [=, this] {
            if (!pausing_.remove(id))
                return;  // stopped during the pause
            // Catches a stop that came while the attempt was still ending: the handle was
            // cancelled, but the id was not in pausing_ yet, so stop() could not finish the run
            // itself.
            if (request.cancel && request.cancel->isCancelled()) {
                finish(id, ActionRun::Status::stopped);
                end();
                return;
            }
            attempt(id, request, options, number + 1);
        });
        return;
    }
    switch (kind) {
    case Kind::timedOut:
        // Unconfirmed rather than failed, since the agent may have made changes before its time
        // ran out. The default of 600 seconds reads as "over 10 minutes".
        finish(id, ActionRun::Status::unconfirmed,
               QStringLiteral("It ran for over %1 minutes and was stopped.").arg(int(timing.attemptTimeout / 60)));
        break;
    case Kind::cancelled:
        finish(id, ActionRun::Status::stopped);
        break;
    case Kind::toolsNotReady:
        finish(id, ActionRun::Status::failed,
               app + QStringLiteral(" didn't load in time, so nothing was changed. Try again in a minute."));
        break;
    // Failures that pause other runners, such as notLoggedIn or limit, land here too: this run
    // ends as failed and does not wait for the agent to come back.
    default:
        finish(id, ActionRun::Status::failed, result.failure->description());
        break;
    }
    end();
}

// Done needs the status "done", at least one item and every item verified. So "done" with an empty
// list, "done" with one unverified item, and "partial" all end as unconfirmed.
void ActionRunner::complete(const QString &id, const QString &output)
{
    const ActionRun *found = find(id);
    if (!found)
        return;
    ActionRun run = *found;
    const auto parsed = report(output);
    if (!parsed) {
        run.summary.clear();
        run.error = QStringLiteral("No result report. Claude said: ") + output.right(kQuotedOutput);
        update(run);
        finish(id, ActionRun::Status::unconfirmed, run.error);
        return;
    }
    run.summary = parsed->summary.left(kSummaryLength);
    run.items = parsed->items.value_or(QList<ActionRun::Item>());
    // Stored before finish(), which takes a fresh copy from the list and would otherwise save the
    // run without its summary and items.
    update(run);
    const QString status = parsed->status.toLower();
    if (status == QLatin1String("failed")) {
        finish(id, ActionRun::Status::failed, parsed->summary);
    } else if (status == QLatin1String("done") && !run.items.isEmpty()
               && std::all_of(run.items.cbegin(), run.items.cend(), [](const ActionRun::Item &i) { return i.verified; })) {
        finish(id, ActionRun::Status::done);
    } else {
        finish(id, ActionRun::Status::unconfirmed);
    }
}

// Records the end and announces it, but neither drops the handle nor starts the next run; that is
// left to the caller. The signal comes last, so receivers see the final state. Without an error
// given, one already stored stays.
void ActionRunner::finish(const QString &id, ActionRun::Status status, const std::optional<QString> &error)
{
    const ActionRun *found = find(id);
    if (!found)
        return;
    ActionRun run = *found;
    run.status = status;
    run.finished = QDateTime::currentDateTimeUtc();
    if (error)
        run.error = error;
    update(run);
    logAction(ActionRun::statusText(status) + ' ' + id + QStringLiteral(": ")
              + (!run.summary.isEmpty() ? run.summary : run.error.value_or(QString())));
    emit runFinished(run.id);
}

void ActionRunner::update(const ActionRun &run)
{
    QList<ActionRun> next = runs_;
    for (ActionRun &r : next)
        if (r.id == run.id)
            r = run;
    setRuns(next);
    save(run);
}
