/*
 * Drives a compact ask box tied to one scope and the conversation panel above it. Typed text and
 * engines, picked from the chips or the slash list, end in AskService::ask, except hand-offs on a
 * capture; the thread id it returns is kept in threadID_. The draft and the slash list live in
 * AskBoxEngines, while chats, pending questions and titles are looked up in the shared AskService
 * by that id when read. Whether the panel shows is held apart from the id in open_, so closing it
 * does not lose the thread.
 */
#include "ui/ask/ask_dock.h"

#include "library/context_library.h"
#include "library/text_utils.h"
#include "ui/core/ask_service.h"
#include "ui/ask/ask_views.h"
#include "ui/core/library_state.h"
#include "ui/kit/newest_result.h"

AskDockModel::AskDockModel(QObject *parent) : QObject(parent), engines_(new AskBoxEngines(this))
{
    connect(engines_, &AskBoxEngines::draftChanged, this, &AskDockModel::draftChanged);
    // The row, the trailing item and the library placeholder depend on the draft but notify
    // through changed, so a draft change has to raise both signals.
    connect(engines_, &AskBoxEngines::draftChanged, this, &AskDockModel::changed);
    connect(engines_, &AskBoxEngines::listsChanged, this, &AskDockModel::changed);
    connect(&AskService::shared(), &AskService::changed, this, &AskDockModel::changed);
    connect(&AskService::shared(), &AskService::changed, this, &AskDockModel::refreshEarlierChats);
    AskService::shared().follow(this);  // its earlier chats
    // The connection above reports later changes only, so the first list is asked for by hand.
    refreshEarlierChats();
    // liveLabel() compares the scope with the recording, so a recording that starts or ends can
    // move the chip limit between 4 and 3.
    connect(&EnginePickers::shared(), &EnginePickers::recordingIDChanged, this, &AskDockModel::changed);
}

void AskDockModel::setScopeToken(const QString &token)
{
    // A token that cannot be parsed falls back to the library scope.
    const AskScope scope = AskScope::fromToken(token).value_or(AskScope::library());
    // The constructor gives engines_ no token, so scope_ may already match while engines_ does
    // not; both must agree before the call can be skipped.
    if (scope == scope_ && engines_->scopeToken() == scope.token())
        return;
    scope_ = scope;
    engines_->setScopeToken(scope.token());
    refreshEarlierChats();
    emit changed();
}

void AskDockModel::setDraft(const QString &draft)
{
    engines_->setDraft(draft);
}

void AskDockModel::setHover(bool hover)
{
    if (hover == hover_)
        return;
    hover_ = hover;
    emit changed();
}

bool AskDockModel::busy() const
{
    return !threadID_.isEmpty() && AskService::shared().pending().contains(threadID_);
}

QList<Engine> AskDockModel::chipEngines() const
{
    return showsChips_ ? engines_->chipList() : QList<Engine>();
}

bool AskDockModel::liveLabel() const
{
    return scope_.kind == AskScope::Kind::capture
           && scope_.suggestPlace(EnginePickers::shared().recordingID()) == QLatin1String("live");
}

QVariantList AskDockModel::chips() const
{
    QVariantList out;
    // The live label takes the room of one chip: of five engines, a capture being recorded shows
    // the first three and another scope the first four.
    const int limit = liveLabel() ? 3 : 4;
    for (const Engine &engine : chipEngines()) {
        if (out.size() == limit)
            break;
        out << EnginePickers::entry(engine);
    }
    return out;
}

bool AskDockModel::showsRow() const
{
    // Without chip engines there is no row, whatever the other conditions say.
    if (chipEngines().isEmpty())
        return false;
    return scope_.kind == AskScope::Kind::capture || expanded_ || hover_ || open_ || !draft().isEmpty();
}

QString AskDockModel::placeholder() const
{
    switch (scope_.kind) {
    case AskScope::Kind::person:
    case AskScope::Kind::company:
    case AskScope::Kind::project:
        return QStringLiteral("Ask about ") + scope_.title().value_or(QStringLiteral("this")) + QStringLiteral(", or type /");
    case AskScope::Kind::library:
        return showsRow() ? QStringLiteral("Ask anything, or type /") : QStringLiteral("Ask anything");
    case AskScope::Kind::capture: break;
    }
    const auto record = ContextLibrary::shared().record(scope_.id);
    // A record that cannot be found is worded as a meeting too, so the meeting case in the switch
    // below adds no noun.
    if (!record || record->meta.kind == CaptureKind::meeting)
        return QStringLiteral("Ask about this meeting, or type /");
    QString noun;
    switch (record->meta.kind) {
    case CaptureKind::thought: noun = QStringLiteral("note"); break;
    case CaptureKind::screenshot: noun = QStringLiteral("screenshot"); break;
    case CaptureKind::selection: noun = QStringLiteral("selection"); break;
    case CaptureKind::clipboard: noun = QStringLiteral("clipping"); break;
    case CaptureKind::prep: noun = QStringLiteral("brief"); break;
    case CaptureKind::session: noun = QStringLiteral("Claude Code log"); break;
    case CaptureKind::meeting: break;
    }
    return QStringLiteral("Ask about this ") + noun + QStringLiteral(", or type /");
}

