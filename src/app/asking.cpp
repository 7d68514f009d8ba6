#include "app/asking.h"

#include "library/context_library.h"
#include "library/text_utils.h"

#include <QPointer>

namespace {
const QString kUnavailable = QStringLiteral("Ask isn't available yet.");
}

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
    if (pill_.mode().kind == PillMode::Kind::ask) {
        if (backend && backend->isListening() && !TextUtils::trimSpacesAndTabs(askDraft_).isEmpty()) {
            backend->finishAndSend();
            return;
        }
        if (!(backend && backend->isFinishing()))
            closeAsk();
        return;
    }
    setAskDraft(QString());
    setScope(std::nullopt);
    pill_.setMode(PillMode::ask());
    ShellHooks::call(hooks_.pillBecomeKey);
    if (backend)
        backend->startListening();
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
    if (pill_.mode().kind == PillMode::Kind::asking && askThreadID_ && backend)
        backend->cancel(*askThreadID_);
    askThreadID_.reset();
    setScope(std::nullopt);
    if (backend)
        backend->stopListening();
    ShellHooks::call(hooks_.pillResignKey);
    pill_.rest();
}

void Asking::submitAsk()
{
    if (backend)
        backend->stopListening();
    const QString question = askDraft_.trimmed();
    if (question.isEmpty())
        return;
    setAskDraft(QString());
    pill_.setMode(PillMode::asking(question));
    std::optional<CaptureRecord> about;
    if (askScopeID_)
        about = ContextLibrary::shared().record(*askScopeID_);
    setScope(std::nullopt);
    askInPill(question, about, AskScope::library(), std::nullopt, true);
}

void Asking::askInPill(const QString &question, const std::optional<CaptureRecord> &about, const AskScope &scope,
                       const std::optional<Engine> &engine, bool resignOnError)
{
    if (!backend) {
        pill_.showError(kUnavailable);
        return;
    }
    QPointer<Asking> self(this);
    askThreadID_ = backend->ask(
        question, std::nullopt, live_(), about, scope, engine,
        [self](const AskAnswer &answer) {
            if (self && self->pill_.mode().kind == PillMode::Kind::asking)
                self->pill_.setMode(PillMode::answerMode(answer), 30, InboxItem::answerItem(answer));
        },
        [self, resignOnError](const QString &error) {
            if (!self)
                return;
            if (resignOnError)
                ShellHooks::call(self->hooks_.pillResignKey);
            self->pill_.showError(error);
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
    if (engine.result.kind == EngineResult::Kind::handoff && scope.kind == AskScope::Kind::capture) {
        runs_.handOff(engine, scope.id, std::nullopt, false);
        navigation_.navigate(SidebarItem::capture(scope.id), LibraryTab::handoffs);
        return std::nullopt;
    }
    if (!backend) {
        pill_.showError(kUnavailable);
        return std::nullopt;
    }
    const QString thread = backend->ask(engine.name, std::nullopt, live_(), std::nullopt, scope, engine, {}, {});
    LibraryState::shared().setAskThread(thread);
    navigation_.navigate(SidebarItem::page(SidebarItem::Kind::ask), LibraryTab::transcript);
    return thread;
}
