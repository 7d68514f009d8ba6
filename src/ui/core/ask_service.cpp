/*
 * Puts questions about the library to an agent and keeps the conversations as markdown files in
 * the asks folder. ask finds or makes a thread, builds the input and runs two steps on workers,
 * the free times and then the agent; finish reads the reply, and save updates the list at once and
 * queues the file write. render and TurnReader are the two sides of the file format and must
 * change together. Threads come back from disk by a full read or by a read of the changed files,
 * and what was saved or removed during a background read wins over it. The workers are handed
 * copies, and results are taken into the members when they report back.
 */
#include "ui/core/ask_service.h"

#include "agents/connectors.h"
#include "assistants/meeting_prep.h"
#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/calendar_export.h"
#include "library/capture_index.h"
#include "library/context_library.h"
#include "library/frontmatter.h"
#include "library/library_writes.h"
#include "library/line_breaks.h"
#include "library/settings.h"
#include "library/shown_text.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "memory/memory_store.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QtConcurrent>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace {

const QString kAnswerHeading = QStringLiteral("### Corvalint Bar");
// Accepted by the reader, while render writes kAnswerHeading. Without it a turn under this heading
// would have no answer section, and TurnReader::endTurn drops such turns.
const QString kOldAnswerHeading = QStringLiteral("### Pelko");
const QString kMe = QStringLiteral("### Me");
const QString kDot = QStringLiteral(" · ");

// A slot rather than a plain static object, so that resetShared can destroy the service and the
// next shared() can make a new one.
std::unique_ptr<AskService> &sharedSlot()
{
    static std::unique_ptr<AskService> slot;
    return slot;
}

// "### Me" alone or followed by " · ": a longer word ("### Meetings") is text.
bool isTurnHeading(const QString &line)
{
    return line == kMe || line.startsWith(kMe + kDot);
}

// Unlike a turn heading, a prefix is enough here, so a heading with more text after it still opens
// the answer.
bool isAnswerHeading(const QString &line)
{
    return line.startsWith(kAnswerHeading) || line.startsWith(kOldAnswerHeading);
}

bool isSourcesLine(const QString &line)
{
    return line.toUpper().startsWith(QStringLiteral("SOURCES:"));
}

// A text line the reader would take for something else.
bool readsAsMarkup(const QString &line)
{
    return isTurnHeading(line) || isAnswerHeading(line) || isSourcesLine(line) || AskService::actionIn(line);
}

// Text lines are written with one more leading backslash when, without their
// backslashes, they would read back as a heading, SOURCES or ACTION line; the
// reader removes one. Other lines are written as they are.
bool escaped(const QString &line)
{
    qsizetype n = 0;
    while (n < line.size() && line.at(n) == '\\')
        ++n;
    return readsAsMarkup(line.mid(n));
}

// "ACTION: mail" is written as "\ACTION: mail", and a line that already has that one backslash
// gets a second. The reader takes one off, so both come back exactly as they were.
QString escapeLine(const QString &line)
{
    return escaped(line) ? '\\' + line : line;
}

// The test looks past the leading backslashes, so a line such as "\note" keeps its own: "note" is
// no markup, and the writer added nothing to it.
QString unescapeLine(const QString &line)
{
    return line.startsWith('\\') && escaped(line) ? line.mid(1) : line;
}

// The reader splits at every line break (Frontmatter::lines), so each is a
// line of its own here too, escaped as one.
QStringList escapeLines(const QString &text)
{
    QStringList lines = Frontmatter::lines(text);
    for (QString &line : lines)
        line = escapeLine(line);
    return lines;
}

