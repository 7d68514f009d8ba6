#include "agents/agent_process.h"
#include "agents/ai_provider.h"
#include "app/app_model.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "manual_scheduler.h"
#include "testsupport.h"

#include <QMutex>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <condition_variable>
#include <mutex>

namespace {

// An agent whose runs wait until the test answers them (or they are cancelled).
class HeldAgent : public CommandProvider
{
public:
    AgentResult run(const AgentRequest &request) override
    {
        std::unique_lock lock(mutex);
        const int n = int(requests.size());
        requests.append(request);
        wake.notify_all();
        wake.wait(lock, [&] {
            return answers.contains(n) || (honourCancel && request.cancel && request.cancel->isCancelled());
        });
        if (answers.contains(n))
            return answers.value(n);
        return AgentResult::fail(AgentFailure::cancelled());
    }
    void answer(int n, const AgentResult &result)
    {
        std::lock_guard lock(mutex);
        answers.insert(n, result);
        wake.notify_all();
    }
    void cancelledWakeUp()
    {
        std::lock_guard lock(mutex);
        wake.notify_all();
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return int(requests.size());
    }
    AgentRequest request(int n)
    {
        std::lock_guard lock(mutex);
        return requests.at(n);
    }
    // False: a cancelled run keeps waiting and may still deliver its answer,
    // as a real agent that ends just as it is stopped does.
    bool honourCancel = true;
    std::mutex mutex;
    std::condition_variable wake;
    QList<AgentRequest> requests;
    QHash<int, AgentResult> answers;
};

struct Fixture
{
    TestSupport::TempHome home;
    std::shared_ptr<HeldAgent> agent = std::make_shared<HeldAgent>();
    CaptureRecord record;
    Engine engine;

    Fixture()
    {
        ContextLibrary::shared().bootstrap();
        AppModel::resetShared(std::make_unique<ManualScheduler>());
        CommandProviders::setProvider(AIProvider::claude, agent);
        record = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Budget sync", {"mic"},
                                                        QDateTime::currentDateTime());
        TranscriptSegment s;
        s.text = "We agreed to ship on Friday";
        ContextLibrary::shared().writeTranscript({s}, record);
        engine.id = "followup";
        engine.name = "Follow-up";
        engine.prompt = "Write the follow-up.";
    }
    ~Fixture()
    {
        // Let any run still waiting end before the provider goes away.
        for (int i = 0; i < agent->count(); ++i)
            agent->answer(i, AgentResult::fail(AgentFailure::cancelled()));
        CommandProviders::setProvider(AIProvider::claude, nullptr);
        settle(0);
        AppModel::resetShared();
    }
    // Waits until only `held` agent runs are still working, then lets the
    // app take in the results of the others, which come through its event loop.
    static void settle(int held)
    {
        QTRY_COMPARE_WITH_TIMEOUT(AgentProcess::pool().activeThreadCount(), held, 20000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    AppModel &model() { return AppModel::shared(); }
    QString key() const { return record.id() + "/followup"; }
    // A run that ended has no state at all, so a default state is no proof.
    bool running() { return model().runs().contains(key()) && !model().runs().value(key()).failed; }
    QString handoff() { return ContextLibrary::shared().handoffs(record).value("followup"); }
};

} // namespace

class HandoffsTest : public QObject
{
    Q_OBJECT
private slots:
    void successShowsDoneThenInbox()
    {
        Fixture f;
        f.model().addToInbox(InboxItem::handoff(f.record.id()));
        f.model().handOff(f.engine, f.record.id(), QString("Lead with the date"), false);
        QCOMPARE(f.model().mode(), PillMode::working("followup", f.record.id()));
        QVERIFY(f.model().inbox().isEmpty());
        QVERIFY(f.running());
        // A second start of the same engine on the same capture does nothing.
        f.model().handOff(f.engine, f.record.id(), std::nullopt, false);
        QTRY_COMPARE(f.agent->count(), 1);
        const AgentRequest request = f.agent->request(0);
        QCOMPARE(request.instruction, QString("Run the Follow-up engine on the capture in stdin."));
        QVERIFY(request.context.endsWith("\n\n## FOCUS\nBuild everything around this idea: Lead with the date"));
        QVERIFY(request.systemPrompt.startsWith("Write the follow-up."));
        const int revision = f.model().revision();
        f.agent->answer(0, AgentResult::success("Dear team"));
        // Done once the hand-off is on disk: the file is there first, and the
        // writer's report comes to the main thread after.
        QTRY_COMPARE(f.model().mode(), PillMode::done("followup", f.record.id()));
        QCOMPARE(f.handoff(), QString("Dear team"));
        QVERIFY(f.model().runs().isEmpty());
        QVERIFY(f.model().revision() > revision);
    }

