// The Ask service: answers, failures, cancelling and runs side by side through
// a scripted command provider, and the prompt the agent gets through the fake
// Claude Code agent that records its standard input.
#include "../../agents/fake_agent.h"
#include "agents/connectors.h"
#include "assistants/meeting_prep.h"
#include "library/calendar_export.h"
#include "library/context_library.h"
#include "scripted_provider.h"
#include "testsupport.h"
#include "ui/core/ask_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// In the user's own zone, as the chat folders are named.
const QDateTime kNow(QDate(2025, 3, 4), QTime(9, 15, 30));

// Gives each slot a fresh home, a fresh service and a scripted agent in place of the Claude
// provider. The callbacks passed by ask() hold a pointer to the fixture, so it must stay where it
// was built until the service has been reset.
struct Fixture
{
    TestSupport::TempHome home;
    std::shared_ptr<ScriptedProvider> agent = std::make_shared<ScriptedProvider>();
    QList<AskAnswer> answers;
    QList<AgentFailure> failures;
    // The service is reset before its clock is set, since the clock belongs to the instance that a
    // reset discards. The fixed time, 09:15, also ends up in the thread ids.
    Fixture()
    {
        ContextLibrary::shared().bootstrap();
        AskService::resetShared();
        service().clock = [] { return kNow; };
        CommandProviders::setProvider(AIProvider::claude, agent);
    }
    // Runs before the members are destroyed, so the service that may still hold callbacks into the
    // fixture is dropped while the lists they fill still exist.
    ~Fixture()
    {
        CommandProviders::setProvider(AIProvider::claude, nullptr);
        AskService::resetShared();
    }
    // Fetches the shared instance each time instead of keeping a reference, which a reset would
    // leave dangling.
    AskService &service() { return AskService::shared(); }
    // Returns the thread's id at once; the answer or failure lands in the lists later, once the
    // event loop runs. Without a thread in the second argument, a new one is started.
    QString ask(const QString &question, const std::optional<QString> &in = std::nullopt,
                const AskScope &scope = AskScope::library())
    {
        return service().ask(
            question, in, nullptr, std::nullopt, scope, std::nullopt, [this](const AskAnswer &a) { answers << a; },
            [this](const AgentFailure &f) { failures << f; });
    }
};

// A call that is never really recorded: only the record and the segments matter to the prompt. The
// start and stop calls drop their callbacks, so nothing may wait on them.
class FakeSession : public RecordingSession
{
public:
    CaptureRecord rec;
    QList<TranscriptSegment> segments;
    CaptureRecord record() const override { return rec; }
    void setIsCall(bool) override {}
    void start(std::function<void(std::optional<QString>)>) override {}
    void halt() override {}
    void stop(std::function<void(const CaptureRecord &)>) override {}
    int wordCount() const override { return 0; }
    QList<TranscriptSegment> transcriptSoFar() const override { return segments; }
};

