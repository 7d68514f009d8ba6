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

namespace {

QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString date(const QDateTime &when)
{
    return when.isValid() ? when.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("nil");
}

QString optional(const std::optional<QString> &text)
{
    return text ? quoted(*text) : QStringLiteral("nil");
}

QString fields(const QStringList &labelled)
{
    return QLatin1Char('(') + labelled.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString describeAnswer(const AskAnswer &a)
{
    QStringList sources;
    for (const AskSource &s : a.sources)
        sources << quoted(s.title) + QLatin1Char(':') + QString::number(int(s.item.kind)) + QLatin1Char(':')
                       + quoted(s.item.id);
    return QStringLiteral("AskAnswer") + fields({"question: " + quoted(a.question), "text: " + quoted(a.text),
                                                 "sources: [" + sources.join(QStringLiteral(", ")) + ']',
                                                 "thread: " + quoted(a.thread), "action: " + optional(a.action)});
}

QString describeOffer(const MeetingOffer &offer)
{
    const PrepEvent &e = offer.event;
    QStringList attendees;
    for (const auto &a : e.attendees)
        attendees << quoted(a.name) + QLatin1Char('<') + a.email + QLatin1Char('>');
    const QString event = QStringLiteral("PrepEvent")
                          + fields({"id: " + quoted(e.id), "title: " + quoted(e.title), "start: " + date(e.start),
                                    "end: " + date(e.end), "attendees: [" + attendees.join(", ") + ']',
                                    "notes: " + quoted(e.notes),
                                    "link: " + (e.link ? quoted(e.link->toString()) : QStringLiteral("nil"))});
    return QStringLiteral("MeetingOffer") + fields({"event: " + event, "briefID: " + optional(offer.briefID)});
}

} // namespace

namespace PillHost {

QString describe(const PillMode &m)
{
    using K = PillMode::Kind;
    const QString name = PillContent::kindName(PillContent::Kind(int(m.kind)));
    switch (m.kind) {
    case K::choose: return name + fields({"captureID: " + quoted(m.captureID)});
    case K::working:
    case K::done: return name + fields({"engineID: " + quoted(m.engineID), "captureID: " + quoted(m.captureID)});
    case K::message:
        return name + fields({"text: " + quoted(m.text), QStringLiteral("isError: ") + (m.isError ? "true" : "false")});
    case K::offerCapture: return name + fields({"app: " + quoted(m.text)});
    case K::asking: return name + fields({"question: " + quoted(m.text)});
    case K::answer: return name + fields({describeAnswer(m.answer)});
    case K::prep:
        return name + fields({"captureID: " + quoted(m.captureID), "title: " + quoted(m.text), "start: " + date(m.start)});
    case K::meeting: return name + fields({m.meeting ? describeOffer(*m.meeting) : QStringLiteral("nil")});
    case K::ideas: {
        QStringList ideas;
        for (const DailyIdea &i : m.ideas)
            ideas << QStringLiteral("DailyIdea")
                         + fields({"hook: " + quoted(i.hook), "angle: " + quoted(i.angle), "capture: " + quoted(i.capture)});
        return name + "([" + ideas.join(", ") + "])";
    }
    case K::promises: {
        QStringList ids;
        for (const QString &id : m.promiseIDs)
            ids << quoted(id);
        return name + "([" + ids.join(", ") + "])";
    }
    case K::action: return name + fields({"runID: " + quoted(m.runID)});
    case K::idle:
    case K::recording:
    case K::home:
    case K::callEnded:
    case K::ask: return name;
    }
    return name;
}

PillContent contentOf(const PillMode &m)
{
    PillContent c;
    c.kind = PillContent::Kind(int(m.kind));
    c.captureID = m.captureID;
    c.engineID = m.engineID;
    c.text = m.text;
    c.isError = m.isError;
    c.start = m.start;
    c.answerThread = m.answer.thread;
    c.answerQuestion = m.answer.question;
    c.answerHasAction = m.answer.action.has_value();
    c.answer = m.answer;
    c.runID = m.runID;
    c.meeting = m.meeting;
    c.ideas = m.ideas;
    c.promiseIDs = m.promiseIDs;
    c.description = describe(m);
    return c;
}

void connectHome(AppModel &model, PillController &pill)
{
    HomePageModel &home = *pill.view().home();
    HomeHooks &h = home.hooks;
    h.entries = [&model] { return HomeEntries::all(HomeInputs::of(model, QDateTime::currentDateTime()), HomeOps::of(model)); };
    h.askDraft = [&model] { return model.askDraft(); };
    h.setAskDraft = [&model](const QString &text) { model.setAskDraft(text); };
    h.submitAsk = [&model] { model.submitAsk(); };
    h.dismissPill = [&model] { model.dismissPill(); };
    h.captureScreenshot = [&model] { model.captureScreenshot(); };
    h.openLibrary = [&model] {
        model.navigate(SidebarItem::page(SidebarItem::Kind::today), LibraryTab::transcript);
        model.openLibrary();
    };
    h.showSettings = [] { SettingsWindowController::shared().host.show(); };
    h.toggleVoice = [] { AskDictation::shared().toggle(); };
    h.stopVoice = [] { AskDictation::shared().stop(); };
    h.finishDictation = [] { BarDictation::shared().finish(); };
    h.cancelDictation = [] { BarDictation::shared().cancel(); };

    // The entries follow their sources while the page is shown; it builds
    // them anew whenever it opens.
    auto rebuild = [&model, &home] {
        if (model.mode().kind == PillMode::Kind::home)
            home.refresh();
    };
    QObject::connect(&model, &AppModel::inboxChanged, &home, rebuild);
    QObject::connect(&model, &AppModel::sessionChanged, &home, rebuild);
    QObject::connect(&model, &AppModel::noteSurfaceChanged, &home, rebuild);
    QObject::connect(&ActionRunner::shared(), &ActionRunner::runsChanged, &home, rebuild);
    QObject::connect(&MeetingPrep::shared(), &MeetingPrep::agendaChanged, &home, rebuild);
    QObject::connect(&MemoryStore::shared(), &MemoryStore::promisesChanged, &home, rebuild);
    QObject::connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, &home, rebuild);
    QObject::connect(&ContextLibrary::shared(), &ContextLibrary::enginesChanged, &home, rebuild);
    QObject::connect(&CallDetector::shared(), &CallDetector::activeChanged, &home, rebuild);
    QObject::connect(&model, &AppModel::askDraftChanged, &home, &HomePageModel::draftRefreshed);

