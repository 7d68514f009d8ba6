/*
 * Turns the shared AskService state into what the chat views show: the turns of one thread, the
 * ask box below them and the list of chats. The models hold a thread id rather than a
 * conversation, and look up the thread, its pending question and its error when read. A question
 * sent from ChatModel goes to AskService::ask, and the id that comes back is stored in
 * LibraryState, from which AskPageModel takes its selection. Changes in the service reach the
 * views through the models' changed signals, and the row lists are built from snapshots taken
 * beforehand. AskViews supplies what the models share: the hooks to the rest of the app, the
 * session and the scheduler.
 */
#include "ui/ask/ask_views.h"

#include "agents/action_runner.h"
#include "agents/connectors.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "memory/memory_store.h"
#include "ui/core/ask_service.h"
#include "ui/kit/file_reveal.h"
#include "ui/core/library_state.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

namespace {

// Row ids of files that could not be read: a thread id is a file name and
// never holds a "/".
const QString unreadablePrefix = QStringLiteral("unreadable/");

} // namespace

// --- AskViews ------------------------------------------------------------------

AskViews &AskViews::shared()
{
    static auto *instance = new AskViews();  // lives as long as the process
    return *instance;
}

// A scheduler that was set wins; the own one is made on first use and then kept.
Scheduler &AskViews::scheduler()
{
    if (scheduler_)
        return *scheduler_;
    if (!own_)
        own_ = std::make_unique<QtScheduler>();
    return *own_;
}

QString AskViews::sourceIcon(SidebarItem::Kind kind)
{
    using K = SidebarItem::Kind;
    switch (kind) {
    case K::capture: return QStringLiteral("doc.text");
    case K::person: return QStringLiteral("person");
    case K::project: return QStringLiteral("folder");
    case K::company: return QStringLiteral("building.2");
    case K::today: return QStringLiteral("sun.max");
    case K::ask: return QStringLiteral("bubble.left");
    case K::promises: return QStringLiteral("checklist");
    case K::ideas: return QStringLiteral("lightbulb");
    case K::engines: return QStringLiteral("slash.circle");
    case K::people: return QStringLiteral("person.2");
    case K::companies: return QStringLiteral("building.2");
    }
    return {};
}

// Words a past or future moment relative to now. Days are counted from date(), which reads a value
// in its own time zone, so both arguments need the same zone.
QString AskViews::relativeDate(const QDateTime &date, const QDateTime &now)
{
    const qint64 seconds = date.secsTo(now);
    const bool past = seconds >= 0;
    // From here on the distance is positive and past alone picks the wording. Anything under a
    // minute is "now" in both directions.
    const qint64 span = past ? seconds : -seconds;
    if (span < 60)
        return QStringLiteral("now");
    // The special words replace the number only for n = 1 and only where given: one day ago is
    // "yesterday", while one hour, which has none, is "1 hour ago". Three days ahead gives "in 3
    // days".
    const auto phrase = [past](qint64 n, const char *unit, const char *last, const char *next) {
        if (n == 1 && last)
            return QString::fromLatin1(past ? last : next);
        const QString amount = QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? "" : "s");
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    };
    // Runs before the calendar is looked at, so 23:50 seen at 00:10 is "20 minutes ago" and not
    // "yesterday".
    if (span < 3600)
        return phrase(span / 60, "minute", nullptr, nullptr);
    // Whole days count by calendar date, so last evening is "yesterday".
    const qint64 days = past ? date.date().daysTo(now.date()) : now.date().daysTo(date.date());
    if (span < 86400 && days == 0)
        return phrase(span / 3600, "hour", nullptr, nullptr);
    // 22:00 seen at 01:00 the next day is three hours back but one date apart, so it reads
    // "yesterday". The hour branch is left for a day of 25 hours, when the clocks go back and a
    // span of 24 hours can fit in one date.
    if (days <= 1)
        return days == 1 ? phrase(1, "day", "yesterday", "tomorrow") : phrase(span / 3600, "hour", nullptr, nullptr);
    if (days < 7)
        return phrase(days, "day", nullptr, nullptr);
    // Division rounds down: 7 to 13 days are "last week" and 20 days are "2 weeks ago".
    if (days < 30)
        return phrase(days / 7, "week", "last week", "next week");
    // A month counts as 30 days, so 30 to 59 days are "last month" and 364 days are "12 months
    // ago".
    if (days < 365)
        return phrase(days / 30, "month", "last month", "next month");
    return phrase(days / 365, "year", "last year", "next year");
}

