#include "app/app_model.h"

#include "library/context_library.h"
#include "library/settings.h"

namespace {

std::unique_ptr<AppModel> &sharedSlot()
{
    static std::unique_ptr<AppModel> slot;
    return slot;
}

constexpr double kNoticeSeconds = 4;
constexpr double kErrorSeconds = 10;
constexpr double kHoverRecheck = 0.4;

template<typename F>
void call(const F &fn, auto &&...args)
{
    if (fn)
        fn(std::forward<decltype(args)>(args)...);
}

// The model's engine runs as the hand-off pages see them.
class ModelRuns : public HandoffRuns
{
public:
    explicit ModelRuns(AppModel &model)
        : HandoffRuns(&model)
        , model_(model)
    {
        connect(&model, &AppModel::runsChanged, this, &HandoffRuns::runsChanged);
        connect(&model, &AppModel::revisionChanged, this, &HandoffRuns::revisionChanged);
    }
    const QHash<QString, EngineRunState> &runs() const override { return model_.runs(); }
    void handOff(const Engine &engine, const QString &captureID) override
    {
        model_.handOff(engine, captureID, std::nullopt, false);
    }

private:
    AppModel &model_;
};

} // namespace

AppModel &AppModel::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<AppModel>(std::make_unique<QtScheduler>());
    return *slot;
}

void AppModel::resetShared(std::unique_ptr<Scheduler> scheduler)
{
    auto &slot = sharedSlot();
    slot.reset();
    if (scheduler)
        slot = std::make_unique<AppModel>(std::move(scheduler));
}

AppModel::AppModel(std::unique_ptr<Scheduler> scheduler, QObject *parent)
    : QObject(parent)
    , scheduler_(std::move(scheduler))
    , handoffRuns_(new ModelRuns(*this))
{
    const QVariant stored = Settings::shared().value(QStringLiteral("selectedVoiceID"));
    if (stored.isValid() && !stored.isNull())
        selectedVoiceID_ = stored.toString();
}

AppModel::~AppModel() = default;

// --- State ---------------------------------------------------------------------

void AppModel::setSelection(const std::optional<SidebarItem> &item)
{
    if (selection_ == item)
        return;
    selection_ = item;
    emit selectionChanged();
}

void AppModel::setSelectedVoiceID(const std::optional<QString> &id)
{
    // Every assignment writes the setting back, also an equal one.
    if (id)
        Settings::shared().setValue(QStringLiteral("selectedVoiceID"), *id);
    else
        Settings::shared().remove(QStringLiteral("selectedVoiceID"));
    if (selectedVoiceID_ == id)
        return;
    selectedVoiceID_ = id;
    emit selectedVoiceIDChanged();
}

std::optional<Voice> AppModel::selectedVoice() const
{
    const auto &voices = ContextLibrary::shared().voices();
    for (const Voice &v : voices) {
        if (selectedVoiceID_ && v.id == *selectedVoiceID_)
            return v;
    }
    if (voices.isEmpty())
        return std::nullopt;
    return voices.first();
}

void AppModel::bumpRevision()
{
    ++revision_;
    emit revisionChanged();
}

void AppModel::setAskDraft(const QString &text)
{
    if (askDraft_ == text)
        return;
    askDraft_ = text;
    emit askDraftChanged();
}

PillMode AppModel::restingMode() const
{
    return session_ ? PillMode::recording() : PillMode::idle();
}

QString AppModel::enhanceEngineID() const
{
    if (const auto engine = ContextLibrary::shared().enhanceEngine())
        return engine->id;
    return QStringLiteral("notes");
}

// --- Mode changes and the inbox -----------------------------------------------------

void AppModel::assignMode(const PillMode &mode)
{
    if (mode_ == mode)
        return;
    mode_ = mode;
    emit modeChanged();
}

void AppModel::setMode(const PillMode &mode, std::optional<double> collapseAfter, std::optional<InboxItem> expiresTo)
{
    if (collapseCall_) {
        scheduler_->cancel(collapseCall_);
        collapseCall_ = 0;
    }
    const quint64 generation = ++collapseGeneration_;
    assignMode(mode);
    if (!collapseAfter)
        return;
    collapseCall_ = scheduler_->after(*collapseAfter, [this, generation, expiresTo] {
        collapseCheck(generation, expiresTo);
    });
}

void AppModel::collapseCheck(quint64 generation, const std::optional<InboxItem> &expiresTo)
{
    if (generation != collapseGeneration_)
        return;
    collapseCall_ = 0;
    // Never collapse under the pointer: look again in 0.4 s steps.
    if (hooks.isPillHovering && hooks.isPillHovering()) {
        collapseCall_ = scheduler_->after(kHoverRecheck, [this, generation, expiresTo] {
            collapseCheck(generation, expiresTo);
        });
        return;
    }
    if (expiresTo)
        addToInbox(*expiresTo);
    assignMode(restingMode());
}

void AppModel::addToInbox(const InboxItem &item)
{
    const QString id = item.id();
    QList<InboxItem> next;
    next.append(item);
    for (const auto &existing : inbox_) {
        if (existing.id() != id)
            next.append(existing);
    }
    while (next.size() > 10)
        next.removeLast();
    if (next == inbox_)
        return;
    inbox_ = next;
    emit inboxChanged();
}

void AppModel::removeFromInbox(const QString &id)
{
    const auto removed = inbox_.removeIf([&](const InboxItem &i) { return i.id() == id; });
    if (removed)
        emit inboxChanged();
}

bool AppModel::isQuiet() const
{
    return !session_ && (mode_.kind == PillMode::Kind::idle || mode_.kind == PillMode::Kind::home);
}

void AppModel::announce(const PillMode &mode, double seconds, const InboxItem &item)
{
    if (isQuiet())
        setMode(mode, seconds, item);
    else
        addToInbox(item);
}