// Builds the closing message of a successful agent run. The compact form keeps it on a single
// line, and JSON escapes any line breaks inside the text.
QByteArray resultLine(const QString &text)
{
    QJsonObject o{{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", text}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

AskTurn turn(const QString &q, const QString &a, int minute, std::optional<QString> engine = std::nullopt)
{
    return AskTurn{q, a, {}, QDateTime(QDate(2025, 3, 4), QTime(9, minute), Qt::UTC), {}, engine};
}

// The id is the name in lower case, so "Tasks" becomes "tasks", the value a turn later records for
// the engine that made it.
Engine engine(const QString &name, const EngineResult &result, const QString &model = "sonnet")
{
    Engine e;
    e.id = name.toLower();
    e.name = name;
    e.prompt = "Do the thing.";
    e.result = result;
    e.model = model;
    return e;
}

} // namespace

// Most slots script the agent's replies by question and then wait on the service's lists or
// signals. The last slot runs the real command path instead and reads what the agent was given.
class AskServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void answerIsKeptAndHandedBack()
    {
        Fixture f;
        // The blanks and the line break around the question are dropped, as every later use of it
        // shows.
        const QString id = f.ask("  Who owns the budget?\n", std::nullopt, AskScope::person("ana"));
        QCOMPARE(f.service().pending().value(id), "Who owns the budget?");
        QCOMPARE(f.service().threads().first().id, id);
        QCOMPARE(f.service().threads().first().scope, AskScope::person("ana"));
        // The question is pending at once, but the agent starts only later, so its request can't
        // be read before this wait.
        QTRY_COMPARE(f.agent->started(), 1);
        const AgentRequest request = f.agent->last();
        QCOMPARE(request.systemPrompt, AskService::systemPrompt);
        QCOMPARE(request.instruction, "Answer the question in stdin from my Corvalint Bar library.");
        QCOMPARE(request.model, "sonnet");
        QCOMPARE(request.tools, QStringList({"Read", "Grep", "Glob"}));
        QCOMPARE(request.workingDirectory, ContextLibrary::shared().root());
        QVERIFY(!request.timeout);
        // A thread has a path from the start, but no file until it holds an answer.
        QVERIFY(!QFile::exists(f.service().thread(id)->url));

        f.agent->reply("Who owns the budget?", AgentResult::success("Ana.\nACTION: Mail\nSOURCES: memory/ideas.md"));
        QTRY_COMPARE(f.answers.size(), 1);
        const AskAnswer &a = f.answers.first();
        QCOMPARE(a.question, "Who owns the budget?");
        // The action and sources lines are taken out of the text. In the file they come back in a
        // uniform shape, with "Mail" written as "mail".
        QCOMPARE(a.text, "Ana.");
        QCOMPARE(a.thread, id);
        QCOMPARE(a.action, std::optional<QString>("mail"));
        QCOMPARE(a.sources.first().title, "Ideas");
        QVERIFY(f.service().pending().isEmpty());
        const AskThread t = *f.service().thread(id);
        QCOMPARE(t.turns.size(), 1);
        // The thread is written by the library's writer after the answer is announced.
        QTRY_VERIFY(TestSupport::readAll(t.url).contains("ACTION: mail\nSOURCES: memory/ideas.md\n"));

        // A follow-up keeps the thread's scope whatever the caller passes.
        f.ask("And Bo?", id, AskScope::project("apollo"));
        QCOMPARE(f.service().thread(id)->scope, AskScope::person("ana"));
        QTRY_COMPARE(f.agent->started(), 2);
        // The conversation repeats the cleaned answer, so the first turn's action and sources
        // lines don't reach the agent as speech.
        QVERIFY(f.agent->last().context.contains("## CONVERSATION SO FAR\nMe: Who owns the budget?\nCorvalint Bar: Ana."));
    }

    void failureTextStaysWithTheThread()
    {
        Fixture f;
        const QString id = f.ask("Budget?");
        f.agent->reply("Budget?", AgentResult::fail(AgentFailure::timedOut()));
        QTRY_COMPARE(f.failures.size(), 1);
        QCOMPARE(f.failures.first(), AgentFailure::timedOut());
        QCOMPARE(f.service().errors().value(id), AgentFailure::timedOut().description());
        QVERIFY(f.service().pending().isEmpty());
        QVERIFY(f.answers.isEmpty());
        // A failed question adds no turn, and so nothing is written to the asks folder either;
        // only the error is kept, in memory, under the thread's id.
        QVERIFY(f.service().thread(id)->turns.isEmpty());
        QVERIFY(QDir(f.home.root() + "/asks").isEmpty());
        // The next question on the thread clears it.
        f.ask("Budget again?", id);
        // The error goes as soon as the new question is asked, before any reply.
        QVERIFY(!f.service().errors().contains(id));
    }

    void cancelLeavesNothing()
    {
        Fixture f;
        // Stopped while its free times are still being worked out: no agent starts.
        const QString early = f.ask("Budget first?");
        // Set up after the question was asked, so its signals are not counted, only those from the
        // stop onwards.
        QSignalSpy over(&f.service(), &AskService::changed);
        f.service().cancel(early);
        QVERIFY(f.service().pending().isEmpty());
        QTRY_VERIFY(over.size() >= 2);  // the stop, then the end of the run that never started
        QCOMPARE(f.agent->started(), 0);
        QVERIFY(f.service().errors().isEmpty());

        const QString id = f.ask("Budget?");
        QTRY_COMPARE(f.agent->started(), 1);
        f.service().cancel(id);
        QVERIFY(f.service().pending().isEmpty());
        // Even an agent that answers after the stop records nothing.
        QSignalSpy ended(&f.service(), &AskService::changed);
        f.agent->reply("Budget?", AgentResult::success("Ana."));
        // The checks below are about things that must not happen. Without waiting for the run to
        // end they would pass simply because the reply hadn't been handled yet.
        QVERIFY(ended.wait(5000));
        QVERIFY(f.answers.isEmpty() && f.failures.isEmpty());
        QVERIFY(f.service().errors().isEmpty());
        QVERIFY(f.service().thread(id)->turns.isEmpty());
    }

    // Two questions run side by side on one thread. The first to finish must take only its own
    // entry with it and leave the other pending.
    void twoRunsOnOneThread()
    {
        Fixture f;
        const QString id = f.ask("one");
        f.ask("two", id);
        QTRY_COMPARE(f.agent->started(), 2);
        // Replies are matched by question text, so the older run can be finished while the newer
        // one stays open.
        f.agent->reply("one", AgentResult::success("first"));
        QTRY_COMPARE(f.answers.size(), 1);
        // The newer run is still in flight and can still be stopped.
        QCOMPARE(f.service().pending().value(id), "two");
        QSignalSpy ended(&f.service(), &AskService::changed);
        // Stopping goes by thread, and the only run left there is "two"; the turn already recorded
        // for "one" must survive.
        f.service().cancel(id);
        QVERIFY(f.service().pending().isEmpty());
        QVERIFY(ended.wait(5000));  // the stopped run ends
        QCOMPARE(f.answers.size(), 1);
        QVERIFY(f.failures.isEmpty());
        QCOMPARE(f.service().thread(id)->turns.size(), 1);
    }

    void sameQuestionSameMinuteGetsItsOwnThread()
    {
        Fixture f;
        const QString first = f.ask("Budget?");
        const QString second = f.ask("Budget?");
        // An id is the date, the time to the minute and a short form of the question. The second
        // one gets "-2" although no file for the first exists yet, so ids in use are told apart
        // without looking at the disk alone.
        QCOMPARE(first, "2025-03-04-0915-budget");
        QCOMPARE(second, "2025-03-04-0915-budget-2");
        // Both runs carry the same question, so the script can't tell them apart by name. One turn
        // in each thread shows that each reply went to its own run.
        f.agent->reply("Budget?", AgentResult::success("Ana."));
        QTRY_COMPARE(f.answers.size(), 1);
        f.agent->reply("Budget?", AgentResult::success("Bo."));
        QTRY_COMPARE(f.answers.size(), 2);
        QCOMPARE(f.service().thread(first)->turns.size(), 1);
        QCOMPARE(f.service().thread(second)->turns.size(), 1);
    }

    // Despite its name, the tail column holds text to be found anywhere in the prompt's head.
    void engineBlocks_data()
    {
        QTest::addColumn<QString>("app");  // empty: a chat engine
        QTest::addColumn<QString>("tail");
        // For a chat engine the list of apps follows the engine's prompt directly, so no
        // instructions about an app may stand between them.
        QTest::newRow("chat") << "" << "## ENGINE: Follow-up\nDo the thing.\n\n## APPS I CAN ACT IN";
        // The app's name is tidied for reading, as "Apple Reminders", while the ACTION line
        // repeats it just as the engine gave it.
        QTest::newRow("reminders")
            << "apple reminders"
            << "This run prepares something for Apple Reminders. Write only the tasks, one line each: `- [ ] Owner — "
               "task (due YYYY-MM-DD)`, mine first. Leave out anything else the engine asks for. Then end with the "
               "line `ACTION: apple reminders` and the SOURCES line.";
        QTest::newRow("email") << "email"
                               << "This run prepares something for Email. Write only the email: a **Subject:** line, "
                                  "then the body, ready to send.";
        QTest::newRow("calendar") << "Calendar" << "Write only the event, as the **Event:**, **When:**, **Length:** "
                                                   "and **With:** lines.";
        QTest::newRow("work app") << "linear" << "for Linear. Write only the text for that app, ready to send, in the "
                                                 "format for app requests above. Then end with the line `ACTION: linear`";
    }
    void engineBlocks()
    {
        Fixture f;
        QFETCH(QString, app);
        QFETCH(QString, tail);
        const Engine e = engine("Follow-up", app.isEmpty() ? EngineResult::chat() : EngineResult::action(app));
        // Builds the prompt directly, with an empty thread and no live call, so no agent is
        // started.
        const QString head = f.service().standardInput("Follow-up", AskThread{}, nullptr, e).head;
        QVERIFY2(head.contains(tail), qPrintable(head));
    }

    void actionEngineAnswersWithItsApp()
    {
        Fixture f;
        const Engine e = engine("Tasks", EngineResult::action("reminders"), "");
        // Goes to the service directly because the fixture's ask() always passes no engine. The
        // callback refers to the fixture, whose destructor resets the service.
        f.service().ask("Tasks", std::nullopt, nullptr, std::nullopt, AskScope::library(), e,
                        [&](const AskAnswer &a) { f.answers << a; });
        QCOMPARE(f.service().pendingEngines().size(), 1);
        QTRY_COMPARE(f.agent->started(), 1);
        QCOMPARE(f.agent->last().model, QString());  // an empty model goes to the agent as it is
        f.agent->reply("Tasks", AgentResult::success("- [ ] Me — call Ana"));
        QTRY_COMPARE(f.answers.size(), 1);
        // The reply has no ACTION line, so the action can only have come from the engine.
        QCOMPARE(f.answers.first().action, std::optional<QString>("reminders"));
        QCOMPARE(f.service().threads().first().turns.first().engine, std::optional<QString>("tasks"));
    }

    // The prompt as the real runner hands it to the agent.
    void promptThroughTheAgent()
    {
        // The shared fixture is left out here because its scripted provider would take the place
        // of the runner under test.
        FakeAgentSupport::FakeAgent agent;
        TestSupport::useTimeZoneAndEnglish("UTC");
        ContextLibrary::shared().bootstrap();
        AskService::resetShared();
        MeetingPrep::resetShared();
        auto &s = AskService::shared();
        s.clock = [] { return kNow; };
        // Probe the connectors once now, so no probe runs beside the question.
        QSignalSpy probed(&Connectors::shared(), &Connectors::refreshed);
        Connectors::shared().forgetLastCheck();
        Connectors::shared().refresh();
        QVERIFY(probed.wait(20000));
        Connector linear;
        linear.id = "linear";
        linear.app = "Linear";
        linear.status = Connector::Status::connected;
        // Put in after the probe has finished, as the probe's own result would otherwise replace
        // it.
        Connectors::shared().assign({linear});

        auto &prep = MeetingPrep::shared();
        // The hook below reads this variable by reference on each call, so changing it later
        // switches the calendar access without setting up the service again.
        int access = MeetingPrep::denied;
        prep.accessStatus = [&] { return access; };
        prep.clock = [] { return kNow; };
        CalendarOccurrence standup;
        standup.id = "standup";
        standup.title = "Standup";
        // One hour after the fixed clock: 10:15:30, which the prompt shows as 10:15 AM.
        standup.start = kNow.addSecs(3600);
        standup.end = standup.start.addSecs(900);
        CalendarParticipant ada;
        ada.name = "Ada";
        ada.url = "mailto:ada@example.com";
        standup.attendees = {ada};
        prep.source = [&](const QDateTime &, const QDateTime &) { return QList<CalendarOccurrence>{standup}; };
        CaptureRecord brief =
            ContextLibrary::shared().createCapture(CaptureKind::prep, "Standup brief", {}, standup.start);
        // The event's id ties the brief to the meeting; it matches the id given to the occurrence
        // above.
        brief.meta.eventID = "standup";
        ContextLibrary::shared().save(brief);

        // Five turns, one of them an engine run: the last four go along.
        AskThread t = s.newThread("q1");
        t.turns << turn("q1", "a1", 1) << turn("Follow-up", "a2", 2, "followup") << turn("q3", "a3", 3)
                << turn("q4", "a4", 4) << turn("q5", "a5", 5);
        s.save(t, {});
        FakeSession live;
        live.rec = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Call", {"mic"}, kNow);
        // The seconds are cut, not rounded: 3725.9 is 1 h 2 min 5.9 s and gives 01:02:05. The next
        // line is by the same speaker and joins it as "hello again"; 3800 gives 01:03:20.
        live.segments = {TestSupport::segment(Speaker::me, 3725.9, "hello"),
                         TestSupport::segment(Speaker::me, 3730, "again"),
                         TestSupport::segment(Speaker::them, 3800, "hi")};

        agent.reply(resultLine("Fine."));
        QList<AskAnswer> answers;
        const auto ask = [&](const QString &q, RecordingSession *session) {
            // The thread is captured by reference but only its id is used, so both questions below
            // continue the same stored conversation.
            s.ask(q, t.id, session, std::nullopt, AskScope::library(), std::nullopt,
                  [&](const AskAnswer &a) { answers << a; });
        };
        ask("And Bo?", &live);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 20000);
        // The whole input is compared, so section order and blank lines count. With access denied,
        // Calendar is missing from the apps and there is no list of meetings. The engine's turn
        // shows as having been run, not as a question.
        QCOMPARE(QString::fromUtf8(agent.input()),
                 "QUESTION: And Bo?\n\n## CONVERSATION SO FAR\n"
                 "Me: (ran the Follow-up engine)\nCorvalint Bar: a2\n\nMe: q3\nCorvalint Bar: a3\n\n"
                 "Me: q4\nCorvalint Bar: a4\n\nMe: q5\nCorvalint Bar: a5\n\n"
                 "## LIVE CALL (in progress, folder " + live.rec.id() + ")\n"
                 "[01:02:05] Me: hello again\n[01:03:20] Them: hi\n\n"
                 "## APPS I CAN ACT IN\nReminders, Mail, Linear\n\n" + CalendarExport::context(kNow));
        QVERIFY(agent.argv().contains("sonnet"));
        QCOMPARE(agent.cwd(), ContextLibrary::shared().root());

        // Full access: the next meetings, with the brief's file; an empty call.
        access = MeetingPrep::fullAccess;
        prep.refresh();
        QTRY_VERIFY(!prep.upcoming().isEmpty());
        // The briefs are known once the prep captures are gathered, which
        // the app's first pass asks for as it starts.
        QTRY_VERIFY(MeetingPrep::briefsKnown());
        // A live call in which nobody has spoken still gets its section, with a note in place of
        // the lines.
        live.segments.clear();
        ask("Prep me", &live);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 20000);
        const QString input = QString::fromUtf8(agent.input());
        // Starts at the end of the live call's heading, so the note must follow it directly. With
        // full access Calendar now stands between Mail and Linear.
        QVERIFY(input.contains(")\n(nothing said yet)\n\n## APPS I CAN ACT IN\nReminders, Mail, Calendar, Linear\n\n"));
        QVERIFY2(input.endsWith("\n\n## MY NEXT MEETINGS\n- Standup, Mar 4, 2025 at 10:15 AM, with Ada · brief: captures/"
                                + brief.id() + "/handoffs/prep.md"),
                 qPrintable(input));
        // The clock, access and source hooks refer to locals of this slot, so both services are
        // reset before those go out of scope.
        MeetingPrep::resetShared();
        AskService::resetShared();
    }
};

QTEST_GUILESS_MAIN(AskServiceTest)
#include "test_ask_service.moc"