// Written in UTC, so a turn keeps its moment when the time zone changes: 09:30 at two hours ahead
// of UTC is stored as 07:30 with a Z.
QString isoDate(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

// Gives nothing for text that is no date. TurnReader then keeps the date it had, and load falls
// back to the first turn's.
std::optional<QDateTime> readIsoDate(const QString &text)
{
    const QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The "title" value exactly as the writer puts it: a title keeps a " #" and
// its quote marks, which other front-matter values lose as a comment and
// quoting.
QString writtenTitle(const QString &text)
{
    const QStringList lines = Frontmatter::lines(text);
    const qsizetype close = Frontmatter::closingLine(lines);
    if (close < 0 || TextUtils::trimSpacesAndTabs(lines.first()) != QStringLiteral("---"))
        return {};
    QString title;
    for (qsizetype i = 1; i < close; ++i) {
        const QString &line = lines.at(i);
        // The loop goes on after a match, so the last title line wins when there are several.
        // Cutting at the first colon keeps later ones: "title: Plan: step #2" gives "Plan: step
        // #2".
        if (Frontmatter::lineKey(line) == QStringLiteral("title"))
            title = TextUtils::trimSpacesAndTabs(line.mid(line.indexOf(QLatin1Char(':')) + 1));
    }
    return title;
}

// A valid date earlier than real ones, used where a file gives none, so comparing dates needs no
// special case for a missing one.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

// Lowers everything first, then raises a letter at the start or after a space: "WORK notes"
// becomes "Work Notes", while "to-do" becomes "To-do".
QString capitalised(const QString &text)
{
    QString out = text.toLower();
    bool start = true;
    for (QChar &c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        start = c.isSpace();
    }
    return out;
}

// Reminders are matched by part of the name, mail and calendar by the whole name, so an app whose
// name merely contains "mail" gets the general sentence at the end. The labels repeat those in
// systemPrompt, so change both together.
QString formatSentence(const QString &app)
{
    const QString lower = app.toLower();
    // words: read by the agent
    if (lower.contains(QStringLiteral("remind")))
        return QStringLiteral("Write only the tasks, one line each: `- [ ] Owner — task (due YYYY-MM-DD)`, mine "
                              "first. Leave out anything else the engine asks for.");
    if (lower == QStringLiteral("mail") || lower == QStringLiteral("email"))
        return QStringLiteral("Write only the email: a **Subject:** line, then the body, ready to send. Leave out "
                              "anything else the engine asks for.");
    if (lower == QStringLiteral("calendar"))
        return QStringLiteral("Write only the event, as the **Event:**, **When:**, **Length:** and **With:** lines. "
                              "Leave out anything else the engine asks for.");
    return QStringLiteral("Write only the text for that app, ready to send, in the format for app requests above.");
}

// Hours, minutes and seconds with the fraction cut off: 3725.9 gives 01:02:05.
QString stamp(double start)
{
    const qint64 whole = qint64(start);  // toward zero
    return QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, (whole % 3600) / 60, whole % 60);
}

// The reader's walk over a thread file's lines: where each turn begins, where
// its answer begins, and the lines in between.
struct TurnReader
{
    // Lines read in state before belong to no turn and are dropped. That is why the title needs no
    // handling here, and why readRawSources can feed in the front matter as well.
    enum class State { before, question, answer };
    State state = State::before;
    QDateTime date = distantPast();
    QStringList questionLines, answerLines, tokens;
    std::optional<QString> action, engine;
    QList<AskTurn> turns;
    // Grows together with turns, so the same index means the same turn. The raw words are kept
    // because resolve drops those it cannot match.
    QList<QStringList> answerTokens;  // per answer section, in file order
    AskService::CaptureLookup capture;  // the captures the sources name

    // Runs at each turn heading and once at the end of the file. A question that never reached an
    // answer heading leaves no turn.
    void endTurn()
    {
        if (state != State::answer)
            return;
        AskTurn turn;
        turn.question = Frontmatter::trimWhitespace(questionLines.join('\n'));
        turn.answer = Frontmatter::trimWhitespace(answerLines.join('\n'));
        turn.sources = AskService::resolve(tokens, capture);
        turn.date = date;
        turn.action = action;
        turn.engine = engine;
        turns << turn;
        answerTokens << tokens;
    }

    void line(const QString &line)
    {
        if (isTurnHeading(line)) {
            endTurn();
            questionLines.clear();
            answerLines.clear();
            tokens.clear();
            action.reset();
            engine.reset();
            // "### Me · /brief · 2024-05-01T07:30:00Z" splits into the heading, "/brief" and the
            // date. The split is on the dot and the space after it, so the space before the dot is
            // trimmed off here.
            QStringList parts = line.split(QStringLiteral("· "));
            for (QString &p : parts)
                p = TextUtils::trimSet(p, QStringLiteral(" "));
            // The date is not reset with the other fields: a bare "### Me" or an unreadable date
            // takes the previous turn's, or distantPast in the first turn.
            if (const auto d = readIsoDate(parts.last()))
                date = *d;
            // Skips the heading and the last part, which is the date's place, so "### Me · /brief"
            // with no date gives no engine.
            for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
                if (parts[i].startsWith('/')) {
                    engine = parts[i].mid(1);
                    break;
                }
            }
            state = State::question;
        } else if (isAnswerHeading(line)) {
            state = State::answer;
        } else if (state == State::answer) {
            // SOURCES and ACTION lines count only inside an answer, wherever they stand in it, and
            // the last of each wins. Neither reaches the answer text.
            if (isSourcesLine(line))
                tokens = AskService::tokens(line);
            else if (const auto word = AskService::actionIn(line))
                action = word;
            else
                answerLines << unescapeLine(line);
        } else if (state == State::question) {
            questionLines << unescapeLine(line);
        }
    }

    void read(const QString &body)
    {
        // The carriage return is cut off because isTurnHeading compares whole lines: with it, a
        // bare "### Me" in a CRLF file would not match.
        for (const QString &l : body.split('\n'))
            line(l.endsWith('\r') ? l.chopped(1) : l);
        // No heading follows the last turn, so it has to be closed here.
        endTurn();
    }
};

// The entry of the stamps that says the folder was read whole once (no file
// has an empty name): changes are followed from there on.
const QString kFolderRead;

// What a thread file is now: a write or a replacement moves it.
QByteArray stampOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // A replaced file has another inode, and a rewrite in place moves the change time. That time
    // is used because programs can set the modification time back, and the nanoseconds help tell
    // apart two writes within one second.
    return QByteArray::number(quint64(info.st_ino)) + ' ' + QByteArray::number(qint64(info.st_size)) + ' '
           + QByteArray::number(qint64(info.st_ctim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_ctim.tv_nsec));
}

} // namespace

const QString AskService::instruction = QStringLiteral("Answer the question in stdin from my Corvalint Bar library.");

// words: read by the agent, which takes backticks as markdown
const QString AskService::systemPrompt = QStringLiteral(
    "You are Corvalint Bar, the user's memory. The user is \"Me\". The current directory is their Corvalint Bar library:\n"
    "- memory/people/*.md, memory/projects/*.md, memory/promises.md, memory/ideas.md\n"
    "- captures/<folder>/transcript.md, notes.md, meta.json, handoffs/*.md (one folder per call or capture)\n"
    "- captures/<folder>/session.md: my Claude Code chats for one project on one day (folders named *-session*). "
    "Each session line has its id; `claude --resume <id>` reopens it.\n"
    "Search the files (Grep and Glob, or rg and find), then read only what you need. A LIVE CALL section in the "
    "input, if present, is the call happening right now.\n"
    "A THIS CAPTURE, THIS PERSON, THIS COMPANY or THIS PROJECT section, if present, names what the question is "
    "about. Start there.\n"
    "An ENGINE section, if present, is a saved prompt the user ran. Follow its instructions for this request, on "
    "what the sections above point to.\n"
    "CONVERSATION SO FAR, if present, holds earlier turns of this chat. Use it to understand follow-ups like "
    "\"what about her?\" or \"draft it\".\n"
    "If asked to prep for a call or meeting: use MY NEXT MEETINGS if present (or else my latest meeting captures), "
    "read the people files of who's involved, their last captures, and open promises. Answer with: where we left "
    "off, their priorities, open loops, and 3 questions to ask. Keep it short.\n"
    "If I ask you to create, add, send, draft, remind, book or schedule something in an app: you can't do it "
    "yourself, but Corvalint Bar can after I confirm. So prepare it in full, and write nothing else:\n"
    "tasks as one line each, `- [ ] Me — task (due YYYY-MM-DD)` (an exact date; leave the due part out if I gave "
    "no day), using the owner's name instead of Me when it's someone else's; an email as a **Subject:** line, then "
    "the body.\n"
    "A meeting or a block of time (Calendar) as exactly these lines. Pick a time from MY FREE TIMES unless I named "
    "one; if I named a day, use the first free time that day:\n"
    "**Event:** <short title>\n"
    "**When:** <YYYY-MM-DD HH:MM, 24-hour, my time>\n"
    "**Length:** <minutes> min\n"
    "**With:** <Name <email>, …> (emails from memory files when known; leave this line out if it's just me)\n"
    "A message or page for a work app: the text, ready to send.\n"
    "Then add a line `ACTION: <app>`, where <app> is one of APPS I CAN ACT IN (lowercase). If I don't name an app, "
    "pick the best one: Reminders for \"remind me\", Calendar for meetings. If the app I name is not in that list, "
    "say so and don't add the line.\n"
    "Otherwise answer in 1-4 short sentences or a short list. Be specific: names, numbers, dates. If the files "
    "don't say, say so plainly.\n"
    "End with one last line: SOURCES: followed by up to 3 capture folder names or memory file paths you used, comma "
    "separated.");

