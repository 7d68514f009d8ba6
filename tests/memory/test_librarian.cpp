/*
 * Runs the librarian end to end on a temporary library: a capture is made on disk, an agent that
 * answers from a queue stands in for the real one, and the checks read the memory files, the
 * store's lists, the capture's meta.json and the log. init() opens a new memory and a new agent
 * for each case and cleanup() takes them away, so cases share nothing but process-wide singletons.
 * Replies have to be queued before a run asks for them, and runs are waited for through the event
 * loop. The cases go from decoding a reply, over the index and the writing of pages, to whole
 * runs, the catch-up and chat sessions.
 */
#include "agents/agent_pause.h"
#include "agents/agent_process.h"
#include "agents/ai_provider.h"
#include "assistants/session_importer.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "library/shown_text.h"
#include "library/text_utils.h"
#include "memory/librarian.h"
#include "memory/librarian_ops.h"
#include "memory/memory_store.h"
#include "fixed_time.h"
#include "testsupport.h"
#include "time_passing.h"

#include <QJsonDocument>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::fixture;
using TestSupport::readAll;
using TestSupport::writeFile;
using Kind = MemoryEntity::Kind;

namespace {

// Answers librarian runs from a queue and remembers what it was asked.
class QueuedAgent : public CommandProvider
{
public:
    // Notes the request first, then waits if the agent is held, then takes the oldest reply.
    // asked() therefore already shows a run that is still waiting, which lets a test act in the
    // middle of one.
    AgentResult run(const AgentRequest &request) override
    {
        {
            // Locked in a scope of its own, so the mutex is free again before the wait. Otherwise
            // asked() and answer() would block for as long as a run is held.
            QMutexLocker lock(&mutex);
            requests.append(request);
        }
        if (holding)
            held.acquire();
        // The reply is picked after the wait, so one queued while the run was held still counts
        // for it. With nothing queued the run ends in a general failure instead of hanging, and a
        // run too many shows up in the log.
        QMutexLocker lock(&mutex);
        if (replies.isEmpty())
            return AgentResult::fail(AgentFailure::failed(QStringLiteral("no reply queued")));
        return replies.takeFirst();
    }
    // Each run waits, once asked, until the test lets its answer go.
    void hold() { holding = true; }
    // Gives one permit, which lets one held run go on. The semaphore keeps a permit given early,
    // and `holding` stays set, so a further run would wait for a permit of its own.
    void letGo() { held.release(); }
    void answer(const QString &text)
    {
        QMutexLocker lock(&mutex);
        replies.append(AgentResult::success(text));
    }
    // Shares one queue with answer(): the order of the calls is the order in which runs succeed or
    // fail.
    void fail(const AgentFailure &failure)
    {
        QMutexLocker lock(&mutex);
        replies.append(AgentResult::fail(failure));
    }
    // Hands out a copy made under the lock, so the test can look through it while a run appends
    // the next request.
    QList<AgentRequest> asked()
    {
        QMutexLocker lock(&mutex);
        return requests;
    }

private:
    // Guards `replies` and `requests`. `holding` is atomic and the semaphore does its own locking,
    // so both are used without it.
    QMutex mutex;
    std::atomic<bool> holding = false;
    QSemaphore held;
    QList<AgentResult> replies;
    QList<AgentRequest> requests;
};

QString fixtureText(const QString &name)
{
    return QString::fromUtf8(readAll(fixture("librarian/" + name)));
}

// Turns a decoded reply into one comparable text. A refused reply gives "none", an accepted but
// empty one gives "{}", so the two can't be taken for each other.
QString compact(const std::optional<LibrarianOps> &ops)
{
    return ops ? QString::fromUtf8(QJsonDocument(ops->toJson()).toJson(QJsonDocument::Compact)) : QStringLiteral("none");
}

// Gives `count` different words parted by single spaces: words(3) is "w0 w1 w2". Tests use it to
// come out just under or over the number of words worth asking about.
QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("w%1").arg(i);
    return list.join(' ');
}

// The empty role is there to be filled and the company to be kept. The old timeline entry has an
// earlier day and another capture's link, so a new entry has to come after it.
const char *const kAnaPage = "---\nname: Ana Lima\ncompany: Northwind\nrole:\nlast_seen: 2025-03-01\n---\n\n# Ana Lima\n\n"
                             "## About\n\n- prefers short calls\n\n## Timeline\n\n"
                             "- 2025-03-01 · [[captures/x/transcript|Old]] — Met.\n";
// The fixed ids let tests name the open promise (p-aaaaaa) and the done one (p-bbbbbb). Both lines
// also count as known texts that an update must not add again.
const char *const kPromises = "# Promises\n\n"
                              "- [ ] Review the budget · Me → [[people/ana|Ana Lima]] · 2025-03-01 ^p-aaaaaa\n"
                              "- [x] Send the old deck · Me → Them · 2025-03-01 ^p-bbbbbb\n";

// Holds whoever reads a memory file until the test releases it (a worker
// waits there). Should that be the test's own thread, a guard releases it
// after 30 s, so the test fails instead of hanging.
class FifoGate
{
public:
    explicit FifoGate(const QString &path)
        : path_(path)
    {
        // The observer keeps this object's address, so it must be taken away before the gate is
        // gone. Reads of other files pass straight through.
        TextUtils::setReadObserver([this](const QString &read) {
            if (read != path_)
                return;
            std::unique_lock lock(mutex_);
            reading_ = true;
            // wait_for gives up the lock while it waits, so hasReader() and feed() can take it.
            // The condition is checked first: a reader that comes after feed() doesn't wait at
            // all.
            fedChanged_.wait_for(lock, std::chrono::seconds(30), [this] { return fed_; });
        });
    }
    // Lets go a reader that still waits, for instance when a failed check left the test early, by
    // feeding the file the bytes it already has. If the test fed the gate itself, feed() returns
    // without writing.
    ~FifoGate()
    {
        feed(readAll(path_));
        TextUtils::setReadObserver({});
    }
    bool made() const { return QFileInfo::exists(path_); }
    // True once a reader waits at the file.
    bool hasReader()
    {
        std::lock_guard lock(mutex_);
        return reading_;
    }
    // Writes the file's bytes, then lets the reader go on.
    void feed(const QByteArray &bytes)
    {
        std::lock_guard lock(mutex_);
        // Only the first call writes. Without this the destructor's call would write the file once
        // more, over whatever was saved there since.
        if (fed_)
            return;
        fed_ = true;
        // Written before the notice and under the lock, so the reader finds the new bytes as soon
        // as it wakes.
        writeFile(path_, bytes);
        fedChanged_.notify_all();
    }

private:
    QString path_;
    std::mutex mutex_;
    std::condition_variable fedChanged_;
    // Both flags are guarded by `mutex_` and go from false to true once; neither is set back.
    // hasReader() therefore stays true after the reader has gone on.
    bool fed_ = false;
    bool reading_ = false;
};

} // namespace

// QtTest runs the private slots as cases, and a slot ending in _data fills the table for the case
// of the same name. `store` and `home` come from the fixture and belong to the memory that is open
// at the moment.
class LibrarianTest : public QObject, TestSupport::MemoryFixture
{
    Q_OBJECT
    std::shared_ptr<QueuedAgent> agent;

    // Asks the store for its root on each call, so after a restart of the memory in the middle of
    // a case the path leads into the new one.
    QString memory(const QString &relative) const { return store->root() + '/' + relative; }

    // Makes a capture on disk. A transcript left out writes none; a given one becomes a single
    // segment spoken by the other side. With `ended` false the capture has no end time, which is
    // how one still being recorded looks to the catch-up.
    CaptureRecord capture(CaptureKind kind, const QString &title, const QDateTime &at, const QString &transcript = {},
                          bool ended = true)
    {
        auto &library = ContextLibrary::shared();
        CaptureRecord record = library.createCapture(kind, title, {"mic"}, at);
        if (ended)
            record.meta.endedAt = record.meta.startedAt.addSecs(1800);
        library.save(record);
        if (!transcript.isNull()) {
            TranscriptSegment segment;
            segment.speaker = Speaker::them;
            segment.text = transcript;
            library.writeTranscript({segment}, record);
        }
        return record;
    }

