/*
 * Turns a snapshot of the app's state into the rows of the pill's home page. HomeInputs::of takes
 * the snapshot, HomeEntries::all joins the rows of its four section builders, and each row's
 * buttons call back through HomeOps. Buttons hold copies of ids, items and ops, not references
 * into the inputs, so rows can outlive the snapshot they came from. Captures and briefs are looked
 * up through an index that HomeInputs builds on first need. inboxEntry serves two sections:
 * comingUp takes briefs from it, and waiting takes the rest.
 */
#include "app/home_entries.h"

#include "agents/action_links.h"
#include "agents/action_runner.h"
#include "app/app_model.h"
#include "assistants/meeting_prep.h"
#include "library/capture_index.h"
#include "library/context_library.h"
#include "library/memory_clock.h"
#include "library/meeting_link.h"
#include "memory/memory_store.h"
#include "recording/call_detector.h"
#include "ui/actions/run_looks.h"
#include "ui/kit/theme.h"

#include <QHash>
#include <QLocale>

namespace {

// The event limit covers agenda events only; briefs added from the inbox come on top. The waiting
// limit is shared by active runs and inbox items.
constexpr int kMaxEvents = 5;
constexpr int kMaxPromises = 3;
constexpr int kMaxWaiting = 3;
// Fifteen minutes: a meeting 899 seconds away can be joined, one 900 seconds away can't yet.
constexpr qint64 kJoinSeconds = 900;

const QString kHappeningNow = QStringLiteral("Happening now");
const QString kLaterToday = QStringLiteral("Later today");
const QString kTomorrow = QStringLiteral("Tomorrow");
const QString kPromisesDue = QStringLiteral("Promises due");
const QString kWaiting = QStringLiteral("Waiting for you");

template<typename F, typename... Args>
void call(const F &fn, Args &&...args)
{
    // Calling an empty std::function throws, so the buttons go through this check.
    if (fn)
        fn(std::forward<Args>(args)...);
}

QColor orange()
{
    return Theme::pillWarn();
}

QString shortTime(const QDateTime &moment)
{
    return QLocale().toString(moment.toLocalTime().time(), QLocale::ShortFormat);
}

// handoffExtras and inboxEntry both ask here, so they agree on which engine is the enhance one
// even when none is set.
QString enhanceID(const HomeInputs &in)
{
    return in.enhanceEngineID.value_or(QStringLiteral("notes"));
}


std::optional<ActionRun> runOf(const HomeInputs &in, const QString &id)
{
    for (const ActionRun &r : in.runs) {
        if (r.id == id)
            return r;
    }
    return std::nullopt;
}

std::optional<QString> briefOf(const HomeInputs &in, const PrepEvent &event)
{
    // Gives the id instead of the pointer, because the pointer leads into the captures list and
    // the buttons may be pressed after that list is gone.
    if (const CaptureRecord *brief = in.briefOf(event))
        return brief->id();
    return std::nullopt;
}

// Today's and tomorrow's events that have not ended, and any that started already.
QList<PrepEvent> keptEvents(const HomeInputs &in)
{
    const QDate today = in.now.toLocalTime().date();
    QList<PrepEvent> kept;
    for (const PrepEvent &e : in.agenda) {
        // The agenda is sorted by start, so stopping here keeps the earliest events. Only kept
        // events count towards the limit.
        if (kept.size() == kMaxEvents)
            break;
        const QDate day = e.start.toLocalTime().date();
        // The last test is for events that run past midnight: one from 23:30 to 00:30 seen at
        // 00:10 started yesterday, yet is still on. An event ending exactly now is out.
        if (e.end > in.now && (day == today || day == today.addDays(1) || e.start <= in.now))
            kept << e;
    }
    return kept;
}

HomeEntry eventEntry(const PrepEvent &e, const HomeInputs &in, const HomeOps &ops)
{
    // An event starting exactly now is no longer upcoming and goes under "Happening now".
    const bool upcoming = in.now < e.start;
    const QDate tomorrow = in.now.toLocalTime().date().addDays(1);
    HomeEntry entry;
    entry.id = QStringLiteral("event-") + e.key();
    entry.section = !upcoming ? kHappeningNow : e.start.toLocalTime().date() == tomorrow ? kTomorrow : kLaterToday;
    entry.tile = HomeTile::ofApp(AppIcons::forEvent(e), HomeTile::calendar());
    entry.title = e.title;
    entry.detail = HomeEntries::subtitle(e);
    entry.trailing = upcoming ? shortTime(e.start) : QStringLiteral("Now");
    const std::optional<QString> brief = briefOf(in, e);
    // secsTo is negative once the event has started, so a running meeting passes too. While
    // something is being recorded no join is offered, and a brief, if there is one, takes the main
    // button instead.
    if (in.now.secsTo(e.start) < kJoinSeconds && !in.recording) {
        entry.primary = e.link ? QStringLiteral("Join") : QStringLiteral("Take notes");
        const MeetingOffer offer{e, brief};
        entry.action = [ops, offer] { call(ops.joinMeeting, offer); };
        // The main button is taken by joining here, so the brief moves to the extras.
        if (brief)
            entry.extras << HomeExtra{QStringLiteral("Brief"), [ops, id = *brief] { call(ops.openPrep, id); }};
    } else if (brief) {
        // Too early to join. Without a brief, such an event has no button at all.
        entry.primary = QStringLiteral("Open brief");
        entry.action = [ops, id = *brief] { call(ops.openPrep, id); };
    }
    return entry;
}

HomeEntry runEntry(const ActionRun &run, const HomeOps &ops)
{
    HomeEntry entry;
    entry.id = QStringLiteral("run-") + run.id;
    entry.section = kWaiting;
    entry.tile = HomeTile::of(HomeTile::Glyph::spinner, HomeTile::other());
    entry.title = run.title();
    entry.detail = run.about;
    entry.primary = QStringLiteral("View");
    // Only the id is kept, so the button acts on the run as it stands when pressed, not on the
    // copy shown.
    entry.action = [ops, id = run.id] { call(ops.openRun, id); };
    entry.extras << HomeExtra{QStringLiteral("Stop"), [ops, id = run.id] { call(ops.stopRun, id); }};
    return entry;
}

// A run that is queued or going has no colour. The switch has no default, so compilers can warn
// about a status added later; the final return covers values outside the enum.
std::optional<QColor> runStatus(ActionRun::Status status)
{
    using S = ActionRun::Status;
    switch (status) {
    case S::queued:
    case S::running: return std::nullopt;
    case S::done: return Theme::ready();
    case S::unconfirmed:
    case S::stopped:
    case S::interrupted: return orange();
    case S::failed: return Theme::record();
    }
    return std::nullopt;
}

QString captureTitle(const HomeInputs &in, const QString &captureID)
{
    const CaptureRecord *record = in.capture(captureID);
    // A capture can be gone while an inbox item still names it; the row then gets a neutral title.
    return record ? record->meta.title : QStringLiteral("Note");
}

} // namespace