QString AskDockModel::trailing() const
{
    if (busy())
        return QStringLiteral("spinner");
    // A draft of blanks alone ends with nothing: it is empty once trimmed, so there is no "send",
    // yet not empty as typed, so there is no "chip".
    if (!TextUtils::trimSpacesAndTabs(draft()).isEmpty())
        return QStringLiteral("send");
    if (!showsRow() && draft().isEmpty() && !chipEngines().isEmpty())
        return QStringLiteral("chip");
    return {};
}

bool AskDockModel::sendEnabled() const
{
    // Blocks a slash draft that matches no engine. An empty plain draft still counts as enabled;
    // submit() is what drops it.
    return !(slashMode() && engines_->slashList().isEmpty());
}

QString AskDockModel::sendHelp() const
{
    return slashMode() ? QStringLiteral("Run the engine (Return)") : QStringLiteral("Ask (Return)");
}

QString AskDockModel::panelTitle() const
{
    if (const auto thread = AskService::shared().thread(threadID_))
        return thread->title;
    const QString pending = AskService::shared().pending().value(threadID_);
    return pending.isEmpty() ? QStringLiteral("Chat") : pending;
}

// Works on its arguments alone, so it can run on a worker. It keeps the first 12 matches in list
// order, so the caller's list must come newest first; a thread without a scope matches every
// scope.
QVariantList AskDockModel::earlierChatsOf(const QList<AskThread> &threads, const AskScope &scope)
{
    QVariantList out;
    for (const AskThread &t : threads) {
        if (t.scope && *t.scope != scope)
            continue;
        out << QVariantMap{{"id", t.id}, {"title", t.title}};
        if (out.size() == 12)
            break;
    }
    return out;
}

void AskDockModel::refreshEarlierChats()
{
    // The work holds copies of the threads and the scope and so reads neither this object nor the
    // service while it runs.
    keepNewest(
        this, earlierGeneration_, earlierChats_,
        [threads = AskService::shared().threads(), scope = scope_] { return earlierChatsOf(threads, scope); },
        [this] { emit changed(); });
}

void AskDockModel::send(const QString &text)
{
    if (busy())
        return;
    setDraft(QString());
    // The thread is continued only while the panel is open. After close() the id is still held,
    // but the next question goes out without it.
    const std::optional<QString> in = open_ && !threadID_.isEmpty() ? std::optional(threadID_) : std::nullopt;
    threadID_ = AskService::shared().ask(text, in, AskViews::shared().session(), std::nullopt, scope_, std::nullopt);
    open_ = true;
    emit changed();
}

void AskDockModel::run(const QString &engineID)
{
    if (const auto engine = ContextLibrary::shared().engine(engineID))
        run(*engine);
}

void AskDockModel::run(const Engine &engine)
{
    if (busy())
        return;
    setDraft(QString());
    std::optional<QString> in;
    if (open_) {
        // An engine joins the open thread only if that thread has no scope or the dock's own;
        // otherwise it is asked without a thread.
        if (const auto current = AskService::shared().thread(threadID_); current && (!current->scope || *current->scope == scope_))
            in = current->id;
    }
    // A hand-off returns before threadID_ and open_ are touched, so the panel keeps the
    // conversation it had.
    if (engine.result.kind == EngineResult::Kind::handoff && scope_.kind == AskScope::Kind::capture) {
        if (AskViews::shared().handOff)
            AskViews::shared().handOff(engine, scope_.id);
        emit blurField();
        LibraryState::shared().setTab(LibraryTab::handoffs);
        return;
    }
    // The engine's name stands in as the question text.
    threadID_ = AskService::shared().ask(engine.name, in, AskViews::shared().session(), std::nullopt, scope_, engine);
    open_ = true;
    emit changed();
}

void AskDockModel::submit()
{
    if (draft().trimmed().isEmpty())
        return;
    if (!slashMode()) {
        send(draft().trimmed());
        return;
    }
    // When nothing can be picked, the slash draft stays as typed.
    if (const auto engine = EnginePickers::pick(engines_->slashList(), engines_->highlighted()))
        run(*engine);
}

// False means the key was not used, because no slash list is active.
bool AskDockModel::arrow(int delta)
{
    if (!slashMode())
        return false;
    engines_->moveHighlight(delta);
    return true;
}

// With a plain draft and an open panel, the first Escape returns "close" and keeps the text; the
// second returns "blur" and empties it.
QString AskDockModel::escape()
{
    if (slashMode()) {
        setDraft(QString());
        return QStringLiteral("draft");
    }
    if (open_) {
        close();
        return QStringLiteral("close");
    }
    setDraft(QString());
    return QStringLiteral("blur");
}

void AskDockModel::newChat()
{
    // Only the dock lets go of the thread. A question still running there goes on, but busy()
    // turns false because the id is empty.
    threadID_.clear();
    open_ = false;
    emit changed();
}

void AskDockModel::close()
{
    if (!open_)
        return;
    // threadID_ stays, so busy() still reports a running question and openInAsk() still leads to
    // this chat.
    open_ = false;
    emit changed();
}

void AskDockModel::openInAsk()
{
    // Set before the page is opened, because a page built by that call reads its selection from
    // LibraryState in its constructor.
    LibraryState::shared().setAskThread(threadID_.isEmpty() ? std::nullopt : std::optional(threadID_));
    if (AskViews::shared().openSource)
        AskViews::shared().openSource(SidebarItem::page(SidebarItem::Kind::ask));
}

void AskDockModel::showThread(const QString &id)
{
    threadID_ = id;
    emit changed();
}

void AskDockModel::appear()
{
    if (AskService::shared().threads().isEmpty())
        AskService::shared().reloadInBackground();
}
