/*
 * Takes a question from the pill's Ask field or from an engine to the Ask service and brings the
 * answer back to the pill. The draft and scope describe the next question, while askThreadID_
 * names the one asked last from the pill, so that closeAsk can cancel it. submitAsk and
 * runEngineInPill both put the pill into asking first and then go through askInPill, whose answer
 * callback depends on that mode. Engines that write hand-offs for a capture are passed to
 * EngineRuns instead.
 */
#include "app/asking.h"

#include "library/app_log.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "ui/ask/ask_dictation.h"
#include "ui/core/ask_service.h"

#include <QPointer>

// The pill, navigation, runs and hooks are held by reference and must outlive this object. live_
// is called at each question, so the recording of that moment is used.
Asking::Asking(PillState &pill, Navigation &navigation, EngineRuns &runs, const ShellHooks &hooks,
               std::function<RecordingSession *()> live, QObject *parent)
    : QObject(parent)
    , pill_(pill)
    , navigation_(navigation)
    , runs_(runs)
    , hooks_(hooks)
    , live_(std::move(live))
{
}

void Asking::setAskDraft(const QString &text)
{
    // Unchanged text emits nothing, so a listener that writes the same text back ends the round
    // here.
    if (askDraft_ == text)
        return;
    askDraft_ = text;
    emit askDraftChanged();
}

void Asking::setScope(const std::optional<QString> &captureID)
{
    if (askScopeID_ == captureID)
        return;
    askScopeID_ = captureID;
    emit askScopeIDChanged();
}

void Asking::openHome()
{
    setAskDraft(QString());
    setScope(std::nullopt);
    pill_.setMode(PillMode::home());
    ShellHooks::call(hooks_.pillBecomeKey);
}

void Asking::openAsk()
{
    // In ask mode the call toggles: it sends a non-blank draft while voice is listening, does
    // nothing while voice is finishing, and otherwise closes the field.
    if (pill_.mode().kind == PillMode::Kind::ask) {
        auto &voice = AskDictation::shared();
        if (voice.isListening() && !TextUtils::trimSpacesAndTabs(askDraft_).isEmpty()) {
            voice.finishAndSend();
            return;
        }
        if (!voice.isFinishing())
            closeAsk();
        return;
    }
    setAskDraft(QString());
    setScope(std::nullopt);
    pill_.setMode(PillMode::ask());
    ShellHooks::call(hooks_.pillBecomeKey);
    AskDictation::shared().start();
}

void Asking::openAsk(const QString &captureID)
{
    setAskDraft(QString());
    setScope(captureID);
    pill_.setMode(PillMode::ask());
    ShellHooks::call(hooks_.pillBecomeKey);
}

void Asking::closeAsk()
{
    // The mode is tested before rest() changes it, and the id is used before it is reset. A thread
    // whose answer is already showing is not cancelled.
    if (pill_.mode().kind == PillMode::Kind::asking && askThreadID_)
        AskService::shared().cancel(*askThreadID_);
    askThreadID_.reset();
    setScope(std::nullopt);
    AskDictation::shared().stop();
    ShellHooks::call(hooks_.pillResignKey);
    pill_.rest();
}

void Asking::submitAsk()
{
    // A blank draft returns before anything changes, so the field stays open and dictation keeps
    // running.
    const QString question = askDraft_.trimmed();
    if (question.isEmpty())
        return;
    AskDictation::shared().stop();
    setAskDraft(QString());
    pill_.setMode(PillMode::asking(question));
    std::optional<CaptureRecord> about;
    // The record is fetched while the scope still holds its id; setScope(std::nullopt) then frees
    // the next question from this capture.
    if (askScopeID_)
        about = ContextLibrary::shared().record(*askScopeID_);
    setScope(std::nullopt);
    askInPill(question, about, AskScope::library(), std::nullopt, true);
}

void Asking::askInPill(const QString &question, const std::optional<CaptureRecord> &about, const AskScope &scope,
                       const std::optional<Engine> &engine, bool resignOnError)
{
    QPointer<Asking> self(this);
    askThreadID_ = AskService::shared().ask(
        question, std::nullopt, live_(), about, scope, engine,
        [self](const AskAnswer &answer) {
            // The user may have closed the pill or moved on while waiting, and a late answer must
            // not replace what the pill shows now.
            if (self && self->pill_.mode().kind == PillMode::Kind::asking) {
                self->pill_.setMode(PillMode::answerMode(answer), 30, InboxItem::answerItem(answer));
                AppLog::write(QStringLiteral("INFO"), QStringLiteral("ask"),
                              QStringLiteral("answer shown in the pill (thread %1)").arg(answer.thread));
            }
        },
        [self, resignOnError](const AgentFailure &failure) {
            if (!self)
                return;
            // submitAsk passes true because opening its field called pillBecomeKey.
            // runEngineInPill passes false, as it never made that call.
            if (resignOnError)
                ShellHooks::call(self->hooks_.pillResignKey);
            self->pill_.showError(failure.description());
        });
}

void Asking::runEngineInPill(const Engine &engine, const QString &captureID)
{
    if (engine.result.kind == EngineResult::Kind::handoff) {
        runs_.handOff(engine, captureID, std::nullopt, false);
        return;
    }
    pill_.setMode(PillMode::asking(engine.name));
    askInPill(engine.name, std::nullopt, AskScope::capture(captureID), engine, false);
}

std::optional<QString> Asking::runEngineAndShow(const Engine &engine, const AskScope &scope)
{
    // A hand-off needs a capture to belong to. With any other scope even a hand-off engine is
    // asked as a question below.
    if (engine.result.kind == EngineResult::Kind::handoff && scope.kind == AskScope::Kind::capture) {
        runs_.handOff(engine, scope.id, std::nullopt, false);
        navigation_.navigate(SidebarItem::capture(scope.id), LibraryTab::handoffs);
        return std::nullopt;
    }
    // Both callbacks are empty, so the pill does not change. askThreadID_ is not set either, which
    // means closeAsk will not cancel this question.
    const QString thread = AskService::shared().ask(engine.name, std::nullopt, live_(), std::nullopt, scope, engine, {}, {});
    LibraryState::shared().setAskThread(thread);
    navigation_.navigate(SidebarItem::page(SidebarItem::Kind::ask), LibraryTab::transcript);
    return thread;
}
