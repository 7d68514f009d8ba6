/*
 * Checks how the aiProvider setting picks the agent to run, and who then carries out the request.
 * Tests write the setting through Settings::shared(), call AIProvider::runPreferred or
 * runPreferredAsync, and compare the result, what the fake agent recorded or what a scripted
 * provider saw. The setting and the provider registry are shared state, so a test that plugs in a
 * provider has to unplug it before the next one starts. The last test leaves the agents aside and
 * checks when whenAgentDone delivers a result.
 */
#include "agents/ai_provider.h"
#include "agents/claude_runner.h"
#include "fake_agent.h"

#include <QtTest>

using namespace FakeAgentSupport;
using Failure = AgentFailure;

namespace {

// Answers each run with the same prepared result and keeps the last request. The fields have no
// lock, so a test reads them only once the run has ended.
class ScriptedProvider : public CommandProvider
{
public:
    explicit ScriptedProvider(AgentResult result) : result_(std::move(result)) {}
    AgentResult run(const AgentRequest &request) override
    {
        // Kept as a copy, because the reference need not outlive the call. A second run overwrites
        // it.
        seen = request;
        ++calls;
        return result_;
    }
    AgentRequest seen;
    int calls = 0;

private:
    AgentResult result_;
};

// Removes whatever a test plugged in.
struct RegistryGuard
{
    // Runs on each way out of the test, the early return of a failed QCOMPARE included, so a
    // provider can't reach the tests that follow.
    ~RegistryGuard()
    {
        for (AIProvider agent : AIProvider::allCases())
            CommandProviders::setProvider(agent, nullptr);
    }
};

} // namespace

class AIProviderTest : public QObject
{
    Q_OBJECT
private slots:
    void cases()
    {
        // Comparing lists checks the order too: claude comes before codex.
        QCOMPARE(AIProvider::allCases(), QList<AIProvider>({AIProvider::claude, AIProvider::codex}));
        QCOMPARE(AIProvider(AIProvider::codex).id(), "codex");
        QCOMPARE(AIProvider::fromRawValue("claude"), std::optional<AIProvider>(AIProvider::claude));
        // Raw values are matched with their case, so the capital C alone is enough to give no
        // value.
        QCOMPARE(AIProvider::fromRawValue("Codex"), std::nullopt);
    }