namespace HomeEntries {

std::optional<AppIcon::Source> captureIcon(const CaptureMeta &meta)
{
    switch (meta.kind) {
    case CaptureKind::meeting:
        if (const auto app = AppIcons::meeting(meta.callApp, meta.callAppBundleID))
            return app;
        return AppIcon::Source::app(meta.eventID ? QStringLiteral("Calendar") : QStringLiteral("Notes"));
    case CaptureKind::thought: return AppIcon::Source::app(QStringLiteral("Notes"));
    case CaptureKind::prep: return AppIcon::Source::app(QStringLiteral("Calendar"));
    default: return std::nullopt;
    }
}

QString subtitle(const PrepEvent &event)
{
    QStringList parts;
    const QStringList names = event.attendeeNames().mid(0, 2);
    if (!names.isEmpty())
        parts << names.join(QStringLiteral(", "));
    // Whole minutes, rounded down: 1800 seconds give "30 min", 1850 seconds as well.
    parts << QString::number(event.start.secsTo(event.end) / 60) + QStringLiteral(" min");
    if (event.link) {
        if (const auto app = MeetingLink::app(*event.link))
            parts << *app;
    }
    return parts.join(QStringLiteral(" · "));
}

QString readyLabel(const QString &engineName)
{
    QString name = engineName;
    if (name.startsWith(QLatin1String("Make ")))
        name = name.mid(5);
    // Tests what the first cut left, so this is not an either-or. Both prefixes include the space
    // and match case, which leaves a name such as "Makeover" whole.
    if (name.startsWith(QLatin1String("Write ")))
        name = name.mid(6);
    // The first character may only be touched if there is one, and "Make " alone leaves an empty
    // name.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name + QStringLiteral(" ready");
}

std::optional<QString> firstResult(const QString &captureID, const QList<InboxItem> &inbox)
{
    // The inbox is newest first, so this finds the engine of the capture's latest result.
    for (const InboxItem &item : inbox) {
        if (item.kind == InboxItem::Kind::result && item.mode.captureID == captureID)
            return item.mode.engineID;
    }
    return std::nullopt;
}

QList<InboxItem> merged(const QList<InboxItem> &inbox)
{
    // Results are collected in a pass of their own, because a hand-off may stand before or after
    // the result that replaces it. The second pass keeps the order.
    QSet<QString> withResults;
    for (const InboxItem &item : inbox) {
        if (item.kind == InboxItem::Kind::result)
            withResults.insert(item.mode.captureID);
    }
    QList<InboxItem> kept;
    for (const InboxItem &item : inbox) {
        if (item.kind != InboxItem::Kind::handoff || !withResults.contains(item.mode.captureID))
            kept << item;
    }
    return kept;
}

QList<HomeExtra> handoffExtras(const QString &captureID, const std::optional<QString> &except, const HomeInputs &in,
                               const HomeOps &ops)
{
    QList<HomeExtra> extras;
    const QString enhance = enhanceID(in);
    for (const Engine &engine : in.handoffEngines) {
        if (extras.size() == 2)
            break;
        // Skipped engines don't use up a place: with notes, slides, content and email in the list,
        // notes as the enhance engine and slides as `except`, the buttons are content and email.
        if (engine.id == enhance || (except && engine.id == *except))
            continue;
        // The engine is copied into the button, since the list it comes from belongs to the
        // inputs.
        extras << HomeExtra{engine.name, [ops, engine, captureID] { call(ops.handOff, engine, captureID); }};
    }
    return extras;
}

// Gives exactly one entry, under the same id in each state. A recording comes before a detected
// call, and a call before the plain offer of a new note.
QList<HomeEntry> now(const HomeInputs &in, const HomeOps &ops)
{
    HomeEntry entry;
    entry.id = QStringLiteral("now");
    if (in.recording) {
        const CaptureRecord &record = in.recording->record;
        const QString id = record.id();
        entry.tile = HomeTile::of(HomeTile::Glyph::record, Theme::record());
        entry.title = record.meta.title;
        entry.detail = in.recording->systemAudioActive ? QStringLiteral("Recording · mic + system audio")
                                                       : QStringLiteral("Recording · mic");
        entry.elapsedSince = record.meta.startedAt;
        auto stop = [ops] { call(ops.toggleCapture); };
        // In a meeting the notes are the main thing and stopping is an extra; for other recordings
        // stopping is the main button. Both use the same stop action.
        if (record.meta.kind == CaptureKind::meeting) {
            entry.primary = QStringLiteral("Open notes");
            // Notes kept beside the call open in their own surface; otherwise the button leads to
            // the capture in the library.
            if (in.noteSurface == NoteSurface::beside)
                entry.action = [ops, id] { call(ops.openNotes, id, MeetingNotesTab::mine); };
            else
                entry.action = [ops, id] { call(ops.navigate, SidebarItem::capture(id), LibraryTab::transcript); };
            entry.extras << HomeExtra{QStringLiteral("Stop"), stop};
        } else {
            entry.primary = QStringLiteral("Stop");
            entry.action = stop;
        }
        entry.pinExtras = true;
    } else if (in.callApp) {
        // Not each call app has a known icon; the phone symbol stands in for the others.
        const auto source = AppIcons::meeting(in.callApp, in.callBundleID);
        entry.tile = source ? HomeTile::ofApp(*source, HomeTile::other())
                            : HomeTile::ofSymbol(QStringLiteral("phone.fill"), HomeTile::other());
        entry.title = *in.callApp + QStringLiteral(" call in progress");
        entry.detail = QStringLiteral("Corvalint Bar isn't recording it");
        entry.primary = QStringLiteral("Take notes");
        entry.action = [ops] { call(ops.takeNotes, NoteSurface::beside); };
    } else {
        entry.tile = HomeTile::ofSymbol(QStringLiteral("record.circle"), HomeTile::other());
        entry.title = QStringLiteral("New note");
        entry.trailing = QStringLiteral("Ctrl+Alt+B");
        entry.primary = QStringLiteral("New note");
        entry.action = [ops] { call(ops.newNote); };
    }
    return {entry};
}

QList<HomeEntry> comingUp(const HomeInputs &in, const HomeOps &ops)
{
    QList<HomeEntry> entries;
    // Briefs already reachable through an event's row. The inbox pass below leaves them out, so a
    // brief isn't listed twice.
    QSet<QString> briefs;
    for (const PrepEvent &e : keptEvents(in)) {
        entries << eventEntry(e, in, ops);
        if (const auto brief = briefOf(in, e))
            briefs.insert(*brief);
    }
    for (const InboxItem &item : in.inbox) {
        if (item.kind != InboxItem::Kind::prep || briefs.contains(item.mode.captureID))
            continue;
        // A brief whose event was not kept, for instance because of the event limit, still gets a
        // row of its own.
        if (auto entry = inboxEntry(item, in, ops)) {
            // inboxEntry files each item under "Waiting for you"; a brief belongs with what is
            // coming up.
            entry->section = kLaterToday;
            entries << *entry;
        }
    }
    return entries;
}

QList<HomeEntry> promises(const HomeInputs &in, const HomeOps &ops)
{
    QList<HomeEntry> entries;
    const QDate day = in.promisesDay.isValid() ? in.promisesDay : in.now.date();
    // The memo lives for this one call, so nothing ranked for another day is carried over.
    MemoryStore::DueMemo memo;
    for (const MemoryStore::DueEntry &due : MemoryStore::rankDue(in.promises, day, memo, MemoryStore::usersOwn(day))) {
        if (entries.size() == kMaxPromises)
            break;
        // Skipping instead of stopping means a promise that isn't due takes no place and doesn't
        // hide due ones after it.
        if (!MemoryStore::isDue(due.urgency, false))
            continue;
        // The ranking returns positions in in.promises, so it has to be read against that same
        // list.
        const PromiseItem &p = in.promises.at(due.index);
        HomeEntry entry;
        entry.id = QStringLiteral("promise-") + p.id;
        entry.section = kPromisesDue;
        // Overdue is judged by the snapshot's local date, and only overdue promises get the orange
        // mark.
        const bool overdue = due.due.urgencyOn(in.now.toLocalTime().date()) == PromiseItem::Urgency::overdue;
        entry.tile = HomeTile::ofSymbol(QStringLiteral("checklist"), HomeTile::memory(),
                                        overdue ? std::optional<QColor>(orange()) : std::nullopt);
        entry.title = p.text;
        if (const QString other = p.otherName(); !other.isEmpty())
            entry.detail = QStringLiteral("to ") + other;
        entry.trailing = p.dueText(due.due.at);
        entry.primary = QStringLiteral("Open");
        entry.action = [ops] {
            call(ops.navigate, SidebarItem::page(SidebarItem::Kind::promises), LibraryTab::transcript);
            call(ops.dismissPill);
        };
        entry.extras << HomeExtra{QStringLiteral("Done"), [ops, id = p.id] { call(ops.setPromise, id, true); }};
        entry.extras << HomeExtra{QStringLiteral("Tomorrow"), [ops, id = p.id] { call(ops.snooze, id, 1); }};
        entries << entry;
    }
    return entries;
}

// Active runs come first and share three places with the inbox: two active runs leave room for one
// inbox item, three or more leave none.
QList<HomeEntry> waiting(const HomeInputs &in, const HomeOps &ops)
{
    QList<HomeEntry> entries;
    for (const ActionRun &run : in.runs) {
        if (entries.size() == kMaxWaiting)
            return entries;
        // Runs that have ended are left out here; they appear through their inbox item, if they
        // have one.
        if (run.isActive())
            entries << runEntry(run, ops);
    }
    // Merged first, so a hand-off offer already covered by a result doesn't take one of the few
    // places.
    for (const InboxItem &item : merged(in.inbox)) {
        if (entries.size() == kMaxWaiting)
            break;
        using K = InboxItem::Kind;
        if (item.kind == K::prep || item.kind == K::ideas || item.kind == K::promises)
            continue;
        // An item without a row, such as an action whose run is gone, takes no place.
        if (auto entry = inboxEntry(item, in, ops))
            entries << *entry;
    }
    return entries;
}

// Builds the row of one inbox item, or nothing if the item has no row. Dismissing removes the item
// by its id; a result may take its capture's hand-off offer with it.
std::optional<HomeEntry> inboxEntry(const InboxItem &item, const HomeInputs &in, const HomeOps &ops)
{
    using K = InboxItem::Kind;
    HomeEntry entry;
    const QString itemID = item.id();
    entry.id = QStringLiteral("inbox-") + itemID;
    entry.section = kWaiting;
    entry.dismiss = [ops, itemID] { call(ops.removeFromInbox, itemID); };
    const QString c = item.mode.captureID;
    switch (item.kind) {
    case K::handoff:
        entry.tile = HomeTile::of(HomeTile::Glyph::mark, HomeTile::pelko());
        entry.title = captureTitle(in, c);
        entry.detail = QStringLiteral("Hand it off");
        entry.primary = QStringLiteral("Hand off");
        entry.action = [ops, item] { call(ops.openInboxItem, item); };
        entry.extras = handoffExtras(c, std::nullopt, in, ops);
        break;
    case K::result: {
        const QString e = item.mode.engineID;
        const bool enhance = e == enhanceID(in);
        // Looked up among the visible engines only. A result of any other engine still gets a row,
        // with the sparkles symbol and "Hand-off ready".
        std::optional<Engine> engine;
        for (const Engine &candidate : in.engines) {
            if (candidate.id == e) {
                engine = candidate;
                break;
            }
        }
        // This pointer is good for building the row only; the buttons below keep the capture's id
        // instead.
        const CaptureRecord *record = in.capture(c);
        if (enhance) {
            const auto icon = record ? captureIcon(record->meta) : std::nullopt;
            entry.tile = icon ? HomeTile::ofApp(*icon, HomeTile::capture())
                              : HomeTile::ofSymbol(QStringLiteral("waveform"), HomeTile::capture());
            entry.detail = QStringLiteral("Notes ready");
        } else {
            entry.tile = HomeTile::ofSymbol(engine ? engine->icon : QStringLiteral("sparkles"), HomeTile::pelko());
            entry.detail = readyLabel(engine ? engine->name : QStringLiteral("Hand-off"));
        }
        entry.title = record ? record->meta.title : QStringLiteral("Note");
        entry.primary = QStringLiteral("Open");
        entry.action = [ops, c, e] { call(ops.openResult, c, e); };
        // Asks the full inbox, because the merged list has dropped exactly the hand-offs sought
        // here.
        const bool hasHandoff = std::any_of(in.inbox.begin(), in.inbox.end(), [&](const InboxItem &i) {
            return i.kind == K::handoff && i.mode.captureID == c;
        });
        // Only the capture's newest result takes over the offer. With slides newer than notes, the
        // slides row gets the hand-off buttons and the notes row stays plain.
        if (hasHandoff && firstResult(c, in.inbox) == e) {
            entry.extras = handoffExtras(c, e, in, ops);
            const QString handoffID = InboxItem::handoff(c).id();
            // Both items have to go. With the result alone removed, merged would no longer hide
            // the hand-off and it would come back as a row.
            entry.dismiss = [ops, itemID, handoffID] {
                call(ops.removeFromInbox, itemID);
                call(ops.removeFromInbox, handoffID);
            };
        }
        break;
    }
    case K::answer:
        entry.tile = HomeTile::ofSymbol(QStringLiteral("bubble.left"), HomeTile::pelko());
        entry.title = item.mode.answer.question;
        entry.detail = QStringLiteral("Answer");
        entry.primary = QStringLiteral("View");
        entry.action = [ops, item] { call(ops.openInboxItem, item); };
        break;
    case K::prep:
        entry.tile = HomeTile::ofApp(AppIcon::Source::app(QStringLiteral("Calendar")), HomeTile::calendar());
        entry.title = item.mode.text;
        entry.detail = QStringLiteral("Brief · ") + shortTime(item.mode.start);
        entry.primary = QStringLiteral("Open brief");
        entry.action = [ops, c] { call(ops.openPrep, c); };
        break;
    case K::action: {
        // The inbox item holds only the run's id; title, app and status come from the run itself.
        const auto run = runOf(in, item.mode.runID);
        if (!run)
            return std::nullopt;
        // The fallback asks the desktop and so belongs on the main thread. Inputs made by
        // HomeInputs::of carry an answer that also works on a worker.
        const bool known = in.knowsApp ? in.knowsApp(run->app) : AppIcons::knows(run->app);
        entry.tile = known
                         ? HomeTile::ofApp(AppIcon::Source::app(run->app), HomeTile::other())
                         : HomeTile::ofSymbol(run->icon, HomeTile::other());
        entry.tile.status = runStatus(run->status);
        entry.title = run->title();
        entry.detail = run->app + QStringLiteral(" · ") + RunLooks::word(run->status);
        const QString r = run->id;
        // Without canOpen nothing can be opened. A failed run offers its details instead of a
        // result, whatever canOpen would say.
        const bool openable = run->status != ActionRun::Status::failed && in.canOpen && in.canOpen(*run);
        if (openable) {
            entry.primary = QStringLiteral("Open");
            entry.action = [ops, r] { call(ops.openRunResult, r); };
            entry.extras << HomeExtra{QStringLiteral("View"), [ops, r] { call(ops.openRun, r); }};
        } else {
            entry.primary = QStringLiteral("View");
            entry.action = [ops, r] { call(ops.openRun, r); };
        }
        break;
    }
    // These kinds have no row of their own on the home page.
    case K::ideas:
    case K::promises: return std::nullopt;
    }
    return entry;
}

QList<HomeEntry> all(const HomeInputs &in, const HomeOps &ops)
{
    // The sections are given the same inputs object, so the index built for the first lookup
    // serves the later ones too.
    return now(in, ops) + comingUp(in, ops) + promises(in, ops) + waiting(in, ops);
}

} // namespace HomeEntries