AskService &AskService::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot.reset(new AskService());
    return *slot;
}

// Destroys the service, which cancels its runs. A reference taken from shared() earlier must not
// be used afterwards.
void AskService::resetShared()
{
    sharedSlot().reset();
}

AskService::AskService()
{
    // The signal comes for other folders too. asksFolder is worked out at each signal, so the test
    // follows the root the library has at that moment.
    connect(&ContextLibrary::shared(), &ContextLibrary::folderChanged, this, [this](const QString &folder) {
        if (folder == asksFolder())
            reloadChanged();
    });
    // A new agent chosen in the settings ends the choice made in the ask boxes.
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString &key) {
        if (key == QStringLiteral("aiProvider"))
            setProvider(std::nullopt);
    });
}

// The watchers are children of this object and the connections have it as their context, so finish
// is not called once it is gone. The handles tell the runs themselves to stop.
AskService::~AskService()
{
    // Runs still in flight end as cancelled and report to no one.
    for (const CancellationHandlePtr &handle : std::as_const(handles_))
        handle->cancel();
}

// takeChanges compares threads in memory with those read from files, and a time finer than the
// file can hold could make the same thread look changed. A clock that is set replaces the
// system's.
QDateTime AskService::now() const
{
    QDateTime t = clock ? clock() : QDateTime::currentDateTime();
    // Files keep whole seconds: so do the threads in memory.
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

// An empty value means AIProvider::preferred() is used. Setting the same choice again sends no
// signal.
void AskService::setProvider(std::optional<AIProvider> provider)
{
    if (provider_ == provider)
        return;
    provider_ = provider;
    emit changed();
}

// Returns a copy. threadAt_ remembers positions but is not kept in step with threads_: each hit is
// checked against the thread at that place, and a miss rebuilds the whole table. Code that sorts
// or removes threads therefore need not touch it.
std::optional<AskThread> AskService::thread(const QString &id) const
{
    const auto place = [&]() -> qsizetype {
        const qsizetype at = threadAt_.value(id, -1);
        return at >= 0 && at < threads_.size() && threads_.at(at).id == id ? at : -1;
    };
    qsizetype at = place();
    if (at < 0) {
        threadAt_.clear();
        // The first of two threads with the same id keeps the place, as a search from the front
        // would find it.
        for (qsizetype i = 0; i < threads_.size(); ++i)
            if (!threadAt_.contains(threads_.at(i).id))
                threadAt_.insert(threads_.at(i).id, i);
        at = place();
    }
    if (at < 0)
        return std::nullopt;
    return threads_.at(at);
}

// --- Asking ---------------------------------------------------------------------

QString AskService::ask(const QString &rawQuestion, const std::optional<QString> &in, RecordingSession *live,
                        const std::optional<CaptureRecord> &about, const AskScope &scope,
                        const std::optional<Engine> &engine, AnswerAction onAnswer, ErrorAction onError)
{
    // The id is returned before there is an answer; the outcome comes later through finish, by
    // onAnswer or onError and changed(). An id in "in" that is not found starts a new thread.
    const QString question = Frontmatter::trimWhitespace(rawQuestion);
    std::optional<AskThread> found = in ? thread(*in) : std::nullopt;
    AskThread t = found ? *found : newThread(question);
    // The scope is set once and stays with the thread, so follow-ups keep the first one whatever
    // is passed later. A capture in "about" goes before "scope".
    if (!t.scope)
        t.scope = about ? AskScope::capture(about->id()) : scope;
    const QString id = t.id;

    // A known thread takes just the scope here. The question becomes a turn in finish; until then
    // it is held in pending_, and a new thread has no file yet.
    auto entry = std::find_if(threads_.begin(), threads_.end(), [&](const AskThread &x) { return x.id == id; });
    if (entry != threads_.end())
        entry->scope = t.scope;
    else
        threads_.prepend(t);

    pending_[id] = question;
    if (engine)
        pendingEngines_[id] = engine->id;
    else
        pendingEngines_.remove(id);
    errors_.remove(id);

    AgentRequest request;
    request.systemPrompt = systemPrompt;
    request.instruction = instruction;
    // Built here, before the workers start, because it reads the live session and the shared
    // stores. The callbacks below do not hold "live", so the session is not used once ask has
    // returned.
    const Input input = standardInput(question, t, live, engine);
    request.model = engine ? engine->model : QStringLiteral("sonnet");
    // These tools read and search the library. What should happen in an app comes back as an
    // ACTION line, which the prompt says is carried out after the user confirms.
    request.tools = {QStringLiteral("Read"), QStringLiteral("Grep"), QStringLiteral("Glob")};
    request.workingDirectory = ContextLibrary::shared().root();
    auto handle = std::make_shared<CancellationHandle>();
    request.cancel = handle;
    // A second question on the same thread replaces the handle of the first. finish compares
    // handles to see whether its run is still the latest one.
    handles_[id] = handle;
    emit changed();

    // The free times of the next five work days are worked out from the
    // calendars (thousands of events) on a worker; the agent starts once
    // they are in, unless the question was stopped meanwhile.
    auto *times = new QFutureWatcher<QString>(this);
    connect(times, &QFutureWatcher<QString>::finished, this,
            [this, times, request, id, t, question, engine, handle, onAnswer, onError]() mutable {
                times->deleteLater();
                // A stopped question goes through finish as well, so its bookkeeping is cleared in
                // the same place as for other runs, and the agent is not started.
                if (handle->isCancelled()) {
                    finish(id, t, question, engine, handle, AgentResult::fail(AgentFailure::cancelled()), onAnswer,
                           onError);
                    return;
                }
                request.context = times->result();
                // Read when the agent starts, not when the question was asked, so a choice made
                // while the free times were worked out still counts.
                const AIProvider agent = provider_.value_or(AIProvider::preferred());
                auto *watcher = new QFutureWatcher<AgentResult>(this);
                connect(watcher, &QFutureWatcher<AgentResult>::finished, this,
                        [this, watcher, id, t, question, engine, handle, onAnswer, onError] {
                            watcher->deleteLater();
                            finish(id, t, question, engine, handle, watcher->result(), onAnswer, onError);
                        });
                watcher->setFuture(agent.runAsync(request));
            });
    // The input is captured by copy, and the calendar text goes between its two parts, which puts
    // the next meetings last in the prompt.
    times->setFuture(QtConcurrent::run(Workers::pool(), [input] {
        return input.head + QStringLiteral("\n\n") + CalendarExport::context(input.moment) + input.tail;
    }));
    return id;
}

void AskService::finish(const QString &id, const AskThread &started, const QString &question,
                        const std::optional<Engine> &engine, const CancellationHandlePtr &handle,
                        const AgentResult &result, const AnswerAction &onAnswer, const ErrorAction &onError)
{
    // The handle catches an answer that arrives after the question was stopped, the failure kind a
    // run that reports itself as cancelled. In both cases nothing is saved and neither callback is
    // called.
    const bool cancelled =
        handle->isCancelled() || (result.failure && result.failure->kind() == AgentFailure::Kind::cancelled);
    if (!cancelled && result.ok()) {
        Reply reply = parse(result.answer);
        // An engine made for an app still gets its action when the reply lacks the ACTION line. An
        // app named in the reply goes first.
        if (!reply.action && engine && engine->result.kind == EngineResult::Kind::action)
            reply.action = engine->result.app;
        // Looked up again, because the thread may have changed during the run. The copy from the
        // start serves when it is not in the list, for instance after a full read from disk that
        // came before its first save.
        AskThread t = thread(id).value_or(started);
        t.turns << AskTurn{question, reply.text, reply.sources, now(), reply.action,
                           engine ? std::optional<QString>(engine->id) : std::nullopt};
        // Saved before onAnswer is called, so the callback already finds the new turn in thread().
        save(t, reply.tokens);
        if (onAnswer)
            onAnswer(AskAnswer{question, reply.text, reply.sources, id, reply.action});
    } else if (!cancelled) {
        errors_[id] = result.failure->description();
        if (onError)
            onError(*result.failure);
    }
    // A newer run on the same thread owns the bookkeeping from its start on.
    if (handles_.value(id) == handle) {
        pending_.remove(id);
        pendingEngines_.remove(id);
        handles_.remove(id);
    }
    emit changed();
}

// Clears what is shown as pending at once, but leaves the handle in handles_: the run still ends
// in finish, which removes it there. An id without a run does nothing.
void AskService::cancel(const QString &id)
{
    const CancellationHandlePtr handle = handles_.value(id);
    if (!handle)
        return;
    handle->cancel();
    pending_.remove(id);
    pendingEngines_.remove(id);
    emit changed();
}

QString AskService::engineBlock(const Engine &engine) const
{
    QString block = QStringLiteral("## ENGINE: ") + engine.name + '\n' + engine.prompt;
    // The closing lines asked for here are the ones parse looks for, and the general format
    // sentence points back to systemPrompt, so the wording of the three belongs together.
    if (engine.result.kind == EngineResult::Kind::action) {
        // words: read by the agent
        block += QStringLiteral("\n\nThis run prepares something for ") + capitalised(engine.result.app)
                 + QStringLiteral(". ") + formatSentence(engine.result.app)
                 + QStringLiteral(" Then end with the line `ACTION: ") + engine.result.app
                 + QStringLiteral("` and the SOURCES line.");
    }
    // A voice is added when the engine wants one, the selectedVoice hook is set and it returns a
    // voice. Otherwise the block ends with the prompt or the app's instructions.
    if (engine.usesVoice && selectedVoice) {
        if (const auto voice = selectedVoice())
            block += QStringLiteral("\n\n## VOICE: ") + voice->name + '\n' + voice->body;
    }
    return block;
}

// Builds the prompt as a head and a tail, with the moment for the calendar text that ask puts
// between them on a worker. systemPrompt refers to the section headings by name, so a heading
// changed here has to change there too.
AskService::Input AskService::standardInput(const QString &question, const AskThread &thread, RecordingSession *live,
                                           const std::optional<Engine> &engine) const
{
    QString text = QStringLiteral("QUESTION: ") + question;

    if (!thread.turns.isEmpty()) {
        QStringList turns;
        // The last four turns at most: with six turns this is mid(2), with three the maximum keeps
        // the start at 0 and all of them go in.
        for (const AskTurn &turn : thread.turns.mid(std::max<qsizetype>(0, thread.turns.size() - 4))) {
            // For a turn run by an engine the question is used as the engine's name, and the label
            // keeps the agent from reading it as something the user typed.
            const QString label =
                turn.engine ? QStringLiteral("(ran the ") + turn.question + QStringLiteral(" engine)") : turn.question;
            turns << QStringLiteral("Me: ") + label + QStringLiteral("\nCorvalint Bar: ") + turn.answer;
        }
        text += QStringLiteral("\n\n## CONVERSATION SO FAR\n") + turns.join(QStringLiteral("\n\n"));
    }

    if (live) {
        QStringList lines;
        for (const TranscriptSegment &s : ContextLibrary::merged(live->transcriptSoFar()))
            lines << '[' + stamp(s.start) + QStringLiteral("] ") + Speakers::raw(s.speaker) + QStringLiteral(": ") + s.text;
        // The section stays even when nothing was said yet, so the agent still learns that a call
        // is running and which folder it has.
        text += QStringLiteral("\n\n## LIVE CALL (in progress, folder ") + live->record().id() + QStringLiteral(")\n")
                + (lines.isEmpty() ? QStringLiteral("(nothing said yet)") : lines.join('\n'));
    }

    if (thread.scope) {
        const QString block = thread.scope->contextBlock();
        if (!block.isEmpty())
            text += QStringLiteral("\n\n") + block;
    }

    if (engine)
        text += QStringLiteral("\n\n") + engineBlock(*engine);

    // Comes before usable() is asked below, so that the list of apps is made after the refresh.
    Connectors::shared().refresh();
    QStringList apps{QStringLiteral("Reminders"), QStringLiteral("Mail")};
    auto &prep = MeetingPrep::shared();
    // Without the accessStatus hook the state counts as not determined. Calendar is left out only
    // when access is restricted or denied, so it is also offered before the user has been asked.
    const int access = prep.accessStatus ? prep.accessStatus() : int(MeetingPrep::notDetermined);
    if (access != MeetingPrep::restricted && access != MeetingPrep::denied)
        apps << QStringLiteral("Calendar");
    for (const Connector &c : Connectors::shared().usable())
        apps << c.app;
    text += QStringLiteral("\n\n## APPS I CAN ACT IN\n") + apps.join(QStringLiteral(", "));

    Input input;
    input.head = text;
    input.moment = clock ? clock() : QDateTime::currentDateTime();

    // Unlike the Calendar entry above, this needs access that was really given. Without it, or
    // with no events, the tail stays empty. At most three meetings are listed, each with the path
    // of its brief when there is one.
    if (prep.hasAccess()) {
        QStringList lines;
        for (const PrepEvent &event : prep.nextEvents(3)) {
            QString line = QStringLiteral("- ") + event.title + QStringLiteral(", ")
                           + TextUtils::localDateTime(event.start, true, QLocale()) + QStringLiteral(", with ")
                           + event.attendeeNames().join(QStringLiteral(", "));
            if (const auto brief = MeetingPrep::brief(event))
                line += QStringLiteral(" · brief: captures/") + brief->id() + QStringLiteral("/handoffs/prep.md");
            lines << line;
        }
        if (!lines.isEmpty())
            input.tail = QStringLiteral("\n\n## MY NEXT MEETINGS\n") + lines.join('\n');
    }
    return input;
}

// --- Reading replies --------------------------------------------------------------

AskService::Reply AskService::parse(const QString &text)
{
    // Both searches run from the end, since the prompt asks for these lines last, and each takes
    // out one line. "Done.", "ACTION: mail" and "SOURCES: ideas" on three lines give the text
    // "Done.", the action "mail" and the token "ideas". An earlier line of the same form stays in
    // the text, and escapeLine guards it when the thread is written.
    QStringList lines = text.split('\n');
    Reply reply;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (isSourcesLine(lines[i])) {
            reply.tokens = tokens(lines[i]);
            lines.removeAt(i);
            break;
        }
    }
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (const auto word = actionIn(lines[i])) {
            reply.action = word;
            lines.removeAt(i);
            break;
        }
    }
    reply.text = Frontmatter::trimWhitespace(lines.join('\n'));
    reply.sources = resolve(reply.tokens);
    return reply;
}

