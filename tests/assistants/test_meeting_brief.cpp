#include "agents/agent_result.h"
#include "assistants/meeting_prep.h"
#include "library/context_library.h"
#include "library/workers.h"
#include "held_pool.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "../agents/fake_agent.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace TestSupport;

namespace {

const QDateTime kStart(QDate(2025, 3, 10), QTime(14, 0), Qt::UTC);

// The golden meeting: one attendee for each way of finding a person.
PrepEvent pilotReview()
{
    PrepEvent e;
    e.id = "ev-1";
    e.title = "Pilot review";
    e.start = kStart;
    e.end = kStart.addSecs(90);  // under two minutes: "1 min"
    e.notes = " \n\t\n ";        // white space only: no notes section
    e.attendees = {
        {"Ana Lima", "ana@northwind.example"},  // by name
        {"Bo Chen", "bo@chen.example"},         // by slug (the page says "Robert Chen")
        {"", "carla.diaz@acme.example"},        // by the address in her page
        {"", "eve_park@mail.example"},          // by the local part read as a name
        {"Finn", "finn@olsen.example"},         // by the one first name
        {"Sam", "sam@y.example"},               // two people share it: nobody
        {"gil moss", "gil@moss.example"},       // matched, but the page is gone
    };
    return e;
}

// A fresh home with the fake agents, the fixture library and memory copied
// into it and loaded.
struct Library
{
    FakeAgentSupport::FakeAgent agent;
    explicit Library(const QString &fixtureName = "prep/library")
    {
        MeetingPrep::resetShared();
        MemoryStore::resetShared();
        if (!fixtureName.isEmpty())
            copyTree(fixture(fixtureName), root());
        QDir().mkpath(captures());
        reload();
    }
    void installEngines()
    {
        QDir().mkpath(root() + "/engines");
        ContextLibrary::shared().installDefaultEnginesIfNeeded();
        ContextLibrary::shared().reloadEngines(true);
    }
    ~Library()
    {
        MeetingPrep::resetShared();
        MemoryStore::resetShared();
    }
    void reload()
    {
        ContextLibrary::shared().reloadCaptures();
        MemoryStore::shared().reload(true);
    }
    QString root() const { return agent.path() + "/Pelko"; }
    QString captures() const { return root() + "/captures"; }
};

// The prep captures gathered after the last change of the library are in.
void gathered()
{
    Workers::pool()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

QByteArray resultLine(const QString &text)
{
    QJsonObject o{{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", text}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Runs prepare() and waits for its answer.
std::optional<CaptureRecord> prepare(const PrepEvent &event)
{
    bool finished = false;
    std::optional<CaptureRecord> result;
    MeetingPrep::shared().prepare(event, [&](std::optional<CaptureRecord> capture) {
        finished = true;
        result = capture;
    });
    if (!QTest::qWaitFor([&] { return finished; }, 20000))
        qWarning("prepare did not finish");
    return result;
}

QStringList prepFolders(const Library &library)
{
    return QDir(library.captures()).entryList({"*-prep*"}, QDir::Dirs);
}

} // namespace

class MeetingBriefTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestSupport::useTimeZoneAndEnglish("UTC");
    }

    void contextMatchesTheGoldenText()
    {
        Library library;
        // A page the memory knows of whose file went away since it was read.
        QVERIFY(QFile::remove(library.root() + "/memory/people/gil-moss.md"));
        const QString actual = MeetingPrep::context(pilotReview());
        const QString expected = QString::fromUtf8(readAll(fixture("prep/context.txt")));
        if (actual != expected)
            writeFile(QStringLiteral(PELKO_TEST_BINARY_DIR) + "/prep-context.actual.txt", actual.toUtf8());
        QCOMPARE(actual, expected);
    }

    // A view asks for every attendee's page as a meeting's chips are drawn:
    // the address step finds it through the addresses the store read, not by
    // reading every person's page again (gone here, as far as disk goes).
    void personByAddressReadsNoPageFile_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("slug");
        QTest::newRow("the address") << "carla.diaz@acme.example" << "carla-diaz";
        QTest::newRow("a part of it, as a page's text holds it") << "diaz@acme.example" << "carla-diaz";
        QTest::newRow("in cases of its own") << "Carla.Diaz@ACME.example" << "carla-diaz";
        QTest::newRow("on no page") << "nobody@acme.example" << "";
    }
    void personByAddressReadsNoPageFile()
    {
        QFETCH(QString, address);
        QFETCH(QString, slug);
        Library library;
        QVERIFY(QFile::remove(library.root() + "/memory/people/carla-diaz.md"));
        const auto found = MeetingPrep::person({QString(), address});
        QCOMPARE(found ? found->id : QString(), slug);
    }

    void contextCutsAndNotes()
    {
        Library library("");
        // "é" written as e + combining accent: one character, two code units.
        const QString accent = QString("e") + QChar(0x0301);
        QString page = "---\nname: Ana Lima\n---\n";
        while (TextUtils::graphemeCount(page) < 4100)
            page += accent;
        writeFile(library.root() + "/memory/people/ana-lima.md", page.toUtf8());
        CaptureRecord record = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Pilot review", {"mic"},
                                                                      kStart.addDays(-1));
        record.meta.endedAt = record.meta.startedAt.addSecs(600);
        ContextLibrary::shared().save(record);
        ContextLibrary::shared().writeHandoff(QString(7000, 'x'), "notes", record);
        library.reload();

        PrepEvent event = pilotReview();
        event.attendees = {{"Ana Lima", "ana@northwind.example"}};
        event.notes = "\n  Agenda: pilot numbers  \n";
        const QString text = MeetingPrep::context(event);
        QVERIFY(text.contains("\n\n## EVENT NOTES\n\n  Agenda: pilot numbers  \n\n\n# WHAT MY MEMORY KNOWS"));

        const QString pageHeading = "## Ana Lima (memory/people/ana-lima.md)\n";
        const qsizetype pageAt = text.indexOf(pageHeading) + pageHeading.size();
        const qsizetype pageEnd = text.indexOf("\n\n# OPEN PROMISES");
        QCOMPARE(text.mid(pageAt, pageEnd - pageAt), TextUtils::leftGraphemes(page, 4000));

        const qsizetype captureAt = text.indexOf("# CAPTURE: Pilot review");
        QCOMPARE(TextUtils::graphemeCount(text.mid(captureAt)), qsizetype(6000));
    }

