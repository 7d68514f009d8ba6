/*
 * Opens, closes and submits the pill's ask mode for the app model. Opening clears the draft and
 * sets or drops the capture in askScopeID_, submitting turns the draft into a question and keeps
 * its thread id, and closing uses that id to cancel a question in flight. The backend may be
 * absent, so askBackend is checked before each use.
 */
#include "app/app_model.h"

#include "library/context_library.h"
#include "library/text_utils.h"

#include <QPointer>


void AppModel::openAsk()
{
    // Opening again while the field is up acts as a toggle. Voice still listening with a non-blank
    // draft sends it, a backend that is finishing is left alone, and otherwise the field closes.
    if (mode_.kind == PillMode::Kind::ask) {
        if (askBackend && askBackend->isListening() && !TextUtils::trimSpacesAndTabs(askDraft_).isEmpty()) {
            askBackend->finishAndSend();
            return;
        }
        if (!(askBackend && askBackend->isFinishing()))
            closeAsk();
        return;
    }
    setAskDraft(QString());
    if (askScopeID_) {
        askScopeID_.reset();
        emit askScopeIDChanged();
    }
    setMode(PillMode::ask());
    if (hooks.pillBecomeKey)
        hooks.pillBecomeKey();
    if (askBackend)
        askBackend->startListening();
}

void AppModel::openAsk(const QString &captureID)
{
    setAskDraft(QString());
    if (askScopeID_ != captureID) {
        askScopeID_ = captureID;
        emit askScopeIDChanged();
    }
    setMode(PillMode::ask());
    if (hooks.pillBecomeKey)
        hooks.pillBecomeKey();
}

void AppModel::closeAsk()
{
    // Has to come before the thread id and mode are reset. Closing a shown answer cancels nothing,
    // because the mode is no longer asking.
    if (mode_.kind == PillMode::Kind::asking && askThreadID_ && askBackend)
        askBackend->cancel(*askThreadID_);
    askThreadID_.reset();
    if (askScopeID_) {
        askScopeID_.reset();
        emit askScopeIDChanged();
    }
    if (askBackend)
        askBackend->stopListening();
    if (hooks.pillResignKey)
        hooks.pillResignKey();
    setMode(restingMode());
}

void AppModel::submitAsk()
{
    if (askBackend)
        askBackend->stopListening();
    const QString question = askDraft_.trimmed();
    if (question.isEmpty())
        return;
    setAskDraft(QString());
    setMode(PillMode::asking(question));
    std::optional<CaptureRecord> about;
    // Looked up before the scope is cleared below, which would lose the id.
    if (askScopeID_)
        about = ContextLibrary::shared().record(*askScopeID_);
    if (askScopeID_) {
        askScopeID_.reset();
        emit askScopeIDChanged();
    }
    if (!askBackend) {
        showError(QStringLiteral("Ask isn't available yet."));
        return;
    }
    QPointer<AppModel> self(this);
    askThreadID_ = askBackend->ask(
        question, std::nullopt, session_.get(), about, AskScope::library(), std::nullopt,
        [self](const AskAnswer &answer) {
            // An answer that arrives after the pill has left asking is not shown.
            if (self && self->mode_.kind == PillMode::Kind::asking)
                self->setMode(PillMode::answerMode(answer), 30, InboxItem::answerItem(answer));
        },
        [self](const QString &error) {
            if (!self)
                return;
            if (self->hooks.pillResignKey)
                self->hooks.pillResignKey();
            self->showError(error);
        });
}