// Expects a line that passed isSourcesLine: the 8 characters cut off are "SOURCES:". Backticks and
// asterisks around a name go too, so "SOURCES: `memory/ideas.md`, **notes**" gives
// "memory/ideas.md" and "notes"; empty pieces are dropped.
QStringList AskService::tokens(const QString &line)
{
    QStringList out;
    for (const QString &piece : line.mid(8).split(',', Qt::SkipEmptyParts)) {
        QString token = TextUtils::trimSpacesAndTabs(piece);
        token = TextUtils::trimSet(token, QStringLiteral("`"));
        token = TextUtils::trimSet(token, QStringLiteral("*"));
        if (!token.isEmpty())
            out << token;
    }
    return out;
}

// Takes the markdown an agent may put around the line: "**ACTION:** Mail." gives "mail". The 7
// characters cut off are "ACTION:". With no app after it the line is no action and stays part of
// the text.
std::optional<QString> AskService::actionIn(const QString &line)
{
    const QString trimmed = TextUtils::trimSet(line, QStringLiteral(" *`"));
    if (!trimmed.toUpper().startsWith(QStringLiteral("ACTION:")))
        return std::nullopt;
    const QString word = TextUtils::trimSet(trimmed.mid(7), QStringLiteral(" *`.")).toLower();
    if (word.isEmpty())
        return std::nullopt;
    return word;
}

