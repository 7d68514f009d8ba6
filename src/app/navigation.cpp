/*
 * Takes the user from the pill and its inbox to the Library window, the notes window or a mode of
 * the pill itself. Most open methods keep one order: drop the inbox item that led here, set the
 * shared LibraryState and the selection, call the shell hook that brings the window up, then let
 * the pill rest. That last step matters, because rest() also cancels a pending collapse that could
 * file the same item in the inbox again.
 */
#include "app/navigation.h"

#include "app/engine_runs.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "ui/ask/ask_dictation.h"

Navigation::Navigation(PillState &pill, const ShellHooks &hooks, QObject *parent)
    : QObject(parent)
    , pill_(pill)
    , hooks_(hooks)
{
    // Read straight into the field, not through the setter, so starting up writes no setting and
    // emits no signal.
    const QVariant stored = Settings::shared().value(QStringLiteral("selectedVoiceID"));
    if (stored.isValid() && !stored.isNull())
        selectedVoiceID_ = stored.toString();
}

void Navigation::setSelection(const std::optional<SidebarItem> &item)
{
    if (selection_ == item)
        return;
    selection_ = item;
    emit selectionChanged();
}

void Navigation::setSelectedVoiceID(const std::optional<QString> &id)
{
    // Every assignment writes the setting back, also an equal one.
    if (id)
        Settings::shared().setValue(QStringLiteral("selectedVoiceID"), *id);
    else
        Settings::shared().remove(QStringLiteral("selectedVoiceID"));
    // The setting is already written at this point; an equal id skips just the field and the
    // signal.
    if (selectedVoiceID_ == id)
        return;
    selectedVoiceID_ = id;
    emit selectedVoiceIDChanged();
}

std::optional<Voice> Navigation::selectedVoice() const
{
    const auto &voices = ContextLibrary::shared().voices();
    for (const Voice &v : voices) {
        // An id that matches no voice falls through to the first voice, while the stored id stays
        // as it was.
        if (selectedVoiceID_ && v.id == *selectedVoiceID_)
            return v;
    }
    if (voices.isEmpty())
        return std::nullopt;
    return voices.first();
}

void Navigation::navigate(const SidebarItem &item, LibraryTab tab, std::optional<double> focus)
{
    auto &state = LibraryState::shared();
    // The state is set before the hook is called, so the window is already on the new place when
    // it is asked to show.
    state.setShowResults(false);
    setSelection(item);
    state.setTab(tab);
    if (item.kind == SidebarItem::Kind::capture && focus)
        state.setFocus(TranscriptFocus{item.id, *focus});
    ShellHooks::call(hooks_.showLibraryWindow);
}

void Navigation::openLibrary()
{
    // An earlier selection is kept; Today is chosen just when nothing is selected yet.
    if (!selection_)
        setSelection(SidebarItem::page(SidebarItem::Kind::today));
    ShellHooks::call(hooks_.showLibraryWindow);
    pill_.rest();
}

void Navigation::openNotes(const QString &captureID, std::optional<MeetingNotesTab> tab)
{
    const QString enhance = EngineRuns::enhanceEngineID();
    // Both engine and capture must match, so results of other engines for this capture stay in the
    // inbox.
    pill_.removeFromInboxIf([&](const InboxItem &i) {
        return i.kind == InboxItem::Kind::result && i.mode.engineID == enhance && i.mode.captureID == captureID;
    });
    // A capture that already has an enhanced handoff opens on that tab; without one, or without a
    // record, the user's own notes open.
    if (!tab) {
        tab = MeetingNotesTab::mine;
        if (const auto record = ContextLibrary::shared().record(captureID)) {
            if (ContextLibrary::shared().handoffs(*record).contains(enhance))
                tab = MeetingNotesTab::enhanced;
        }
    }
    ShellHooks::call(hooks_.showNotes, captureID, *tab, true);
    // Other modes, such as a running recording, stay on show while the notes open.
    if (pill_.mode().kind == PillMode::Kind::done)
        pill_.rest();
}

void Navigation::openResult(const QString &captureID, const std::optional<QString> &engineID)
{
    // Enhanced notes live in the notes window, and openNotes() removes their inbox item, hence the
    // return before the removal below.
    if (engineID && *engineID == EngineRuns::enhanceEngineID()) {
        openNotes(captureID, MeetingNotesTab::enhanced);
        return;
    }
    pill_.removeFromInboxIf(
        [&](const InboxItem &i) { return i.kind == InboxItem::Kind::result && i.mode.captureID == captureID; });
    navigate(SidebarItem::capture(captureID), LibraryTab::handoffs);
    pill_.rest();
}

void Navigation::openPrep(const QString &captureID)
{
    // The id is put together by hand here, so it must stay equal to what InboxItem::id() gives for
    // a prep item.
    pill_.removeFromInbox(QStringLiteral("prep-") + captureID);
    navigate(SidebarItem::capture(captureID), LibraryTab::transcript);
    pill_.rest();
}

void Navigation::openRun(const QString &runID)
{
    pill_.removeFromInbox(QStringLiteral("action-") + runID);
    LibraryState::shared().setOpenRun(runID);
    ShellHooks::call(hooks_.showLibraryWindow);
    pill_.rest();
}

void Navigation::openRunResult(const QString &runID)
{
    pill_.removeFromInbox(QStringLiteral("action-") + runID);
    ShellHooks::call(hooks_.openRunResult, runID);
    pill_.rest();
}

void Navigation::openThread(const std::optional<QString> &threadID)
{
    ShellHooks::call(hooks_.pillResignKey);
    AskDictation::shared().stop();
    LibraryState::shared().setAskThread(threadID);
    navigate(SidebarItem::page(SidebarItem::Kind::ask), LibraryTab::transcript);
    if (pill_.mode().kind == PillMode::Kind::answer)
        pill_.rest();
}

void Navigation::openPromises()
{
    pill_.removeFromInbox(QStringLiteral("promises"));
    navigate(SidebarItem::page(SidebarItem::Kind::today), LibraryTab::transcript);
    pill_.rest();
}

void Navigation::openInboxItem(const InboxItem &item)
{
    // Taken out first. The kinds that go back into the pill pass the item on as expiresTo, so a
    // handoff left alone for 12 seconds returns to the front of the inbox; result and prep items
    // open the Library or the notes and are not put back.
    pill_.removeFromInbox(item.id());
    switch (item.kind) {
    case InboxItem::Kind::handoff:
        pill_.setMode(item.mode, 12, item);
        break;
    case InboxItem::Kind::result:
        openResult(item.mode.captureID, item.mode.engineID);
        break;
    case InboxItem::Kind::answer:
        pill_.setMode(item.mode, 30, item);
        break;
    case InboxItem::Kind::prep:
        openPrep(item.mode.captureID);
        break;
    case InboxItem::Kind::ideas:
        pill_.setMode(item.mode, 30, item);
        break;
    case InboxItem::Kind::promises:
        pill_.setMode(item.mode, 30, item);
        break;
    case InboxItem::Kind::action:
        pill_.setMode(item.mode, 20, item);
        break;
    }
}