    void relatedCapturesByTitle_data()
    {
        QTest::addColumn<QString>("meetingTitle");
        QTest::addColumn<bool>("selected");
        QTest::newRow("4 characters") << "Sync" << true;
        QTest::newRow("3 characters") << "Q&A" << false;
    }
    void relatedCapturesByTitle()
    {
        QFETCH(QString, meetingTitle);
        QFETCH(bool, selected);
        Library library("");
        CaptureRecord record = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Notes: " + meetingTitle.toUpper(),
                                                                      {"mic"}, kStart.addDays(-1));
        record.meta.endedAt = record.meta.startedAt.addSecs(600);
        ContextLibrary::shared().save(record);
        PrepEvent event = pilotReview();
        event.title = meetingTitle;
        QCOMPARE(MeetingPrep::relatedCaptures(event, {}).size(), selected ? 1 : 0);
    }

    // The briefs are looked up among the prep captures gathered on a worker
    // at the last change of the library: each change counts, also one after
    // a look-up that found nothing, and so does a library opened anew. While
    // a gathering waits for the worker the main thread answers from the one
    // in hand, a capture removed since already gone from it.
    void briefFollowsTheLibraryAsItChanges()
    {
        Library library("");
        const PrepEvent event = pilotReview();
        auto &lib = ContextLibrary::shared();
        QSignalSpy gatherings(&MeetingPrep::shared(), &MeetingPrep::briefsChanged);
        const auto briefID = [&] {
            const auto brief = MeetingPrep::brief(event);
            return brief ? brief->id() : QString();
        };
        QVERIFY(!MeetingPrep::brief(event));
        QTRY_VERIFY(MeetingPrep::briefsKnown());
        CaptureRecord record = lib.createCapture(CaptureKind::prep, "Prep · Pilot review", {"calendar"}, kStart);
        record.meta.eventID = "ev-2";
        QVERIFY(lib.save(record));
        gathered();
        QVERIFY(!MeetingPrep::brief(event));
        {
            HeldPool pool;
            record.meta.eventID = event.id;
            QVERIFY(lib.save(record));
            const qsizetype before = gatherings.size();
            QVERIFY(!MeetingPrep::brief(event));  // not walked here
            QCOMPARE(gatherings.size(), before);
        }
        QTRY_COMPARE(briefID(), record.id());
        {
            HeldPool pool;
            lib.forget(record);
            QVERIFY(!MeetingPrep::brief(event));
        }
        gathered();
        QVERIFY(!MeetingPrep::brief(event));
        ContextLibrary::resetShared();
        ContextLibrary::shared().reloadCaptures();
        QTRY_COMPARE(briefID(), record.id());
    }

    void briefIsTheNewestPrepCaptureWithinAMinute_data()
    {
        QTest::addColumn<CaptureKind>("kind");
        QTest::addColumn<QString>("eventID");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("found");
        QTest::newRow("59 s later") << CaptureKind::prep << "ev-1" << 59 << true;
        QTest::newRow("59 s earlier") << CaptureKind::prep << "ev-1" << -59 << true;
        QTest::newRow("60 s later") << CaptureKind::prep << "ev-1" << 60 << false;
        QTest::newRow("60 s earlier") << CaptureKind::prep << "ev-1" << -60 << false;
        QTest::newRow("another event") << CaptureKind::prep << "ev-2" << 0 << false;
        QTest::newRow("a meeting") << CaptureKind::meeting << "ev-1" << 0 << false;
    }
    void briefIsTheNewestPrepCaptureWithinAMinute()
    {
        QFETCH(CaptureKind, kind);
        QFETCH(QString, eventID);
        QFETCH(int, offset);
        QFETCH(bool, found);
        Library library("");
        CaptureRecord record =
            ContextLibrary::shared().createCapture(kind, "Prep · Pilot review", {"calendar"}, kStart.addSecs(offset));
        record.meta.eventID = eventID;
        ContextLibrary::shared().save(record);
        MeetingPrep::brief(pilotReview());
        gathered();
        const auto brief = MeetingPrep::brief(pilotReview());
        QCOMPARE(brief.has_value(), found);
        if (found)
            QCOMPARE(brief->id(), record.id());
    }

    void prepareWritesThePrepCapture()
    {
        Library library("");
        auto &agent = library.agent;
        library.installEngines();
        // A folder of the meeting's minute that is taken already.
        QVERIFY(QDir().mkpath(library.captures() + "/2025-03-10-1400-prep"));

        PrepEvent event = pilotReview();
        agent.reply(resultLine("## Why this meeting\nFirst brief"));
        auto &prep = MeetingPrep::shared();
        QSignalSpy preparing(&prep, &MeetingPrep::preparingChanged);
        const auto first = prepare(event);
        QVERIFY(first);
        QCOMPARE(first->id(), QString("2025-03-10-1400-prep-2"));
        QCOMPARE(preparing.size(), 2);  // in while the agent ran, out after
        QVERIFY(prep.preparing().isEmpty());

        // The agent got the brief's context, the engine's prompt and no tools.
        QCOMPARE(QString::fromUtf8(agent.input()), MeetingPrep::context(event));
        const QStringList argv = agent.argv();
        QCOMPARE(argv.value(argv.indexOf("-p") + 1), QString("Prepare me for the meeting in stdin."));
        const QString system = argv.value(argv.indexOf("--system-prompt") + 1);
        QVERIFY(system.startsWith("You prepare the person labeled \"Me\""));
        QVERIFY(system.endsWith("\n\nOutput clean markdown only. No preamble, no closing remarks."));
        QCOMPARE(argv.value(argv.indexOf("--model") + 1), QString("sonnet"));
        QCOMPARE(argv.value(argv.indexOf("--tools") + 1), QString());
        QVERIFY(!argv.contains("--allowedTools"));
        QVERIFY(!agent.cwd().startsWith(library.root()));

        // The event moves its end and loses an attendee; a second run keeps
        // the capture's title and start and takes the second brief.
        event.end = kStart.addSecs(1800);
        event.attendees.removeLast();
        event.title = "Pilot review (moved room)";
        agent.reply(resultLine("Second brief"));
        const auto second = prepare(event);
        QVERIFY(second);
        QCOMPARE(second->id(), first->id());
        QCOMPARE(prepFolders(library), QStringList({"2025-03-10-1400-prep", "2025-03-10-1400-prep-2"}));
        QCOMPARE(QString::fromUtf8(readAll(second->folder + "/handoffs/prep.md")), QString("Second brief"));

        const auto meta = CaptureMeta::decode(readAll(second->folder + "/meta.json"));
        QVERIFY(meta);
        QCOMPARE(meta->title, QString("Prep · Pilot review"));
        QCOMPARE(meta->kind, CaptureKind::prep);
        QCOMPARE(meta->startedAt, kStart);
        QCOMPARE(meta->sources, QStringList{"calendar"});
        QCOMPARE(meta->endedAt, std::optional<QDateTime>(kStart.addSecs(1800)));
        QCOMPARE(meta->attendees, std::optional<QStringList>(event.attendeeNames()));
        QCOMPARE(meta->eventID, std::optional<QString>("ev-1"));
        QVERIFY(!meta->attendeeEmails && !meta->memorizedAt && !meta->callApp);
        QCOMPARE(MeetingPrep::brief(event)->id(), first->id());

        const QStringList ready = agent.logged("INFO", "prep").filter(QRegularExpression("^brief ready for '.*' in \\d+s$"));
        QCOMPARE(ready.size(), 2);
        QVERIFY(ready.first().startsWith("brief ready for 'Pilot review' in "));
    }

    void agentFailureLeavesTheLibraryAlone()
    {
        Library library("");
        auto &agent = library.agent;  // nobody signed in
        library.installEngines();
        const QStringList before = QDir(library.captures()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY(!prepare(pilotReview()));
        QCOMPARE(QDir(library.captures()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(MeetingPrep::shared().preparing().isEmpty());
        const QStringList failed = agent.logged("ERROR", "prep");
        QCOMPARE(failed, QStringList("prep failed for 'Pilot review': " + AgentFailure::notLoggedIn().description()));
    }

    void missingEngineWritesNothing()
    {
        Library library("");
        auto &agent = library.agent;
        QSignalSpy preparing(&MeetingPrep::shared(), &MeetingPrep::preparingChanged);
        QVERIFY(!prepare(pilotReview()));
        QVERIFY(!agent.ran());
        QCOMPARE(preparing.size(), 0);
        QCOMPARE(agent.logged("ERROR", "prep"), QStringList{"no prep engine in ~/Pelko/engines"});
    }

    // A brief that could not be written is reported as a failure, and a prep
    // capture made for it goes again so that nothing points at a missing brief.
    void briefThatCannotBeWritten_data()
    {
        QTest::addColumn<bool>("captureExisted");
        QTest::newRow("capture made by this run") << false;
        QTest::newRow("capture of an earlier run") << true;
    }
    void briefThatCannotBeWritten()
    {
        QFETCH(bool, captureExisted);
        Library library("");
        auto &agent = library.agent;
        library.installEngines();
        std::optional<CaptureRecord> earlier;
        if (captureExisted) {
            earlier = ContextLibrary::shared().createCapture(CaptureKind::prep, "Prep · Pilot review", {"calendar"}, kStart);
            earlier->meta.eventID = "ev-1";
            ContextLibrary::shared().save(*earlier);
            // Its hand-off folder cannot be made: a file holds the name.
            QVERIFY(writeFile(earlier->folder + "/handoffs", "in the way"));
        }
        // A brief larger than this process may write: the file size limit
        // stands in for a full disk or a read-only folder (root ignores the
        // latter). The small metadata file still fits.
        agent.reply(resultLine(QString(64 * 1024, 'b')));
        struct rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit limit = old;
        limit.rlim_cur = 16 * 1024;
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto result = prepare(pilotReview());
        setrlimit(RLIMIT_FSIZE, &old);

        QVERIFY(!result);
        QCOMPARE(prepFolders(library), captureExisted ? QStringList{earlier->id()} : QStringList{});
        QCOMPARE(MeetingPrep::brief(pilotReview()).has_value(), captureExisted);
        QVERIFY(MeetingPrep::shared().preparing().isEmpty());
        const QStringList failed = agent.logged("ERROR", "prep");
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().startsWith("prep failed for 'Pilot review': ") && failed.first().size() > 34,
                 qPrintable(failed.first()));
        QVERIFY(agent.logged("INFO", "prep").filter("brief ready").isEmpty());
    }
};

QTEST_GUILESS_MAIN(MeetingBriefTest)
#include "test_meeting_brief.moc"