AskService::CaptureLookup AskService::captureTable()
{
    // Made at the first look-up (most threads name no capture), over the
    // list as it is then, not a walk of it for each token read.
    auto table = std::make_shared<std::optional<CaptureIndex>>();
    // Copies of the returned function share one table through the pointer, so handing it from
    // thread to thread does not build it again.
    return [table](const QString &id) -> std::optional<CaptureRecord> {
        if (!*table)
            table->emplace(ContextLibrary::shared().captures());
        return (*table)->record(id);
    };
}

// Turns tokens into at most three different sources, in the order given. A token that matches
// nothing is dropped without a sign, which is why the raw tokens are kept beside the result for
// the file.
QList<AskSource> AskService::resolve(const QStringList &tokens, const CaptureLookup &lookup)
{
    QList<AskSource> out;
    const auto add = [&out](const AskSource &source) {
        if (!out.contains(source))
            out << source;
    };
    // Drops the folders and the last suffix, so "memory/people/ann-lee.md" gives "ann-lee".
    const auto slugOf = [](const QString &token) { return QFileInfo(token).completeBaseName(); };
    // A capture is named by its folder: one piece of the token's path
    // ("captures/<id>/", "<id>/notes.md"), looked up by id rather than by a
    // walk of every capture for each token.
    const auto captureIn = [&lookup](const QString &token) -> std::optional<CaptureRecord> {
        for (const QStringView piece : QStringView(token).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QString id = piece.toString();
            if (auto found = lookup ? lookup(id) : ContextLibrary::shared().record(id))
                return found;
        }
        return std::nullopt;
    };
    for (const QString &token : tokens) {
        // Counts sources, not tokens: two files from one capture folder make a single source and
        // leave room for two more.
        if (out.size() == 3)
            break;
        // Captures are tried first, so a capture whose folder name contains "promises" or "ideas"
        // is not taken for one of those pages.
        if (const auto capture = captureIn(token)) {
            add(AskSource{capture->meta.title, SidebarItem::capture(capture->id())});
        } else if (token.contains(QStringLiteral("people/"))) {
            const QString slug = slugOf(token);
            if (const auto page = MemoryStore::shared().entity(MemoryEntity::Kind::person, slug))
                add(AskSource{page->name, SidebarItem::person(slug)});
        } else if (token.contains(QStringLiteral("projects/"))) {
            const QString slug = slugOf(token);
            if (const auto page = MemoryStore::shared().entity(MemoryEntity::Kind::project, slug))
                add(AskSource{page->name, SidebarItem::project(slug)});
        } else if (token.contains(QStringLiteral("promises"))) {
            add(AskSource{QStringLiteral("Promises"), SidebarItem::page(SidebarItem::Kind::promises)});
        } else if (token.contains(QStringLiteral("ideas"))) {
            add(AskSource{QStringLiteral("Ideas"), SidebarItem::page(SidebarItem::Kind::ideas)});
        }
    }
    return out;
}

