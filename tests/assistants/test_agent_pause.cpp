#include "agents/agent_pause.h"
#include "agents/ai_provider.h"
#include "assistants/daily_ideas.h"
#include "assistants/engine_inbox.h"
#include "assistants/meeting_prep.h"
#include "assistants/session_importer.h"
#include "library/context_library.h"
#include "library/session_log.h"
#include "library/settings.h"
#include "memory/librarian.h"
#include "memory/memory_store.h"
#include "../agents/fake_agent.h"
#include "source_files.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

using namespace TestSupport;

namespace {

// What the app starts on its own that runs the agent over many items, each
// named as its log lines name it: started as the app starts it, and again
// as its timer would.
const QStringList kRunners{"memory catch-up", "meeting briefs", "daily ideas", "chat-log import",
                           "watch folder of summarise"};

// The places that run the agent once for something the user did (they need
// no pause, but an answer of theirs ends one).
const QStringList kSingleRuns{"ui/core/ask_service.cpp", "app/engine_runs.cpp", "dictation/text_action_state.cpp"};

// The runners' places in the source: each asks the pause before it runs.
const QStringList kRunnerSources{"memory/librarian.cpp", "assistants/meeting_brief.cpp", "assistants/daily_ideas.cpp",
                                 "assistants/engine_inbox.cpp", "assistants/session_importer.cpp"};
// One after a recording (the app's librarian service).
const QString kAfterRecording = QStringLiteral("app/application.cpp");

constexpr int kItems = 3;
const QString kAnswer = QStringLiteral(R"({"ideas":[{"hook":"Ship it","angle":"Why now"}]})");

QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("word%1").arg(i);
    return list.join(' ');
}

// A half-hour meeting with Ada.
CalendarOccurrence meeting(int n, const QDateTime &start)
{
    CalendarOccurrence o;
    o.id = o.title = QStringLiteral("meeting-%1").arg(n);
    o.start = start;
    o.end = start.addSecs(1800);
    o.attendees = {CalendarParticipant{"Ada", "mailto:ada@example.com"}};
    return o;
}

// A fresh home with the built-in engines and the memory, the fake claude
// signed out behind a wrapper that notes how many bytes each run was given
// on its input, and the runner of the row over three items of its own.
struct Desk
{
    FakeAgentSupport::FakeAgent agent;
    // An evening: the day's captures lie before it, its meetings after.
    QDateTime now = QDateTime(QDate::currentDate(), QTime(18, 0)).toUTC();
    QString counter = agent.path() + "/input-sizes.txt";  // a line per run
    QList<CalendarOccurrence> calendar;
    QList<CaptureRecord> items;
    QFuture<void> catchUp;
    // How long the agent has been paused.
    QElapsedTimer pausedFor;
    QObject watching;

    Desk()
    {
        AgentPause::shared().reset();
        MemoryStore::resetShared();
        MeetingPrep::resetShared();
        DailyIdeas::resetShared();
        SessionImporter::resetShared();
        EngineInbox::resetShared();
        auto &library = ContextLibrary::shared();
        QDir().mkpath(library.root() + "/engines");
        library.installDefaultEnginesIfNeeded();
        writeFile(library.root() + "/engines/summarise.md",
                  ("---\nname: Summarise\nwatch: " + watch() + "\n---\nSummarise the file.\n").toUtf8());
        QDir().mkpath(watch());
        library.reloadEngines(true);
        MemoryStore::shared().bootstrap();
        const QString wrapper = agent.path() + "/claude";
        const QByteArray input = (agent.path() + "/input.$$").toUtf8();
        writeFile(wrapper, "#!/bin/sh\ncat > \"" + input + "\"\nwc -c < \"" + input + "\" >> '" + counter.toUtf8()
                               + "'\nexec '" + FakeAgentSupport::fake("claude").toUtf8() + "' \"$@\" < \"" + input
                               + "\"\n");
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Settings::shared().setValue("claudeExecutablePath", wrapper);
        Settings::shared().setValue("dailyIdeasMinute", 0);
        DailyIdeas::shared().hooks.clock = [this] { return now; };
        SessionImporter::shared().hooks.clock = [this] { return now; };
        QObject::connect(&AgentPause::shared(), &AgentPause::pausedChanged, &watching, [this] {
            if (!pausedFor.isValid() && AgentPause::shared().pausedBy(AIProvider::claude))
                pausedFor.start();
        });
    }
    ~Desk()
    {
        MeetingPrep::resetShared();
        DailyIdeas::resetShared();
        SessionImporter::resetShared();
        EngineInbox::resetShared();
        MemoryStore::resetShared();
        AgentPause::shared().reset();
    }

