/*
 * Checks the pill, its inbox, library navigation and voice choice of the shared app model, with no
 * window and no real waiting. Each test builds a fixture that puts a fresh shared model on a
 * hand-driven clock and replaces the window hooks with recorders, so timeouts happen only when the
 * test advances the clock. The tests then drive the model and compare its mode, inbox order,
 * recorded hook calls, library state and settings. Because the model, library state and settings
 * are process-wide singletons, the fixture has to exist before any of them is touched.
 */
#include "app/app_model.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "manual_scheduler.h"
#include "testsupport.h"

#include <QtTest>

namespace {

struct Fixture
{
    // Declared first so that it is created before the constructor body resets the model and is
    // destroyed only after the destructor body has run; the model then never outlives its
    // temporary home.
    TestSupport::TempHome home;
    // Not owned: the constructor hands the scheduler to the model and keeps only this pointer.
    // Once a test calls resetShared again it must not be used any more.
    ManualScheduler *clock = nullptr;
    bool hovering = false;
    QStringList calls;

    Fixture()
    {
        auto scheduler = std::make_unique<ManualScheduler>();
        clock = scheduler.get();
        AppModel::resetShared(std::move(scheduler));
        auto &hooks = model().hooks;
        hooks.isPillHovering = [this] { return hovering; };
        hooks.showLibraryWindow = [this] { calls << "library"; };
        // Recorded as one string with the tab as its enum number and activate as 0 or 1, so a
        // single comparison checks all three arguments.
        hooks.showNotes = [this](const QString &id, MeetingNotesTab tab, bool activate) {
            calls << QString("notes %1 %2 %3").arg(id).arg(int(tab)).arg(activate);
        };
        hooks.pillResignKey = [this] { calls << "resign"; };
        hooks.pillBecomeKey = [this] { calls << "key"; };
        // The library state is a singleton of its own, so a focus or chat left by an earlier test
        // is cleared by hand.
        LibraryState::shared().setFocus(std::nullopt);
        LibraryState::shared().setAskThread(std::nullopt);
    }
    // The hooks capture this fixture, so the shared model is reset before the fixture's members go
    // away.
    ~Fixture() { AppModel::resetShared(); }
    AppModel &model() { return AppModel::shared(); }
};

// Keeps the inbox order, newest first, so comparing the result checks order as well as content.
QStringList ids(const QList<InboxItem> &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i.id();
    return out;
}

} // namespace

