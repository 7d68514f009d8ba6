// What a view shows of a capture's files that grow (a long meeting's
// transcript.json, an imported chat log's session.json) is parsed on a
// worker: opening the view reads neither on the main thread, and what they
// say arrives afterwards. The first part walks each view that shows them;
// the second reads the interface's sources for every call of their readers,
// so a view added later that parses them where it is called is looked at,
// and with them the readers of each row's files on a list of captures,
// and what the assistants a view's button starts read.
#include "../agents/fake_agent.h"
#include "agents/action_runner.h"
#include "assistants/daily_ideas.h"
#include "assistants/session_importer.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/session_log.h"
#include "library/settings.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "allow_table.h"
#include "notes_fakes.h"
#include "source_files.h"
#include "write_calls.h"
#include "testsupport.h"
#include "write_calls.h"
#include "ui/capture/capture_detail_model.h"
#include "ui/capture/transcript_model.h"
#include "ui/notes/capture_note_model.h"
#include "ui/notes/note_audio_model.h"
#include "ui/kit/app_icons.h"
#include "ui/settings/settings_form.h"
#include "ui/windows/qml_runtime.h"

#include <QJsonDocument>
#include <QQmlComponent>
#include <QQuickImageProvider>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QThreadPool>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

TranscriptSegment line(double start, const QString &text)
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.speaker = Speaker::them;
    s.start = start;
    s.text = text;
    return s;
}

SessionEntry request(const QString &id, const QString &session)
{
    SessionEntry e;
    e.id = id;
    e.session = session;
    e.project = "p";
    e.folder = "/w/p";
    e.time = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC);
    e.prompt = "Prompt " + id;
    e.reply = "done";
    return e;
}

// The names of the files read on the main thread while it is alive.
class MainThreadReads
{
public:
    MainThreadReads()
    {
        TextUtils::setReadObserver([this](const QString &path) {
            if (QThread::currentThread() != qApp->thread())
                return;
            QMutexLocker lock(&mutex_);
            names_ << QFileInfo(path).fileName();
        });
    }
    ~MainThreadReads() { TextUtils::setReadObserver({}); }
    QStringList names() const
    {
        QMutexLocker lock(&mutex_);
        return names_;
    }

private:
    mutable QMutex mutex_;
    QStringList names_;
};

} // namespace

class ReadsFromViewsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestSupport::TempHome> home_;