void AppModel::actionFinished(const QString &runID)
{
    announce(PillMode::action(runID), 10, InboxItem::action(runID));
}

void AppModel::presentIdeas(const QList<DailyIdea> &ideas)
{
    announce(PillMode::ideasMode(ideas), 30, InboxItem::ideasItem(ideas));
}

void AppModel::presentPromises(const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    announce(PillMode::promisesMode(ids), 30, InboxItem::promisesItem(ids));
}

void AppModel::commandStarted(const QString &app)
{
    call(hooks.pillResignKey);
    setMode(PillMode::message(QStringLiteral("Working in ") + app
                                  + QStringLiteral(". Corvalint Bar will tell you when it's done."),
                              false),
            kNoticeSeconds);
}

void AppModel::commandDone(const AskAnswer &answer)
{
    call(hooks.pillResignKey);
    setMode(PillMode::answerMode(answer), 8);
}

void AppModel::showNotice(const QString &text)
{
    setMode(PillMode::message(text, false), kNoticeSeconds);
}

void AppModel::showError(const QString &text)
{
    setMode(PillMode::message(text, true), kErrorSeconds);
}

// --- Navigation ------------------------------------------------------------------

void AppModel::navigate(const SidebarItem &item, LibraryTab tab, std::optional<double> focus)
{
    auto &state = LibraryState::shared();
    state.showResults = false;
    setSelection(item);
    state.tab = tab;
    if (item.kind == SidebarItem::Kind::capture && focus)
        state.focus = TranscriptFocus{item.id, *focus};
    state.notify();
    call(hooks.showLibraryWindow);
}

void AppModel::openLibrary()
{
    if (!selection_)
        setSelection(SidebarItem::page(SidebarItem::Kind::today));
    call(hooks.showLibraryWindow);
    setMode(restingMode());
}

void AppModel::openHome()
{
    setAskDraft(QString());
    if (askScopeID_) {
        askScopeID_.reset();
        emit askScopeIDChanged();
    }
    setMode(PillMode::home());
    call(hooks.pillBecomeKey);
}

void AppModel::dismissPill()
{
    call(hooks.pillResignKey);
    setMode(restingMode());
}

void AppModel::openNotes(const QString &captureID, std::optional<MeetingNotesTab> tab)
{
    const QString enhance = enhanceEngineID();
    const auto removed = inbox_.removeIf([&](const InboxItem &i) {
        return i.kind == InboxItem::Kind::result && i.engineID == enhance && i.captureID == captureID;
    });
    if (removed)
        emit inboxChanged();
    if (!tab) {
        tab = MeetingNotesTab::mine;
        if (const auto record = ContextLibrary::shared().record(captureID)) {
            if (ContextLibrary::shared().handoffs(*record).contains(enhance))
                tab = MeetingNotesTab::enhanced;
        }
    }
    call(hooks.showNotes, captureID, *tab, true);
    if (mode_.kind == PillMode::Kind::done)
        setMode(restingMode());
}

void AppModel::openResult(const QString &captureID, const std::optional<QString> &engineID)
{
    if (engineID && *engineID == enhanceEngineID()) {
        openNotes(captureID, MeetingNotesTab::enhanced);
        return;
    }
    const auto removed = inbox_.removeIf(
        [&](const InboxItem &i) { return i.kind == InboxItem::Kind::result && i.captureID == captureID; });
    if (removed)
        emit inboxChanged();
    navigate(SidebarItem::capture(captureID), LibraryTab::handoffs);
    setMode(restingMode());
}

void AppModel::openPrep(const QString &captureID)
{
    removeFromInbox(QStringLiteral("prep-") + captureID);
    navigate(SidebarItem::capture(captureID), LibraryTab::transcript);
    setMode(restingMode());
}

void AppModel::openRun(const QString &runID)
{
    removeFromInbox(QStringLiteral("action-") + runID);
    LibraryState::shared().openRun = runID;
    LibraryState::shared().notify();
    call(hooks.showLibraryWindow);
    setMode(restingMode());
}

void AppModel::openRunResult(const QString &runID)
{
    removeFromInbox(QStringLiteral("action-") + runID);
    call(hooks.openRunResult, runID);
    setMode(restingMode());
}

void AppModel::openThread(const std::optional<QString> &threadID)
{
    call(hooks.pillResignKey);
    call(hooks.stopAskDictation);
    LibraryState::shared().askThread = threadID;
    navigate(SidebarItem::page(SidebarItem::Kind::ask), LibraryTab::transcript);
    if (mode_.kind == PillMode::Kind::answer)
        setMode(restingMode());
}

void AppModel::openPromises()
{
    removeFromInbox(QStringLiteral("promises"));
    navigate(SidebarItem::page(SidebarItem::Kind::today), LibraryTab::transcript);
    setMode(restingMode());
}

void AppModel::openInboxItem(const InboxItem &item)
{
    removeFromInbox(item.id());
    switch (item.kind) {
    case InboxItem::Kind::handoff:
        setMode(PillMode::choose(item.captureID), 12, item);
        break;
    case InboxItem::Kind::result:
        openResult(item.captureID, item.engineID);
        break;
    case InboxItem::Kind::answer:
        setMode(PillMode::answerMode(item.answer), 30, item);
        break;
    case InboxItem::Kind::prep:
        openPrep(item.captureID);
        break;
    case InboxItem::Kind::ideas:
        setMode(PillMode::ideasMode(item.ideas), 30, item);
        break;
    case InboxItem::Kind::promises:
        setMode(PillMode::promisesMode(item.promiseIDs), 30, item);
        break;
    case InboxItem::Kind::action:
        setMode(PillMode::action(item.runID), 20, item);
        break;
    }
}