// --- ChatTurnsModel ------------------------------------------------------------

ChatTurnsModel::ChatTurnsModel(QObject *parent) : QObject(parent)
{
    // The list is a member as well as a child. Members are destroyed before the QObject base, so
    // it has left the child list by the time the base deletes its children.
    turnList_.setParent(this);
    connect(&AskService::shared(), &AskService::changed, this, &ChatTurnsModel::changed);
    connect(&ActionRunner::shared(), &ActionRunner::runsChanged, this, &ChatTurnsModel::changed);
    connect(&Connectors::shared(), &Connectors::allChanged, this, &ChatTurnsModel::changed);
    // Ties the rows to the model's own signal: a method that alters what a row shows needs only to
    // emit changed.
    connect(this, &ChatTurnsModel::changed, this, &ChatTurnsModel::refreshTurns);
    // Only the newest refresh is taken in, and every change of thread asks
    // for one: the first list taken in after it is the new thread's.
    connect(&turnList_, &KeyedRowsModel::refreshed, this, [this] {
        if (!turnsIn_) {
            turnsIn_ = true;
            emit turnsInChanged();
        }
    });
    refreshTurns();
}

// Neither the index nor the answer goes into the key, so a turn keeps its key from one refresh to
// the next even if its answer or its place changes.
QString ChatTurnsModel::turnKey(const AskTurn &turn)
{
    return QString::number(turn.date.toSecsSinceEpoch()) + QLatin1Char('-') + QString::number(qHash(turn.question));
}

// Gathers what the rows need into one value, so that rowsOf() can work without reading the model
// or the services. With no thread id the value stays empty and gives no rows.
ChatTurnsModel::Shown ChatTurnsModel::shown() const
{
    Shown out;
    if (threadID_.isEmpty())
        return out;
    out.thread = AskService::shared().thread(threadID_);
    out.pending = isPending();
    out.copied = copied_;
    out.flash = flash_;
    out.runs = ActionRunner::shared().runs();
    return out;
}

QVariantList ChatTurnsModel::rowsOf(const Shown &shown)
{
    // A run is found by the text of the answer, not by the turn's index; the id is empty when none
    // matches.
    const auto runOf = [](const QList<ActionRun> &runs, const QString &answer) {
        const auto run = ActionRunner::latestIn(runs, answer);
        return run ? run->id : QString();
    };
    QVariantList out;
    if (!shown.thread)
        return out;
    const AskThread &thread = *shown.thread;
    out.reserve(thread.turns.size());
    for (int i = 0; i < thread.turns.size(); ++i) {
        const AskTurn &t = thread.turns[i];
        QVariantList sources;
        bool capture = false;
        for (const AskSource &s : t.sources) {
            const QString kind = s.item.kind == SidebarItem::Kind::capture  ? QStringLiteral("capture")
                                 : s.item.kind == SidebarItem::Kind::person ? QStringLiteral("person")
                                                                            : QStringLiteral("other");
            sources << QVariantMap{
                {"title", s.title}, {"icon", AskViews::sourceIcon(s.item.kind)}, {"kind", kind}, {"id", s.item.id}};
            // Stays true once one source is a capture, and becomes "makesContent" for the whole
            // turn.
            capture = capture || s.item.kind == SidebarItem::Kind::capture;
        }
        // "followUp" marks the last turn only, and no turn while a question is pending: of three
        // turns, index 2 has it. "copied" and "flash" are looked up by index, which holds only
        // within one thread.
        out << QVariantMap{{"index", i},
                           {"question", t.question},
                           {"answer", t.answer},
                           {"engine", t.engine.has_value()},
                           {"sources", sources},
                           {"hasAction", t.action.has_value()},
                           {"action", t.action.value_or(QString())},
                           {"date", t.date},
                           {"runID", runOf(shown.runs, t.answer)},
                           {"followUp", !shown.pending && i == thread.turns.size() - 1},
                           {"makesContent", capture},
                           {"copied", shown.copied.contains(i)},
                           {"flash", shown.flash.value(i)},
                           {"file", thread.url}};
    }
    return out;
}

