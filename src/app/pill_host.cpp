/*
 * Wires the app model to the pill and its home page. Button presses reach the model through the
 * lambdas in PillActions and HomeHooks; the model's state comes back through signals, on which the
 * view is filled afresh and the home entries are rebuilt. The lambdas hold plain references, so
 * the model and the pill must live as long as these can be called. The wiring is meant for one run
 * per pair, since a second run would add every connection again.
 */
#include "app/pill_host.h"

#include "agents/action_runner.h"
#include "app/app_model.h"
#include "app/home_entries.h"
#include "app/window_host.h"
#include "assistants/meeting_prep.h"
#include "dictation/bar_dictation.h"
#include "library/context_library.h"
#include "memory/memory_store.h"
#include "recording/call_detector.h"
#include "ui/ask/ask_dictation.h"

#include <QTimer>

namespace PillHost {

void connectHome(AppModel &model, PillController &pill)
{
    HomePageModel &home = *pill.view().home();
    HomeHooks &h = home.hooks;
    h.entries = [&model] { return HomeEntries::all(HomeInputs::of(model, QDateTime::currentDateTime()), HomeOps::of(model)); };
    // The sources are read here; the entries are built on a worker (with ten
    // thousand captures, building them held the pill's first frame).
    h.prepare = [&model]() -> std::function<QList<HomeEntry>()> {
        // The captures are evaluated when prepare is called, so the model is read at that moment
        // and the time is fixed there too. The returned function builds from `in` and `ops`.
        return [in = HomeInputs::of(model, QDateTime::currentDateTime()), ops = HomeOps::of(model)] {
            return HomeEntries::all(in, ops);
        };
    };
    h.askDraft = [&model] { return model.askDraft(); };
    h.setAskDraft = [&model](const QString &text) { model.setAskDraft(text); };
    h.submitAsk = [&model] { model.submitAsk(); };
    h.dismissPill = [&model] { model.dismissPill(); };
    h.captureScreenshot = [&model] { model.captureScreenshot(); };
    h.openLibrary = [&model] {
        // Navigation::openLibrary() keeps a selection that exists, so Today is chosen first to get
        // there from whatever page was open.
        model.navigate(SidebarItem::page(SidebarItem::Kind::today), LibraryTab::transcript);
        model.openLibrary();
    };
    h.showSettings = [] { SettingsWindowController::shared().host.show(); };
    h.toggleVoice = [] { AskDictation::shared().toggle(); };
    h.stopVoice = [] { AskDictation::shared().stop(); };
    h.finishDictation = [] { BarDictation::shared().finish(); };
    h.cancelDictation = [] { BarDictation::shared().cancel(); };

    // The entries follow their sources also while the page is hidden, and
    // are first built once the app is idle: the page finds them ready when
    // it opens (and builds them anew then, for the time of day).
    // Changes that come together are taken in one build.
    auto *pending = new QTimer(&home);
    // Starting a timer that is already waiting just restarts it, so an inbox, session and run
    // change in one pass of the event loop lead to a single refresh.
    pending->setSingleShot(true);
    pending->setInterval(0);
    QObject::connect(pending, &QTimer::timeout, &home, &HomePageModel::refresh);
    // The plain pointer holds because the timer is a child of home and the connections below have
    // home as their context, so both end with it.
    auto rebuild = [pending] { pending->start(); };
    // The first build, asked for without waiting for a change.
    pending->start();
    QObject::connect(&model, &AppModel::inboxChanged, &home, rebuild);
    QObject::connect(&model, &AppModel::sessionChanged, &home, rebuild);
    QObject::connect(&model, &AppModel::noteSurfaceChanged, &home, rebuild);
    QObject::connect(&ActionRunner::shared(), &ActionRunner::runsChanged, &home, rebuild);
    QObject::connect(&MeetingPrep::shared(), &MeetingPrep::agendaChanged, &home, rebuild);
    QObject::connect(&MemoryStore::shared(), &MemoryStore::promisesChanged, &home, rebuild);
    QObject::connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, &home, rebuild);
    QObject::connect(&ContextLibrary::shared(), &ContextLibrary::enginesChanged, &home, rebuild);
    QObject::connect(&CallDetector::shared(), &CallDetector::activeChanged, &home, rebuild);
    // The draft has its own path, so a change to it does not rebuild the entries.
    QObject::connect(&model, &AppModel::askDraftChanged, &home, &HomePageModel::draftRefreshed);

    // Leaving the page gives the keyboard back to the app the user was in,
    // unless a question or its answer takes the pill.
    auto previous = std::make_shared<PillMode::Kind>(model.mode().kind);
    // modeChanged does not tell the mode that was left, so the last kind is remembered between
    // calls, in shared storage that the lambda can write to.
    QObject::connect(&model, &AppModel::modeChanged, &pill, [&model, &pill, previous] {
        const PillMode::Kind next = model.mode().kind;
        using K = PillMode::Kind;
        // Going from home to a message gives the keyboard back; going from home to asking keeps
        // it, as the user is still busy with the question.
        if (*previous == K::home && next != K::home && next != K::asking && next != K::answer && next != K::ask)
            pill.resignKey();
        *previous = next;
    });
}