    void preferred_data()
    {
        // A QVariant can hold nothing at all, which keeps a setting that was never written apart
        // from one that holds an empty text.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("agent");
        QTest::newRow("missing") << QVariant() << int(AIProvider::claude);
        QTest::newRow("empty") << QVariant("") << int(AIProvider::claude);
        QTest::newRow("claude") << QVariant("claude") << int(AIProvider::claude);
        QTest::newRow("capital C") << QVariant("Codex") << int(AIProvider::claude);
        QTest::newRow("codex") << QVariant("codex") << int(AIProvider::codex);
    }
    void preferred()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, agent);
        TestSupport::TempHome home;
        if (stored.isValid())
            Settings::shared().setValue("aiProvider", stored);
        // Rows other than the exact "codex" expect claude, so an unknown or missing value falls
        // back to it and is not an error.
        QCOMPARE(int(AIProvider::preferred().value()), agent);
    }

    // With nothing registered the setting picks the built-in runner, which
    // gets the caller's request unchanged.
    void builtInRunners_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("firstArgument");
        QTest::newRow("claude") << "claude" << "-p";
        QTest::newRow("codex") << "codex" << "exec";
    }
    void builtInRunners()
    {
        QFETCH(QString, setting);
        QFETCH(QString, firstArgument);
        FakeAgent agent;
        Settings::shared().setValue("aiProvider", setting);
        AgentRequest request{"system", "the instruction", "the context", "sonnet", {"Read"}};
        request.workingDirectory = agent.path();
        AIProvider::runPreferred(request);
        const QStringList argv = agent.argv();
        QCOMPARE(argv.first(), firstArgument);
        // Claude's command line has the instruction right after "-p", at index 1, while Codex's
        // has it at the very end, so either place is accepted.
        QCOMPARE(argv.last() == "the instruction" || argv.at(1) == "the instruction", true);
        QCOMPARE(agent.input(), QByteArray("the context"));
        QCOMPARE(agent.cwd(), agent.path());
        if (setting == "claude") {
            // No server, no forbidden and no required tools on a plain call.
            const QStringList tail = {"--output-format", "json", "--strict-mcp-config", "--mcp-config",
                                      ClaudeRunner::emptyMcpConfig, "--allowedTools", "Read"};
            // Compares everything up to the last argument, so an additional flag at the end fails
            // the test as well.
            QCOMPARE(argv.mid(argv.indexOf("--output-format")), tail);
        }
    }

    void registeredProviders()
    {
        FakeAgent agent;
        // Declared after the fake agent and therefore destroyed before it: the providers are
        // unplugged while the fake is still in place.
        RegistryGuard guard;
        auto codexProvider = std::make_shared<ScriptedProvider>(AgentResult::success("from the provider"));
        CommandProviders::setProvider(AIProvider::codex, codexProvider);

        // Claude chosen: the codex provider stays silent.
        Settings::shared().setValue("aiProvider", "claude");
        // This failure is the fake's default Claude answer, so it also shows that the built-in
        // runner did the work.
        QCOMPARE(AIProvider::runPreferred({"s", "i", "c", "m"}).failure, Failure::notLoggedIn());
        QCOMPARE(codexProvider->calls, 0);

        // Codex chosen: the provider answers with the caller's request.
        Settings::shared().setValue("aiProvider", "codex");
        AgentRequest request{"s", "i", "c", "opus", {"Read"}};
        request.timeout = 12;
        request.cancel = std::make_shared<CancellationHandle>();
        QFuture<AgentResult> async = AIProvider::runPreferredAsync(request);
        QTRY_VERIFY(async.isFinished());
        QCOMPARE(async.result().answer, "from the provider");
        QCOMPARE(codexProvider->seen.model, "opus");
        QCOMPARE(codexProvider->seen.tools, QStringList{"Read"});
        QCOMPARE(codexProvider->seen.timeout, std::optional<double>(12));
        // Comparing shared pointers compares addresses: the provider must get the caller's own
        // handle, or a later cancel would not reach it.
        QCOMPARE(codexProvider->seen.cancel, request.cancel);

        // A failing provider is final: the built-in runner is not tried.
        QFile::remove(agent.record() + "/argv");
        auto failing = std::make_shared<ScriptedProvider>(AgentResult::fail(Failure::limit("provider limit")));
        CommandProviders::setProvider(AIProvider::claude, failing);
        Settings::shared().setValue("aiProvider", "claude");
        QCOMPARE(AIProvider::runPreferred({"s", "i", "c", "m"}).failure, Failure::limit("provider limit"));
        QVERIFY(!agent.ran());
    }

    // A run that has ended before its caller asks for the result still
    // answers from the event loop, never inside the caller; once the
    // caller is gone nothing answers.
    void resultsComeBackThroughTheEventLoop()
    {
        QStringList got;
        {
            QObject caller;
            // The future is already finished, so an answer given directly would be in the list
            // when this call returns.
            whenAgentDone(QtFuture::makeReadyFuture(AgentResult::success("early")), &caller,
                          [&](const AgentResult &result) { got << result.answer; });
            QVERIFY(got.isEmpty());
            QTRY_COMPARE(got, QStringList{"early"});

            // No event is handled between this call and the end of the block, so the caller is
            // destroyed while the answer is still waiting.
            whenAgentDone(QtFuture::makeReadyFuture(AgentResult::success("too late")), &caller,
                          [&](const AgentResult &result) { got << result.answer; });
        }
        // Gives a late answer every chance to arrive. Without these two calls the list would stay
        // unchanged merely because no event was handled.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(got, QStringList{"early"});
    }
};

QTEST_GUILESS_MAIN(AIProviderTest)
#include "test_ai_provider.moc"