HomeInputs HomeInputs::of(AppModel &model, const QDateTime &now)
{
    HomeInputs in;
    in.now = now;
    if (RecordingSession *session = model.session())
        in.recording = Recording{session->record(), session->systemAudioActive()};
    const CallDetector &calls = CallDetector::shared();
    in.callApp = calls.activeApp();
    in.callBundleID = calls.activeBundleID();
    in.noteSurface = model.noteSurface();
    in.agenda = MeetingPrep::shared().agenda();
    const ContextLibrary &library = ContextLibrary::shared();
    in.captures = library.captures();
    in.inbox = model.inbox();
    in.promises = MemoryStore::shared().promises();
    // The memory has a clock of its own, and its day may differ from that of `now`.
    in.promisesDay = MemoryClock::now().date();
    in.runs = ActionRunner::shared().runs();
    in.engines = library.engines();
    in.handoffEngines = library.handoffEngines();
    if (const auto enhance = library.enhanceEngine())
        in.enhanceEngineID = enhance->id;
    // The inbox's runs alone are asked about; the answers ask the desktop
    // (its handlers, its icon theme), which a worker may not.
    QSet<QString> openable;
    QSet<QString> known;
    for (const InboxItem &item : in.inbox) {
        if (item.kind != InboxItem::Kind::action)
            continue;
        for (const ActionRun &run : in.runs) {
            if (run.id != item.mode.runID)
                continue;
            if (ActionLinks::canOpen(run))
                openable.insert(run.id);
            if (AppIcons::knows(run.app))
                known.insert(run.app);
        }
    }
    // The sets are copied into the functions, so later calls read nothing live. A run that no
    // inbox item names was never asked about and counts as not openable.
    in.canOpen = [openable](const ActionRun &run) { return openable.contains(run.id); };
    in.knowsApp = [known](const QString &app) { return known.contains(app); };
    return in;
}