void ChatTurnsModel::refreshTurns()
{
    // The closure owns its snapshot, so later changes to the model do not reach a list being
    // built.
    turnList_.refresh([shown = shown()] {
        QList<KeyedRowsModel::Row> rows;
        const QVariantList maps = rowsOf(shown);
        rows.reserve(maps.size());
        // rowsOf() gives one map per turn in the same order, so i fits both lists. Without a
        // thread there are no maps, and the empty shown.thread is not touched.
        for (qsizetype i = 0; i < maps.size(); ++i)
            rows.append({turnKey(shown.thread->turns.at(i)), maps.at(i).toMap()});
        return rows;
    });
}

// Asks for fresh connectors and runs; what changes arrives through the signals connected in the
// constructor.
void ChatTurnsModel::appear()
{
    Connectors::shared().refresh();
    ActionRunner::shared().load();
}

void ChatTurnsModel::setThreadID(const QString &id)
{
    if (id == threadID_)
        return;
    threadID_ = id;
    // Both are keyed by turn index, and the same index in another thread is a different turn.
    copied_.clear();
    flash_.clear();
    // Must come before changed(), which starts the refresh. Cleared afterwards, the flag could
    // wipe out the arrival of a list that was ready at once.
    if (turnsIn_) {
        turnsIn_ = false;
        emit turnsInChanged();
    }
    emit changed();
}

void ChatTurnsModel::setCompact(bool compact)
{
    if (compact == compact_)
        return;
    compact_ = compact;
    emit changed();
}

// Builds the rows on the spot with the same function as turnList_, so both show the same values,
// though turnList_ may lag behind.
QVariantList ChatTurnsModel::turns() const
{
    return rowsOf(shown());
}

int ChatTurnsModel::turnCount() const
{
    const auto thread = threadID_.isEmpty() ? std::nullopt : AskService::shared().thread(threadID_);
    return thread ? int(thread->turns.size()) : 0;
}

bool ChatTurnsModel::isPending() const
{
    return !threadID_.isEmpty() && AskService::shared().pending().contains(threadID_);
}

QString ChatTurnsModel::pendingQuestion() const
{
    return threadID_.isEmpty() ? QString() : AskService::shared().pending().value(threadID_);
}

bool ChatTurnsModel::hasPendingEngine() const
{
    return !threadID_.isEmpty() && AskService::shared().pendingEngines().contains(threadID_);
}

QString ChatTurnsModel::progressText() const
{
    // For an engine the pending question is the engine's name, because the run() methods pass that
    // name as the question.
    if (hasPendingEngine())
        return QStringLiteral("Running ") + pendingQuestion() + QStringLiteral("…");
    return QStringLiteral("Reading your library…");
}

QString ChatTurnsModel::error() const
{
    // While a new question runs, an earlier failure in the same thread is held back.
    if (threadID_.isEmpty() || isPending())
        return {};
    return AskService::shared().errors().value(threadID_);
}

void ChatTurnsModel::stop()
{
    if (!threadID_.isEmpty())
        AskService::shared().cancel(threadID_);
}

// The bounds-checked lookup behind the methods below. A view may still hold an index from before
// the thread changed, so a missing thread or turn gives nothing, and a hit is returned as a copy.
std::optional<AskAnswer> ChatTurnsModel::askAnswer(int index) const
{
    const auto thread = threadID_.isEmpty() ? std::nullopt : AskService::shared().thread(threadID_);
    if (!thread || index < 0 || index >= thread->turns.size())
        return std::nullopt;
    const AskTurn &t = thread->turns[index];
    return AskAnswer{t.question, t.answer, t.sources, threadID_, t.action};
}

QVariantMap ChatTurnsModel::answer(int index) const
{
    const auto a = askAnswer(index);
    if (!a)
        return {};
    return {{"question", a->question}, {"text", a->text}, {"thread", a->thread}, {"action", a->action.value_or(QString())}};
}

void ChatTurnsModel::copy(int index)
{
    const auto a = askAnswer(index);
    if (!a)
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(a->text);
    }
    // The mark stays until setThreadID() empties the set.
    copied_.insert(index);
    emit changed();
}