void show(AppModel &model, PillController &pill, PillDesktop desktop)
{
    PillViewModel &view = pill.view();
    PillActions &actions = view.actions;
    actions.openHome = [&model] { model.openHome(); };
    actions.toggleCapture = [&model] { model.toggleCapture(); };
    actions.dismissPill = [&model] { model.dismissPill(); };
    actions.closeAsk = [&model] { model.closeAsk(); };
    // The tab is named here, so openNotes() does not make its own choice between the two tabs.
    actions.openNotes = [&model](const QString &id) { model.openNotes(id, MeetingNotesTab::mine); };
    actions.openAsk = [&model](const QString &id) { model.openAsk(id); };
    actions.cancelRun = [&model](const QString &c, const QString &e) { model.cancelRun(c, e); };
    actions.openResult = [&model](const QString &c, const std::optional<QString> &e) { model.openResult(c, e); };
    actions.takeNotes = [&model] { model.takeNotes(NoteSurface::beside); };
    actions.openPrep = [&model](const QString &id) { model.openPrep(id); };
    actions.joinMeeting = [&model](const MeetingOffer &offer) { model.joinMeeting(offer); };
    actions.handOff = [&model](const Engine &e, const QString &c) { model.handOff(e, c, std::nullopt, false); };
    actions.openRun = [&model](const QString &id) { model.openRun(id); };
    actions.openRunResult = [&model](const QString &id) { model.openRunResult(id); };
    actions.makeIdea = [&model](const DailyIdea &idea, const QList<DailyIdea> &shown) { model.makeIdea(idea, shown); };
    actions.completePromise = [&model](const QString &id, const QStringList &shown) { model.completePromise(id, shown); };
    actions.completeLater = [&model](const QString &id, const QStringList &shown) { model.completeLater(id, shown); };
    actions.openPromises = [&model] { model.openPromises(); };
    actions.setAskDraft = [&model](const QString &text) { model.setAskDraft(text); };
    actions.submitAsk = [&model] { model.submitAsk(); };
    actions.commandDone = [&model](const AskAnswer &answer) { model.commandDone(answer); };
    actions.commandStarted = [&model](const QString &app) { model.commandStarted(app); };
    actions.showMessage = [&model](const QString &text, bool isError, double seconds) {
        model.setMode(PillMode::message(text, isError), seconds);
    };
    // The hook is looked up at each call, not copied, because it is assigned further down.
    actions.resignKey = [&model] { ShellHooks::call(model.hooks.pillResignKey); };
    actions.openSource = [&model](const SidebarItem &item) { model.navigate(item, LibraryTab::transcript); };
    actions.makeContent = [&model](const AskAnswer &answer) { model.makeContent(answer); };
    actions.openThread = [&model](const QString &thread) { model.openThread(thread); };

    // PillState asks this hook before it collapses a mode, and a pointer over the pill puts the
    // collapse off.
    model.hooks.isPillHovering = [&pill] { return pill.isHovering(); };
    model.hooks.pillBecomeKey = [&pill] { pill.becomeKey(); };
    model.hooks.pillResignKey = [&pill] { pill.resignKey(); };

    // Whichever signal comes, the whole state is pushed, so no signal needs to know which fields
    // depend on it.
    auto follow = [&model, &view] {
        view.setContent(model.mode());
        view.setConsentHint(model.showConsentHint());
        view.setSession(model.session());
        view.setInboxCount(model.inboxCount());
        view.setActionsActive(ActionRunner::shared().hasActive());
    };
    // Called once by hand, since the signals report later changes and the view would otherwise
    // start without the present state.
    follow();
    // No scope is passed to the view as an empty string.
    auto followAsk = [&model, &view] { view.setAsk(model.askDraft(), model.askScopeID().value_or(QString())); };
    followAsk();
    QObject::connect(&model, &AppModel::askDraftChanged, &view, followAsk);
    QObject::connect(&model, &AppModel::askScopeIDChanged, &view, followAsk);
    QObject::connect(&model, &AppModel::modeChanged, &view, follow);
    QObject::connect(&model, &AppModel::showConsentHintChanged, &view, follow);
    QObject::connect(&model, &AppModel::sessionChanged, &view, follow);
    QObject::connect(&model, &AppModel::inboxChanged, &view, follow);
    // Whether actions are active is read from ActionRunner and not from the model, so its own
    // signal is needed too.
    QObject::connect(&ActionRunner::shared(), &ActionRunner::runsChanged, &view, follow);
    // A click in another app closes the home page.
    QObject::connect(&pill, &PillController::clickedOutside, &model, [&model] {
        if (model.mode().kind == PillMode::Kind::home)
            model.dismissPill();
    });

    connectHome(model, pill);
    // The pill is shown last, when its hooks, content and home page are all in place.
    pill.setDesktop(std::move(desktop));
    pill.show();
}

} // namespace PillHost