    // The known memory most cases start from: one person, one project, an
    // open and a done promise.
    void seedMemory()
    {
        writeFile(memory("people/ana.md"), kAnaPage);
        writeFile(memory("projects/atlas.md"), "---\nname: Atlas\nstatus: discovery\n---\n\n# Atlas\n");
        writeFile(memory("promises.md"), kPromises);
        // The files were written without the store's knowledge; the reload brings them into its
        // lists.
        store->reload(true);
    }

    // The meeting most cases memorise. Its 30 words are well over the 15 that make a capture worth
    // asking about, and its day, 2025-03-04, is the one expected in last_seen, timeline entries
    // and promises. The attendees are set after capture() has saved, hence the second save.
    CaptureRecord kickoff()
    {
        CaptureRecord record = capture(CaptureKind::meeting, "Pilot kickoff", QDateTime(QDate(2025, 3, 4), QTime(10, 0)),
                                       words(30));
        record.meta.attendees = QStringList{"Ana Lima", "Bruno Costa"};
        record.meta.attendeeEmails = QStringList{"ana@northwind.com", "bruno.costa@acme.io"};
        ContextLibrary::shared().save(record);
        return record;
    }

    // Keeps the event loop turning while it waits, for up to 10 s. A blocking wait on the future
    // would stop the main thread's events, and the librarian needs them to move on.
    static void finish(const QFuture<void> &future) { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000); }

    // Reads the meta data from disk and not from a record in memory, so a check on it proves that
    // the change was saved.
    std::optional<CaptureMeta> metaOf(const CaptureRecord &record) const
    {
        // The file as it will be once the background save of it has landed.
        BackgroundWriter::shared().waitFor(record.folder + "/meta.json");
        return CaptureMeta::decode(readAll(record.folder + "/meta.json"));
    }

    // The log lines of the memory part only, so that lines from other parts can't upset counts or
    // checks for an empty log.
    QStringList memoryLog() const { return home->logLines().filter(" [memory] "); }

    // Every file under the memory folder with its bytes.
    QMap<QString, QByteArray> memorySnapshot() const
    {
        // Keyed by full path, so comparing two snapshots finds files added, removed or changed by
        // a single byte. Used to prove that a failed run left the memory as it was.
        QMap<QString, QByteArray> files;
        QDirIterator it(store->root(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path, readAll(path));
        }
        return files;
    }

