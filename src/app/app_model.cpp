/*
 * Joins the pill, navigation, engine runs, asking and recording into one model and passes their
 * change signals on as its own. The constructor also plugs callbacks into the shared library state
 * and the voice asking host, through which they read and change this model. The destructor takes
 * these out again, so such a model must be gone before its successor is built.
 */
#include "app/app_model.h"

#include "ui/ask/ask_dictation.h"

namespace {

std::unique_ptr<AppModel> &sharedSlot()
{
    static std::unique_ptr<AppModel> slot;
    return slot;
}

// The pill pages whose field voice asking writes into and sends from.
bool asksByVoice(const PillMode &mode)
{
    return mode.kind == PillMode::Kind::ask || mode.kind == PillMode::Kind::home;
}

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
    // The old model goes before the new one is made. Assigning straight over it would build the
    // new one first, and the old destructor would then clear the callbacks just set. Without a
    // scheduler the slot stays empty until shared() fills it with a QtScheduler.
    slot.reset();
    if (scheduler)
        slot = std::make_unique<AppModel>(std::move(scheduler));
}

// The other parts need the recording session, while recording_ itself takes several of them by
// reference. The lambdas break that circle by asking at call time, so they must not run before
// recording_ is built.
AppModel::AppModel(std::unique_ptr<Scheduler> scheduler, QObject *parent)
    : QObject(parent)
    , scheduler_(std::move(scheduler))
    , pill_(*scheduler_, hooks, [this] { return recording_.session() != nullptr; })
    , navigation_(pill_, hooks)
    , runs_(pill_, navigation_, hooks, [this] { return recording_.session() != nullptr; })
    , asking_(pill_, navigation_, runs_, hooks, [this] { return recording_.session(); })
    , recording_(pill_, navigation_, runs_, hooks, *scheduler_)
{
    connect(&pill_, &PillState::modeChanged, this, &AppModel::modeChanged);
    // Voice asking lives only as long as the page it writes into: leaving
    // the Ask band or the home page any way closes the microphone.
    connect(&pill_, &PillState::modeChanged, this, [this] {
        // Moving between the Ask band and the home page keeps the microphone open, as both pass
        // asksByVoice().
        if (AskDictation *voice = AskDictation::existing(); voice && !asksByVoice(pill_.mode()))
            voice->stop();
    });
    connect(&pill_, &PillState::inboxChanged, this, &AppModel::inboxChanged);
    connect(&navigation_, &Navigation::selectionChanged, this, &AppModel::selectionChanged);
    connect(&navigation_, &Navigation::selectedVoiceIDChanged, this, &AppModel::selectedVoiceIDChanged);
    connect(&runs_, &EngineRuns::runsChanged, this, &AppModel::runsChanged);
    connect(&runs_, &EngineRuns::revisionChanged, this, &AppModel::revisionChanged);
    connect(&asking_, &Asking::askDraftChanged, this, &AppModel::askDraftChanged);
    connect(&asking_, &Asking::askScopeIDChanged, this, &AppModel::askScopeIDChanged);
    connect(&recording_, &RecordingControl::sessionChanged, this, &AppModel::sessionChanged);
    connect(&recording_, &RecordingControl::finishingCaptureIDChanged, this, &AppModel::finishingCaptureIDChanged);
    connect(&recording_, &RecordingControl::noteSurfaceChanged, this, &AppModel::noteSurfaceChanged);
    connect(&recording_, &RecordingControl::showConsentHintChanged, this, &AppModel::showConsentHintChanged);
    // The Library window's history moves this model's selection.
    auto &library = LibraryState::shared();
    library.selection = [this] { return navigation_.selection(); };
    library.select = [this](const std::optional<SidebarItem> &item) { navigation_.setSelection(item); };

    // Voice asking writes into this model's draft and sends through it.
    auto &voice = AskDictation::shared().host;
    // The host only borrows the scheduler, which this model owns; the destructor resets the host
    // before the scheduler is freed.
    voice.scheduler = scheduler_.get();
    voice.draft = [this] { return asking_.askDraft(); };
    voice.setDraft = [this](const QString &text) { asking_.setAskDraft(text); };
    voice.pillAsks = [this] { return asksByVoice(pill_.mode()); };
    voice.showError = [this](const QString &text) { pill_.showError(text); };
    voice.submit = [this] { asking_.submitAsk(); };
    // Looked up on each call, so the service may be set later; while unset it counts as inactive.
    voice.dictationActive = [this] { return services.dictationActive && services.dictationActive(); };
}

AppModel::~AppModel()
{
    auto &library = LibraryState::shared();
    library.selection = nullptr;
    library.select = nullptr;
    // The voice is stopped while its callbacks are still in place and this model's parts still
    // exist, since members are destroyed only after this body. Only then is the host emptied,
    // leaving no callback that points to a dead model.
    if (AskDictation *voice = AskDictation::existing()) {
        voice->stop();
        voice->host = {};
    }
}