// Holds positions in the list instead of pointers. An event can have several briefs, hence the
// multi-hash.
struct HomeInputs::Index
{
    CaptureIndex of;  // the list indexed, kept alive with it
    QMultiHash<QString, qsizetype> briefsByEvent;
};

// The first call writes index_ although the method is const, so one HomeInputs should be used by
// one thread at a time. Copies share an index that is already made.
const HomeInputs::Index &HomeInputs::index() const
{
    // Made again when the captures were given anew since.
    if (!index_ || index_->of.list().begin() != captures.begin() || index_->of.list().size() != captures.size()) {
        // The old index keeps its list alive, so a new list can't take the same address and be
        // mistaken for it.
        auto made = std::make_shared<Index>();
        made->of = CaptureIndex(captures);
        for (qsizetype i = 0; i < captures.size(); ++i) {
            const CaptureRecord &r = captures.at(i);
            if (r.meta.kind == CaptureKind::prep && r.meta.eventID)
                made->briefsByEvent.insert(*r.meta.eventID, i);
        }
        index_ = std::move(made);
    }
    return *index_;
}

const CaptureRecord *HomeInputs::capture(const QString &id) const
{
    // Null for an unknown id. The pointer leads into the indexed list and is good only as long as
    // that list is kept.
    return index().of.find(id);
}