// --- Thread files -------------------------------------------------------------------

QString AskService::asksFolder() const
{
    return ContextLibrary::shared().root() + QStringLiteral("/asks");
}

// Makes the thread in memory only; its file first appears with save. The id is the time stamp and
// up to 40 graphemes of the slug, and it is also the file name.
AskThread AskService::newThread(const QString &title) const
{
    const QDateTime created = now();
    const QString base = TextUtils::folderStamp(created) + '-'
                         + TextUtils::leftGraphemes(TextUtils::slugified(title), 40);
    const QDir folder(asksFolder());
    // Looks at both places, because a thread whose first answer is still on its way is in the list
    // but has no file. A taken name gets "-2", then "-3" and so on.
    const auto taken = [&](const QString &name) {
        return QFileInfo::exists(folder.filePath(name + QStringLiteral(".md"))) || thread(name).has_value();
    };
    QString id = base;
    for (int n = 2; taken(id); ++n)
        id = base + '-' + QString::number(n);

    AskThread t;
    t.id = id;
    // Counted in graphemes, so the cut does not split an accented letter or an emoji. A title of
    // 70 stays whole; one of 71 becomes its first 67 and the ellipsis.
    t.title = TextUtils::graphemeCount(title) > 70 ? TextUtils::leftGraphemes(title, 67) + QStringLiteral("…") : title;
    t.created = created;
    t.url = folder.filePath(id + QStringLiteral(".md"));
    return t;
}

QString AskService::render(const AskThread &shown, const QList<QStringList> &tokens)
{
    AskThread thread = shown;
    // The title in memory may be a cut made by load. While it still is the cut of the file's title
    // the full one is written back, or each save would shorten it for good; a title that was
    // changed is written as it stands.
    if (!thread.titleInFile.isEmpty() && ShownText::cut(thread.titleInFile, ShownText::kName) == thread.title)
        thread.title = thread.titleInFile;
    QStringList lines{QStringLiteral("---"), QStringLiteral("title: ") + Frontmatter::oneLine(thread.title),
                      QStringLiteral("created: ") + isoDate(thread.created)};
    if (thread.scope)
        lines << QStringLiteral("scope: ") + thread.scope->token();
    lines << QStringLiteral("---") << QString();
    // The title's later lines must not read as a turn heading either.
    QStringList title = escapeLines(thread.title);
    title[0] = QStringLiteral("# ") + Frontmatter::lines(thread.title).first();
    lines << title << QString();
    for (qsizetype i = 0; i < thread.turns.size(); ++i) {
        const AskTurn &turn = thread.turns[i];
        // Must stay in the form TurnReader::line splits: the engine with its slash in the middle,
        // the date last.
        lines << kMe + kDot + (turn.engine ? '/' + *turn.engine + kDot : QString()) + isoDate(turn.date);
        lines << escapeLines(turn.question) << QString() << kAnswerHeading << escapeLines(turn.answer);
        // Written without escaping, since the reader is meant to take this line and the next as
        // markup.
        if (turn.action)
            lines << QStringLiteral("ACTION: ") + *turn.action;
        // Writes the raw tokens rather than the resolved sources, so names that resolve cannot
        // find survive a save. The list may be shorter than the turns, hence the check of the
        // size.
        if (i < tokens.size() && !tokens[i].isEmpty())
            lines << QStringLiteral("SOURCES: ") + tokens[i].join(QStringLiteral(", "));
        lines << QString();
    }
    return lines.join('\n') + '\n';
}

void AskService::save(const AskThread &thread, const QStringList &newTokens)
{
    // One entry for each turn, read from the file when none are kept yet. newTokens belongs to the
    // last turn, so the caller must have added exactly one turn, as finish does.
    QList<QStringList> tokens = rawSources_.contains(thread.id) ? rawSources_.value(thread.id)
                                                                : readRawSources(thread.url);
    tokens << newTokens;
    rawSources_[thread.id] = tokens;

    // Written on the library's writer, after any earlier write of the
    // thread; a read of the folder waits for it. A thread the user edited
    // keeps its line breaks.
    const QString path = thread.url;
    // Counts the writes not yet reported back, since one thread may have several. The entry goes
    // when the last one reports, and until then a read that starts treats the thread as saved
    // here.
    ++saving_[thread.id];
    // The text is rendered now, while the lambda is made, so the writer gets finished text and
    // touches none of the members.
    BackgroundWriter::shared().update(
        path,
        [folder = asksFolder(), path, text = render(thread, tokens)](const BackgroundWriter::Disk &disk,
                                                                     QString *error) {
            LibraryWrites::makeFolder(folder);
            return LineBreaks::writeKeepingBreaks(path, text, disk, error);
        },
        this,
        [this, path, id = thread.id](bool ok, const QString &error) {
            if (--saving_[id] <= 0)
                saving_.remove(id);
            if (!ok)
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("ask"),
                              QStringLiteral("could not write ") + path + QStringLiteral(": ") + error);
            else
                stamps_.insert(QFileInfo(path).fileName(), stampOf(path));  // not read back
        });

    // A read on its way may hold the older file, so it is told to keep the thread as it is in
    // memory. Taking the id out of the other set makes the later of save and remove win.
    if (reading()) {
        savedWhileReading_.insert(thread.id);
        removedWhileReading_.remove(thread.id);
    }
    // The list is updated without waiting for the write, so the answer is there at once.
    auto entry = std::find_if(threads_.begin(), threads_.end(), [&](const AskThread &x) { return x.id == thread.id; });
    if (entry != threads_.end())
        *entry = thread;
    else
        threads_.prepend(thread);
    sortThreads();
    emit changed();
}