private slots:
    void init()
    {
        home_ = std::make_unique<TestSupport::TempHome>();
        ContextLibrary::shared().bootstrap();
    }
    void cleanup()
    {
        Workers::pool()->waitForDone();
        BackgroundWriter::shared().waitForAll();
        CapturePageHooks::shared() = {};
        home_.reset();
    }

    void capturesGrownFilesAreParsedOnAWorker()
    {
        auto &library = ContextLibrary::shared();
        const QDateTime now = QDateTime::currentDateTime();
        CaptureRecord meeting = library.createCapture(CaptureKind::meeting, "Long sync", {}, now);
        meeting.meta.endedAt = now.addSecs(3600);
        library.save(meeting);
        QList<TranscriptSegment> lines;
        for (int i = 0; i < 2000; ++i)
            lines << line(i * 60.0, QStringLiteral("words of minute %1").arg(i));
        library.writeTranscript(lines, meeting);
        const CaptureRecord chats = library.createCapture(CaptureKind::session, "Chats", {}, now);
        library.save(chats);
        QVERIFY(SessionLog::save({request("1", "s1"), request("2", "s2"), request("3", "s1")}, chats));
        BackgroundWriter::shared().waitForAll();

        struct Place
        {
            const char *name;
            QString file;                                       // the file that must not be read here
            std::function<std::function<bool()>()> open;  // opens the view; then: whether it shows the file's say
        };
        TestSupport::FakeNotesHost host;
        // What the copies put on the clipboard.
        auto copied = std::make_shared<QStringList>();
        CapturePageHooks::shared().copy = [copied](const QString &text) { *copied << text; };
        const auto copiedAfter = [copied](qsizetype before, const QString &part) {
            return std::function<bool()>([copied, before, part] {
                return copied->size() > before && copied->last().contains(part);
            });
        };
        const QList<Place> places = {
            {"the transcript view, as it appears", "transcript.json",
             [&] {
                 auto view = std::make_shared<TranscriptModel>();
                 view->setFolder(meeting.folder);
                 view->appeared();
                 // Nothing claims there is no transcript while it is read.
                 if (!view->emptyText().isEmpty())
                     return std::function<bool()>([] { return false; });
                 return std::function<bool()>([view] { return view->rows().size() == 2000; });
             }},
            {"the transcript view, read again at a recording's end", "transcript.json",
             [&] {
                 auto view = std::make_shared<TranscriptModel>();
                 view->setFolder(meeting.folder);
                 view->readSaved();
                 return std::function<bool()>([view] { return !view->reading() && view->rows().size() == 2000; });
             }},
            {"the meeting note's offer to enhance", "transcript.json",
             [&] {
                 auto page = std::make_shared<CaptureNoteModel>();
                 page->setHost(&host);
                 page->setCaptureID(meeting.id());
                 auto changed = std::make_shared<QSignalSpy>(page.get(), &CaptureNoteModel::changed);
                 page->canEnhance();
                 return std::function<bool()>([page, changed] { return page->canEnhance() && !changed->isEmpty(); });
             }},
            {"an imported chat capture's subtitle", "session.json",
             [&] {
                 auto page = std::make_shared<CaptureDetailModel>();
                 page->setCaptureID(chats.id());
                 auto told = std::make_shared<QSignalSpy>(page.get(), &CaptureDetailModel::subtitleChanged);
                 page->subtitle();
                 return std::function<bool()>([page, told] {
                     return !told->isEmpty() && page->subtitle().endsWith("3 requests \u00b7 2 Claude Code chats");
                 });
             }},
            // The copies: each click makes its text where the file is read.
            {"the meeting note's \"Copy transcript\"", "transcript.json",
             [&] {
                 auto page = std::make_shared<CaptureNoteModel>();
                 page->setHost(&host);
                 page->setCaptureID(meeting.id());
                 const qsizetype before = copied->size();
                 page->copyTranscript();
                 return std::function<bool()>([page, shown = copiedAfter(before, "words of minute 1999")] { return shown(); });
             }},
            {"the transcript card's copy", "transcript.json",
             [&] {
                 auto card = std::make_shared<NoteAudioModel>();
                 card->setHost(&host);
                 card->setCaptureID(meeting.id());
                 const qsizetype before = copied->size();
                 card->copyTranscript();
                 return std::function<bool()>([card, shown = copiedAfter(before, "words of minute 1999")] { return shown(); });
             }},
            {"an imported chat's \"Copy resume command\"", "session.json",
             [&] {
                 auto page = std::make_shared<CaptureDetailModel>();
                 page->setCaptureID(chats.id());
                 // The chats on screen first, as the user sees them before the click.
                 if (!QTest::qWaitFor([&] { return page->chatRows()->count() == 5; }, 10000))
                     return std::function<bool()>([] { return false; });
                 const qsizetype before = copied->size();
                 page->copyResumeCommand("s1");
                 return copiedAfter(before, "cd '/w/p' && claude --resume s1");
             }},
        };
        QStringList faults;  // every place is walked, whatever the one before did
        for (const Place &place : places) {
            std::function<bool()> shows;
            {
                MainThreadReads reads;
                shows = place.open();
                if (reads.names().contains(place.file))
                    faults << QStringLiteral("%1 read %2 on the main thread").arg(place.name, place.file);
            }
            if (!QTest::qWaitFor(shows, 10000))
                faults << QStringLiteral("%1 never showed what %2 holds").arg(place.name, place.file);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The assistants a button starts read what grows (the chat captures'
    // session.json and every meta.json, the day's transcripts and notes,
    // the ideas file, the action runs) on a worker, and still bring in
    // what they read.
    void theAssistantsAButtonStartsReadOnAWorker()
    {
        FakeAgentSupport::FakeAgent agent;  // a home of its own, where no one is signed in
        auto &library = ContextLibrary::shared();
        library.bootstrap();
        const QDateTime now = QDateTime::currentDateTime();
        QList<SessionEntry> stored;
        for (int i = 0; i < 200; ++i)
            stored << request(QString::number(i), "s1");
        for (SessionEntry &e : stored)
            e.time = now.addSecs(-600);
        CaptureRecord chats = library.reserveCapture(CaptureKind::session, "Claude Code \u00b7 p", {"claude-code"}, now.addSecs(-600));
        chats.meta.sessionKey = SessionImporter::sessionKey(stored.first());
        QVERIFY(QDir().mkpath(chats.folder) && TextUtils::writeAtomically(chats.folder + "/meta.json", chats.meta.encode()));
        library.madeElsewhere(chats);
        QVERIFY(SessionLog::save(stored, chats));
        CaptureRecord today = library.createCapture(CaptureKind::meeting, "Sync", {}, now.addSecs(-60));
        today.meta.endedAt = now.addSecs(-30);
        library.save(today);
        library.writeTranscript({line(0, "the plan")}, today);
        TestSupport::writeFile(today.folder + "/notes.md", "ship it");
        ActionRun run;
        run.id = "run-1";
        run.status = ActionRun::Status::done;
        run.started = now.toUTC();
        QVERIFY(QDir().mkpath(ActionRunner::folder())
                && TestSupport::writeFile(ActionRunner::folder() + "/run-1.json", QJsonDocument(run.toJson()).toJson()));
        BackgroundWriter::shared().waitForAll();

        SessionImporter::resetShared();
        DailyIdeas::resetShared();
        SessionImporter::shared().reader = [&](const QDateTime &, const QDateTime &, const QString &) {
            SessionEntry more = request("new", "s1");
            more.time = now.addSecs(-300);
            return QList<SessionEntry>{more};
        };
        SessionImporter::shared().librarian = [](const CaptureRecord &) { return QtFuture::makeReadyFuture(); };
        SettingsForm form;
        ActionRunner runner;
        struct Place
        {
            const char *name;
            QStringList files;              // none of them read here
            std::function<void()> start;    // the user's press
            std::function<bool()> ended;    // read nothing
            std::function<bool()> broughtIn;
        };
        const QList<Place> places = {
            {"\"Read chats now\"", {"session.json", "meta.json"},
             [&] {
                 Settings::shared().setValue("claudeSessionsEnabled", true);
                 form.readChatsNow();
             },
             [&] { return !SessionImporter::shared().isRunning() && !agent.logged("INFO", "sessions").isEmpty(); },
             [&] {
                 return SessionLog::entries(chats.folder).size() == 201
                        && library.record(chats.id())->meta.endedAt == wholeSeconds(now.addSecs(-300));
             }},
            {"the action runs, read as the app starts", {"run-1.json"}, [&] { runner.load(); },
             [&] { return runner.run("run-1").has_value(); }, [&] { return runner.run("run-1").has_value(); }},
            {"\"Find ideas now\"", {"transcript.json", "notes.md", "ideas.md"},
             [&] {
                 Settings::shared().setValue("claudeSessionsEnabled", false);
                 form.findIdeasNow();
             },
             // The agent is not there: the pass ends, having read the day.
             [&] { return !DailyIdeas::shared().isRunning() && !agent.logged("ERROR", "ideas").isEmpty(); },
             [&] { return agent.logged("ERROR", "ideas").value(0).startsWith("ideas pass failed: "); }},
        };
        QStringList faults;
        for (const Place &place : places) {
            {
                MainThreadReads reads;
                place.start();
                QTest::qWaitFor(place.ended, 10000);
                for (const QString &file : place.files)
                    if (reads.names().contains(file))
                        faults << QStringLiteral("%1 read %2 on the main thread").arg(place.name, file);
            }
            if (!place.broughtIn())
                faults << QStringLiteral("%1 never brought in what it read").arg(place.name);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        SessionImporter::resetShared();
        DailyIdeas::resetShared();
    }

    void everyReaderOfAGrownFileSaysWhereItRuns()
    {
        // Each function, under src/ui and src/app, that itself calls a reader
        // of a capture's transcript.json or session.json, or one that reads
        // a capture's files for each row of a list (its subtitle, whether it
        // has notes, its hand-offs), and where it runs; the code a function
        // hands a pool is left out (it runs there). "main:" marks calls
        // still made on the main thread, with why they may be. A reader
        // called from the main thread, such as a page model's accessor that
        // makes its rows again for a test, is a new entry and fails here
        // until looked at.
        const QHash<QString, QString> calls{
            // The readers themselves, called from the entries below.
            {"ui/capture/session_chats.cpp SessionChats::entries: SessionLog::entries", "the reader"},
            {"ui/capture/capture_rows.cpp HomeRows::captureSubtitle: SessionLog::entries", "a row's subtitle"},
            {"ui/pages/kit_rows.cpp PeopleKit::hasNotes: notesReady", "a row's notes"},
            {"ui/pages/kit_rows.cpp PeopleKit::hasNotes: hasNotes", "a row's notes, with the enhance engine"},
            {"ui/pages/kit_rows.cpp PeopleKit::notesReady: notesReady", "a row's notes, with the enhance engine"},
            {"ui/pages/kit_rows.cpp PeopleKit::captureRow: notesReady", "a row's tags"},
            // Made on a worker.
            {"ui/capture/transcript_model.cpp readTranscript: ContextLibrary::readTranscript",
             "the view's reads, on a worker (takeNewest)"},
            {"ui/capture/capture_detail_model.cpp CaptureDetailModel::chatRows: SessionChats::entries",
             "the chat rows, with each chat's resume command, on a worker (KeyedRowsModel::refresh)"},
            {"ui/today/today_model.cpp TodayModel::gather: HomeRows::captureSubtitle", "the Today page's rows, on a worker"},
            {"ui/pages/project_page.cpp ProjectPageModel::rowsOf: HomeRows::captureSubtitle",
             "the project page's rows, on a worker (KeyedRowsModel::refresh)"},
            {"ui/pages/person_page.cpp PersonPageModel::rowsOf: PeopleKit::captureRow",
             "the person page's rows, on a worker (KeyedRowsModel::refresh)"},
            {"ui/pages/person_page.cpp PersonPageModel::shownRecords: PeopleKit::hasNotes",
             "the person page's rows (rowsOf), on a worker"},
            {"ui/pages/company_pages.cpp CompanyPageModel::meetingRows: PeopleKit::captureRow",
             "the company page's rows (rowsOf), on a worker"},
            {"app/engine_runs.cpp readSegments: ContextLibrary::readTranscript", "an engine run's input, made on its worker"},
            {"ui/today/search_index.cpp SearchIndex::prepare: ContextLibrary::readTranscript",
             "the search index, built on its own pool"},
            {"ui/today/search_index.cpp SearchIndex::prepare: SessionLog::entries", "the search index, built on its own pool"},
            {"ui/today/today_model.cpp TodayModel::gather: handoffs", "the Today page's rows, on a worker"},
            {"ui/pages/project_page.cpp ProjectPageModel::rowsOf: handoffs", "the project page's rows, on a worker"},
            // "main:" one capture's hand-offs (a few agent replies, not a
            // list that grows), read as its page opens.
            {"ui/handoffs/handoff_page_model.cpp HandoffPageModel::reload: handoffs",
             "main: the hand-offs page's outputs, as it opens and after a run"},
            {"ui/capture/prep_detail_model.cpp PrepDetailModel::reload: handoffs", "main: the brief of a prep capture"},
            {"ui/capture/notes_host.cpp NoteFacts::of: handoffs", "main: the enhanced notes of the note page"},
            {"app/navigation.cpp Navigation::openNotes: handoffs", "main: which tab a note page opens on, once"},
            // What the assistants a button starts read, on a worker.
            {"assistants/daily_ideas.cpp DailyIdeas::context: ContextLibrary::readTranscript",
             "the day's ideas pass's input, made on a worker (\"Find ideas now\" and the evening pass)"},
            {"assistants/meeting_brief.cpp captureBlock: ContextLibrary::readTranscript",
             "a brief's input (MeetingPrep::context), made on a worker"},
            {"assistants/meeting_brief.cpp captureBlock: handoffs", "a brief's input (MeetingPrep::context), made on a worker"},
        };
        // The readers by name (a bare one within its own namespace), and any
        // capture's hand-offs.
        static const QRegularExpression reader(
            QStringLiteral(R"((?:\b(ContextLibrary::readTranscript|SessionLog::entries|SessionChats::entries|)")
            + QStringLiteral(R"(HomeRows::captureSubtitle|PeopleKit::(?:hasNotes|notesReady|captureRow))|)")
            + QStringLiteral(R"((?<![\w:.>])(captureSubtitle|hasNotes|notesReady)|(?:\.|->)(handoffs))\s*\()"));
        QStringList found;
        for (const WriteCalls::Function &function : WriteCalls::functionsUnder({"ui", "app", "assistants"})) {
            for (auto m = reader.globalMatch(function.body); m.hasNext();) {
                const auto match = m.next();
                QString called;
                for (int i = 1; called.isEmpty() && i <= 3; ++i)
                    called = match.captured(i);
                found << function.file + QLatin1Char(' ') + function.name + QStringLiteral(": ") + called;
            }
        }
        found.removeDuplicates();
        QVERIFY(!found.isEmpty());
        const QString mismatch = SourceFiles::tableMismatch(
            found, calls, QStringLiteral("a capture's grown files, or each row's, read here; say where it runs:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // The same readers called through another name: a helper of any floor
    // whose body parses one of the files where it runs (lambdas handed to a
    // pool left out), however many helpers down, is a reader too, and each
    // call of it from the interface or the app says where it runs.
    void everyHelperOfAReaderSaysWhereItRuns()
    {
        // "file caller: helper" for each call, and where it runs. A caller
        // listed is no helper of the reader to its own callers (where it
        // runs is said here), unless it is listed as "a helper".
        const QHash<QString, QString> calls{
            {"ui/today/today_model.cpp TodayModel::gather: HomeRows::captureSubtitle",
             "the Today page's data, gathered on a worker (takeNewest)"},
            {"ui/pages/project_page.cpp ProjectPageModel::rowsOf: HomeRows::captureSubtitle",
             "the project page's rows, made on a worker (refresh)"},
            {"app/recording_control.cpp RecordingControl::finishStop: EngineRuns::nameIfNeeded",
             "main: a recording's stop names a note, or a capture of under 20 words, from its transcript"},
            {"app/engine_runs.cpp EngineRuns::handOff: EngineRuns::nameIfNeeded",
             "the transcript an engine's input was made of, read on a worker, handed in"},
            // Helpers that read where their callers run: each call is listed.
            {"app/engine_runs.cpp EngineRuns::nameIfNeeded: readSegments", "a helper: read when no transcript is handed in"},
            };
        static const QRegularExpression reader(
            QStringLiteral(R"(\breadTranscript\s*\(|\b(SessionLog|SessionChats)::entries\s*\()"));
        // The search index calls its own helpers on its pools alone (the
        // views hand it there, which the scan sees).
        static const QString index = QStringLiteral("ui/today/search_index.cpp");
        const auto judged = [&calls](const WriteCalls::Function &f) {
            const QString place = f.file + QLatin1Char(' ') + f.name + QStringLiteral(": ");
            for (auto it = calls.cbegin(); it != calls.cend(); ++it)
                if (it.key().startsWith(place) && !it.value().startsWith(QLatin1String("a helper")))
                    return true;
            return false;
        };
        const auto found = WriteCalls::callsOfWrappers(reader, {"ui", "app"}, [&](const WriteCalls::Function &f) {
            return f.name == QLatin1String("ContextLibrary::readTranscript") || f.name.endsWith(QLatin1String("::entries"))
                   || f.file == index || judged(f);
        });
        QList<SourceFiles::Found> places;
        for (const WriteCalls::WrapperCall &call : found)
            places.append({call.place, call.place + QStringLiteral("\n    (") + call.chain + QLatin1Char(')')});
        const QString mismatch = SourceFiles::tableMismatch(
            places, calls, QStringLiteral("a grown capture file parsed through a helper; say where it runs:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // The assistants and the memory look at what grows (every capture,
    // person, project, promise, idea or company, every memory file) on a
    // worker, from copies of the lists: each place of their own code that
    // walks one of the loaded lists, or reads the memory's files, where it
    // runs (the lambdas handed to a pool or a writer left out) is listed
    // with why it may, and a new one fails here until looked at. A place
    // listed that is gone fails too.
    // A list held in a local name first is followed to its walk, by a
    // range-for or through its places.
    // Not reached: a walk through an index of a list not held so, a list
    // handed in as an argument, and helpers of src/library and src/ui
    // (their own audits).
    void everyWalkOfTheLibraryOrTheMemorySaysWhereItRuns()
    {
        const QHash<QString, QString> walks{
            // The synchronous reads: the start of a store without a worker
            // (tests, tools) and the calls a test makes to write at once.
            {"memory/memory_store.cpp MemoryStore::bootstrap: reload", "a start that waits (tests); the app's is bootstrapInBackground"},
            {"memory/memory_store.cpp MemoryStore::reload: refresh", "reload(), called by bootstrap() alone"},
            {"memory/memory_store.cpp MemoryStore::reload: scan", "reload(), called by bootstrap() alone"},
            {"memory/memory_update.cpp MemoryStore::apply: refresh", "the update that waits (tests); the librarian's is applyInBackground"},
            {"memory/memory_update.cpp MemoryStore::apply: scan", "the update that waits (tests); the librarian's is applyInBackground"},
            {"memory/memory_ideas.cpp MemoryStore::addIdeas: reloadIdeas", "the add that waits (tests); the app's is addIdeasInBackground"},
            {"memory/memory_store.cpp MemoryStore::refresh: reloadPromises", "within refresh()"},
            {"memory/memory_store.cpp MemoryStore::refresh: loadIdeas", "within refresh()"},
            {"memory/memory_store.cpp MemoryStore::reloadPromises: readPromises", "within refresh()"},
            {"memory/memory_companies.cpp MemoryStore::reloadCompanies: updateCompanies(force,true)", "tests"},
            {"memory/memory_store.cpp MemoryStore::refresh: loadEntities", "within refresh()"},
            {"memory/memory_store.cpp MemoryStore::reloadIdeas: loadIdeas", "called by addIdeas(), which waits (tests)"},
            {"memory/memory_promises.cpp MemoryStore::loadPromises: readPromises", "a parse of a file handed in (tests, tools)"},
            // The reads every poll and read-back make, on the poll's worker
            // (readInBackground hands pollFiles to the pool).
            {"memory/memory_store.cpp MemoryStore::scanOf: markdownStates", "scan() and the poll's worker"},
            {"memory/memory_store.cpp MemoryStore::pollFiles: readPromises", "on the poll's worker"},
            {"memory/memory_store.cpp MemoryStore::pollFiles: loadEntities", "on the poll's worker"},
            {"memory/memory_store.cpp MemoryStore::pollFiles: loadIdeas", "on the poll's worker"},
            // Lists copied for a worker; the build there.
            {"memory/memory_companies.cpp MemoryStore::updateCompanies: buildCompanies", "when asked now (reloadCompanies); else on a worker"},
            // Asked on a click, not when something changes.
            {"memory/memory_companies.cpp MemoryStore::email: ContextLibrary::shared().captures()",
             "a draft's address, asked once on a click, stops at the first match"},
            {"assistants/daily_ideas.cpp DailyIdeas::captures: ContextLibrary::shared().captures()",
             "the day's captures: the evening's look, and again only once the captures change after a day found empty"},
        };
        static const QString lists = QStringLiteral(R"((?:(?:ContextLibrary::shared\(\)|MemoryStore::shared\(\)|library|store)\s*\.\s*(?:captures|people|projects|promises|ideas|companies)\(\)|\b(?:captures|people|projects|promises|ideas|companies)_\b))");
        // A range-for whose range ends in one of the lists, a standard
        // algorithm over one, and a call of the memory's readers of every
        // file or of its passes over every promise.
        static const QRegularExpression walk(
            QStringLiteral(R"(\bfor\s*\([^;{}]*?:[^;{}]*?(%1)\s*\))").arg(lists) + QLatin1Char('|')
            + QStringLiteral(R"(\bstd::\w+\s*\(\s*(%1)\s*\.\s*c?begin\s*\()").arg(lists) + QLatin1Char('|')
            + QStringLiteral(R"((?:(?<![\w.>:])|MemoryStore::shared\(\)\s*\.\s*))")
            + QStringLiteral(R"((scan|refresh|reload|reloadPromises|reloadIdeas|loadIdeas|readPromises|)")
            + QStringLiteral(R"(markdownStates|loadEntities|buildCompanies|duePromises|dueCount)\s*\(|)")
            + QStringLiteral(R"(\b(updateCompanies\s*\([^;()]*,\s*true\s*\)))"));
        static const QRegularExpression heldList(
            QStringLiteral(R"(\b[\w:<>]+\s*&\s*(\w+)\s*=\s*(%1)\s*;)").arg(lists));
        QStringList found;
        for (const WriteCalls::Function &function : WriteCalls::functionsUnder({"assistants", "memory"})) {
            for (auto m = walk.globalMatch(function.body); m.hasNext();) {
                const auto match = m.next();
                QString what;
                for (int i = 1; what.isEmpty() && i <= 4; ++i)
                    what = match.captured(i);
                // The memory's readers by their bare names within the memory
                // alone (other classes have a refresh() of their own).
                const bool bare = !match.captured(0).contains(QLatin1String("MemoryStore::shared"));
                if (!match.captured(3).isEmpty() && bare && !function.file.startsWith(QLatin1String("memory/")))
                    continue;
                what.remove(QRegularExpression(QStringLiteral(R"(\s)")));
                found << function.file + QLatin1Char(' ') + function.name + QStringLiteral(": ") + what;
            }
            // A list held in a local name first, then walked by a range-for
            // or by its places: "name=list".
            for (auto m = heldList.globalMatch(function.body); m.hasNext();) {
                const auto match = m.next();
                const QRegularExpression walked(
                    QStringLiteral(R"(\bfor\s*\([^;{}]*?:\s*%1\s*\)|\bfor\s*\([^{}]*?\b%1\s*\.\s*(?:size|count)\s*\(\s*\))")
                        .arg(match.captured(1)));
                if (walked.match(function.body, match.capturedEnd()).hasMatch())
                    found << function.file + QLatin1Char(' ') + function.name + QStringLiteral(": ") + match.captured(1)
                                 + QLatin1Char('=') + match.captured(2).remove(QRegularExpression(QStringLiteral(R"(\s)")));
            }
        }
        found.removeDuplicates();
        const QString mismatch = SourceFiles::tableMismatch(
            found, walks,
            QStringLiteral("a walk of what grows, or a read of every memory file, on the thread that calls; say where "
                           "it runs:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // An image read from a file or drawn by a provider is read and decoded
    // on the main thread, in the frame its view is made, unless the image
    // is asynchronous: a photo, a slide or a full-screen screenshot takes
    // tens of milliseconds. Every image of every view is asynchronous, or
    // listed here (by its file and source) with why it need not be. Not
    // reached: images made by C++ (none); the providers that draw them are
    // walked below.
    void everyImageIsReadOffTheMainThread()
    {
        const QHash<QString, QString> atOnce{};
        static const QRegularExpression image(QStringLiteral(R"((?<![\w.])(?:Animated|Border)?Image\s*\{)"));
        static const QRegularExpression asynchronous(QStringLiteral(R"(\basynchronous\s*:\s*true\b)"));
        QStringList found;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".qml"})) {
            for (auto m = image.globalMatch(file.code); m.hasNext();) {
                const auto match = m.next();
                const QString block = SourceFiles::enclosedAt(file.code, match.capturedEnd() - 1);
                if (asynchronous.match(block).hasMatch())
                    continue;
                // Named by its file and its source, as written.
                const qsizetype from = match.capturedEnd();
                const QString text = file.text.mid(from, block.size());
                static const QRegularExpression source(QStringLiteral(R"(^\s*(source\s*:[^\n]*?)\s*$)"),
                                                       QRegularExpression::MultilineOption);
                found << file.name + QLatin1Char(' ') + source.match(text).captured(1);
            }
        }
        const QString mismatch = SourceFiles::tableMismatch(
            found, atOnce, QStringLiteral("an image read on the main thread as its view is made; make it asynchronous:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // A provider answers where it says, whatever the image that asks: one
    // of type Pixmap on the main thread (a pixmap is made there), one of
    // type Image there too for an image that is not asynchronous, unless it
    // forces asynchronous loading; an asynchronous provider never. Every
    // provider class of the sources is served by the views' engine, and
    // every one served answers on the image loader's threads, or is listed
    // here with why it need not.
    void everyImageProviderAnswersOffTheMainThread()
    {
        const QHash<QString, QString> onMain{};
        static const QRegularExpression declared(
            QStringLiteral(R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+QQuick(?:Async)?ImageProvider\b)"));
        static const QRegularExpression served(QStringLiteral(
            R"re(\baddImageProvider\s*\(\s*(?:QStringLiteral\s*\(\s*)?"(\w+)"\s*\)?\s*,\s*new\s+(\w+)\b)re"));
        QHash<QString, QString> fileOf;  // class: its file
        QHash<QString, QString> idOf;    // class: the name the engine serves it by
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".h", ".cpp"})) {
            for (auto m = declared.globalMatch(file.code); m.hasNext();)
                fileOf.insert(m.next().captured(1), file.name);
            for (auto m = served.globalMatch(file.text); m.hasNext();) {
                const auto match = m.next();
                idOf.insert(match.captured(2), match.captured(1));
            }
        }
        QVERIFY(!fileOf.isEmpty());
        QQmlEngine &engine = QmlRuntime::engine();
        QStringList found;
        for (auto it = fileOf.cbegin(); it != fileOf.cend(); ++it) {
            const QString place = it.value() + QLatin1Char(' ') + it.key();
            const QString id = idOf.value(it.key());
            QQmlImageProviderBase *provider = id.isEmpty() ? nullptr : engine.imageProvider(id);
            if (!provider) {
                found << place + QStringLiteral(": served by no engine");
                continue;
            }
            const auto type = provider->imageType();
            const bool forced = provider->flags() & QQmlImageProviderBase::ForceAsynchronousImageLoading;
            if (type != QQmlImageProviderBase::ImageResponse
                && !(forced && (type == QQmlImageProviderBase::Image || type == QQmlImageProviderBase::Texture)))
                found << place + QStringLiteral(" (image://") + id + QLatin1Char(')');
        }
        const QString mismatch = SourceFiles::tableMismatch(
            found, onMain, QStringLiteral("an image provider that answers on the main thread; make it asynchronous:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // What a provider reads is read while the main thread goes on: an image
    // that does not ask to load asynchronously asks each provider that
    // reads a file for a picture whose read the test holds, and a timer of
    // the main thread keeps ticking until the test lets the read go; then
    // the picture comes in.
    void providersReadWhileTheMainThreadTicks()
    {
        QTemporaryDir desktop;  // no system apps: only the one installed here
        const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", desktop.path().toUtf8());
        const auto restoreDirs = qScopeGuard([&] {
            if (oldDirs.isNull())
                qunsetenv("XDG_DATA_DIRS");
            else
                qputenv("XDG_DATA_DIRS", oldDirs);
            AppIcons::clearCaches();
            DesktopEntries::lookAgain();
        });
        const QString data = home_->path() + "/.local/share";
        const auto picture = [](const QString &path, Qt::GlobalColor color) {
            QImage image(48, 48, QImage::Format_ARGB32);
            image.fill(color);
            return QDir().mkpath(QFileInfo(path).path()) && image.save(path);
        };
        QVERIFY(TestSupport::writeFile(data + "/applications/tool.desktop",
                                       "[Desktop Entry]\nType=Application\nName=Tool\nIcon=tool-icon\n"));
        QVERIFY(TestSupport::writeFile(data + "/icons/hicolor/index.theme",
                                       "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                                       "[48x48/apps]\nSize=48\nType=Fixed\n"));
        QVERIFY(picture(data + "/icons/hicolor/48x48/apps/tool-icon.png", Qt::blue));
        QVERIFY(picture(home_->path() + "/photo.png", Qt::red));
        QVERIFY(picture(home_->root() + "/profile-photo.png", Qt::green));
        AppIcons::clearCaches();
        DesktopEntries::lookAgain();
        QTRY_VERIFY_WITH_TIMEOUT(DesktopEntries::current(), 10000);
        const QString icon = AppIconsQml::shared().look("app:Tool").value("image").toString();
        QVERIFY(icon.startsWith("image://appicon/"));

        struct Place
        {
            const char *name;
            QString url;
            QString file;  // the read held
            QSize size;
        };
        const QList<Place> places = {
            {"a photo masked round", "image://masked/circle/" + QUrl::toPercentEncoding(home_->path() + "/photo.png"),
             "photo.png", {32, 32}},
            {"an installed app's icon", icon, "tool-icon.png", {32, 32}},
            {"the settings' sample slide", "image://slidepreview/look", "profile-photo.png", {108, 135}},
        };
        QStringList faults;
        for (const Place &place : places) {
            QSemaphore reached, released;
            std::atomic_bool onMain = false;
            TextUtils::setReadObserver([&](const QString &path) {
                if (QFileInfo(path).fileName() != place.file)
                    return;
                if (QThread::currentThread() == qApp->thread()) {
                    onMain = true;  // held here, nothing could tick
                    return;
                }
                reached.release();
                released.tryAcquire(1, 20000);
            });
            const auto unobserved = qScopeGuard([] { TextUtils::setReadObserver({}); });
            int ticks = 0;
            QTimer timer;
            timer.setInterval(5);
            QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
            timer.start();
            QQmlComponent component(&QmlRuntime::engine());
            component.setData(QStringLiteral("import QtQuick\nImage { sourceSize: Qt.size(%1, %2) }\n")
                                  .arg(place.size.width())
                                  .arg(place.size.height())
                                  .toUtf8(),
                              QUrl());
            std::unique_ptr<QObject> image(component.create());
            QVERIFY2(image, qPrintable(component.errorString()));
            image->setProperty("source", QUrl(place.url));
            if (onMain) {
                faults << QStringLiteral("%1 was read on the main thread").arg(place.name);
                continue;
            }
            const bool held = QTest::qWaitFor([&] { return reached.available() > 0; }, 10000);
            const int before = ticks;
            const bool ticked = QTest::qWaitFor([&] { return ticks >= before + 3; }, 10000);
            released.release();
            if (!held || !ticked)
                faults << QStringLiteral("%1: the read was never held (%2) or the main thread stood still (%3)")
                              .arg(place.name)
                              .arg(held)
                              .arg(ticked);
            constexpr int ready = 1;  // Image.Ready
            if (!QTest::qWaitFor([&] { return image->property("status").toInt() == ready; }, 10000))
                faults << QStringLiteral("%1 never came in").arg(place.name);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(ReadsFromViewsTest)
#include "test_reads_from_views.moc"