const CaptureRecord *HomeInputs::briefOf(const PrepEvent &event) const
{
    // The first in the library's order, as a walk of the captures finds it.
    const Index &at = index();
    // A multi-hash doesn't return equal keys in list order, so the lowest position is sought:
    // briefs at 7 and 3 give 3, whichever comes first.
    qsizetype first = -1;
    for (auto it = at.briefsByEvent.constFind(event.id); it != at.briefsByEvent.cend() && it.key() == event.id; ++it) {
        // The same event id is not enough; isBrief has the final say on each candidate.
        if (MeetingPrep::isBrief(at.of.list().at(*it), event) && (first < 0 || *it < first))
            first = *it;
    }
    return first < 0 ? nullptr : &at.of.list().at(first);
}

HomeOps HomeOps::of(AppModel &model)
{
    HomeOps ops;
    // The functions keep this plain pointer, so the model must outlive the ops and each entry
    // built with them. Promises and stopping a run go to their shared services instead.
    AppModel *m = &model;
    ops.toggleCapture = [m] { m->toggleCapture(); };
    ops.openNotes = [m](const QString &id, MeetingNotesTab tab) { m->openNotes(id, tab); };
    ops.navigate = [m](const SidebarItem &item, LibraryTab tab) { m->navigate(item, tab); };
    ops.takeNotes = [m](NoteSurface surface) { m->takeNotes(surface); };
    ops.newNote = [m] { m->newNote(); };
    ops.joinMeeting = [m](const MeetingOffer &offer) { m->joinMeeting(offer); };
    ops.openPrep = [m](const QString &id) { m->openPrep(id); };
    ops.dismissPill = [m] { m->dismissPill(); };
    ops.setPromise = [](const QString &id, bool done) { MemoryStore::shared().setPromise(id, done); };
    ops.snooze = [](const QString &id, int days) { MemoryStore::shared().snooze(id, days); };
    ops.openRun = [m](const QString &id) { m->openRun(id); };
    ops.openRunResult = [m](const QString &id) { m->openRunResult(id); };
    ops.stopRun = [](const QString &id) { ActionRunner::shared().stop(id); };
    ops.openInboxItem = [m](const InboxItem &item) { m->openInboxItem(item); };
    ops.openResult = [m](const QString &c, const QString &e) { m->openResult(c, e); };
    ops.removeFromInbox = [m](const QString &id) { m->removeFromInbox(id); };
    // Without a focus and not quiet, so the pill shows the work when no session is on, and a
    // capture with a default title may get a name.
    ops.handOff = [m](const Engine &engine, const QString &c) { m->handOff(engine, c, std::nullopt, false); };
    return ops;
}