    // The capture's transcript is read for the engine's input on a worker
    // (a long meeting's is parsed for a while), and a run superseded while
    // it is read never starts its agent.
    void theInputIsReadOnAWorker()
    {
        Fixture f;
        QMutex mutex;
        QStringList mainReads;
        TextUtils::setReadObserver([&](const QString &path) {
            if (QThread::currentThread() != qApp->thread())
                return;
            QMutexLocker lock(&mutex);
            mainReads << QFileInfo(path).fileName();
        });
        const auto unobserve = qScopeGuard([] { TextUtils::setReadObserver({}); });
        f.model().handOff(f.engine, f.record.id(), std::nullopt, false);
        QVERIFY(f.running());
        QTRY_COMPARE(f.agent->count(), 1);
        QVERIFY(f.agent->request(0).context.contains("We agreed to ship on Friday"));
        {
            QMutexLocker lock(&mutex);
            QVERIFY2(!mainReads.contains("transcript.json"), qPrintable(mainReads.join(", ")));
        }

        Engine other = f.engine;
        other.id = "recap";
        f.model().handOff(other, f.record.id(), std::nullopt, true);
        f.model().supersedeRun(f.record.id(), "recap");
        Workers::pool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(f.agent->count(), 1);
        QVERIFY(!f.model().runs().contains(f.record.id() + "/recap"));
    }

    void failureAndRetry()
    {
        Fixture f;
        f.model().handOff(f.engine, f.record.id(), std::nullopt, true);
        QTRY_COMPARE(f.agent->count(), 1);
        f.agent->answer(0, AgentResult::fail(AgentFailure::timedOut()));
        QTRY_VERIFY(f.model().runs().value(f.key()).failed);
        QCOMPARE(f.model().runs().value(f.key()).message, QString("Claude took too long. Try again."));
        QCOMPARE(f.model().mode(), PillMode::idle());  // quiet runs never touch the pill
        f.model().handOff(f.engine, f.record.id(), std::nullopt, false);
        QVERIFY(f.running());
        QTRY_COMPARE(f.agent->count(), 2);
        f.agent->answer(1, AgentResult::fail(AgentFailure::failed("Out of credits")));
        QTRY_COMPARE(f.model().mode(), PillMode::message("Out of credits", true));
    }

    // An answer whose hand-off cannot be written fails its run: the pill
    // never shows it done.
    void unwrittenHandoffFailsTheRun()
    {
        Fixture f;
        BackgroundWriter::shared().setDisk([](const QString &, const QByteArray &, QString *error) {
            *error = QStringLiteral("No space left on device");
            return false;
        });
        const auto realDisk = qScopeGuard([] { BackgroundWriter::shared().setDisk({}); });
        f.model().handOff(f.engine, f.record.id(), std::nullopt, false);
        QTRY_COMPARE(f.agent->count(), 1);
        f.agent->answer(0, AgentResult::success("Dear team"));
        QTRY_VERIFY(f.model().runs().value(f.key()).failed);
        const QString text = "Couldn't save the result: No space left on device";
        QCOMPARE(f.model().runs().value(f.key()).message, text);
        QCOMPARE(f.model().mode(), PillMode::message(text, true));
        QVERIFY(f.handoff().isEmpty());
    }