void ChatTurnsModel::openSource(int index, int source)
{
    const auto a = askAnswer(index);
    // The source index comes from the view as well, so it is checked against this answer's own
    // list.
    if (!a || source < 0 || source >= a->sources.size())
        return;
    if (AskViews::shared().openSource)
        AskViews::shared().openSource(a->sources[source].item);
}

void ChatTurnsModel::makeContent(int index)
{
    const auto a = askAnswer(index);
    if (a && AskViews::shared().makeContent)
        AskViews::shared().makeContent(*a);
}

// Shows a short text on one turn and takes it away after flashSeconds.
void ChatTurnsModel::show(int index, const QString &text)
{
    flash_.insert(index, text);
    emit changed();
    // The scheduled call can outlast the model, so it holds a guarded pointer and not a bare this.
    QPointer<ChatTurnsModel> self(this);
    const QString thread = threadID_;
    AskViews::shared().scheduler().after(AskViews::flashSeconds, [self, thread, index] {
        // The thread is compared as well as the index: after a switch, the same index would name a
        // turn of another chat.
        if (!self || self->threadID_ != thread || !self->flash_.contains(index))
            return;
        self->flash_.remove(index);
        emit self->changed();
    });
}

// --- ChatModel -----------------------------------------------------------------

namespace {

QString trimmedText(const QString &text)
{
    return text.trimmed();  // blanks and line breaks at both ends
}

} // namespace

ChatModel::ChatModel(QObject *parent) : QObject(parent), engines_(new AskBoxEngines(this))
{
    // This box asks about the whole library, so the scope is set once here; send() and run() pass
    // the same scope to the service.
    engines_->setScopeToken(QStringLiteral("library"));
    connect(engines_, &AskBoxEngines::draftChanged, this, &ChatModel::draftChanged);
    connect(engines_, &AskBoxEngines::draftChanged, this, &ChatModel::changed);
    connect(engines_, &AskBoxEngines::listsChanged, this, &ChatModel::changed);
    connect(&AskService::shared(), &AskService::changed, this, &ChatModel::changed);
    // Its thread's file, written by another program while it shows.
    AskService::shared().follow(this);
    // chips() reads the engines from the library at each call, so this signal is what makes the
    // views ask again.
    connect(&ContextLibrary::shared(), &ContextLibrary::enginesChanged, this, &ChatModel::changed);
}

void ChatModel::setThreadID(const QString &id)
{
    if (id == threadID_)
        return;
    // The draft is left alone, so half-typed text stays in the field when another chat is chosen.
    threadID_ = id;
    emit changed();
}

void ChatModel::setDraft(const QString &draft)
{
    engines_->setDraft(draft);
}

bool ChatModel::busy() const
{
    return !threadID_.isEmpty() && AskService::shared().pending().contains(threadID_);
}

bool ChatModel::canSend() const
{
    if (busy())
        return false;
    // In slash mode the match list decides, not the text: a lone slash can be sent as long as the
    // list has an engine.
    if (slashMode())
        return !engines_->slashList().isEmpty();
    return !trimmedText(draft()).isEmpty();
}

bool ChatModel::welcomeShown() const
{
    // Checked first, because a first question may still be running while its thread has no turns
    // to show.
    if (busy())
        return false;
    const auto thread = threadID_.isEmpty() ? std::nullopt : AskService::shared().thread(threadID_);
    return !thread || thread->turns.isEmpty();
}

QString ChatModel::placeholder() const
{
    const bool thread = !threadID_.isEmpty() && AskService::shared().thread(threadID_).has_value();
    return thread ? QStringLiteral("Ask a follow-up, or type /")
                  : QStringLiteral("Ask about your calls, people and promises, or type /");
}

QString ChatModel::sendHelp() const
{
    return slashMode() ? QStringLiteral("Run the engine (Return)") : QStringLiteral("Send (Return)");
}

QStringList ChatModel::suggestions() const
{
    QStringList out{QStringLiteral("What did I promise this week?")};
    const auto &people = MemoryStore::shared().people();
    // Uses the first person in the store's order; with nobody there, two suggestions remain.
    if (!people.isEmpty())
        out << QStringLiteral("What's still open with ") + people.first().name + QStringLiteral("?");
    out << QStringLiteral("What content ideas came up lately?");
    return out;
}

