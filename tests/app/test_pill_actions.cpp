#include "app/app_model.h"
#include "library/context_library.h"
#include "memory/memory_store.h"
#include "manual_scheduler.h"
#include "testsupport.h"

#include <QtTest>

namespace {

class FakeAsk : public AskBackend
{
public:
    QString ask(const QString &question, const std::optional<QString> &, RecordingSession *live,
                const std::optional<CaptureRecord> &about, const AskScope &scope, const std::optional<Engine> &,
                std::function<void(const AskAnswer &)> onAnswer, std::function<void(const QString &)> onError) override
    {
        asked << question;
        lastAbout = about;
        lastLive = live;
        lastScope = scope;
        answer = onAnswer;
        fail = onError;
        return QStringLiteral("t%1").arg(asked.size());
    }
    void cancel(const QString &thread) override { cancelled << thread; }
    bool isListening() const override { return listening; }
    bool isFinishing() const override { return finishing; }
    void startListening() override { listening = true; }
    void stopListening() override { listening = false; }
    void finishAndSend() override { ++sends; }

    QStringList asked, cancelled;
    std::optional<CaptureRecord> lastAbout;
    RecordingSession *lastLive = nullptr;
    AskScope lastScope;
    std::function<void(const AskAnswer &)> answer;
    std::function<void(const QString &)> fail;
    bool listening = false, finishing = false;
    int sends = 0;
};

struct Fixture
{
    TestSupport::TempHome home;
    FakeAsk ask;
    ManualScheduler *clock = nullptr;
    Fixture()
    {
        ContextLibrary::shared().bootstrap();
        auto scheduler = std::make_unique<ManualScheduler>();
        clock = scheduler.get();
        AppModel::resetShared(std::move(scheduler));
        model().askBackend = &ask;
    }
    ~Fixture() { AppModel::resetShared(); }
    AppModel &model() { return AppModel::shared(); }
};

} // namespace

class PillActionsTest : public QObject
{
    Q_OBJECT
private slots:
    void askHotKeyPresses()
    {
        Fixture f;
        auto &m = f.model();
        m.openAsk();
        QCOMPARE(m.mode(), PillMode::ask());
        QVERIFY(f.ask.listening);
        // Second press with only blanks: closes.
        m.setAskDraft("  \t ");
        m.openAsk();
        QCOMPARE(m.mode(), PillMode::idle());
        QVERIFY(!f.ask.listening);
        // Second press with words while listening: sends.
        m.openAsk();
        m.setAskDraft("what did Ada promise?");
        m.openAsk();
        QCOMPARE(f.ask.sends, 1);
        // While the spoken question is finishing, a press does nothing.
        f.ask.finishing = true;
        f.ask.listening = false;
        m.openAsk();
        QCOMPARE(m.mode(), PillMode::ask());
    }

    void submitAndAnswer()
    {
        Fixture f;
        auto &m = f.model();
        const auto rec = ContextLibrary::shared().createCapture(CaptureKind::meeting, "M", {"mic"}, QDateTime::currentDateTime());
        m.openAsk(rec.id());
        QVERIFY(!f.ask.listening);
        m.setAskDraft(" \n ");
        m.submitAsk();
        QCOMPARE(m.askDraft(), QString(" \n "));  // nothing sent, draft kept
        QVERIFY(f.ask.asked.isEmpty());
        m.setAskDraft("  Who owns the budget?\n");
        m.submitAsk();
        QCOMPARE(f.ask.asked, QStringList({"Who owns the budget?"}));
        QCOMPARE(f.ask.lastAbout->id(), rec.id());
        QCOMPARE(f.ask.lastScope, AskScope::library());
        QVERIFY(!m.askScopeID());
        QCOMPARE(m.mode(), PillMode::asking("Who owns the budget?"));
        const AskAnswer answer{"Who owns the budget?", "Ada.", {}, "t1", {}};
        f.ask.answer(answer);
        QCOMPARE(m.mode(), PillMode::answerMode(answer));
        f.clock->advance(30);
        QCOMPARE(m.inbox().first().id(), QString("answer-t1-Who owns the budget?"));
    }

    void closedAskDropsTheAnswerButShowsFailures()
    {
        Fixture f;
        auto &m = f.model();
        m.openAsk();
        m.setAskDraft("q");
        m.submitAsk();
        m.closeAsk();
        QCOMPARE(f.ask.cancelled, QStringList({"t1"}));
        f.ask.answer(AskAnswer{"q", "late", {}, "t1", {}});
        QCOMPARE(m.mode(), PillMode::idle());
        QVERIFY(m.inbox().isEmpty());
        m.setMode(PillMode::home());
        f.ask.fail("Claude took too long. Try again.");
        QCOMPARE(m.mode(), PillMode::message("Claude took too long. Try again.", true));
    }

    void promises()
    {
        Fixture f;
        auto &m = f.model();
        TestSupport::writeFile(f.home.root() + "/memory/promises.md",
                               "# Promises\n\n- [ ] Send the deck ^p-1\n- [ ] Book the room ^p-2\n");
        MemoryStore::shared().reload(true);
        m.addToInbox(InboxItem::promisesItem({"p-1", "p-2"}));
        m.completeLater("p-2", {"p-1", "p-2"});
        QCOMPARE(m.mode(), PillMode::promisesMode({"p-1"}));
        QVERIFY(m.inbox().isEmpty());
        m.completePromise("p-1", {"p-1"});
        QCOMPARE(m.mode(), PillMode::message("Nice. Nothing else due.", false));
        QVERIFY(TestSupport::readAll(f.home.root() + "/memory/promises.md").contains("- [x] Send the deck ^p-1"));
        f.clock->advance(4);
        QVERIFY(m.inbox().isEmpty());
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
        m.makeContent(AskAnswer{"q", "a", {AskSource{"Ada", SidebarItem::person("ada")}}, "t", {}});
        QCOMPARE(m.mode().kind, PillMode::Kind::answer);
    }
};

QTEST_GUILESS_MAIN(PillActionsTest)
#include "test_pill_actions.moc"
