/*
 * Drives the shared AppModel through questions, promises and meeting offers, and checks the pill
 * mode and inbox that each step leaves behind. Each test builds a Fixture first, which replaces
 * the process-wide model, AskService and claude provider, so one test's questions do not reach the
 * next. Answers and failures come from the scripted agent when a test calls reply, while timeouts
 * run when it advances the manual clock. QTRY waits cover the steps that finish through the event
 * loop.
 */
#include "app/app_model.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "memory/memory_store.h"
#include "ui/ask/ask_dictation.h"
#include "ui/core/ask_service.h"
#include "manual_scheduler.h"
#include "scripted_provider.h"
#include "testsupport.h"

#include <QtTest>

namespace {

struct Fixture
{
    // Declared first, so it is destroyed last: the temporary home still exists while the
    // destructor body resets the services.
    TestSupport::TempHome home;
    std::shared_ptr<ScriptedProvider> agent = std::make_shared<ScriptedProvider>();
    // Borrowed: ownership of the scheduler moves into resetShared, and this pointer only serves to
    // advance the model's time.
    ManualScheduler *clock = nullptr;
    Fixture()
    {
        ContextLibrary::shared().bootstrap();
        AskService::resetShared();
        CommandProviders::setProvider(AIProvider::claude, agent);
        auto scheduler = std::make_unique<ManualScheduler>();
        clock = scheduler.get();
        AppModel::resetShared(std::move(scheduler));
    }
    ~Fixture()
    {
        AppModel::resetShared();
        CommandProviders::setProvider(AIProvider::claude, nullptr);
        AskService::resetShared();
    }
    AppModel &model() { return AppModel::shared(); }
};

} // namespace

class PillActionsTest : public QObject
{
    Q_OBJECT
private slots:
    void submitAndAnswer()
    {
        Fixture f;
        auto &m = f.model();
        const auto rec = ContextLibrary::shared().createCapture(CaptureKind::meeting, "M", {"mic"}, QDateTime::currentDateTime());
        m.openAsk(rec.id());
        QVERIFY(!AskDictation::shared().isListening());
        m.setAskDraft(" \n ");
        m.submitAsk();
        QCOMPARE(m.askDraft(), QString(" \n "));  // nothing sent, draft kept
        QCOMPARE(m.mode(), PillMode::ask());
        // The outer spaces and newline are trimmed before sending, so asking mode, the scripted
        // reply and the answer's inbox id all use the bare question.
        m.setAskDraft("  Who owns the budget?\n");
        m.submitAsk();
        QVERIFY(!m.askScopeID());
        QCOMPARE(m.mode(), PillMode::asking("Who owns the budget?"));
        QTRY_COMPARE(f.agent->started(), 1);
        // Asked about the capture in the Ask field's scope.
        const QString thread = AskService::shared().threads().first().id;
        QCOMPARE(AskService::shared().threads().first().scope, AskScope::capture(rec.id()));
        f.agent->reply("Who owns the budget?", AgentResult::success("Ada."));
        const AskAnswer answer{"Who owns the budget?", "Ada.", {}, thread, {}};
        QTRY_COMPARE(m.mode(), PillMode::answerMode(answer));
        f.clock->advance(30);
        QCOMPARE(m.inbox().first().id(), "answer-" + thread + "-Who owns the budget?");
    }

    void closedAskDropsTheAnswerButShowsFailures()
    {
        Fixture f;
        auto &m = f.model();
        m.openAsk(QString("c"));
        m.setAskDraft("q");
        m.submitAsk();
        QTRY_COMPARE(f.agent->started(), 1);
        const QString thread = AskService::shared().threads().first().id;
        QSignalSpy ended(&AskService::shared(), &AskService::changed);
        m.closeAsk();
        QVERIFY(!AskService::shared().pending().contains(thread));  // cancelled
        f.agent->reply("q", AgentResult::success("late"));
        // wait() passes only on a change signalled while it runs, so signals the spy recorded
        // during closeAsk do not count.
        QVERIFY(ended.wait(5000));
        QCOMPARE(m.mode(), PillMode::idle());
        QVERIFY(m.inbox().isEmpty());

        m.openAsk(QString("c"));
        m.setAskDraft("r");
        m.submitAsk();
        // Switching the mode does not go through closeAsk, so the question is still open when its
        // failure arrives and takes over the pill as an error.
        m.setMode(PillMode::home());
        f.agent->reply("r", AgentResult::fail(AgentFailure::timedOut()));
        QTRY_COMPARE(m.mode(), PillMode::message(AgentFailure::timedOut().description(), true));
    }

    void promises()
    {
        Fixture f;
        auto &m = f.model();
        TestSupport::writeFile(f.home.root() + "/memory/promises.md",
                               "# Promises\n\n- [ ] Send the deck ^p-1\n- [ ] Book the room ^p-2\n");
        MemoryStore::shared().reload(true);
        m.addToInbox(InboxItem::promisesItem({"p-1", "p-2"}));
        // The second argument is the list on show. Taking p-2 out of p-1 and p-2 leaves p-1 on the
        // page, and the inbox entry for the promises goes too.
        m.completeLater("p-2", {"p-1", "p-2"});
        QCOMPARE(m.mode(), PillMode::promisesMode({"p-1"}));
        QVERIFY(m.inbox().isEmpty());
        m.completePromise("p-1", {"p-1"});
        QCOMPARE(m.mode(), PillMode::message("Nice. Nothing else due.", false));
        BackgroundWriter::shared().waitFor(f.home.root() + "/memory/promises.md");  // the file follows the list
        QVERIFY(TestSupport::readAll(f.home.root() + "/memory/promises.md").contains("- [x] Send the deck ^p-1"));
        f.clock->advance(4);
        QVERIFY(m.inbox().isEmpty());
        // No promise p-9 is in the file. Dropping it empties the list, and the pill goes straight
        // to idle without the closing message.
        m.completeLater("p-9", {"p-9"});
        QCOMPARE(m.mode(), PillMode::idle());
    }

    void meetingsOffered()
    {
        Fixture f;
        auto &m = f.model();
        MeetingOffer offer;
        offer.event.title = "Sync";
        m.setMode(PillMode::ask());
        m.presentMeeting(offer);  // busy pill, no brief: no trace
        QVERIFY(m.inbox().isEmpty());
        // With a brief, an offer that finds the pill busy is kept in the inbox, under "prep-"
        // followed by the brief's id.
        offer.briefID = "2025-03-04-0900-prep";
        m.presentMeeting(offer);
        QCOMPARE(m.inbox().first().id(), QString("prep-2025-03-04-0900-prep"));
        m.setMode(PillMode::idle());
        m.presentMeeting(offer);
        QCOMPARE(m.mode(), PillMode::meetingMode(offer));
        f.clock->advance(45);
        QCOMPARE(m.mode(), PillMode::idle());
    }

    void contentNeedsACaptureSource()
    {
        Fixture f;
        auto &m = f.model();
        m.setMode(PillMode::answerMode({}));
        // The only source is a person, so there is no capture to make content from and the pill
        // stays on the answer.
        m.makeContent(AskAnswer{"q", "a", {AskSource{"Ada", SidebarItem::person("ada")}}, "t", {}});
        QCOMPARE(m.mode().kind, PillMode::Kind::answer);
    }
};

QTEST_GUILESS_MAIN(PillActionsTest)
#include "test_pill_actions.moc"