private slots:
    // Expected texts hold local days and clock times such as "9:00 AM"; without a set zone and
    // language they would depend on the machine.
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Berlin"); }
    void init()
    {
        startMemory();
        // The pause is shared by the whole process. Left over from a case whose agent failed, it
        // would carry into the next one.
        AgentPause::shared().reset();
        // A new agent for each case starts with an empty queue and no requests, so counts of
        // asked() begin at zero.
        agent = std::make_shared<QueuedAgent>();
        CommandProviders::setProvider(AIProvider::claude, agent);
    }
    void cleanup()
    {
        // The agents go before the memory does. Both kinds are cleared, since agentNotInstalled
        // runs with either.
        CommandProviders::setProvider(AIProvider::claude, nullptr);
        CommandProviders::setProvider(AIProvider::codex, nullptr);
        stopMemory();
    }

    // --- The reply ---------------------------------------------------------------

    void decodesStrictly_data()
    {
        // The second column is the text from compact(): "none" for a refused reply, otherwise JSON
        // with its keys in alphabetical order, as QJsonObject keeps them, whatever their order in
        // the answer.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("empty object") << "{}" << "{}";
        QTest::newRow("fenced, with prose") << "Sure:\n```json\n{\"closed_promises\":[\"p-1\"]}\n```\nDone."
                                            << R"({"closed_promises":["p-1"]})";
        QTest::newRow("nulls are absent, unknown keys ignored")
            << R"({"people":null,"ideas":[{"hook":"H","angle":null,"x":1}],"other":{"a":[]}})"
            << R"({"ideas":[{"hook":"H"}]})";
        QTest::newRow("every field") << R"({"people":[{"slug":"s","name":"N","company":"C","role":"R","about":["a"],"timeline":"t"}],)"
                                        R"("projects":[{"name":"P","status":"live"}],"promises":[{"owner":"Me","to":"N","text":"T","due":"2025-01-02"}]})"
                                     << R"({"people":[{"about":["a"],"company":"C","name":"N","role":"R","slug":"s","timeline":"t"}],)"
                                        R"("projects":[{"name":"P","status":"live"}],"promises":[{"due":"2025-01-02","owner":"Me","text":"T","to":"N"}]})";
        // One bad element refuses the whole reply. The well-formed person "A" and the idea are
        // dropped with it, so nothing is applied by halves.
        QTest::newRow("person without name") << R"({"people":[{"name":"A"},{"company":"C"}],"ideas":[{"hook":"H"}]})" << "none";
        QTest::newRow("required key null") << R"({"promises":[{"owner":null,"text":"T"}]})" << "none";
        QTest::newRow("about as one text") << R"({"people":[{"name":"A","about":"fact"}]})" << "none";
        QTest::newRow("number for text") << R"({"ideas":[{"hook":7}]})" << "none";
        QTest::newRow("list element not an object") << R"({"projects":["Atlas"]})" << "none";
        // A null differs by place: as the value of an optional key it counts as absent (see the
        // row on nulls above), as an element of a list it makes the reply unreadable.
        QTest::newRow("null inside a text list") << R"({"closed_promises":["p-1",null]})" << "none";
        QTest::newRow("top level list of wrong type") << R"({"ideas":{"hook":"H"}})" << "none";
        // Both braces are there, but the last closing one stands before the first opening one, so
        // there is no piece between them to parse.
        QTest::newRow("closing before opening") << "} nothing {" << "none";
        QTest::newRow("no braces") << "I could not find anything." << "none";
        QTest::newRow("not JSON between the braces") << "{people: []}" << "none";
    }
    void decodesStrictly()
    {
        QFETCH(QString, answer);
        QFETCH(QString, decoded);
        QCOMPARE(compact(LibrarianOps::decode(answer)), decoded);
    }

    // Pins the prompt by length, line count and a few whole lines. A change to its wording, even
    // of one character, has to be made here as well.
    void fixedTexts()
    {
        const QString prompt = LibrarianOps::systemPrompt();
        // Counts UTF-16 units, as QString does, not bytes of UTF-8.
        QCOMPARE(prompt.size(), 2259);
        const QStringList lines = prompt.split('\n');
        QCOMPARE(lines.size(), 17);
        QCOMPARE(lines.at(0), "You are Corvalint Bar's librarian. You keep a memory of the user's work as files. The user is always \"Me\".");
        QVERIFY(lines.at(2).isEmpty() && lines.at(8).isEmpty());
        for (int i = 4; i <= 7; ++i)
            QVERIFY(lines.at(i).startsWith(" \""));
        QCOMPARE(lines.at(16), "- Use empty arrays when there is nothing. Never invent facts.");
        QCOMPARE(LibrarianOps::instruction(), "Update the memory from the new capture in stdin. JSON only.");
    }

    // --- The MEMORY INDEX ----------------------------------------------------------

    void indexOfEmptyMemory()
    {
        // People, projects and promises keep their headings with a placeholder when there are
        // none; the companies section is left out altogether.
        QCOMPARE(store->index(), "## PEOPLE\n(none yet)\n## PROJECTS\n(none yet)\n## OPEN PROMISES\n(none)");
    }

    void indexListsWhatIsKnown()
    {
        seedMemory();
        // Three facts, of which the index line below shows the first two ("one; two"). This page
        // has both role and company, so it also shows how they are joined.
        writeFile(memory("people/bruno.md"), "---\nname: Bruno Costa\nrole: CTO\ncompany: Acme\n---\n\n## About\n\n"
                                             "- one\n- two\n- three\n");
        CaptureRecord meeting = kickoff();
        // Cuts the attendees down to Bruno. His address gives the one line under COMPANIES,
        // acme.io; Ana's page has no address, so Northwind gets none although her page names it.
        meeting.meta.attendees = QStringList{"Bruno Costa"};
        meeting.meta.attendeeEmails = QStringList{"bruno@acme.io"};
        ContextLibrary::shared().save(meeting);
        store->reload(true);

        // The done promise p-bbbbbb is missing from the expected text on purpose: the index lists
        // open ones only.
        QCOMPARE(store->index(), QStringLiteral("## PEOPLE\n"
                                                "- ana: Ana Lima (Northwind) — prefers short calls\n"
                                                "- bruno: Bruno Costa (CTO · Acme) — one; two\n"
                                                "## PROJECTS\n"
                                                "- atlas: Atlas (discovery)\n"
                                                "## COMPANIES\n"
                                                "- acme.io: Acme (bruno)\n"
                                                "## OPEN PROMISES\n"
                                                "- p-aaaaaa: Me → Ana Lima: Review the budget"));

        // Asked again of a memory that stands still (each capture of a
        // catch-up asks), the index is the text made last, not made anew.
        const QString made = store->index();
        // Compares addresses, not texts. Copies of a QString share one buffer, and `made` keeps
        // that buffer alive, so a text built anew could not have the same address.
        QCOMPARE(store->index().constData(), made.constData());
        // A page changed: it is made anew, with the change.
        writeFile(memory("people/bruno.md"), "---\nname: Bruno Costa\nrole: CEO\ncompany: Acme\n---\n");
        store->reload(true);
        QVERIFY(store->index().contains("- bruno: Bruno Costa (CEO · Acme)\n"));
    }

    // --- Applying an update ----------------------------------------------------------

    void appliesPagesPromisesAndIdeas()
    {
        seedMemory();
        const CaptureRecord record = kickoff();
        const auto ops = LibrarianOps::decode(fixtureText("reply-meeting.txt"));
        QVERIFY(ops);
        store->apply(*ops, record);

        const QString link = "[[captures/" + record.id() + "/transcript|Pilot kickoff]]";
        // The known person: found by slug, company kept, empty role filled,
        // address from the attendees, one new fact, one timeline entry.
        QCOMPARE(QString::fromUtf8(readAll(memory("people/ana.md"))),
                 "---\nname: Ana Lima\ncompany: Northwind\nrole: CEO\nlast_seen: 2025-03-04\nemail: ana@northwind.com\n---\n\n"
                 "# Ana Lima\n\n## About\n\n- prefers short calls\n- Runs the Lisbon office\n\n## Timeline\n\n"
                 "- 2025-03-01 · [[captures/x/transcript|Old]] — Met.\n"
                 "- 2025-03-04 · " + link + " — Agreed on the pilot scope.\n");
        // A new person: both equal new facts are added.
        QCOMPARE(QString::fromUtf8(readAll(memory("people/bruno-costa.md"))),
                 "---\nname: Bruno Costa\ncompany: Acme\nrole: CTO\nemail: bruno.costa@acme.io\nlast_seen: 2025-03-04\n---\n\n"
                 "# Bruno Costa\n\n## About\n- Owns the data platform\n- owns the data platform\n\n## Timeline\n"
                 "- 2025-03-04 · " + link + " — Asked for the security review.\n");
        // "Me", "them" and a blank name write nothing.
        QCOMPARE(QDir(memory("people")).entryList(QDir::Files), QStringList({"ana.md", "bruno-costa.md"}));
        // The project named in other letter case is the loaded one; its status moves.
        QVERIFY(!QFileInfo::exists(memory("projects/atlas-2.md")));
        // Looked up in the store, not in the file, so this also proves that apply() brought its
        // own writes back into the lists.
        const auto atlas = store->entity(Kind::project, "atlas");
        QVERIFY(atlas);
        QCOMPARE(atlas->subtitle, "pilot");
        QCOMPARE(atlas->about, QStringList({"Due for launch in May"}));

        // Promises: known people become links, an unnamed side is "Them", a
        // text already there (done, other case) or blank is skipped; the open
        // one the capture closed is ticked.
        const QStringList lines = QString::fromUtf8(readAll(memory("promises.md"))).split('\n');
        // Title, blank line, the two seeded promises, three new ones, and the empty piece behind
        // the final line feed: 1 + 1 + 2 + 3 + 1 = 8.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.last(), "");
        QCOMPARE(lines.at(0), "# Promises");
        QCOMPARE(lines.at(2), "- [x] Review the budget · Me → [[people/ana|Ana Lima]] · 2025-03-01 ^p-aaaaaa");
        // The ids of new promises can't be known beforehand, so they are cut off before comparing.
        // If an id had another form, nothing would be cut and the comparison would fail.
        const QRegularExpression id(" \\^p-[0-9a-f]{6}$");
        // Shows the fixed order of the pieces: text, sides, due phrase, link to the capture, day.
        // The two lines after it have no due phrase and simply lack that piece.
        QCOMPARE(QString(lines.at(4)).remove(id), "- [ ] Send the pilot contract · Me → [[people/ana|Ana Lima]] · due 2025-03-07 · "
                                             + link + " · 2025-03-04");
        QCOMPARE(QString(lines.at(5)).remove(id), "- [ ] share the security questionnaire · [[people/bruno-costa|Bruno Costa]] → Them · "
                                             + link + " · 2025-03-04");
        QCOMPARE(QString(lines.at(6)).remove(id), "- [ ] Book the follow-up call · Them → [[people/bruno-costa|Bruno Costa]] · "
                                             + link + " · 2025-03-04");
        // Two seeded and three added; ticking one changes its state, not the count.
        QCOMPARE(store->promises().size(), 5);

        QCOMPARE(store->ideas().size(), 2);
        QCOMPARE(store->ideas().at(0).hook, "Pilots beat proposals");
        QCOMPARE(store->ideas().at(0).angle, "Why a two-week pilot closes deals");
        // The idea leads back to its capture through the link in its line, from which captureID()
        // takes the id.
        QCOMPARE(store->ideas().at(0).source->captureID(), record.id());
        QCOMPARE(store->ideas().at(1).angle, "");
    }

    void secondUpdateFromSameCaptureAddsNothingTwice()
    {
        seedMemory();
        const CaptureRecord record = kickoff();
        LibrarianOps ops;
        // The values go by position: the name is second, the list of facts sixth, the timeline
        // text last. A field added to the struct in between would shift them.
        ops.people = QList<LibrarianOps::Entity>{{{}, "Ana Lima", {}, {}, {}, QStringList{"Likes tea"}, "First."}};
        store->apply(ops, record);
        const QByteArray once = readAll(memory("people/ana.md"));
        (*ops.people)[0].about = QStringList{"LIKES TEA", "Prefers Short Calls"};
        (*ops.people)[0].timeline = "Second.";
        // Facts are compared without regard to case, both with what the first update wrote ("Likes
        // tea") and with what the page had before ("prefers short calls"). The timeline takes one
        // entry per capture, so "Second." is dropped and the file stays equal byte for byte.
        store->apply(ops, record);
        QCOMPARE(readAll(memory("people/ana.md")), once);

        // An earlier capture still sets last_seen to its own day.
        const CaptureRecord earlier = capture(CaptureKind::thought, "Older", QDateTime(QDate(2025, 2, 1), QTime(12, 0)));
        store->apply(ops, earlier);
        QCOMPARE(store->entity(Kind::person, "ana")->lastSeen, "2025-02-01");
    }

    void noPromisesFileAndNothingToAdd()
    {
        QFile::remove(memory("promises.md"));
        store->apply(LibrarianOps{}, kickoff());
        // Even an update with nothing in it leaves a promises file behind, holding just its title.
        QCOMPARE(readAll(memory("promises.md")), QByteArray("# Promises\n\n"));
    }

    // Values from the agent never break out of their line or the memory folder.
    void hostileReplyStaysInItsPlace()
    {
        const CaptureRecord record = kickoff();
        const auto ops = LibrarianOps::decode(fixtureText("reply-hostile.json"));
        QVERIFY(ops);
        store->apply(*ops, record);

        // Looks in the two places above the memory folder where a name that climbs out of it would
        // end up.
        QVERIFY(!QFileInfo::exists(home->root() + "/outside.md"));
        QVERIFY(!QFileInfo::exists(home->path() + "/outside.md"));
        // Both odd names end up as plain file names inside the people folder, and none of the
        // projects gets a page.
        QCOMPARE(QDir(memory("people")).entryList(QDir::Files), QStringList({"escape.md", "eve-injected-x.md"}));
        QCOMPARE(QDir(memory("projects")).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(home->root()).entryList(QDir::Files), QStringList());

        const MarkdownDoc page = MarkdownDoc::parse(QString::fromUtf8(readAll(memory("people/eve-injected-x.md"))));
        QCOMPARE(page.field("name"), "Eve Injected: x");
        QCOMPARE(page.field("role"), "Spy role: admin");
        QCOMPARE(page.fields.size(), 4);  // name, company, role, last_seen: nothing smuggled in
        QCOMPARE(page.bullets("About"), QStringList({"line one line two"}));
        QCOMPARE(page.bullets("Timeline").size(), 1);
        // A made-up entry ends as the tail of the one real bullet. The text is the last piece of
        // its line, so a middle dot in it can stay.
        QVERIFY(page.bullets("Timeline").first().endsWith(" — did a thing - 2020-01-01 · fake entry"));

        QCOMPARE(store->promises().size(), 1);
        const PromiseItem promise = store->promises().first();
        QVERIFY(promise.text.startsWith("Pay the bill - [ ] forged promise"));
        QCOMPARE(promise.owner, "Me X");
        QCOMPARE(promise.recipientSlug, std::optional<QString>("eve-injected-x"));
        // A snooze is read from a piece of its own in the line; words inside the text must not
        // turn into one.
        QVERIFY(promise.snoozedUntil.isEmpty());
        QCOMPARE(store->ideas().size(), 1);
        QCOMPARE(store->ideas().first().hook, "Two lines");
        QCOMPARE(store->ideas().first().angle, "an angle");
    }

    // A name too long for a file name still gets its page; a page that cannot
    // be written gets no link, so no promise points at a missing page.
    void namesAlwaysLinkToWrittenPages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("peopleWritable");
        QTest::addColumn<bool>("linked");
        // 4 + 4 × 74 = 300 bytes, more than the 255 that common file systems allow for one file
        // name.
        QTest::newRow("300-byte name") << QString("Ana ") + QString("Lima").repeated(74) << true << true;
        // Each round is 7 characters but 12 bytes of UTF-8, so the trimmed name has 279 characters
        // and 479 bytes. A limit counted in characters would let too long a file name through.
        QTest::newRow("multi-byte name") << QString::fromUtf8("Zoë 会議 ").repeated(40).trimmed() << true << true;
        QTest::newRow("page cannot be written") << "Ana Lima" << false << false;
    }
    void namesAlwaysLinkToWrittenPages()
    {
        QFETCH(QString, name);
        QFETCH(bool, peopleWritable);
        QFETCH(bool, linked);
        if (!peopleWritable) {
            // A plain file where the folder should be makes writing a page fail for any user;
            // taking away permissions would not stop root.
            QDir(memory("people")).removeRecursively();
            QVERIFY(writeFile(memory("people"), "a file where the folder should be"));
        }
        LibrarianOps ops;
        ops.people = QList<LibrarianOps::Entity>{{{}, name, {}, {}, {}, {}, "Talked."}};
        ops.promises = QList<LibrarianOps::Promise>{{"Me", name, "Send the deck", {}}};
        store->apply(ops, kickoff());
        // The promise itself is kept in each row. What depends on the page is whether its
        // recipient is a link or just a name.
        QCOMPARE(store->promises().size(), 1);
        const auto slug = store->promises().first().recipientSlug;
        QCOMPARE(slug.has_value(), linked);
        if (linked) {
            QVERIFY(QFileInfo::exists(memory("people/" + *slug + ".md")));
            // Measured in UTF-8 bytes, as the limit is, and not in characters.
            QVERIFY(slug->toUtf8().size() <= TextUtils::kMaxSlugBytes);
            // The page holds the whole name; the store, what a view lays out.
            QCOMPARE(store->entity(Kind::person, *slug)->name, ShownText::cut(name, ShownText::kName));
            // With the line feeds on both sides the whole header line has to match, so a shortened
            // name would not pass.
            QVERIFY(readAll(memory("people/" + *slug + ".md")).contains(("\nname: " + name + "\n").toUtf8()));
        }
    }

    // Separators inside a value stay inside its piece of the line; a blank
    // due phrase adds no piece at all.
    void separatorsInValuesStayInTheirPiece()
    {
        LibrarianOps ops;
        // The first promise carries the line's own separators in three of its values, and its due
        // phrase also looks like a snooze. The second has a due phrase made of white space only.
        ops.promises = QList<LibrarianOps::Promise>{
            {"Me", QString::fromUtf8("Bob → Carl ·"), QString::fromUtf8("Call Ana · due friday ·"),
             QString::fromUtf8("2025-03-07 · snoozed 2099-01-01")},
            {"Me", QString("Bob"), "Call Bob", QString(" \r\n ")}};
        ops.ideas = QList<LibrarianOps::Idea>{{QString::fromUtf8("Hook — with a dash · and a dot"),
                                               QString::fromUtf8("angle · 2020-01-01")}};
        store->apply(ops, kickoff());
        QCOMPARE(store->promises().size(), 2);
        QCOMPARE(store->promises().last().text, "Call Bob");
        // The link follows straight after the sides: no "due" with nothing behind it.
        QVERIFY(readAll(memory("promises.md")).contains("- [ ] Call Bob · Me → Bob · [[captures/"));
        const PromiseItem promise = store->promises().first();
        // A middle dot in a value becomes a hyphen and an arrow becomes "->". The line then splits
        // back into the same pieces it was made from.
        QCOMPARE(promise.text, "Call Ana - due friday -");
        QCOMPARE(promise.owner, "Me");
        QCOMPARE(promise.recipient, "Bob -> Carl -");
        QCOMPARE(promise.due, "2025-03-07 - snoozed 2099-01-01");
        QVERIFY(promise.snoozedUntil.isEmpty());
        QCOMPARE(promise.date, "2025-03-04");
        QCOMPARE(store->ideas().size(), 1);
        // In an idea the long dash is turned into a hyphen as well as the middle dot, so hook and
        // angle come back as two separate values.
        QCOMPARE(store->ideas().first().hook, "Hook - with a dash - and a dot");
        QCOMPARE(store->ideas().first().angle, "angle - 2020-01-01");
        QCOMPARE(store->ideas().first().date, "2025-03-04");
    }

    // A hand-made page without sections keeps the lines the user wrote.
    void handMadePreambleIsKept()
    {
        writeFile(memory("people/ana.md"), "---\nname: Ana Lima\n---\nMet her at the fair.\nSister of Rui.\n");
        store->reload(true);
        LibrarianOps ops;
        ops.people = QList<LibrarianOps::Entity>{{{}, "Ana Lima", {}, {}, {}, {}, "Talked."}};
        store->apply(ops, kickoff());
        const MarkdownDoc page = MarkdownDoc::parse(QString::fromUtf8(readAll(memory("people/ana.md"))));
        // Blank lines are filtered out first: what counts is that both written lines are kept in
        // order, not the spacing around them.
        QCOMPARE(page.preamble.filter(QRegularExpression("\\S")), QStringList({"Met her at the fair.", "Sister of Rui."}));
        QCOMPARE(page.bullets("Timeline").size(), 1);
    }

    void unreadableFilesAreNeverOverwritten()
    {
        seedMemory();
        // The byte E9 is "é" in Latin-1 but not valid UTF-8 at this place. Read with replacement
        // characters and written back, the user's text would be damaged for good.
        const QByteArray latin1("# Promises\n\n- [ ] Pay Jos\xe9 ^p-cccccc\n");
        writeFile(memory("promises.md"), latin1);
        // The bytes FF and FE never occur in UTF-8, so this page can't be decoded although its
        // header looks fine.
        writeFile(memory("people/ana.md"), QByteArray("---\nname: Ana\n---\n\xff\xfe"));
        const auto ops = LibrarianOps::decode(fixtureText("reply-meeting.txt"));
        store->apply(*ops, kickoff());
        QCOMPARE(readAll(memory("promises.md")), latin1);
        QCOMPARE(readAll(memory("people/ana.md")), QByteArray("---\nname: Ana\n---\n\xff\xfe"));
        QVERIFY(QFileInfo::exists(memory("people/bruno-costa.md")));  // the rest still goes through
    }

    // The librarian's update is read, written and parsed on a worker while
    // the main thread goes on; the lists take it in only once it is written,
    // and a tick made meanwhile is kept in the file and in the lists.
    void updateInBackgroundKeepsATickMadeMeanwhile()
    {
        seedMemory();
        const CaptureRecord record = kickoff();
        // Taken before the gate is set up, to be fed back unchanged later on.
        const QByteArray ideas = readAll(memory("ideas.md"));
        FifoGate gate(memory("ideas.md"));  // ideas come last: the worker waits there
        QVERIFY(gate.made());
        LibrarianOps ops;
        ops.people = QList<LibrarianOps::Entity>{{{}, "Bruno Costa", {}, {}, {}, {}, "Talked."}};
        ops.promises = QList<LibrarianOps::Promise>{{"Me", "Bruno Costa", "Send the deck", {}}};
        ops.ideas = QList<LibrarianOps::Idea>{{"Pilots beat proposals", {}}};
        QSignalSpy promisesChanged(store, &MemoryStore::promisesChanged);

        // The call returns at once; people and promises are written first, then the worker stops
        // at the ideas file. That leaves a moment in which two files are new on disk while the
        // lists are still old.
        const QFuture<bool> applied = store->applyInBackground(ops, record);
        QTRY_VERIFY_WITH_TIMEOUT(gate.hasReader(), 20000);
        QVERIFY(!applied.isFinished());
        QVERIFY(QFileInfo::exists(memory("people/bruno-costa.md")));
        QVERIFY(QString::fromUtf8(readAll(memory("promises.md"))).contains("Send the deck"));
        // Written, not yet taken in.
        QVERIFY(!store->entity(Kind::person, "bruno-costa"));
        // Still the two seeded promises, although the file checked above already holds a third.
        QCOMPARE(store->promises().size(), 2);
        QCOMPARE(promisesChanged.count(), 0);
        // The tick shows at once; it is made on the file the worker wrote,
        // and the list reads that back.
        QVERIFY(store->setPromise("p-aaaaaa", true));
        QCOMPARE(promisesChanged.count(), 1);
        gate.feed(ideas);

        QTRY_VERIFY_WITH_TIMEOUT(applied.isFinished(), 20000);
        QVERIFY(applied.result());
        // The tick is saved in the background, so the file is read only after that write has
        // landed.
        BackgroundWriter::shared().waitFor(memory("promises.md"));
        const QString promises = QString::fromUtf8(readAll(memory("promises.md")));
        QVERIFY(promises.contains("- [x] Review the budget"));
        QVERIFY(promises.contains("- [ ] Send the deck · Me → [[people/bruno-costa|Bruno Costa]]"));
        // Tried repeatedly, as the lists may take the file in a little later, through the event
        // loop.
        QTRY_COMPARE(store->promises().size(), 3);
        QVERIFY(store->promises().first().done);
        QCOMPARE(store->promises().last().text, "Send the deck");
        QVERIFY(store->entity(Kind::person, "bruno-costa"));
        QCOMPARE(store->ideas().size(), 1);
        QCOMPARE(promisesChanged.count(), 2);  // the tick, then the promise the worker added
    }

    // --- The librarian ---------------------------------------------------------------

    void runMemorisesACapture()
    {
        seedMemory();
        const CaptureRecord record = kickoff();
        agent->answer(fixtureText("reply-meeting.txt"));
        QStringList status;
        QObject scope;
        // `scope` limits the connection to this case. The store lives on until cleanup() and must
        // not call a lambda whose `status` list is gone; `scope` is declared after the list and so
        // is destroyed before it.
        connect(store, &MemoryStore::statusChanged, &scope, [&] { status << store->status().value_or("none"); });

        const QFuture<void> done = Librarian::run(record);
        // The capture's files and the memory index are read on a worker: the
        // caller gets on with its events before anything is asked.
        QVERIFY(status.isEmpty());
        QVERIFY(agent->asked().isEmpty());
        finish(done);
        // Exactly two changes: the status is set once for the run and cleared once at its end.
        QCOMPARE(status, QStringList({QStringLiteral("Updating memory\u2026"), "none"}));

        const QList<AgentRequest> asked = agent->asked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().systemPrompt, LibrarianOps::systemPrompt());
        QCOMPARE(asked.first().instruction, LibrarianOps::instruction());
        QCOMPARE(asked.first().model, "sonnet");
        QVERIFY(asked.first().tools.isEmpty());
        QVERIFY(!asked.first().workingDirectory && !asked.first().timeout);
        const QString context = asked.first().context;
        QVERIFY(context.startsWith("# CAPTURE: Pilot kickoff ("));
        QVERIFY(context.contains("## TRANSCRIPT\n"));
        // Fixes the order of the parts: transcript, attendees, then the index, with a blank line
        // between them. The check after this one shows that the index closes the text.
        QVERIFY(context.contains("\n\n## ATTENDEES\nAna Lima, Bruno Costa\n\n# MEMORY INDEX\n## PEOPLE\n- ana: Ana Lima"));
        QVERIFY(context.endsWith("- p-aaaaaa: Me → Ana Lima: Review the budget"));

        QVERIFY(QFileInfo::exists(memory("people/bruno-costa.md")));
        QCOMPARE(store->promises().size(), 5);
        const auto meta = metaOf(record);
        QVERIFY(meta && meta->memorizedAt);
        // Both times are in UTC. A minute of slack allows for a slow machine and still catches a
        // time taken from the capture itself.
        QVERIFY(qAbs(meta->memorizedAt->secsTo(QDateTime::currentDateTimeUtc())) < 60);
        // The cursor belongs to chat sessions; a meeting is read in one go and gets none.
        QVERIFY(!meta->sessionCursor);
        // The counts are those of the reply, not of what was written: five people were named, yet
        // only two pages came of it. section() cuts off everything up to the first "] ", which
        // takes away time and tag.
        QCOMPARE(memoryLog().filter(" INFO ").last().section("] ", 1),
                 "updated from " + record.id() + ": people=5 promises=5 ideas=2");
    }

    // An answer that comes after its library and memory went (tests open
    // new ones for each case) writes nothing into the ones open by then.
    void aLateAnswerLeavesTheNextLibraryAlone()
    {
        seedMemory();
        const CaptureRecord record = kickoff();
        agent->answer(fixtureText("reply-meeting.txt"));
        agent->hold();
        const QFuture<void> done = Librarian::run(record);
        // The request is noted before the run waits, so this proves that the run is under way and
        // its answer still to come when the memory is closed.
        QTRY_COMPARE(agent->asked().size(), 1);
        stopMemory();
        startMemory();
        MemoryStore *next = store;
        // Has the same title and time as the first capture, so an answer matched to its capture by
        // these alone would land on this one.
        const CaptureRecord other = kickoff();
        agent->letGo();
        finish(done);
        // The late answer must not have swapped the shared store for another either.
        QCOMPARE(&MemoryStore::shared(), next);
        QVERIFY(next->people().isEmpty());
        QVERIFY(next->promises().isEmpty());
        QVERIFY(!QFileInfo::exists(memory("people/bruno-costa.md")));
        QVERIFY(!metaOf(other)->memorizedAt);
    }

    void unreadableAnswers_data()
    {
        QTest::addColumn<QStringList>("answers");  // "!" = the agent fails
        QTest::addColumn<int>("runs");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<bool>("memorized");
        QTest::newRow("bad, then good") << QStringList{"Sorry, no JSON today.", R"({"ideas":[{"hook":"H"}]})"} << 2
                                        << QStringList{"unreadable JSON (attempt 1)"} << true;
        // The first answer is valid JSON but holds a person without a name, which counts as
        // unreadable just like plain prose. After the second attempt the run gives up.
        QTest::newRow("bad twice") << QStringList{"{\"people\":[{}]}", "not json"} << 2
                                   << QStringList{"unreadable JSON (attempt 1)", "unreadable JSON (attempt 2)"} << false;
        // A failure of the agent is not tried again: one run, whereas an unreadable answer gets a
        // second one.
        QTest::newRow("agent fails") << QStringList{"!"} << 1
                                     << QStringList{"librarian failed: " + AgentFailure::notLoggedIn().description()}
                                     << false;
    }
    void unreadableAnswers()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, runs);
        QFETCH(QStringList, errors);
        QFETCH(bool, memorized);
        seedMemory();
        const CaptureRecord record = kickoff();
        for (const QString &answer : answers) {
            if (answer == "!")
                agent->fail(AgentFailure::notLoggedIn());
            else
                agent->answer(answer);
        }
        // Taken after the replies are queued and before the run, so that any difference later
        // comes from the run.
        const auto before = memorySnapshot();

        finish(Librarian::run(record));
        QCOMPARE(agent->asked().size(), runs);
        // The second attempt sends the same text again; neither the bad answer nor a complaint
        // about it is added.
        if (runs == 2)
            QCOMPARE(agent->asked().at(1).context, agent->asked().at(0).context);
        QStringList logged;
        for (const QString &line : memoryLog().filter(" ERROR "))
            logged << line.section("] ", 1);
        QCOMPARE(logged, errors);
        QCOMPARE(bool(metaOf(record)->memorizedAt), memorized);
        QCOMPARE(store->status(), std::nullopt);
        if (!memorized)
            QCOMPARE(memorySnapshot(), before);
        else
            QCOMPARE(store->ideas().size(), 1);
    }

    // An agent that is not installed ends the run at once with its runner's
    // own words, for either agent; nothing is memorised and the status clears.
    void agentNotInstalled_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("error");
        QTest::newRow("Claude Code") << "claude" << "claude" << "librarian failed: Claude Code isn't installed";
        QTest::newRow("Codex") << "codex" << "codex"
                               << "librarian failed: Codex isn't installed. Install it, then run \"codex login\" in a "
                                  "terminal.";
    }
    void agentNotInstalled()
    {
        QFETCH(QString, provider);
        QFETCH(QString, program);
        QFETCH(QString, error);
        // An agent in one of these folders might be found and really started by the run, so the
        // case is skipped there.
        for (const QString &folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"})
            if (QFileInfo::exists(folder + program))
                QSKIP("a system-wide agent is installed here");
        // Takes out the queued agent, so the run goes through the real runner and its search for
        // the program.
        CommandProviders::setProvider(AIProvider::claude, nullptr);
        Settings::shared().setValue("aiProvider", provider);
        // A program path stored in the settings would name the agent directly and bypass the
        // search that has to fail here.
        Settings::shared().remove(program + "ExecutablePath");
        AgentProcess::setLoginShellForTesting(QStringLiteral(PELKO_TEST_FIXTURES) + "/../agents/fake/login-shell");
        seedMemory();
        const CaptureRecord record = kickoff();
        const auto before = memorySnapshot();

        finish(Librarian::run(record));
        // Put back before the first check. A failing QCOMPARE leaves the function at once, and the
        // fake shell and the chosen provider would then stay for the cases that follow.
        AgentProcess::setLoginShellForTesting({});
        Settings::shared().remove("aiProvider");
        QStringList logged;
        for (const QString &line : memoryLog().filter(" ERROR "))
            logged << line.section("] ", 1);
        QCOMPARE(logged, QStringList{error});
        QVERIFY(!metaOf(record)->memorizedAt);
        QCOMPARE(store->status(), std::nullopt);
        QCOMPARE(memorySnapshot(), before);
    }

    // A memory file that cannot be written leaves the capture unmemorised,
    // and the retry at the next launch completes it without doubling
    // anything the first try did write.
    void failedWriteIsRetried_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("people folder cannot be written") << "people";
        QTest::newRow("promises.md not UTF-8") << "promises";
    }
    void failedWriteIsRetried()
    {
        QFETCH(QString, damage);
        seedMemory();
        const CaptureRecord record = kickoff();
        if (damage == "people") {
            QVERIFY(QDir(memory("people")).removeRecursively());
            writeFile(memory("people"), "not a folder");
        } else {
            // Not valid UTF-8 because of the byte E9, so the file may not be overwritten and the
            // update stays incomplete.
            writeFile(memory("promises.md"), "# Promises\n\n- [ ] Pay Jos\xe9 ^p-cccccc\n");
        }
        store->reload(true);
        agent->answer(fixtureText("reply-meeting.txt"));
        finish(Librarian::run(record));
        QVERIFY(!metaOf(record)->memorizedAt);
        // No "updated from" line may appear for an update that was written only in part.
        QVERIFY(memoryLog().filter(" INFO ").isEmpty());
        QCOMPARE(memoryLog().filter(" ERROR ").last().section("] ", 1),
                 "memory update from " + record.id() + " was not written completely; it is tried again later");
        QCOMPARE(store->status(), std::nullopt);

        // Repaired before the next launch, whose catch-up finishes the job.
        if (damage == "people") {
            // The plain file has to go before a folder can take its name. Ana's page is written
            // again because it was deleted along with the folder.
            QVERIFY(QFile::remove(memory("people")));
            writeFile(memory("people/ana.md"), kAnaPage);
        } else {
            writeFile(memory("promises.md"), kPromises);
        }
        store->reload(true);
        agent->answer(fixtureText("reply-meeting.txt"));
        finish(Librarian::catchUp());
        // One request for the failed try and one for the catch-up: the agent is asked afresh, its
        // first answer is not kept.
        QCOMPARE(agent->asked().size(), 2);
        QVERIFY(metaOf(record)->memorizedAt);
        QVERIFY(QFileInfo::exists(memory("people/bruno-costa.md")));
        // The same totals as after a single undisturbed run. In the "people" row the first try
        // could already write promises and ideas, so the second must recognise them as its own.
        QCOMPARE(store->promises().size(), 5);
        QCOMPARE(store->ideas().size(), 2);
    }

    void whatIsWorthAsking_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("asked");
        QTest::newRow("prep, many words") << "prep" << QStringList{words(40)} << "" << false;
        // 4 + 5 words of transcript and 5 of notes make 14, one short. The next row has 5 + 5 + 5
        // = 15 and is asked about, which puts the limit at 15.
        QTest::newRow("14 words over transcript and notes") << "thought" << QStringList{words(4), words(5)} << words(5) << false;
        QTest::newRow("15 words") << "thought" << QStringList{words(5), words(5)} << words(5) << true;
        // Would come to 25 if any white space parted words, far over the limit; the case shows
        // that it stays below.
        QTest::newRow("line feeds do not separate words")
            << "meeting" << QStringList{words(20).replace(' ', '\n'), "a\tb\tc"} << "x\ny" << false;
        QTest::newRow("screen text counts") << "screenshot" << QStringList{} << "" << true;
    }
    void whatIsWorthAsking()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, segments);
        QFETCH(QString, notes);
        QFETCH(bool, asked);
        CaptureRecord record = capture(*CaptureKinds::fromRaw(kind), "Note", QDateTime(QDate(2025, 3, 4), QTime(9, 0)));
        QList<TranscriptSegment> list;
        for (const QString &text : segments) {
            TranscriptSegment s;
            s.text = text;
            list << s;
        }
        ContextLibrary::shared().writeTranscript(list, record);
        writeFile(record.folder + "/notes.md", notes.toUtf8());
        if (kind == "screenshot")
            writeFile(record.folder + "/screen.md", words(15).toUtf8());
        // Queued in each row. Where nothing should be asked, a run by mistake would succeed and
        // show in the count below.
        agent->answer("{}");

        QSignalSpy status(store, &MemoryStore::statusChanged);
        finish(Librarian::run(record));
        QCOMPARE(agent->asked().size(), asked ? 1 : 0);
        // Two changes for a run, set and cleared; a capture not worth asking about never touches
        // the status, so nothing flickers on screen.
        QCOMPARE(status.count(), asked ? 2 : 0);
        QCOMPARE(bool(metaOf(record)->memorizedAt), asked);
        if (!asked)
            QVERIFY(memoryLog().isEmpty());
    }

    void catchUpTakesFinishedCapturesOldestFirst()
    {
        auto at = [](int day) { return QDateTime(QDate(2025, 3, day), QTime(12, 0)); };
        // Made out of order, so the oldest-first order below can't come from the order of
        // creation.
        capture(CaptureKind::meeting, "Newest", at(5), words(20));
        capture(CaptureKind::thought, "Oldest", at(1), words(20));
        capture(CaptureKind::meeting, "Still recording", at(2), words(20), false);
        capture(CaptureKind::prep, "Prep", at(2), words(20));
        // A session capture without a session file has nothing unread, so the catch-up has nothing
        // to ask about it.
        capture(CaptureKind::session, "Chats", at(2));
        CaptureRecord done = capture(CaptureKind::meeting, "Memorised", at(3), words(20));
        done.meta.memorizedAt = at(4);
        ContextLibrary::shared().save(done);
        const CaptureRecord middle = capture(CaptureKind::meeting, "Middle", at(3), words(20));
        // One reply for "Oldest", two unreadable ones for both attempts at "Middle", and one for
        // "Newest", which shows that a capture that fails doesn't stop those after it.
        agent->answer("{}");
        agent->answer("not json");
        agent->answer("not json");
        agent->answer("{}");

        finish(Librarian::catchUp());
        QStringList order;
        // The context starts with "# CAPTURE: Title (…": cut at the first " (", then without the
        // 11 characters of "# CAPTURE: ", it leaves the title.
        for (const AgentRequest &request : agent->asked())
            order << request.context.section(" (", 0, 0).mid(11);
        QCOMPARE(order, QStringList({"Oldest", "Middle", "Middle", "Newest"}));
        QVERIFY(!metaOf(middle)->memorizedAt);  // tried again at the next launch
        QCOMPARE(memoryLog().filter(" INFO ").size(), 2);
    }

    // Each capture of a catch-up is taken from the event loop: captures with
    // too little to ask about do not chain into the next one while the
    // caller still waits. One memorised meanwhile (say, from its page) is
    // passed over when its turn comes.
    void catchUpMovesOnThroughTheEventLoop()
    {
        auto at = [](int day) { return QDateTime(QDate(2025, 3, day), QTime(12, 0)); };
        for (int day = 1; day <= 3; ++day)
            capture(CaptureKind::thought, "Short", at(day), words(3));
        const CaptureRecord worth = capture(CaptureKind::meeting, "Worth asking", at(4), words(20));
        CaptureRecord meanwhile = capture(CaptureKind::meeting, "Memorised meanwhile", at(5), words(20));
        // Two replies for one expected run: a mistaken run for the capture memorised meanwhile
        // would be answered and then noticed in the count.
        agent->answer("{}");
        agent->answer("{}");

        const QFuture<void> done = Librarian::catchUp();
        QCOMPARE(store->status(), std::nullopt);  // the long capture is not reached yet
        QVERIFY(agent->asked().isEmpty());
        // Saved after catchUp() has returned and before the event loop runs again, so the catch-up
        // has this capture on its list but hasn't come to it yet.
        meanwhile.meta.memorizedAt = at(6);
        QVERIFY(ContextLibrary::shared().save(meanwhile));
        finish(done);
        QCOMPARE(agent->asked().size(), 1);
        QVERIFY(metaOf(worth)->memorizedAt);
        // Still the time set here; a run for this capture would have put the present time in its
        // place.
        QCOMPARE(metaOf(meanwhile)->memorizedAt, at(6));
    }

    // A failure of the agent itself (not installed, signed out, out of
    // credit) would repeat for every capture: the catch-up stops on the
    // first with one line in the log, and goes on, from that capture, once a
    // run of the librarian is answered. Another failure passes to the next.
    void catchUpPausesWhileTheAgentFailsForEveryCapture_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("pauses");
        QTest::newRow("not installed") << int(AgentFailure::Kind::notInstalled) << true;
        QTest::newRow("signed out") << int(AgentFailure::Kind::notLoggedIn) << true;
        QTest::newRow("out of credit") << int(AgentFailure::Kind::limit) << true;
        QTest::newRow("one capture's failure") << int(AgentFailure::Kind::failed) << false;
    }
    void catchUpPausesWhileTheAgentFailsForEveryCapture()
    {
        QFETCH(int, kind);
        QFETCH(bool, pauses);
        const AgentFailure failure = kind == int(AgentFailure::Kind::notInstalled) ? AgentFailure::notInstalled()
                                     : kind == int(AgentFailure::Kind::notLoggedIn) ? AgentFailure::notLoggedIn()
                                     : kind == int(AgentFailure::Kind::limit)       ? AgentFailure::limit("Usage limit reached")
                                                                                    : AgentFailure::failed("garbled");
        auto at = [](int day) { return QDateTime(QDate(2025, 3, day), QTime(12, 0)); };
        QList<CaptureRecord> waiting;
        for (int day = 1; day <= 4; ++day)
            waiting << capture(CaptureKind::meeting, QStringLiteral("Day %1").arg(day), at(day), words(20));
        agent->fail(failure);
        // A failure of one capture uses up the first reply only: it isn't asked about again, and
        // the other three get an answer each, 4 requests in all.
        if (!pauses) {
            for (int i = 0; i < 3; ++i)
                agent->answer("{}");
            finish(Librarian::catchUp());
            QCOMPARE(agent->asked().size(), 4);
            QVERIFY(memoryLog().filter("paused").isEmpty());
            return;
        }
        const QFuture<void> done = Librarian::catchUp();
        // The pause is told once, as a warning; the failed run has its own error line, counted at
        // the end of the case.
        QTRY_COMPARE(memoryLog().filter(" WARN ").size(), 1);
        QVERIFY(memoryLog().filter(" WARN ").first().endsWith(
            "memory catch-up paused: " + failure.description() + "; it goes on when the agent answers again"));
        // No capture after the first is asked about meanwhile.
        TestSupport::absenceFor(300, "the next capture asked about while paused");
        QCOMPARE(agent->asked().size(), 1);
        // A paused catch-up is not a finished one: its future stays open until the waiting
        // captures are done.
        QVERIFY(!done.isFinished());

        // A new capture is answered: the catch-up goes on from where it stopped.
        for (int i = 0; i < 5; ++i)
            agent->answer("{}");
        const CaptureRecord fresh = capture(CaptureKind::meeting, "Fresh", at(9), words(20));
        // A run asked for directly goes ahead in spite of the pause, and its answer is what ends
        // it.
        finish(Librarian::run(fresh));
        finish(done);
        // The failed request, the new capture, and then the four waiting ones, the first of them a
        // second time: 1 + 1 + 4 = 6.
        QCOMPARE(agent->asked().size(), 6);
        for (const CaptureRecord &record : waiting)
            QVERIFY(metaOf(record)->memorizedAt);
        QCOMPARE(memoryLog().filter("catch-up goes on").size(), 1);
        QCOMPARE(memoryLog().filter(" ERROR ").size(), 1);
    }

    // --- Chat-session captures -------------------------------------------------------

    void sessionLogMarkdown()
    {
        const QDateTime nine = wholeSeconds(QDateTime(QDate(2025, 3, 4), QTime(9, 0)));
        // Given out of order to show the sorting: entries by time within a chat, and the chats by
        // their first entry. The latest title names the whole chat; without a title its first
        // prompt does, cut to 60 characters as for the 70 of "s3". An empty reply writes no line.
        const QList<SessionEntry> entries{
            {"c", "s2", std::nullopt, "app", "/dev/app", nine.addSecs(600), "second chat, first and only prompt", ""},
            {"b", "s1", "Later title", "app", "/dev/other", nine.addSecs(300), "later", "line one\nline two"},
            {"a", "s1", "Fix the login test", "app", "/dev/app", nine, "the login test fails", "Fixed it."},
            {"d", "s3", std::nullopt, "app", "/dev/app", nine.addSecs(900), QString(70, 'x'), ""},
        };
        QCOMPARE(SessionLog::markdown(entries, "Claude Code · app"),
                 "# Claude Code · app\n"
                 "Folder: /dev/app\n"
                 "\n## Later title (Mar 4, 2025 at 9:00 AM · session s1)\n"
                 "\n[9:00 AM] Me: the login test fails\nClaude: Fixed it.\n"
                 "\n[9:05 AM] Me: later\nClaude: line one\nline two\n"
                 "\n## second chat, first and only prompt (Mar 4, 2025 at 9:10 AM · session s2)\n"
                 "\n[9:10 AM] Me: second chat, first and only prompt\n"
                 "\n## " + QString(60, 'x') + " (Mar 4, 2025 at 9:15 AM · session s3)\n"
                 "\n[9:15 AM] Me: " + QString(70, 'x') + "\n");
        // Without entries there is no folder to name, so only the title remains.
        QCOMPARE(SessionLog::markdown({}, "Empty"), "# Empty\n");
    }

    void sessionFileAndUnreadEntries_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QStringList>("unread");
        // The first entry has no title and an empty reply. Both are allowed; a reply key that is
        // missing altogether, as in a later row, makes the file unreadable.
        const QByteArray two = R"([{"id":"1","session":"s","project":"p","folder":"/f","time":"2025-03-04T09:00:00Z","prompt":"a","reply":""},)"
                               R"({"id":"2","session":"s","title":"T","project":"p","folder":"/f","time":"2025-03-04T09:05:00Z","prompt":"b","reply":"r"}])";
        QTest::newRow("no cursor: all") << two << "" << QStringList{"1", "2"};
        QTest::newRow("cursor in the same second: read") << two << "2025-03-04T09:00:00Z" << QStringList{"2"};
        QTest::newRow("cursor past the end") << two << "2025-03-05T00:00:00Z" << QStringList{};
        QTest::newRow("entry without reply: file unreadable")
            << QByteArray(R"([{"id":"1","session":"s","project":"p","folder":"/f","time":"2025-03-04T09:00:00Z","prompt":"a"}])")
            << "" << QStringList{};
        QTest::newRow("not JSON") << QByteArray("[{") << "" << QStringList{};
        QTest::newRow("no file") << QByteArray() << "" << QStringList{};
    }
    void sessionFileAndUnreadEntries()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, cursor);
        QFETCH(QStringList, unread);
        CaptureRecord record = capture(CaptureKind::session, "Chats", QDateTime(QDate(2025, 3, 4), QTime(8, 0)));
        // Empty bytes in the table mean that no file is written, which is a different case from a
        // file that holds no JSON.
        if (!json.isEmpty())
            writeFile(record.folder + "/session.json", json);
        if (!cursor.isEmpty())
            record.meta.sessionCursor = QDateTime::fromString(cursor, Qt::ISODate);
        QStringList ids;
        for (const SessionEntry &e : SessionImporter::unread(record))
            ids << e.id;
        QCOMPARE(ids, unread);
    }

    void sessionEntryRoundTrip()
    {
        // The 750 ms are there to be lost: times are written in whole seconds, so an entry equals
        // its copy only once its own time is cut the same way, as done below.
        SessionEntry e{"1", "s", std::nullopt, "p", "/f", QDateTime(QDate(2025, 3, 4), QTime(9, 0, 1, 750)), "a", "b"};
        const auto back = SessionEntry::decodeList(SessionEntry::encodeList({e}));
        QVERIFY(back && back->size() == 1);
        QVERIFY(!back->first().title);
        QCOMPARE(back->first().time, wholeSeconds(e.time));  // fractions dropped
        e.time = wholeSeconds(e.time);
        QCOMPARE(back->first(), e);
    }

    void sessionReadInBatches()
    {
        seedMemory();
        CaptureRecord record = capture(CaptureKind::session, "Claude Code · app", QDateTime(QDate(2025, 3, 4), QTime(8, 0)));
        const QDateTime start(QDate(2025, 3, 4), QTime(9, 0));
        // `size` characters of prompt; characters as seen, so each "é" written
        // as e + combining accent counts once.
        auto entry = [&](int n, qsizetype size) {
            SessionEntry e;
            e.id = QString::number(n);
            e.session = "s1";
            e.project = "app";
            e.folder = "/home/me/dev/app";
            e.time = wholeSeconds(start.addSecs(60 * n));
            e.prompt = QStringLiteral("prompt %1 ").arg(n) + words(20) + ' ';
            // Fills up to `size` characters as a reader sees them, though each takes two units in
            // a QString. For entry 1 the text before has 79 characters, so 14,921 follow: 15,000
            // as seen, but 29,921 units. A limit counted in units would make other batches.
            e.prompt += QStringLiteral("e\u0301").repeated(size - e.prompt.size());
            return e;
        };
        // Two entries of 15,000 fit in one batch, a third would not.
        const QList<SessionEntry> entries{entry(1, 15000), entry(2, 15000), entry(3, 15000), entry(4, 45000)};
        writeFile(record.folder + "/session.json", SessionEntry::encodeList(entries));
        // Each batch brings its own idea (the same hook from the same capture
        // twice would be one idea).
        const QString reply = fixtureText("reply-session.json");
        for (int i = 1; i <= 3; ++i)
            agent->answer(QString(reply).replace("First idea", QStringLiteral("First idea %1").arg(i)));

        QStringList sent;
        for (int run = 0; run < 3; ++run) {
            // Loads the capture anew each time, because the run before moved the cursor in the
            // saved meta data. The local `record` still has none and would start again at the
            // first entry.
            finish(Librarian::run(*ContextLibrary::shared().record(record.id())));
            const QString context = agent->asked().at(run).context;
            QVERIFY(context.startsWith("# CAPTURE: Claude Code · app (Mar 4, 2025)\n\n## CLAUDE CODE SESSIONS (new since last read)\n"
                                       "# Claude Code · app\nFolder: /home/me/dev/app\n"));
            QStringList prompts;
            for (int n = 1; n <= 4; ++n) {
                // Matches from the bracket that ends the clock time to the blank after the number,
                // so only the start of an entry counts.
                if (context.contains(QStringLiteral("] Me: prompt %1 ").arg(n)))
                    prompts << QString::number(n);
            }
            sent << prompts.join('+');
            // The cursor stands at the last entry that was sent: after "1+2" at the time of entry
            // 2, which is where the next run goes on.
            QCOMPARE(metaOf(record)->sessionCursor, entries.at(prompts.last().toInt() - 1).time);
        }
        // The entry larger than a whole batch still goes, alone.
        QCOMPARE(sent, QStringList({"1+2", "3", "4"}));
        QVERIFY(metaOf(record)->memorizedAt);

        // Nothing unread: no run at all.
        finish(Librarian::run(*ContextLibrary::shared().record(record.id())));
        QCOMPARE(agent->asked().size(), 3);

        // A chat never writes people, only touches known projects, and keeps
        // two promises and one idea; the log counts the reply as given.
        QCOMPARE(QDir(memory("people")).entryList(QDir::Files), QStringList({"ana.md"}));
        QCOMPARE(QDir(memory("projects")).entryList(QDir::Files), QStringList({"atlas.md"}));
        const auto atlas = store->entity(Kind::project, "atlas");
        QCOMPARE(atlas->timeline.size(), 1);  // one entry per capture, however many batches
        QCOMPARE(atlas->timeline.first().source->target, "captures/" + record.id() + "/session");
        // Two seeded and two kept from the chat. The three batches bring the same promises, and
        // the texts already there are not added again.
        QCOMPARE(store->promises().size(), 2 + 2);
        QCOMPARE(store->ideas().size(), 3);  // one per batch
        QCOMPARE(memoryLog().filter(" INFO ").first().section("] ", 1),
                 "updated from " + record.id() + ": people=3 promises=3 ideas=2");
    }

    void sessionBatchWithFewWordsIsOnlyMarkedRead()
    {
        // The rendered chat's own headings count as words too: only a bare
        // entry in a terse locale stays under 15.
        QLocale::setDefault(QLocale::c());
        CaptureRecord record = capture(CaptureKind::session, "", QDateTime(QDate(2025, 3, 4), QTime(8, 0)));
        SessionEntry e{"1", "", std::nullopt, "app", "", wholeSeconds(QDateTime(QDate(2025, 3, 4), QTime(9, 0))), "x", ""};
        writeFile(record.folder + "/session.json", SessionEntry::encodeList({e}));
        // Counted while the terse locale is still set, since the rendered times depend on it.
        const int count = Librarian::wordCount(SessionLog::markdown({e}, ""));
        finish(Librarian::run(record));
        // Restored before the first check, as a failing one would leave the function and pass the
        // terse locale on to other cases.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Guards the case itself: if the rendered text ever grew to 15 words, the checks below
        // would no longer test what they are for.
        QVERIFY(count < 15);
        QVERIFY(agent->asked().isEmpty());
        // The cursor moves although nobody was asked; otherwise the same few words would come up
        // again at each run.
        QCOMPARE(metaOf(record)->sessionCursor, e.time);
        QVERIFY(!metaOf(record)->memorizedAt);
        QVERIFY(memoryLog().isEmpty());
    }
};

// Starts the cases with a QCoreApplication, which gives the event loop the waits need without any
// window system. The generated .moc is included after it because the Q_OBJECT class stands in this
// source and not in a header.
QTEST_GUILESS_MAIN(LibrarianTest)
#include "test_librarian.moc"