QVariantList ChatModel::chips() const
{
    QVariantList out;
    for (const Engine &engine : ContextLibrary::shared().enginesSuggestedAt(QStringLiteral("ask"))) {
        if (engine.scope != EngineScope::library)
            continue;
        out << EnginePickers::entry(engine);
        // Counted after the scope filter, so engines of another scope use up none of the four
        // places.
        if (out.size() == 4)
            break;
    }
    return out;
}

// Leaves threadID_ alone: the id goes to LibraryState, and this model changes when setThreadID()
// is called.
void ChatModel::adopt(const QString &id)
{
    LibraryState::shared().setAskThread(id);
}

void ChatModel::send(const QString &text)
{
    // A copy of its own, so emptying the draft below cannot change the question. Blank text and a
    // busy thread are turned away before that, and the draft survives.
    const QString question = trimmedText(text);
    if (question.isEmpty() || busy())
        return;
    setDraft(QString());
    // A chat that is showing is continued; without one the service gets no thread and the id it
    // returns is adopted.
    const std::optional<QString> in = threadID_.isEmpty() ? std::nullopt : std::optional(threadID_);
    adopt(AskService::shared().ask(question, in, AskViews::shared().session(), std::nullopt, AskScope::library(),
                                   std::nullopt));
}

void ChatModel::run(const QString &engineID)
{
    if (const auto engine = ContextLibrary::shared().engine(engineID))
        run(*engine);
}

void ChatModel::run(const Engine &engine)
{
    // Comes before the draft is emptied, so a refused run keeps the typed command.
    if (busy())
        return;
    setDraft(QString());
    const std::optional<QString> in = threadID_.isEmpty() ? std::nullopt : std::optional(threadID_);
    adopt(AskService::shared().ask(engine.name, in, AskViews::shared().session(), std::nullopt, AskScope::library(),
                                   engine));
}

void ChatModel::submit()
{
    if (!slashMode()) {
        // Passed untrimmed, since send() trims and drops blank text itself.
        send(draft());
        return;
    }
    // If no engine can be picked, nothing runs and the draft stays.
    if (const auto engine = EnginePickers::pick(engines_->slashList(), engines_->highlighted()))
        run(*engine);
}

bool ChatModel::arrow(int delta)
{
    if (!slashMode())
        return false;
    engines_->moveHighlight(delta);
    return true;
}

// --- AskPageModel --------------------------------------------------------------

AskPageModel::AskPageModel(QObject *parent) : QObject(parent)
{
    threadRows_.setParent(this);
    // Takes over a chat chosen before this page existed, as askThreadChanged reports later changes
    // only.
    selected_ = LibraryState::shared().askThread().value_or(QString());
    connect(&AskService::shared(), &AskService::changed, this, &AskPageModel::changed);
    connect(&AskService::shared(), &AskService::changed, this, &AskPageModel::refreshRows);
    AskService::shared().follow(this);  // threads added, renamed or removed elsewhere
    refreshRows();
    connect(&LibraryState::shared(), &LibraryState::askThreadChanged, this, [this] {
        const QString now = LibraryState::shared().askThread().value_or(QString());
        // selected_ is this page's copy of the shared choice; the comparison keeps selectedChanged
        // for real changes.
        if (now != selected_) {
            selected_ = now;
            emit selectedChanged();
        }
    });
    connect(this, &AskPageModel::changed, this, &AskPageModel::logSelected);
    connect(this, &AskPageModel::selectedChanged, this, &AskPageModel::logSelected);
}

// Writes one log line on what the page shows, such as "row 2 of 7, answered, sources=3" after the
// chat's name. Rows are numbered from 1.
void AskPageModel::logSelected()
{
    const auto &service = AskService::shared();
    const auto &threads = service.threads();
    const auto row = std::find_if(threads.begin(), threads.end(), [this](const AskThread &t) { return t.id == selected_; });
    QString line;
    // An empty selection and an id missing from the list both end here and are logged as a new
    // chat.
    if (row == threads.end()) {
        line = QStringLiteral("page new chat, %1 chats").arg(threads.size());
    } else {
        line = QStringLiteral("page chat %1, row %2 of %3, ")
                   .arg(AppLog::name(selected_))
                   .arg(row - threads.begin() + 1)
                   .arg(threads.size());
        // The order matters: a running question outranks an earlier error, and an error outranks
        // the turns already there.
        if (service.pending().contains(selected_))
            line += QStringLiteral("asking");
        else if (service.errors().contains(selected_))
            line += QStringLiteral("failed");
        else if (row->turns.isEmpty())
            line += QStringLiteral("no answer");
        else
            line += QStringLiteral("answered, sources=%1").arg(row->turns.last().sources.size());
    }
    // changed fires for many reasons that leave this line the same, so a repeat is not written.
    if (line == logged_)
        return;
    logged_ = line;
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("ask"), line);
}