class AppModelTest : public QObject
{
    Q_OBJECT
private slots:
    // Rows with an inbox id are announcements that must move to the inbox when their time is up;
    // an empty id means the mode simply goes away.
    void collapseTimes_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("inboxID");
        QTest::newRow("action") << 0 << 10.0 << "action-r1";
        QTest::newRow("ideas") << 1 << 30.0 << "ideas";
        QTest::newRow("promises") << 2 << 30.0 << "promises";
        QTest::newRow("notice") << 3 << 4.0 << "";
        QTest::newRow("error") << 4 << 10.0 << "";
        QTest::newRow("command done") << 5 << 8.0 << "";
        QTest::newRow("command started") << 6 << 4.0 << "";
    }
    void collapseTimes()
    {
        QFETCH(int, which);
        QFETCH(double, seconds);
        QFETCH(QString, inboxID);
        Fixture f;
        auto &m = f.model();
        const QList<DailyIdea> ideas = {{"hook", "angle", "cap"}};
        switch (which) {
        case 0: m.actionFinished("r1"); break;
        case 1: m.presentIdeas(ideas); break;
        case 2: m.presentPromises({"p-1"}); break;
        case 3: m.showNotice("Saved"); break;
        case 4: m.showError("Broke"); break;
        case 5: m.commandDone(AskAnswer{"q", "a", {}, "t", {}}); break;
        case 6: m.commandStarted("Linear"); break;
        }
        QVERIFY(m.mode().kind != PillMode::Kind::idle);
        if (which == 6)
            QCOMPARE(m.mode(), PillMode::message("Working in Linear. Corvalint Bar will tell you when it's done.", false));
        // Brackets the timeout: for 10 s the pill is checked at 9.99 s, still open with nothing in
        // the inbox, and again at 10.01 s, when it must be idle.
        f.clock->advance(seconds - 0.01);
        QVERIFY(m.mode().kind != PillMode::Kind::idle);
        QVERIFY(m.inbox().isEmpty());
        f.clock->advance(0.02);
        QCOMPARE(m.mode(), PillMode::idle());
        QCOMPARE(ids(m.inbox()), inboxID.isEmpty() ? QStringList() : QStringList{inboxID});
    }

    // A notice normally goes after 4 s. Here it is still shown at 20 s because the pointer is on
    // it, and at 20.39 s, just after the pointer has left; by 20.41 s it must be gone.
    void hoverHoldsTheCollapse()
    {
        Fixture f;
        auto &m = f.model();
        f.hovering = true;
        m.showNotice("Hello");
        f.clock->advance(20);
        QCOMPARE(m.mode().kind, PillMode::Kind::message);
        f.hovering = false;
        f.clock->advance(0.39);
        QCOMPARE(m.mode().kind, PillMode::Kind::message);
        f.clock->advance(0.02);
        QCOMPARE(m.mode(), PillMode::idle());
    }

    void anySetModeCancelsThePendingCollapse()
    {
        Fixture f;
        auto &m = f.model();
        // Would collapse after 6 s and file the result in the inbox; replacing the mode at 1 s has
        // to drop both the timer and the item.
        m.setMode(PillMode::done("notes", "c1"), 6, InboxItem::result("notes", "c1"));
        f.clock->advance(1);
        m.setMode(PillMode::home());
        f.clock->advance(60);
        QCOMPARE(m.mode(), PillMode::home());
        QVERIFY(m.inbox().isEmpty());
        // The timer must be cancelled, not merely left to fire without effect.
        QCOMPARE(f.clock->pending(), 0);
    }

    void busyPillSendsAnnouncementsToTheInbox()
    {
        Fixture f;
        auto &m = f.model();
        m.setMode(PillMode::ask());
        m.presentIdeas({{"a", "b", "c"}});
        // An empty list of promises must leave no item behind, which is why only two ids are
        // expected below.
        m.presentPromises({});
        m.actionFinished("r9");
        QCOMPARE(m.mode(), PillMode::ask());
        QCOMPARE(ids(m.inbox()), QStringList({"action-r9", "ideas"}));
    }

    void inboxRules()
    {
        Fixture f;
        auto &m = f.model();
        // Eleven items against a limit of ten: c0, the oldest, falls out, leaving c10 at the front
        // and c1 at the end.
        for (int i = 0; i < 11; ++i)
            m.addToInbox(InboxItem::handoff(QString("c%1").arg(i)));
        QCOMPARE(m.inbox().size(), 10);
        QCOMPARE(m.inbox().first().id(), QString("handoff-c10"));
        QCOMPARE(m.inbox().last().id(), QString("handoff-c1"));

        // Same id: moved to the front with the new payload, length unchanged.
        m.addToInbox(InboxItem::ideasItem({{"old", "", ""}}));
        // The ideas item has just pushed out c1. Moving c5 and then the ideas to the front gives
        // ideas, c5, c10, c9 and so on, still ten items.
        m.addToInbox(InboxItem::handoff("c5"));
        m.addToInbox(InboxItem::ideasItem({{"new", "", ""}}));
        QCOMPARE(m.inbox().size(), 10);
        QCOMPARE(m.inbox().first().mode.ideas.first().hook, QString("new"));
        QCOMPARE(m.inbox().at(1).id(), QString("handoff-c5"));

        // Results of two engines are two items; answers are identified by thread and question.
        m.addToInbox(InboxItem::result("notes", "c1"));
        m.addToInbox(InboxItem::result("followup", "c1"));
        m.addToInbox(InboxItem::answerItem(AskAnswer{"Q", "first", {}, "t1", {}}));
        m.addToInbox(InboxItem::answerItem(AskAnswer{"Q", "second", {}, "t1", {}}));
        QCOMPARE(ids(m.inbox()).mid(0, 3), QStringList({"answer-t1-Q", "result-c1-followup", "result-c1-notes"}));
        QCOMPARE(m.inbox().first().mode.answer.text, QString("second"));
        m.removeFromInbox("result-c1-notes");
        QVERIFY(!ids(m.inbox()).contains("result-c1-notes"));
    }

    void reopenedItemsExpireBackIntoTheInbox()
    {
        Fixture f;
        auto &m = f.model();
        const auto item = InboxItem::handoff("c1");
        m.addToInbox(InboxItem::ideasItem({}));
        m.addToInbox(item);
        // Opening takes the item out of the inbox; when its time runs out unanswered it returns to
        // the front, ahead of the older ideas.
        m.openInboxItem(item);
        QCOMPARE(m.mode(), PillMode::choose("c1"));
        QCOMPARE(ids(m.inbox()), QStringList({"ideas"}));
        f.clock->advance(12);
        QCOMPARE(ids(m.inbox()), QStringList({"handoff-c1", "ideas"}));
    }

    void navigation()
    {
        Fixture f;
        auto &m = f.model();
        auto &state = LibraryState::shared();
        // A time means something only for a capture: for a person it is passed over and no focus
        // is set.
        m.navigate(SidebarItem::person("ada"), LibraryTab::handoffs, 12.5);
        QCOMPARE(state.tab(), LibraryTab::handoffs);
        QVERIFY(!state.focus());
        m.navigate(SidebarItem::capture("c1"), LibraryTab::transcript, 12.5);
        QVERIFY(state.focus());
        const QUuid first = state.focus()->id;
        // Repeating the same navigation must give the focus a new id, though its time is
        // unchanged, so that the second request can be told from the first.
        m.navigate(SidebarItem::capture("c1"), LibraryTab::transcript, 12.5);
        QVERIFY(state.focus()->id != first);
        QCOMPARE(state.focus()->time, 12.5);
        QCOMPARE(f.calls.count("library"), 3);

        // A new model starts with no selection and without the fixture's hooks, so the one needed
        // here is set again. Opening the library then picks the today page, but leaves a selection
        // already made alone.
        AppModel::resetShared(std::make_unique<ManualScheduler>());
        AppModel::shared().hooks.showLibraryWindow = [&] { f.calls << "library"; };
        AppModel::shared().openLibrary();
        QCOMPARE(AppModel::shared().selection(), std::optional(SidebarItem::page(SidebarItem::Kind::today)));
        AppModel::shared().setSelection(SidebarItem::person("bo"));
        AppModel::shared().openLibrary();
        QCOMPARE(AppModel::shared().selection(), std::optional(SidebarItem::person("bo")));
    }

    void openResultAndNotes()
    {
        Fixture f;
        auto &m = f.model();
        m.addToInbox(InboxItem::result("notes", "c1"));
        m.addToInbox(InboxItem::result("followup", "c1"));
        m.addToInbox(InboxItem::result("followup", "c2"));
        // With an engine named, only that engine's result leaves the inbox; without one, all
        // remaining results of the capture do, while those of c2 stay.
        m.openResult("c1", QString("notes"));
        QCOMPARE(f.calls.last(), QString("notes c1 %1 1").arg(int(MeetingNotesTab::enhanced)));
        QCOMPARE(ids(m.inbox()), QStringList({"result-c2-followup", "result-c1-followup"}));
        m.openResult("c1", std::nullopt);
        QCOMPARE(ids(m.inbox()), QStringList({"result-c2-followup"}));
        QCOMPARE(m.selection(), std::optional(SidebarItem::capture("c1")));
        QCOMPARE(LibraryState::shared().tab(), LibraryTab::handoffs);

        // An unknown capture opens on the user's own notes.
        m.openNotes("missing");
        QCOMPARE(f.calls.last(), QString("notes missing %1 1").arg(int(MeetingNotesTab::mine)));
    }

    // Opening a chat clears an answer from the pill but leaves a message there to run out its own
    // time.
    void openThreadKeepsAMessage()
    {
        Fixture f;
        auto &m = f.model();
        m.showNotice("Hi");
        m.openThread(QString("t1"));
        QCOMPARE(m.mode().kind, PillMode::Kind::message);
        QCOMPARE(LibraryState::shared().askThread(), std::optional<QString>("t1"));
        m.setMode(PillMode::answerMode({}));
        m.openThread(std::nullopt);
        QCOMPARE(m.mode(), PillMode::idle());
    }

    void selectedVoiceIDPersists()
    {
        Fixture f;
        f.model().setSelectedVoiceID(QString("crisp"));
        QCOMPARE(Settings::shared().string("selectedVoiceID"), QString("crisp"));
        // Stands in for a restart: the new model can know the voice only from the settings.
        // Clearing the choice must remove the key rather than store an empty value.
        AppModel::resetShared(std::make_unique<ManualScheduler>());
        QCOMPARE(AppModel::shared().selectedVoiceID(), std::optional<QString>("crisp"));
        AppModel::shared().setSelectedVoiceID(std::nullopt);
        QVERIFY(!Settings::shared().contains("selectedVoiceID"));
        AppModel::resetShared(std::make_unique<ManualScheduler>());
        QVERIFY(!AppModel::shared().selectedVoiceID());
    }

    void selectedVoiceFallsBackToTheFirst()
    {
        Fixture f;
        ContextLibrary::shared().bootstrap();
        QVERIFY(!f.model().selectedVoice());
        QVERIFY(ContextLibrary::shared().saveVoice("Crisp", "Short sentences."));
        QVERIFY(ContextLibrary::shared().saveVoice("Warm", "Friendly."));
        f.model().setSelectedVoiceID(QString("warm"));
        QCOMPARE(f.model().selectedVoice()->id, QString("warm"));
        // An id that matches no saved voice gives the first of the library's voices; only an empty
        // library gives none.
        f.model().setSelectedVoiceID(QString("gone"));
        QCOMPARE(f.model().selectedVoice()->id, ContextLibrary::shared().voices().first().id);
    }

    void equalModeDoesNotNotify()
    {
        Fixture f;
        auto &m = f.model();
        QSignalSpy spy(&m, &AppModel::modeChanged);
        // The first call changes the mode and is signalled; the second sets an equal mode and must
        // stay silent.
        m.setMode(PillMode::home());
        m.setMode(PillMode::home());
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(AppModelTest)
#include "test_app_model.moc"