    QString watch() const { return agent.path() + "/watch"; }
    qsizetype starts() const { return readAll(counter).count('\n'); }
    // The bytes the run numbered from 0 was given on its input.
    qsizetype given(qsizetype run) const { return readAll(counter).split('\n').value(run).trimmed().toLongLong(); }
    QStringList logged(const QString &level) const
    {
        QStringList lines;
        for (const QString &tag : {"memory", "prep", "ideas", "sessions", "inbox"})
            lines += agent.logged(level, tag);
        return lines;
    }

    // The agent signs in: from now on it answers.
    void fix()
    {
        QJsonObject o{{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", kAnswer}};
        agent.reply(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }

    CaptureRecord capture(CaptureKind kind, const QDateTime &at)
    {
        auto &library = ContextLibrary::shared();
        CaptureRecord record = library.createCapture(kind, "Call", {"mic"}, at);
        record.meta.endedAt = at.addSecs(600);
        library.save(record);
        TranscriptSegment segment;
        segment.speaker = Speaker::them;
        segment.text = words(30);
        library.writeTranscript({segment}, record);
        return record;
    }

    void fill(const QString &runner)
    {
        auto &library = ContextLibrary::shared();
        if (runner == "memory catch-up" || runner == "daily ideas") {
            for (int i = 0; i < kItems; ++i)
                items << capture(CaptureKind::meeting, now.addSecs(-3600 * (i + 1)));
        } else if (runner == "meeting briefs") {
            for (int i = 0; i < kItems; ++i)
                calendar << meeting(i, now.addSecs(600 + 120 * i));
            MeetingPrep &prep = MeetingPrep::shared();
            prep.clock = [this] { return now; };
            prep.accessStatus = [] { return int(MeetingPrep::fullAccess); };
            prep.source = [this](const QDateTime &, const QDateTime &) { return calendar; };
            prep.presentMeeting = [](const MeetingOffer &) {};
        } else if (runner == "chat-log import") {
            for (int i = 0; i < kItems; ++i) {
                CaptureRecord record = library.createCapture(CaptureKind::session, QStringLiteral("Chats %1").arg(i),
                                                             {"claude-code"}, now.addSecs(-3600 * (i + 1)));
                record.meta.sessionKey = QStringLiteral("day/project-%1").arg(i);
                record.meta.endedAt = record.meta.startedAt.addSecs(60);
                SessionEntry entry{QStringLiteral("e%1").arg(i), "s", std::nullopt, "app", "/dev/app",
                                   wholeSeconds(record.meta.startedAt), words(30), "Done."};
                QVERIFY(SessionLog::save({entry}, record));
                QVERIFY(library.save(record));
                items << record;
            }
        } else {
            for (int i = 0; i < kItems; ++i) {
                const QString path = watch() + QStringLiteral("/file-%1.txt").arg(i);
                writeFile(path, (words(30) + QStringLiteral(" file %1").arg(i)).toUtf8());
                QFile file(path);
                file.open(QIODevice::ReadWrite);
                file.setFileTime(QDateTime::currentDateTime().addSecs(-60 + i), QFileDevice::FileModificationTime);
            }
        }
        library.reloadCaptures();
    }

    // The runner started as the app starts it (first) or as its timer does.
    void go(const QString &runner, bool first)
    {
        if (runner == "memory catch-up") {
            if (first)
                catchUp = Librarian::catchUp();  // once a launch
        } else if (runner == "meeting briefs") {
            MeetingPrep::shared().tick();
        } else if (runner == "daily ideas") {
            DailyIdeas::shared().check();
        } else if (runner == "chat-log import") {
            if (first)  // as "Read chats now" does, though the import is off
                SessionImporter::shared().importNow(true, std::nullopt, true);
        } else {
            EngineInbox::shared().scan();
        }
    }

    // The catch-up, started as the app starts it, waits for the signed-out agent.
    void pauseTheCatchUp()
    {
        fill("memory catch-up");
        go("memory catch-up", true);
        QTRY_VERIFY_WITH_TIMEOUT(AgentPause::shared().waiting(AIProvider::claude).contains("memory catch-up"), 20000);
    }

    // Why the first try is not due a minute after the pause began (a
    // coarse timer may move it by 5 %), or nothing. Counted from the pause,
    // not from when the test looks: a busy machine may look much later.
    QString firstTryNotAMinuteOn() const
    {
        const int next = AgentPause::shared().nextTryIn(AIProvider::claude);
        const qint64 since = pausedFor.isValid() ? pausedFor.elapsed() : -1;
        if (next >= 0 && since >= 0 && qAbs(since + next - 60000) <= 4000)
            return {};
        return QStringLiteral("the next try in %1 ms, %2 ms after the pause began").arg(next).arg(since);
    }

    // The runs it takes to do every item: one for the day's ideas.
    static int needed(const QString &runner) { return runner == "daily ideas" ? 1 : kItems; }
    // How many items of the runner are done.
    int done(const QString &runner) const
    {
        int count = 0;
        auto &library = ContextLibrary::shared();
        if (runner == "memory catch-up") {
            for (const CaptureRecord &item : items)
                count += library.record(item.id()) && library.record(item.id())->meta.memorizedAt ? 1 : 0;
        } else if (runner == "meeting briefs") {
            for (const CalendarOccurrence &o : calendar)
                count += MeetingPrep::brief(*PrepEvent::from(o)) ? 1 : 0;
        } else if (runner == "daily ideas") {
            count = int(agent.logged("INFO", "ideas").filter(QStringLiteral("ideas from %1 captures").arg(kItems)).size());
        } else if (runner == "chat-log import") {
            for (const CaptureRecord &item : items)
                count += library.record(item.id()) && SessionLog::unread(*library.record(item.id())).isEmpty() ? 1 : 0;
        } else {
            QDirIterator it(library.root() + "/inbox/summarise", {"result.md"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                ++count;
            }
        }
        return count;
    }
};

} // namespace

class AgentPauseTest : public QObject
{
    Q_OBJECT

private slots:
    // The agent signed out (the fake prints what the real one does): each
    // runner runs it once, says so once in the log, and waits; the pause's
    // try runs it once more, handing it none of the runner's items; an
    // answer to another run (the user's) brings every item of the runner
    // through, with one more line in the log.
    void runnerWaitsForItsAgent_data()
    {
        QTest::addColumn<QString>("runner");
        for (const QString &runner : kRunners)
            QTest::newRow(qPrintable(runner)) << runner;
    }
    void runnerWaitsForItsAgent()
    {
        QFETCH(QString, runner);
        Desk desk;
        desk.fill(runner);
        desk.go(runner, true);
        const QString paused = runner
                               + QStringLiteral(" paused: Run \"claude\" in a terminal once to log in; it goes on "
                                                "when the agent answers again");
        QTRY_COMPARE_WITH_TIMEOUT(desk.logged("WARN").filter(paused).size(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(AgentPause::shared().waiting(AIProvider::claude).contains(runner), 20000);
        // The import ends while its memorising waits: "Read chats now" is
        // not left busy, nor the hourly imports stopped, until the agent answers.
        if (runner == "chat-log import")
            QTRY_VERIFY_WITH_TIMEOUT(!SessionImporter::shared().isRunning(), 20000);
        for (int i = 0; i < 3; ++i)
            desk.go(runner, false);
        QCOMPARE(desk.starts(), 1);
        const QString offTime = desk.firstTryNotAMinuteOn();
        QVERIFY2(offTime.isEmpty(), qPrintable(offTime));

        // The try, still signed out: one more run, given next to nothing,
        // and the runner waits again.
        AgentPause::shared().tryNow(AIProvider::claude);
        QTRY_COMPARE_WITH_TIMEOUT(desk.starts(), 2, 20000);
        QVERIFY2(desk.given(1) * 10 < desk.given(0),
                 qPrintable(QStringLiteral("the item's run was given %1 bytes, the try %2")
                                .arg(desk.given(0))
                                .arg(desk.given(1))));
        // Its end comes before signing in: a failure heard after the user's
        // answer would pause the agent again.
        QTRY_VERIFY_WITH_TIMEOUT(!AgentPause::shared().trying(AIProvider::claude), 20000);
        QVERIFY(AgentPause::shared().waiting(AIProvider::claude).contains(runner));
        desk.go(runner, false);
        QCOMPARE(desk.done(runner), 0);

        // Signed in: a run the user starts is answered, and the runner goes on.
        desk.fix();
        AgentRequest request;
        request.instruction = "Say hello.";
        bool answered = false;
        whenAgentDone(AIProvider(AIProvider::claude).runAsync(request), this,
                      [&answered](const AgentResult &result) { answered = result.ok(); });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
        QVERIFY(!AgentPause::shared().pausedBy(AIProvider::claude));
        QTRY_COMPARE_WITH_TIMEOUT((desk.go(runner, false), desk.done(runner)), Desk::needed(runner), 30000);
        QCOMPARE(desk.starts(), 3 + Desk::needed(runner));
        QCOMPARE(desk.logged("WARN").filter(" paused: ").size(), 1);
        QCOMPARE(desk.logged("INFO").filter(runner + " goes on").size(), 1);
        if (runner == "memory catch-up")
            QTRY_VERIFY_WITH_TIMEOUT(desk.catchUp.isFinished(), 10000);
    }

    // Signing in writes the agent's files: the catch-up it paused goes on a
    // moment later, not at the next timed try a minute (or half an hour)
    // away. While it stays signed out the tries come further and further
    // apart, up to half an hour.
    void signingInEndsThePause()
    {
        Desk desk;
        desk.pauseTheCatchUp();
        QCOMPARE(desk.starts(), 1);
        const QString offTime = desk.firstTryNotAMinuteOn();
        QVERIFY2(offTime.isEmpty(), qPrintable(offTime));

        desk.fix();
        writeFile(QDir::homePath() + "/.claude/.credentials.json", "{\"claudeAiOauth\":{}}");
        QTRY_COMPARE_WITH_TIMEOUT(desk.done("memory catch-up"), kItems, 30000);
        QVERIFY(!AgentPause::shared().pausedBy(AIProvider::claude));
        QCOMPARE(desk.starts(), 2 + kItems);  // the failure, the try, each capture
        QTRY_VERIFY_WITH_TIMEOUT(desk.catchUp.isFinished(), 10000);
    }

    void triesComeFurtherApart()
    {
        Desk desk;
        desk.pauseTheCatchUp();
        for (const int minutes : {2, 4, 8, 16, 30, 30}) {
            AgentPause::shared().tryNow(AIProvider::claude);
            const int next = AgentPause::shared().nextTryIn(AIProvider::claude);
            QVERIFY2(qAbs(next - minutes * 60000) < 30000,  // a coarse timer
                     qPrintable(QStringLiteral("%1 ms where %2 minutes were due").arg(next).arg(minutes)));
        }
        // A try was made, not one for each step.
        QTRY_VERIFY_WITH_TIMEOUT(desk.starts() == 2, 20000);
    }

    // Every place that runs the agent is a runner above, which asks the
    // pause, or a run the user started: a runner added later is found here.
    void everyAgentRunIsPlaced()
    {
        const QRegularExpression run(QStringLiteral(R"(runPreferredAsync\(|\.runAsync\(|Librarian::run\()"));
        QStringList unplaced;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".cpp"})) {
            const QString &relative = file.name;
            if (relative.startsWith("agents/"))
                continue;
            const QString &text = file.text;
            if (!text.contains(run))
                continue;
            if (kRunnerSources.contains(relative)) {
                if (!text.contains("AgentPause::shared()."))
                    unplaced << relative + " (a runner that does not ask the pause)";
            } else if (!kSingleRuns.contains(relative) && relative != kAfterRecording) {
                unplaced << relative;
            }
        }
        QVERIFY2(unplaced.isEmpty(), qPrintable(unplaced.join(", ")));
    }
};

QTEST_MAIN(AgentPauseTest)
#include "test_agent_pause.moc"