// Gives nothing only when the text cannot be read; a file without turns still becomes a thread.
// The id comes from the file name, not from the content.
std::optional<AskThread> AskService::load(const QString &path, const CaptureLookup &capture)
{
    const auto text = TextUtils::readUtf8(path);
    if (!text)
        return std::nullopt;
    const Frontmatter::Parsed parsed = Frontmatter::parse(*text);
    TurnReader reader;
    reader.capture = capture;
    reader.read(parsed.body);

    AskThread t;
    t.id = QFileInfo(path).completeBaseName();
    t.turns = reader.turns;
    t.url = path;
    const QString title = writtenTitle(*text);
    // The written title, else the first question, else "Untitled".
    const QString full = !title.isEmpty() ? title : !t.turns.isEmpty() ? t.turns.first().question : QStringLiteral("Untitled");
    t.title = ShownText::cut(full, ShownText::kName);
    // Kept only when a title from the file was cut, for render to put back. A title made from the
    // first question is not.
    if (t.title != full && !title.isEmpty())
        t.titleInFile = title;
    if (const auto created = readIsoDate(parsed.fields.value(QStringLiteral("created"))))
        t.created = *created;
    else
        t.created = t.turns.isEmpty() ? distantPast() : t.turns.first().date;
    // A token fromToken refuses leaves the scope empty, and the next question in the thread then
    // sets it.
    if (parsed.fields.contains(QStringLiteral("scope")))
        t.scope = AskScope::fromToken(parsed.fields.value(QStringLiteral("scope")));
    return t;
}

// The tokens as they stand in the file, for save to write back. A turn without a SOURCES line
// still adds an empty list, so positions match the turns.
QList<QStringList> AskService::readRawSources(const QString &path)
{
    const auto text = TextUtils::readUtf8(path);
    if (!text)
        return {};
    TurnReader reader;
    reader.read(*text);
    return reader.answerTokens;
}

// With no known stamps it reads every thread file; otherwise it reads those whose stamp differs.
// The stamps returned cover unchanged files too, which is how takeChanges tells a deleted file
// from one that was skipped.
AskService::Folder AskService::readFolder(const QString &path, const QHash<QString, QByteArray> &known)
{
    const CaptureLookup capture = captureTable();
    // A thread saved before the read is read as saved.
    BackgroundWriter::shared().waitFor(path);
    Folder read;
    const QDir folder(path);
    const auto filter = QDir::Files | QDir::System;  // a FIFO or socket named "*.md" is listed too
    for (const QFileInfo &entry : folder.entryInfoList(filter, QDir::Name)) {
        if (entry.suffix() != QStringLiteral("md"))
            continue;
        // Taken before the read: a change after it shows at the next.
        const QByteArray stamp = stampOf(entry.filePath());
        read.stamps.insert(entry.fileName(), stamp);
        if (!known.isEmpty() && known.value(entry.fileName()) == stamp)
            continue;
        if (auto t = load(entry.filePath(), capture))
            read.threads << *t;
        else if (entry.exists())
            read.unreadable << entry.fileName();
    }
    // Sorted here, so taking a thousand conversations in costs little.
    std::stable_sort(read.threads.begin(), read.threads.end(),
                     [](const AskThread &a, const AskThread &b) { return a.updated() > b.updated(); });
    return read;
}

// Reads on the calling thread and returns with the list replaced. reloadInBackground does the same
// work on a worker.
void AskService::reload()
{
    LibraryWrites::makeFolder(asksFolder());
    takeIn(readFolder(asksFolder()));
}

void AskService::takeIn(Folder read)
{
    // A read on its way began before what was saved or removed here since.
    for (const QString &id : std::as_const(removedWhileReading_))
        read.threads.removeIf([&](const AskThread &t) { return t.id == id; });
    for (const QString &id : std::as_const(savedWhileReading_)) {
        read.threads.removeIf([&](const AskThread &t) { return t.id == id; });
        // thread() looks in the list from before the read, so this has to run before threads_ is
        // replaced below.
        if (const auto kept = thread(id))
            read.threads.prepend(*kept);
    }
    const bool edited = !savedWhileReading_.isEmpty();
    stamps_ = std::move(read.stamps);
    // The mark that lets reloadChanged start. It also keeps the stamps from being empty in an
    // empty folder, which readFolder would take as a request to read everything.
    stamps_.insert(kFolderRead, {});
    threads_ = std::move(read.threads);
    unreadable_ = std::move(read.unreadable);
    // The files are the truth now: tokens kept from before may belong to
    // turns that were edited away.
    rawSources_.clear();
    // readFolder delivers the list sorted; only threads put in front above can break that order.
    if (edited)
        sortThreads();
    emit changed();
}

// A call during a full read is dropped, since that read is already on its way. During a read of
// changes it is remembered, and readDone starts it.
void AskService::reloadInBackground()
{
    if (reloading_)
        return;
    if (followReading_) {
        reloadAgain_ = true;
        return;
    }
    reloading_ = true;
    // Starts with the threads whose write has not reported back, so the version in memory wins for
    // them as well.
    savedWhileReading_ = QSet<QString>(saving_.keyBegin(), saving_.keyEnd());
    removedWhileReading_.clear();
    auto *watcher = new QFutureWatcher<Folder>(this);
    connect(watcher, &QFutureWatcher<Folder>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // The order matters: takeIn uses the two sets that readDone clears, and reloading_ must be
        // down before readDone, or the next read it starts would be turned away.
        takeIn(watcher->result());
        reloading_ = false;
        readDone();
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [folder = asksFolder()] {
        LibraryWrites::makeFolder(folder);
        return readFolder(folder);
    }));
}

// Changes in the folder then arrive as folderChanged, which the constructor passes on to
// reloadChanged.
void AskService::follow(const QObject *viewer)
{
    LibraryWrites::makeFolder(asksFolder());  // watched only once it is there
    ContextLibrary::shared().showFolder(viewer, asksFolder());
}