    // A superseded run that still ends, whichever way, leaves the run that
    // replaced it alone: its state, its hand-off file and its cancel handle.
    void supersededRunChangesNothing_data()
    {
        QTest::addColumn<QString>("late");
        QTest::addColumn<bool>("cancelFresh");
        QTest::newRow("late success") << "success" << false;
        QTest::newRow("late failure") << "failure" << true;
        QTest::newRow("late cancel") << "cancel" << true;
    }
    void supersededRunChangesNothing()
    {
        QFETCH(QString, late);
        QFETCH(bool, cancelFresh);
        Fixture f;
        f.agent->honourCancel = false;
        f.model().handOff(f.engine, f.record.id(), std::nullopt, true);
        QTRY_COMPARE(f.agent->count(), 1);
        f.model().supersedeRun(f.record.id(), "followup");
        QVERIFY(f.model().runs().isEmpty());
        f.model().handOff(f.engine, f.record.id(), std::nullopt, true);
        QTRY_COMPARE(f.agent->count(), 2);
        f.agent->answer(0, late == "success"   ? AgentResult::success("stale")
                           : late == "failure" ? AgentResult::fail(AgentFailure::failed("Out of credits"))
                                               : AgentResult::fail(AgentFailure::cancelled()));
        Fixture::settle(1);
        QCOMPARE(f.handoff(), QString());
        QVERIFY(f.running());
        QVERIFY(f.model().inbox().isEmpty());
        if (cancelFresh) {
            f.agent->honourCancel = true;
            f.model().cancelRun(f.record.id(), "followup");
            f.agent->cancelledWakeUp();
            QTRY_VERIFY(f.model().runs().isEmpty());
            QCOMPARE(f.handoff(), QString());
        } else {
            f.agent->answer(1, AgentResult::success("fresh"));
            // In the inbox once on disk (the file first, then the writer's report).
            QTRY_COMPARE(f.model().inbox().size(), 1);
            QCOMPARE(f.handoff(), QString("fresh"));
            QCOMPARE(f.model().inbox().first(), InboxItem::result("followup", f.record.id()));
        }
    }

    void cancelReturnsToRestWithoutAMessage()
    {
        Fixture f;
        f.model().handOff(f.engine, f.record.id(), std::nullopt, false);
        QTRY_COMPARE(f.agent->count(), 1);
        f.model().cancelRun(f.record.id(), "followup");
        f.agent->cancelledWakeUp();
        QTRY_VERIFY(f.model().runs().isEmpty());
        QCOMPARE(f.model().mode(), PillMode::idle());
    }

    void titles_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("title");  // empty: the default stays
        QTest::newRow("quotes and period") << "\"Budget Review.\"" << "Budget Review";
        QTest::newRow("heading marks") << "# Launch *Plan*" << "Launch *Plan";
        QTest::newRow("leading empty lines") << "\n\nQ3 Goals\nmore" << "Q3 Goals";
        QTest::newRow("blank first line") << "   \nQ3 Goals" << "";
        QTest::newRow("59 characters") << QString(59, 'a') << QString(59, 'a');
        QTest::newRow("60 characters") << QString(60, 'a') << "";
        QTest::newRow("tab kept") << "\tTabbed" << "\tTabbed";
    }
    void titles()
    {
        QFETCH(QString, answer);
        QFETCH(QString, title);
        Fixture f;
        f.model().nameIfNeeded(f.record, std::nullopt, std::nullopt);
        QVERIFY(f.agent->count() == 0);  // "Budget sync" is not a default title
        auto record = f.record;
        record.meta.title = "Meeting";
        ContextLibrary::shared().save(record);
        f.model().nameIfNeeded(record, std::nullopt, std::nullopt);
        QTRY_COMPARE(f.agent->count(), 1);
        QCOMPARE(f.agent->request(0).model, QString("haiku"));
        f.agent->answer(0, AgentResult::success(answer));
        Fixture::settle(0);
        QCOMPARE(ContextLibrary::shared().record(record.id())->meta.title, title.isEmpty() ? QString("Meeting") : title);
    }

    void userTitleWinsOverALateName()
    {
        Fixture f;
        auto record = f.record;
        record.meta.title = "New note";
        ContextLibrary::shared().save(record);
        f.model().nameIfNeeded(record, std::nullopt, std::nullopt);
        QTRY_COMPARE(f.agent->count(), 1);
        record.meta.title = "My own title";
        ContextLibrary::shared().save(record);
        f.agent->answer(0, AgentResult::success("Agent Title"));
        Fixture::settle(0);
        QCOMPARE(ContextLibrary::shared().record(record.id())->meta.title, QString("My own title"));
    }

    void nothingToNameBy()
    {
        Fixture f;
        auto thought = ContextLibrary::shared().createCapture(CaptureKind::thought, "New note", {"mic"},
                                                             QDateTime::currentDateTime());
        f.model().nameIfNeeded(thought, std::nullopt, QString(" \n "));
        f.model().nameIfNeeded(thought, QList<TranscriptSegment>{}, std::nullopt);
        // A run would hold a worker from the moment it was asked for.
        QCOMPARE(AgentProcess::pool().activeThreadCount(), 0);
        f.model().nameIfNeeded(thought, QList<TranscriptSegment>{}, QString("buy milk"));
        QTRY_COMPARE(f.agent->count(), 1);
    }
};

QTEST_GUILESS_MAIN(HandoffsTest)
#include "test_handoffs.moc"
