/*
 * Acts on what the user picks from the pill's offers: a meeting to join, an idea or answer to turn
 * into content, a promise to tick off or put off. An accepted offer leaves the inbox under its id,
 * then starts a capture or hands one to an engine. Lists of ideas and promises are offered again
 * without the entry just dealt with.
 */
#include "app/app_model.h"

#include "library/app_log.h"
#include "library/context_library.h"
#include "memory/memory_store.h"

// Meetings, ideas and promises offered in the pill.

void AppModel::presentMeeting(const MeetingOffer &offer)
{
    // An offer with a brief outlives its 45 seconds as a prep item; one without a brief lapses,
    // and is not shown at all when the pill is busy.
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

void AppModel::joinMeeting(const MeetingOffer &offer)
{
    if (offer.briefID)
        removeFromInbox(QStringLiteral("prep-") + *offer.briefID);
    if (offer.event.link && hooks.openUrl)
        hooks.openUrl(*offer.event.link);
    setMode(PillMode::idle());
    // A capture that is already running is kept: the link still opens, but no second capture
    // starts.
    if (!session_)
        startCapture(CaptureKind::meeting, CaptureIntent::meeting, offer.event, NoteSurface::beside);
}

void AppModel::startCaptureFromPrep(const CaptureRecord &brief)
{
    if (session_)
        return;
    PrepEvent event;
    // The event is rebuilt from the brief. Without a calendar event the brief's own id stands in,
    // and a missing end becomes the start, giving an event of zero length.
    event.id = brief.meta.eventID.value_or(brief.id());
    event.title = brief.meta.title;
    // "Prep · Budget" becomes "Budget", so the new capture is not titled as a brief.
    event.title.remove(QStringLiteral("Prep · "));
    event.start = brief.meta.startedAt;
    event.end = brief.meta.endedAt.value_or(brief.meta.startedAt);
    for (const QString &name : brief.meta.attendees.value_or(QStringList{}))
        event.attendees.append(PrepEvent::Attendee{name, QString()});
    // The link is looked up among the upcoming events by id; if the event is no longer listed, the
    // capture starts without a link.
    if (brief.meta.eventID && services.upcomingEvents) {
        for (const PrepEvent &upcoming : services.upcomingEvents()) {
            if (upcoming.id == *brief.meta.eventID) {
                event.link = upcoming.link;
                break;
            }
        }
    }
    startCapture(CaptureKind::meeting, CaptureIntent::meeting, event, NoteSurface::beside);
}

void AppModel::makeIdea(const DailyIdea &idea, const QList<DailyIdea> &ideas)
{
    auto &library = ContextLibrary::shared();
    std::optional<Engine> engine = library.engine(QStringLiteral("content"));
    if (!engine && !library.engines().isEmpty())
        engine = library.engines().first();
    // Returning before the inbox is touched keeps the ideas on offer when there is no engine.
    if (!engine)
        return;
    removeFromInbox(QStringLiteral("ideas"));
    QList<DailyIdea> others;
    for (const auto &i : ideas) {
        // With three ideas shown and one made, the other two go back as a single ideas item.
        if (!(i == idea))
            others.append(i);
    }
    if (!others.isEmpty())
        addToInbox(InboxItem::ideasItem(others));
    handOff(*engine, idea.capture, idea.hook + QStringLiteral(" — ") + idea.angle, false);
}

void AppModel::makeContent(const AskAnswer &answer)
{
    QStringList captures;
    for (const auto &source : answer.sources) {
        if (source.item.kind == SidebarItem::Kind::capture)
            captures << source.item.id;
    }
    // An answer needs at least one capture among its sources, and the first of them is the one
    // handed off.
    if (captures.isEmpty())
        return;
    std::optional<Engine> engine;
    for (const Engine &e : ContextLibrary::shared().engines()) {
        if (e.id == QStringLiteral("content")) {
            engine = e;
            break;
        }
    }
    // Unlike makeIdea(), no other engine stands in for "content".
    if (!engine)
        return;
    removeFromInbox(InboxItem::answerItem(answer).id());
    if (hooks.pillResignKey)
        hooks.pillResignKey();
    handOff(*engine, captures.first(), answer.question + QStringLiteral(" — ") + answer.text, false);
}

void AppModel::afterPromiseList(const QString &id, const QStringList &shown, bool completed)
{
    removeFromInbox(QStringLiteral("promises"));
    QStringList remaining = shown;
    remaining.removeAll(id);
    if (!remaining.isEmpty())
        setMode(PillMode::promisesMode(remaining), 30, InboxItem::promisesItem(remaining));
    else if (completed)
        showNotice(QStringLiteral("Nice. Nothing else due."));
    else
        setMode(restingMode());
}

void AppModel::completePromise(const QString &id, const QStringList &shown)
{
    MemoryStore::shared().setPromise(id, true);
    afterPromiseList(id, shown, true);
}

void AppModel::completeLater(const QString &id, const QStringList &shown)
{
    // Nothing is written to MemoryStore here; the promise is just left out of the list now on
    // show.
    afterPromiseList(id, shown, false);
}