void AskService::reloadChanged()
{
    // The read on its way may already have passed the file that changed, so the signal is kept and
    // readDone looks again.
    if (reading()) {
        followAgain_ = true;
        return;
    }
    if (!stamps_.contains(kFolderRead))
        return;  // nothing read to follow yet: the first read takes all
    followReading_ = true;
    savedWhileReading_ = QSet<QString>(saving_.keyBegin(), saving_.keyEnd());
    removedWhileReading_.clear();
    auto *watcher = new QFutureWatcher<Folder>(this);
    connect(watcher, &QFutureWatcher<Folder>::finished, this, [this, watcher] {
        watcher->deleteLater();
        takeChanges(watcher->result());
        followReading_ = false;
        readDone();
    });
    watcher->setFuture(
        QtConcurrent::run(Workers::pool(), [folder = asksFolder(), known = stamps_] { return readFolder(folder, known); }));
}

// A full read goes before a read of changes. followAgain_ then stays set and is handled after it.
// Each flag is cleared before its call, so a request that comes during the new read is not lost.
void AskService::readDone()
{
    savedWhileReading_.clear();
    removedWhileReading_.clear();
    if (std::exchange(reloadAgain_, false))
        reloadInBackground();
    else if (std::exchange(followAgain_, false))
        reloadChanged();
}

// Takes in a read of changed files in three steps: deleted files, files that became unreadable,
// then new and changed threads. Threads not mentioned stay as they are, and changed() is sent only
// when something really differed.
void AskService::takeChanges(Folder read)
{
    const auto idOf = [](const QString &fileName) { return QFileInfo(fileName).completeBaseName(); };
    // What this app saved or removed meanwhile is newer than the read.
    const auto ours = [this](const QString &id) {
        return savedWhileReading_.contains(id) || removedWhileReading_.contains(id);
    };
    // Each thread is found by its id through a table made once: a walk of
    // the list for each thread read grew with the square of the chats.
    bool any = false;
    QSet<QString> gone;
    // A file in the old stamps but not in the new ones was deleted. kFolderRead is skipped because
    // it is no file and would look like one that is gone.
    for (auto it = stamps_.cbegin(); it != stamps_.cend(); ++it) {
        if (it.key() == kFolderRead || read.stamps.contains(it.key()) || ours(idOf(it.key())))
            continue;
        const QString id = idOf(it.key());
        gone.insert(id);
        // With |= the removal runs each time; a short-circuiting || would skip it once "any" is
        // true.
        any |= unreadable_.removeAll(it.key()) > 0;
        rawSources_.remove(id);
    }
    // Such a thread leaves the list and its file name goes to unreadable_ instead, once.
    for (const QString &name : std::as_const(read.unreadable)) {
        const QString id = idOf(name);
        if (ours(id))
            continue;
        gone.insert(id);
        rawSources_.remove(id);
        if (!unreadable_.contains(name))
            unreadable_ << name;
        any = true;
    }
    if (!gone.isEmpty())
        any |= threads_.removeIf([&gone](const AskThread &t) { return gone.contains(t.id); }) > 0;
    // Built after the removals, because they shift the positions it records.
    QHash<QString, qsizetype> at;
    at.reserve(threads_.size());
    for (qsizetype i = 0; i < threads_.size(); ++i)
        at.insert(threads_.at(i).id, i);  // ids are one per file
    QSet<QString> unreadableNow(unreadable_.cbegin(), unreadable_.cend());
    for (AskThread &thread : read.threads) {
        if (ours(thread.id))
            continue;
        // A file that can be read again comes off the unreadable list, which counts as a change by
        // itself.
        if (!unreadableNow.isEmpty()) {
            const QString name = QFileInfo(thread.url).fileName();
            if (unreadableNow.remove(name))
                any |= unreadable_.removeAll(name) > 0;
        }
        const qsizetype entry = at.value(thread.id, -1);
        if (entry >= 0 && threads_.at(entry) == thread)
            continue;  // written here: its kept sources stay
        // The file is the truth now for this thread alone.
        rawSources_.remove(thread.id);
        if (entry >= 0) {
            threads_[entry] = std::move(thread);
        } else {
            // The id is used before the thread is moved from, and the size before the append is
            // the place the thread will have.
            at.insert(thread.id, threads_.size());
            threads_.append(std::move(thread));
        }
        any = true;
    }
    // The stamps move on even when no thread changed, or the same files would be read again at
    // each later signal.
    stamps_ = std::move(read.stamps);
    stamps_.insert(kFolderRead, {});
    if (!any)
        return;
    sortThreads();
    emit changed();
}

void AskService::remove(const AskThread &thread)
{
    // The thread leaves the list once its file is in the Trash: a file that
    // stays would come back on the next read.
    const QString id = thread.id;
    ContextLibrary::shared().trashInBackground(thread.url, this, [this, id](bool ok, const QString &) {
        if (!ok)
            return;
        // The counterpart of the step in save: a read on its way may still hold this thread, and
        // takeIn or takeChanges then leaves it out.
        if (reading()) {
            removedWhileReading_.insert(id);
            savedWhileReading_.remove(id);
        }
        threads_.removeIf([&](const AskThread &t) { return t.id == id; });
        rawSources_.remove(id);
        emit changed();
    });
}

// Takes only a name that a read reported, so other files in the folder are refused. The list is
// checked again once the file is in the Trash: a read may have dropped the name meanwhile, and
// then there is nothing to announce.
void AskService::removeUnreadable(const QString &fileName)
{
    if (!unreadable_.contains(fileName))
        return;
    ContextLibrary::shared().trashInBackground(QDir(asksFolder()).filePath(fileName), this,
                                               [this, fileName](bool ok, const QString &) {
                                                   if (ok && unreadable_.removeAll(fileName) > 0)
                                                       emit changed();
                                               });
}

// Newest first, by the same comparison as in readFolder. Times are whole seconds, so ties can
// happen, and the stable sort then leaves a thread just put in front where it is.
void AskService::sortThreads()
{
    std::stable_sort(threads_.begin(), threads_.end(),
                     [](const AskThread &a, const AskThread &b) { return a.updated() > b.updated(); });
}
