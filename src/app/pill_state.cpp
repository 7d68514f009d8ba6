/*
 * Keeps the pill's mode and inbox consistent over time. Modes are shown through setMode(), which
 * drops the collapse still pending and may schedule a new one; collapseCheck() later waits for the
 * pointer to leave, files the item and goes to rest. announce() lets unasked news take the pill
 * just when it is quiet. Notices, errors and user actions call setMode() directly, and an item
 * waiting to be filed by the mode they replace is then not kept.
 */
#include "app/pill_state.h"

#include "library/app_log.h"
#include "memory/memory_store.h"

namespace {

constexpr double kNoticeSeconds = 4;
constexpr double kErrorSeconds = 10;
constexpr double kHoverRecheck = 0.4;
constexpr qsizetype kInboxSize = 10;

} // namespace

PillState::PillState(Scheduler &scheduler, const ShellHooks &hooks, std::function<bool()> recording, QObject *parent)
    : QObject(parent)
    , scheduler_(scheduler)
    , hooks_(hooks)
    , recording_(std::move(recording))
{
}

PillMode PillState::restingMode() const
{
    // Asked anew at each call, so the answer follows the recording as it is now.
    return recording_() ? PillMode::recording() : PillMode::idle();
}

bool PillState::isQuiet() const
{
    // The home page counts as quiet, so an announcement may replace it; during a recording the
    // news goes to the inbox.
    return !recording_() && (mode_.kind == PillMode::Kind::idle || mode_.kind == PillMode::Kind::home);
}

void PillState::assignMode(const PillMode &mode)
{
    // An equal mode emits nothing, yet setMode() has already dropped the old timer, so showing the
    // same notice again gives it its full time anew.
    if (mode_ == mode)
        return;
    mode_ = mode;
    emit modeChanged();
}

void PillState::setMode(const PillMode &mode, std::optional<double> collapseAfter, std::optional<InboxItem> expiresTo)
{
    if (collapseCall_) {
        scheduler_.cancel(collapseCall_);
        collapseCall_ = 0;
    }
    // Raised even when no collapse follows. If a call made for generation 4 still arrives after
    // this line made it 5, collapseCheck() ignores it.
    const quint64 generation = ++collapseGeneration_;
    assignMode(mode);
    if (!collapseAfter)
        return;
    collapseCall_ = scheduler_.after(*collapseAfter, [this, generation, expiresTo] {
        collapseCheck(generation, expiresTo);
    });
}

void PillState::collapseCheck(quint64 generation, const std::optional<InboxItem> &expiresTo)
{
    if (generation != collapseGeneration_)
        return;
    collapseCall_ = 0;
    // Never collapse under the pointer: look again in 0.4 s steps.
    if (hooks_.isPillHovering && hooks_.isPillHovering()) {
        // The same generation is passed on, so a new mode also ends the rechecks. With the pointer
        // on a 10 s error until second 11, the looks come at 10, 10.4, 10.8 and 11.2, and the last
        // one closes it.
        collapseCall_ = scheduler_.after(kHoverRecheck, [this, generation, expiresTo] {
            collapseCheck(generation, expiresTo);
        });
        return;
    }
    // Filed before the mode changes, so listeners to modeChanged already find the item in the
    // inbox.
    if (expiresTo)
        addToInbox(*expiresTo);
    assignMode(restingMode());
}

void PillState::addToInbox(const InboxItem &item)
{
    const QString id = item.id();
    QList<InboxItem> next;
    next.append(item);
    // An item with the same id is replaced and moves to the front: adding b to a, b, c gives b, a,
    // c. An eleventh item pushes out the oldest.
    for (const auto &existing : inbox_) {
        if (existing.id() != id)
            next.append(existing);
    }
    while (next.size() > kInboxSize)
        next.removeLast();
    if (next == inbox_)
        return;
    inbox_ = next;
    emit inboxChanged();
}

void PillState::removeFromInbox(const QString &id)
{
    removeFromInboxIf([&](const InboxItem &i) { return i.id() == id; });
}

void PillState::removeFromInboxIf(const std::function<bool(const InboxItem &)> &pick)
{
    // removeIf returns how many items went, so no signal is sent when nothing matched.
    if (inbox_.removeIf(pick))
        emit inboxChanged();
}

void PillState::announce(const PillMode &mode, double seconds, const InboxItem &item)
{
    if (isQuiet())
        setMode(mode, seconds, item);
    else
        addToInbox(item);
}

void PillState::actionFinished(const QString &runID)
{
    announce(PillMode::action(runID), 10, InboxItem::action(runID));
}

void PillState::presentMeeting(const MeetingOffer &offer)
{
    if (isQuiet()) {
        std::optional<InboxItem> expires;
        if (offer.briefID)
            expires = InboxItem::prep(*offer.briefID, offer.event.title, offer.event.start);
        setMode(PillMode::meetingMode(offer), 45, expires);
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("prep"),
                      QStringLiteral("offering '") + offer.event.title + QStringLiteral("' in the pill")
                          + (offer.briefID ? QStringLiteral(" with brief ") + *offer.briefID : QString()));
    } else if (offer.briefID) {
        addToInbox(InboxItem::prep(*offer.briefID, offer.event.title, offer.event.start));
    }
}

void PillState::presentIdeas(const QList<DailyIdea> &ideas)
{
    announce(PillMode::ideasMode(ideas), 30, InboxItem::ideasItem(ideas));
}

void PillState::presentPromises(const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    announce(PillMode::promisesMode(ids), 30, InboxItem::promisesItem(ids));
}

void PillState::afterPromiseList(const QString &id, const QStringList &shown, bool completed)
{
    removeFromInbox(QStringLiteral("promises"));
    QStringList remaining = shown;
    remaining.removeAll(id);
    // The shorter list is also what gets filed if the 30 seconds run out, so promises already
    // dealt with do not come back with it.
    if (!remaining.isEmpty())
        setMode(PillMode::promisesMode(remaining), 30, InboxItem::promisesItem(remaining));
    else if (completed)
        showNotice(QStringLiteral("Nice. Nothing else due."));
    else
        rest();
}

void PillState::completePromise(const QString &id, const QStringList &shown)
{
    MemoryStore::shared().setPromise(id, true);
    afterPromiseList(id, shown, true);
}

void PillState::completeLater(const QString &id, const QStringList &shown)
{
    afterPromiseList(id, shown, false);
}

void PillState::commandStarted(const QString &app)
{
    ShellHooks::call(hooks_.pillResignKey);
    setMode(PillMode::message(QStringLiteral("Working in ") + app
                                  + QStringLiteral(". Corvalint Bar will tell you when it's done."),
                              false),
            kNoticeSeconds);
}

void PillState::commandDone(const AskAnswer &answer)
{
    ShellHooks::call(hooks_.pillResignKey);
    // No expiresTo is given, so this answer is not filed in the inbox when its 8 seconds are over.
    setMode(PillMode::answerMode(answer), 8);
}

void PillState::showNotice(const QString &text)
{
    setMode(PillMode::message(text, false), kNoticeSeconds);
}

void PillState::showError(const QString &text)
{
    setMode(PillMode::message(text, true), kErrorSeconds);
}

void PillState::dismiss()
{
    ShellHooks::call(hooks_.pillResignKey);
    // rest() goes through setMode(), which cancels the pending collapse, so an offer the user
    // dismisses is not filed in the inbox afterwards.
    rest();
}