    // Leaving the page gives the keyboard back to the app the user was in,
    // unless a question or its answer takes the pill.
    auto previous = std::make_shared<PillMode::Kind>(model.mode().kind);
    QObject::connect(&model, &AppModel::modeChanged, &pill, [&model, &pill, previous] {
        const PillMode::Kind next = model.mode().kind;
        using K = PillMode::Kind;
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
    actions.resignKey = [&model] { ShellHooks::call(model.hooks.pillResignKey); };
    actions.openSource = [&model](const SidebarItem &item) { model.navigate(item, LibraryTab::transcript); };
    actions.makeContent = [&model](const AskAnswer &answer) { model.makeContent(answer); };
    actions.openThread = [&model](const QString &thread) { model.openThread(thread); };

    model.hooks.isPillHovering = [&pill] { return pill.isHovering(); };
    model.hooks.pillBecomeKey = [&pill] { pill.becomeKey(); };
    model.hooks.pillResignKey = [&pill] { pill.resignKey(); };

    auto follow = [&model, &view] {
        view.setContent(contentOf(model.mode()));
        view.setConsentHint(model.showConsentHint());
        view.setSession(model.session());
        view.setInboxCount(model.inboxCount());
        view.setActionsActive(ActionRunner::shared().hasActive());
    };
    follow();
    auto followAsk = [&model, &view] { view.setAsk(model.askDraft(), model.askScopeID().value_or(QString())); };
    followAsk();
    QObject::connect(&model, &AppModel::askDraftChanged, &view, followAsk);
    QObject::connect(&model, &AppModel::askScopeIDChanged, &view, followAsk);
    QObject::connect(&model, &AppModel::modeChanged, &view, follow);
    QObject::connect(&model, &AppModel::showConsentHintChanged, &view, follow);
    QObject::connect(&model, &AppModel::sessionChanged, &view, follow);
    QObject::connect(&model, &AppModel::inboxChanged, &view, follow);
    QObject::connect(&ActionRunner::shared(), &ActionRunner::runsChanged, &view, follow);
    // A click in another app closes the home page.
    QObject::connect(&pill, &PillController::clickedOutside, &model, [&model] {
        if (model.mode().kind == PillMode::Kind::home)
            model.dismissPill();
    });

    connectHome(model, pill);
    pill.setDesktop(std::move(desktop));
    pill.show();
}

} // namespace PillHost