// Lists readable chats first, in the order given, then the unreadable files. It uses only its
// arguments, so threads() and the refresh of threadRows_ can share it.
QList<KeyedRowsModel::Row> AskPageModel::rowsOf(const QList<AskThread> &threads, const QSet<QString> &pending,
                                                const QStringList &unreadable, const QDateTime &now)
{
    QList<KeyedRowsModel::Row> out;
    out.reserve(threads.size() + unreadable.size());
    for (const AskThread &t : threads) {
        out.append({t.id,
                    {{"id", t.id},
                     {"title", t.title},
                     {"date", t.hasDate() ? AskViews::relativeDate(t.updated(), now) : QString()},
                     {"pending", pending.contains(t.id)},
                     {"unreadable", false}}});
    }
    // A file that cannot be read still shows, so it can be found and deleted.
    for (const QString &name : unreadable) {
        // The prefix tells the row methods below that this is a file and not a thread; remove()
        // and showInFolder() cut it off to get the file name back.
        const QString id = unreadablePrefix + name;
        out.append({id,
                    {{"id", id},
                     {"title", name},
                     {"date", QStringLiteral("Unreadable")},
                     {"pending", false},
                     {"unreadable", true}}});
    }
    return out;
}

QVariantList AskPageModel::threads() const
{
    const auto &service = AskService::shared();
    const QList<QString> pending = service.pending().keys();
    QVariantList out;
    for (const KeyedRowsModel::Row &row : rowsOf(service.threads(), QSet<QString>(pending.cbegin(), pending.cend()),
                                                 service.unreadable(), AskViews::shared().now()))
        out << row.values;
    return out;
}

void AskPageModel::refreshRows()
{
    const auto &service = AskService::shared();
    const QList<QString> pending = service.pending().keys();
    // Everything is copied here, the time included, so the work does not read the service and the
    // rows of one list share the same now.
    threadRows_.refresh([threads = service.threads(), pending = QSet<QString>(pending.cbegin(), pending.cend()),
                         unreadable = service.unreadable(), now = AskViews::shared().now()] {
        return rowsOf(threads, pending, unreadable, now);
    });
}

QString AskPageModel::selected() const
{
    return selected_;
}

void AskPageModel::select(const QString &id)
{
    if (id.startsWith(unreadablePrefix))
        return;  // nothing to show: the row offers Show in Folder and Delete
    // selected_ is not set here; it follows when LibraryState reports the change. An empty id
    // stands for a new chat.
    LibraryState::shared().setAskThread(id.isEmpty() ? std::nullopt : std::optional(id));
}

void AskPageModel::newChat()
{
    select(QString());
}

void AskPageModel::remove(const QString &id)
{
    if (id.startsWith(unreadablePrefix)) {
        AskService::shared().removeUnreadable(id.mid(unreadablePrefix.size()));
        return;
    }
    // Looked up first, so an unknown id changes neither the selection nor the files.
    const auto thread = AskService::shared().thread(id);
    if (!thread)
        return;
    // The selection is cleared before the removal, so the page is not left on a chat that is gone
    // when the service reports the change.
    if (selected_ == id)
        newChat();
    AskService::shared().remove(*thread);
}

void AskPageModel::showInFolder(const QString &id)
{
    if (id.startsWith(unreadablePrefix)) {
        // An unreadable file has no thread to ask for a path, so the path is put together from the
        // chats folder and the file name.
        FileReveal::showItems({QDir(AskService::shared().asksFolder()).filePath(id.mid(unreadablePrefix.size()))});
        return;
    }
    if (const auto thread = AskService::shared().thread(id))
        FileReveal::showItems({thread->url});
}

void AskPageModel::appear()
{
    if (AskService::shared().threads().isEmpty())
        AskService::shared().reloadInBackground();
    // Logs what shows right now; if a reload brings something else, changed calls this again.
    logSelected();
}
