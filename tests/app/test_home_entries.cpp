// The home page's entries built from fixtures at a fixed moment: what each
// builder lists, in which order and how many, what each entry says, and which
// operation each of its buttons asks for.
#include "fixed_time.h"
#include "testsupport.h"

#include "agents/action_links.h"
#include "app/home_entries.h"
#include "library/meeting_link.h"
#include "ui/kit/theme.h"
#include "library/memory_clock.h"

#include <QtTest>

namespace {

using TestSupport::at;

// Every expected string is worked out against this Wednesday at 10:00: "2 days late", "Later
// today", the 0950 in the recording's id and the 10%1 in the brief ids. Moving it means working
// all of those out again.
const QDateTime kNow = at(2025, 3, 5, 10, 0);

// The operations the entries' buttons asked for, in order.
struct Calls
{
    // Lines are added in the order the buttons are pressed and nothing clears the list, so a test
    // that presses buttons in several places compares the whole sequence at once.
    QStringList log;
    // Each lambda holds this object's address, and the entries built from the result may hold the
    // lambdas. The Calls object therefore has to outlive the entries whose buttons are pressed,
    // which is why the tests declare it before the list.
    HomeOps ops()
    {
        HomeOps o;
        o.toggleCapture = [this] { log << "toggleCapture"; };
        o.openNotes = [this](const QString &c, MeetingNotesTab tab) {
            // Enum arguments are logged as their integer values, so reordering MeetingNotesTab,
            // SidebarItem's kinds, LibraryTab or NoteSurface changes the expected strings below
            // without any compile error.
            log << QString("openNotes %1 %2").arg(c).arg(int(tab));
        };
        o.navigate = [this](const SidebarItem &item, LibraryTab tab) {
            // An empty id leaves nothing between the colon and the tab number: the promises' Open
            // button logs "navigate 5: 0".
            log << QString("navigate %1:%2 %3").arg(int(item.kind)).arg(item.id).arg(int(tab));
        };
        o.takeNotes = [this](NoteSurface s) { log << QString("takeNotes %1").arg(int(s)); };
        o.newNote = [this] { log << "newNote"; };
        o.joinMeeting = [this](const MeetingOffer &offer) {
            // The brief id is optional; "none" makes a missing brief visible in the log, as in
            // "joinMeeting Sync none".
            log << "joinMeeting " + offer.event.title + " " + offer.briefID.value_or("none");
        };
        o.openPrep = [this](const QString &c) { log << "openPrep " + c; };
        o.dismissPill = [this] { log << "dismissPill"; };
        // The bool is printed as a number, so marking a promise as done reads "setPromise p1 1".
        o.setPromise = [this](const QString &id, bool done) { log << QString("setPromise %1 %2").arg(id).arg(done); };
        o.snooze = [this](const QString &id, int days) { log << QString("snooze %1 %2").arg(id).arg(days); };
        o.openRun = [this](const QString &r) { log << "openRun " + r; };
        o.openRunResult = [this](const QString &r) { log << "openRunResult " + r; };
        o.stopRun = [this](const QString &r) { log << "stopRun " + r; };
        o.openInboxItem = [this](const InboxItem &item) { log << "openInboxItem " + item.id(); };
        o.openResult = [this](const QString &c, const QString &e) { log << "openResult " + c + " " + e; };
        o.removeFromInbox = [this](const QString &id) { log << "remove " + id; };
        o.handOff = [this](const Engine &e, const QString &c) { log << "handOff " + e.id + " " + c; };
        return o;
    }
};

// One entry on one line: id | section | glyph | title | detail | trailing |
// primary | extras | flags (p: pinned extras, x: dismissable, s: status).
QString line(const HomeEntry &e)
{
    // Stays empty if a glyph without a case below turns up. The switch has no default, which lets
    // the compiler warn when the enum gains a value.
    QString glyph;
    switch (e.tile.glyph) {
    case HomeTile::Glyph::symbol: glyph = "symbol:" + e.tile.symbol; break;
    // The token brings its own prefix, so an app icon reads "app:app:Zoom": the first "app:" is
    // written here, the rest comes from the token.
    case HomeTile::Glyph::app: glyph = "app:" + e.tile.app.token(); break;
    case HomeTile::Glyph::mark: glyph = "mark"; break;
    case HomeTile::Glyph::record: glyph = "record"; break;
    case HomeTile::Glyph::spinner: glyph = "spinner"; break;
    }
    QStringList extras;
    for (const HomeExtra &x : e.extras)
        extras << x.title;
    QString flags;
    if (e.pinExtras)
        flags += 'p';
    // Dismiss is a callable, and being set is what makes the entry dismissable. Only its presence
    // shows here; what it does has to be checked by calling it.
    if (e.dismiss)
        flags += 'x';
    // Records only that a status colour exists, not which one. The colours are compared in
    // statusColours and promisesDue.
    if (e.tile.status)
        flags += 's';
    // A missing optional becomes an empty field, which leaves two spaces between bars in the
    // expected strings. Without an action the primary field is "-", whatever primary holds; with
    // an action but no primary title it is "(Open)". The field elapsedSince is not part of the
    // line, so nowEntry compares it separately.
    return QStringList{e.id, e.section.value_or(""), glyph, e.title, e.detail.value_or(""), e.trailing.value_or(""),
                       e.action ? e.primary.value_or("(Open)") : QString("-"), extras.join(','), flags}
        .join(" | ");
}

QStringList lines(const QList<HomeEntry> &entries)
{
    QStringList out;
    for (const HomeEntry &e : entries)
        out << line(e);
    return out;
}

const HomeEntry &byID(const QList<HomeEntry> &entries, const QString &id)
{
    for (const HomeEntry &e : entries) {
        if (e.id == id)
            return e;
    }
    qFatal("no entry %s", qPrintable(id));
}

// Builds a record in memory only. The id is stored nowhere but in the last part of the folder
// path, so the capture ids expected in the log come from there. The kind is independent of the
// id's wording.
CaptureRecord capture(const QString &id, CaptureKind kind, const QString &title, const QDateTime &started = kNow)
{
    CaptureRecord r;
    r.folder = "/library/captures/" + id;
    r.meta.kind = kind;
    r.meta.title = title;
    r.meta.startedAt = started;
    return r;
}

// The length is given in minutes and turned into an end time, so 30 minutes from 10:00 ends at
// 10:30. The attendees' second field is left empty.
PrepEvent meetingAt(const QString &id, const QString &title, const QDateTime &start, int minutes,
                const QStringList &people = {}, const QString &link = {})
{
    PrepEvent e;
    e.id = id;
    e.title = title;
    e.start = start;
    e.end = start.addSecs(60 * minutes);
    for (const QString &p : people)
        e.attendees << PrepEvent::Attendee{p, {}};
    // Without a link the field stays unset instead of holding an empty URL, so the builders see a
    // meeting with no link at all.
    if (!link.isEmpty())
        e.link = QUrl(link);
    return e;
}

// What ties a brief to its meeting is the prep kind together with the event's id in the meta data.
// Its start lies twenty seconds after the meeting's, so the two times are not equal.
CaptureRecord briefOf(const PrepEvent &e, const QString &id)
{
    CaptureRecord r = capture(id, CaptureKind::prep, "Brief: " + e.title, e.start.addSecs(20));
    r.meta.eventID = e.id;
    return r;
}

Engine engine(const QString &id, const QString &name, const QString &icon = "doc.text")
{
    Engine e;
    e.id = id;
    e.name = name;
    e.icon = icon;
    return e;
}

// A run has one item if a link is given and none otherwise. That is what separates a run whose
// result can be opened from one that can only be viewed.
ActionRun run(const QString &id, ActionRun::Status status, const QString &app = "Linear",
              const std::optional<QString> &link = std::nullopt)
{
    ActionRun r;
    r.id = id;
    r.app = app;
    r.icon = "checklist";
    r.about = "Weekly sync";
    r.status = status;
    if (link)
        r.items << ActionRunItem{"Ticket", link, true};
    return r;
}

// The due day is an ISO date as text and is compared with the fixed day, 2025-03-05. The recipient
// may carry the [[ ]] of a memory link.
PromiseItem promise(const QString &id, const QString &text, const QString &due, const QString &recipient = {})
{
    PromiseItem p;
    p.id = id;
    p.text = text;
    p.owner = "Me";
    p.recipient = recipient;
    p.due = due;
    p.date = "2025-03-01";
    return p;
}

// The common starting point: only the time and canOpen are set, so whatever a test adds is the
// sole reason for the entries it gets.
HomeInputs base()
{
    HomeInputs in;
    in.now = kNow;
    // The app's own rule for openable links is used instead of a stub, so the Open button in
    // actionRuns depends on the real ActionLinks.
    in.canOpen = [](const ActionRun &r) { return ActionLinks::canOpen(r); };
    return in;
}

HomeInputs recording(CaptureKind kind, bool systemAudio = false)
{
    HomeInputs in = base();
    // Starting 600 seconds before 10:00 gives 09:50, which agrees with the 0950 in the id. The id
    // stays the same for each kind, so the spoken note in nowEntry also has one that ends in
    // "meeting".
    CaptureRecord r = capture("2025-03-05-0950-meeting", kind, "Design review", kNow.addSecs(-600));
    in.recording = HomeInputs::Recording{r, systemAudio};
    return in;
}

} // namespace

// These types travel through addColumn and QFETCH, which need them known to Qt's meta-type system.
// The macro specialises a Qt template, so it has to stand outside the anonymous namespace and
// before the first use.
Q_DECLARE_METATYPE(HomeInputs)
Q_DECLARE_METATYPE(PrepEvent)
Q_DECLARE_METATYPE(ActionRun)

class HomeEntriesTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this once before the first test and before the data functions. The expected
    // texts are English, and where "today" ends depends on the time zone, so both are pinned here.
    void initTestCase()
    {
        TestSupport::useTimeZoneAndEnglish("Europe/Berlin");
        // Code that asks the memory clock for the day must get the same moment as code that reads
        // the inputs' now; otherwise a promise could be due on one day and listed on another.
        MemoryClock::setFixed(kNow);
    }
    // QtTest calls this after the last test even when some have failed, so the fixed moment does
    // not outlast the class.
    void cleanupTestCase() { MemoryClock::setFixed(std::nullopt); }

    // --- Now ----------------------------------------------------------------------------

    void nowEntry_data()
    {
        QTest::addColumn<HomeInputs>("in");
        QTest::addColumn<QString>("expected");
        // The log after pressing the primary button and then the extras from left to right, so a
        // row checks the buttons' order as well as what they do.
        QTest::addColumn<QStringList>("primaryThenExtras");

        QTest::newRow("lone new note") << base()
                                       << "now |  | symbol:record.circle | New note |  | Ctrl+Alt+B | New note |  | "
                                       << QStringList{"newNote"};
        // No note surface is set here, so Open notes goes to the capture in the library. The next
        // row sets the surface to beside and gets openNotes for the same capture.
        QTest::newRow("meeting, notes in the library")
            << recording(CaptureKind::meeting)
            << "now |  | record | Design review | Recording · mic |  | Open notes | Stop | p"
            << QStringList{"navigate 2:2025-03-05-0950-meeting 0", "toggleCapture"};
        HomeInputs beside = recording(CaptureKind::meeting, true);
        beside.noteSurface = NoteSurface::beside;
        QTest::newRow("meeting, notes beside")
            << beside << "now |  | record | Design review | Recording · mic + system audio |  | Open notes | Stop | p"
            << QStringList{"openNotes 2025-03-05-0950-meeting 0", "toggleCapture"};
        // A thought has no Open notes button: Stop moves up to be the primary one and no extras
        // remain, though the entry still carries the pinned flag.
        QTest::newRow("a spoken note") << recording(CaptureKind::thought)
                                       << "now |  | record | Design review | Recording · mic |  | Stop |  | p"
                                       << QStringList{"toggleCapture"};
        // A recording takes precedence over a running call: the expected line and operations equal
        // those of the plain meeting row, and Zoom is not mentioned.
        HomeInputs both = recording(CaptureKind::meeting);
        both.callApp = "Zoom";
        QTest::newRow("recording over a call")
            << both << "now |  | record | Design review | Recording · mic |  | Open notes | Stop | p"
            << QStringList{"navigate 2:2025-03-05-0950-meeting 0", "toggleCapture"};
        HomeInputs call = base();
        call.callApp = "Zoom";
        call.callBundleID = "us.zoom.Zoom";
        QTest::newRow("a call not recorded")
            << call
            << "now |  | app:app:Zoom | Zoom call in progress | Corvalint Bar isn't recording it |  | Take notes |  | "
            << QStringList{"takeNotes 1"};
    }
    void nowEntry()
    {
        QFETCH(HomeInputs, in);
        QFETCH(QString, expected);
        QFETCH(QStringList, primaryThenExtras);
        Calls calls;
        // With nothing else going on, the list is this one entry.
        const QList<HomeEntry> all = HomeEntries::all(in, calls.ops());
        QCOMPARE(lines(all), QStringList{expected});
        // Only a recording has a running time to show, and it counts from the record's own start,
        // here 09:50.
        if (in.recording)
            QCOMPARE(all.first().elapsedSince, in.recording->record.meta.startedAt);
        all.first().action();
        for (const HomeExtra &x : all.first().extras)
            x.action();
        QCOMPARE(calls.log, primaryThenExtras);
    }

    // --- Coming up ------------------------------------------------------------------------

    void meetingAhead_data()
    {
        // The rows sit on both sides of the point where joining is offered: at 14 minutes Join is
        // there, at 16 it is not. Exactly 15 minutes is not covered.
        QTest::addColumn<int>("minutesAhead");
        QTest::addColumn<bool>("withBrief");
        QTest::addColumn<bool>("recordingRuns");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("extras");
        QTest::addColumn<QStringList>("calls");

        QTest::newRow("14 min, no brief") << 14 << false << false << "Join" << "" << QStringList{"joinMeeting Sync none"};
        // Join takes the primary place and pushes the brief into the extras. At 16 minutes there
        // is no Join, so the same brief becomes the primary button.
        QTest::newRow("14 min, brief") << 14 << true << false << "Join" << "Brief"
                                       << QStringList{"joinMeeting Sync 2025-03-05-1014-prep", "openPrep 2025-03-05-1014-prep"};
        QTest::newRow("16 min, brief") << 16 << true << false << "Open brief" << ""
                                       << QStringList{"openPrep 2025-03-05-1016-prep"};
        QTest::newRow("16 min, no brief") << 16 << false << false << "-" << "" << QStringList{};
        // A running recording takes Join away even inside the window. Without a brief nothing is
        // left to press, hence "-" and no calls; with one, Open brief takes the place.
        QTest::newRow("14 min while recording") << 14 << false << true << "-" << "" << QStringList{};
        QTest::newRow("14 min with brief while recording") << 14 << true << true << "Open brief" << ""
                                                           << QStringList{"openPrep 2025-03-05-1014-prep"};
    }
    void meetingAhead()
    {
        QFETCH(int, minutesAhead);
        QFETCH(bool, withBrief);
        QFETCH(bool, recordingRuns);
        QFETCH(QString, primary);
        QFETCH(QString, extras);
        QFETCH(QStringList, calls);

        HomeInputs in = recordingRuns ? recording(CaptureKind::meeting) : base();
        // Three people are invited but the expected detail names two, which checks the cut in the
        // subtitle. The link is there because joining needs one to go to.
        const PrepEvent e = meetingAt("sync", "Sync", kNow.addSecs(60 * minutesAhead), 30, {"Ana Lima", "Ben Ode", "Cy"},
                                  "https://meet.google.com/abc-defg-hij");
        in.agenda = {e};
        // An unrelated thought stands before the brief, so taking the first capture would fail:
        // the brief has to be found by its event. The id puts the minutes after "10", so 14 gives
        // "2025-03-05-1014-prep"; this works for two-digit minutes below 60.
        if (withBrief)
            in.captures = {capture("2025-03-05-1000-thought", CaptureKind::thought, "Other"),
                           briefOf(e, QString("2025-03-05-10%1-prep").arg(minutesAhead))};
        Calls log;
        const QList<HomeEntry> entries = HomeEntries::comingUp(in, log.ops());
        QCOMPARE(entries.size(), 1);
        // Formatted with the default locale's short format, as the entry's time is expected to be,
        // so the comparison doesn't hard-code a 12 or 24 hour clock.
        const QString time = QLocale().toString(e.start.time(), QLocale::ShortFormat);
        QCOMPARE(line(entries.first()), "event-" + e.key() + " | Later today | app:"
                                            + AppIcons::forEvent(e).token() + " | Sync | Ana Lima, Ben Ode · 30 min · "
                                            + MeetingLink::app(*e.link).value() + " | " + time + " | " + primary
                                            + " | " + extras + " | ");
        // The rows expecting "-" have no action, and an unset function must not be called. Such
        // rows then compare an empty log.
        if (entries.first().action)
            entries.first().action();
        for (const HomeExtra &x : entries.first().extras)
            x.action();
        QCOMPARE(log.log, calls);
    }

    // The meeting runs from 09:50 to 10:20, so 10:00 falls inside it. It moves to its own section,
    // shows "Now" in place of a start time, and with no link offers notes instead of joining.
    void meetingUnderWay()
    {
        HomeInputs in = base();
        in.agenda = {meetingAt("standup", "Standup", kNow.addSecs(-600), 30)};
        Calls log;
        const QList<HomeEntry> entries = HomeEntries::comingUp(in, log.ops());
        QCOMPARE(lines(entries),
                 QStringList{"event-" + in.agenda.first().key()
                             + " | Happening now | app:app:Calendar | Standup | 30 min | Now | Take notes |  | "});
    }

    // Checks the limit of five events. The first ended at 09:30 and takes up no place, so the five
    // are e1 to e5, two today and three tomorrow; e6 and the day after are left out.
    void whichEventsAreListed()
    {
        HomeInputs in = base();
        const QList<PrepEvent> six = {
            meetingAt("over", "Ended", kNow.addSecs(-3600), 30),  // ended: left out
            meetingAt("e1", "One", kNow.addSecs(3600), 30),
            meetingAt("e2", "Two", kNow.addSecs(7200), 30),
            meetingAt("e3", "Three", at(2025, 3, 6, 9, 0), 45),
            meetingAt("e4", "Four", at(2025, 3, 6, 11, 0), 30),
            meetingAt("e5", "Five", at(2025, 3, 6, 15, 0), 30),
            meetingAt("e6", "Six", at(2025, 3, 6, 16, 0), 30),
            meetingAt("far", "Day after", at(2025, 3, 7, 9, 0), 30),
        };
        in.agenda = six;
        // Indexes count the ended event as 0, so six[1] is e1, which is listed, and six[6] is e6,
        // which falls past the limit. Each has a brief, which shows both outcomes for the inbox
        // items below.
        in.captures = {briefOf(six[1], "2025-03-05-1100-prep"), briefOf(six[6], "2025-03-06-1600-prep")};
        // The brief of a listed event is not listed again; the sixth event's is,
        // after the events, under "Later today"; ideas and promises never are.
        in.inbox = {InboxItem::prep("2025-03-05-1100-prep", "Brief: One", six[1].start),
                    InboxItem::prep("2025-03-06-1600-prep", "Brief: Six", six[6].start),
                    InboxItem::promisesItem({"p1"})};
        Calls log;
        const QList<HomeEntry> entries = HomeEntries::comingUp(in, log.ops());
        QStringList ids;
        QStringList sections;
        for (const HomeEntry &e : entries) {
            // An event's key has a part after "@" that this test doesn't care about. Cutting there
            // leaves "event-e1"; an id without "@" stays whole.
            ids << e.id.section('@', 0, 0);
            sections << e.section.value_or("");
        }
        QCOMPARE(ids, (QStringList{"event-e1", "event-e2", "event-e3", "event-e4", "event-e5",
                                   "inbox-prep-2025-03-06-1600-prep"}));
        QCOMPARE(sections, (QStringList{"Later today", "Later today", "Tomorrow", "Tomorrow", "Tomorrow", "Later today"}));
        const HomeEntry &prep = entries.last();
        QCOMPARE(line(prep), "inbox-prep-2025-03-06-1600-prep | Later today | app:app:Calendar | Brief: Six | Brief · "
                                 + QLocale().toString(six[6].start.time(), QLocale::ShortFormat)
                                 + " |  | Open brief |  | x");
        prep.action();
        prep.dismiss();
        // Removal uses the inbox item's own id, "prep-" and the capture, not the entry's id, which
        // has "inbox-" in front of it.
        QCOMPARE(log.log, (QStringList{"openPrep 2025-03-06-1600-prep", "remove prep-2025-03-06-1600-prep"}));
        // The first event has its brief.
        QCOMPARE(entries.first().primary, "Open brief");
    }

    void subtitle_data()
    {
        QTest::addColumn<PrepEvent>("event");
        QTest::addColumn<QString>("expected");
        // Three parts are joined by dots: at most two names, the length and the app of the link. A
        // part with nothing to say is dropped along with its dot, as the next rows show, and 90
        // minutes is not turned into hours.
        QTest::newRow("two of three, length, app")
            << meetingAt("a", "A", kNow, 45, {"Ana", "Ben", "Cy"}, "https://zoom.us/j/1") << "Ana, Ben · 45 min · Zoom";
        QTest::newRow("only the length") << meetingAt("b", "B", kNow, 25) << "25 min";
        QTest::newRow("an unknown link") << meetingAt("c", "C", kNow, 90, {"Ana"}, "https://example.com/room")
                                         << "Ana · 90 min";
    }
    void subtitle()
    {
        QFETCH(PrepEvent, event);
        QFETCH(QString, expected);
        QCOMPARE(HomeEntries::subtitle(event), expected);
    }

    // --- Promises ----------------------------------------------------------------------------

    void promisesDue()
    {
        HomeInputs in = base();
        // Four promises are due and three are listed, in the order given. The first was due on 3
        // March, two days before the fixed day, so it reads "2 days late" and alone has a status.
        // Its recipient loses the link brackets.
        in.promises = {promise("p1", "Send the deck", "2025-03-03", "[[Ana Lima]]"),
                          promise("p2", "Call the bank", "2025-03-05"), promise("p3", "Book rooms", "2025-03-05"),
                          promise("p4", "Fourth", "2025-03-05")};
        Calls log;
        const QList<HomeEntry> entries = HomeEntries::promises(in, log.ops());
        QCOMPARE(lines(entries),
                 (QStringList{
                     "promise-p1 | Promises due | symbol:checklist | Send the deck | to Ana Lima | 2 days late | Open | Done,Tomorrow | s",
                     "promise-p2 | Promises due | symbol:checklist | Call the bank |  | Due today | Open | Done,Tomorrow | ",
                     "promise-p3 | Promises due | symbol:checklist | Book rooms |  | Due today | Open | Done,Tomorrow | "}));
        QCOMPARE(*entries.first().tile.status, Theme::pillWarn());
        entries.first().action();
        for (const HomeExtra &x : entries.first().extras)
            x.action();
        // Three buttons give four operations, since dismissPill is asked for as well. The last 1
        // is the number of days: Tomorrow snoozes by one.
        QCOMPARE(log.log, (QStringList{"navigate 5: 0", "dismissPill", "setPromise p1 1", "snooze p1 1"}));
    }

    // --- Waiting for you -----------------------------------------------------------------------

    void runsAndInboxShareThreePlaces()
    {
        HomeInputs in = base();
        in.captures = {capture("c1", CaptureKind::meeting, "Kickoff")};
        in.engines = {engine("slides", "Make slides", "rectangle.stack")};
        in.inbox = {InboxItem::result("slides", "c1"), InboxItem::answerItem({"What's due?", "", {}, "t1", {}}),
                    InboxItem::ideasItem({}), InboxItem::action("gone")};
        // Three unfinished runs fill all three places, so no inbox item gets in. The finished r0
        // takes no place although it stands before two queued ones.
        in.runs = {run("r1", ActionRun::Status::running), run("r0", ActionRun::Status::done),
                   run("r2", ActionRun::Status::queued), run("r3", ActionRun::Status::queued)};
        Calls log;
        QStringList ids;
        for (const HomeEntry &e : HomeEntries::waiting(in, log.ops()))
            ids << e.id;
        QCOMPARE(ids, (QStringList{"run-r1", "run-r2", "run-r3"}));

        // With one run left, two places go to the inbox in its own order: the result, then the
        // answer. The log is still empty here because the first half pressed nothing.
        in.runs = {run("r1", ActionRun::Status::running)};
        const QList<HomeEntry> entries = HomeEntries::waiting(in, log.ops());
        QCOMPARE(lines(entries),
                 (QStringList{"run-r1 | Waiting for you | spinner | Working in Linear… | Weekly sync |  | View | Stop | ",
                              "inbox-result-c1-slides | Waiting for you | symbol:rectangle.stack | Kickoff | Slides ready |  | Open |  | x",
                              "inbox-answer-t1-What's due? | Waiting for you | symbol:bubble.left | What's due? | Answer |  | View |  | x"}));
        entries[0].action();
        entries[0].extras.first().action();
        entries[1].action();
        entries[2].action();
        QCOMPARE(log.log, (QStringList{"openRun r1", "stopRun r1", "openResult c1 slides",
                                       "openInboxItem answer-t1-What's due?"}));
    }

    // A capture with results doesn't also get a separate hand-off entry. The hand-off is folded
    // into the first result, whose extras then offer the other engines.
    void handoffFoldsIntoResults()
    {
        HomeInputs in = base();
        in.captures = {capture("c1", CaptureKind::meeting, "Kickoff")};
        const Engine notes = engine("notes", "Enhance notes");
        const QList<Engine> handoffs = {notes, engine("email", "Write follow-up"), engine("slides", "Make slides"),
                                        engine("tasks", "Tasks")};
        in.engines = handoffs;
        in.handoffEngines = handoffs;
        // Names the engine that enhances notes. It is left out of the hand-off buttons, both in
        // the extras of a result and in a hand-off that stands alone.
        in.enhanceEngineID = "notes";
        in.inbox = {InboxItem::result("email", "c1"), InboxItem::handoff("c1"), InboxItem::result("slides", "c1")};
        // The hand-off stands between the two results and is dropped because c1 has results; the
        // results keep their order.
        QCOMPARE(HomeEntries::merged(in.inbox),
                 (QList<InboxItem>{InboxItem::result("email", "c1"), InboxItem::result("slides", "c1")}));
        // First means first in the inbox, so it is email and not slides. A capture without results
        // gives nullopt.
        QCOMPARE(HomeEntries::firstResult("c1", in.inbox), std::optional<QString>("email"));
        QCOMPARE(HomeEntries::firstResult("c2", in.inbox), std::nullopt);

        Calls log;
        const QList<HomeEntry> entries = HomeEntries::waiting(in, log.ops());
        // The email entry leaves out its own engine and the enhance one and offers the other two.
        // Make slides stays although slides already has a result. The second result gets no
        // extras, since only the first carries the hand-off.
        QCOMPARE(lines(entries),
                 (QStringList{"inbox-result-c1-email | Waiting for you | symbol:doc.text | Kickoff | Follow-up ready |  | Open | Make slides,Tasks | x",
                              "inbox-result-c1-slides | Waiting for you | symbol:doc.text | Kickoff | Slides ready |  | Open |  | x"}));
        for (const HomeExtra &x : entries[0].extras)
            x.action();
        entries[0].dismiss();
        entries[1].dismiss();
        // Dismissing the first result also removes the hand-off folded into it; if it stayed in
        // the inbox, it could come back as an entry of its own. The second result removes only
        // itself.
        QCOMPARE(log.log, (QStringList{"handOff slides c1", "handOff tasks c1", "remove result-c1-email", "remove handoff-c1",
                                       "remove result-c1-slides"}));

        // Alone, the hand-off offers the first two engines but the enhance one.
        in.inbox = {InboxItem::handoff("c1"), InboxItem::handoff("c9")};
        // Tasks, the third candidate, is cut by the limit of two. No capture c9 exists, so its
        // title falls back to "Note" while the buttons stay the same.
        QCOMPARE(lines(HomeEntries::waiting(in, log.ops())),
                 (QStringList{"inbox-handoff-c1 | Waiting for you | mark | Kickoff | Hand it off |  | Hand off | Write follow-up,Make slides | x",
                              "inbox-handoff-c9 | Waiting for you | mark | Note | Hand it off |  | Hand off | Write follow-up,Make slides | x"}));
    }

    void resultLooks_data()
    {
        QTest::addColumn<QString>("engineID");
        QTest::addColumn<QString>("captureID");
        QTest::addColumn<std::optional<QString>>("enhance");
        QTest::addColumn<QString>("expected");
        const QString tail = " |  | Open |  | x";
        // With no enhance engine set, "notes" is still treated as the enhance one. Such a result
        // says "Notes ready" and shows the icon of its capture, here the call's app, instead of
        // the engine's.
        QTest::newRow("enhance result of a meeting on a call")
            << "notes" << "call" << std::optional<QString>() << "inbox-result-call-notes | Waiting for you | app:app:Zoom | Call | Notes ready" + tail;
        QTest::newRow("another enhance engine")
            << "polish" << "thought" << std::optional<QString>("polish")
            << "inbox-result-thought-polish | Waiting for you | app:app:Notes | Thought | Notes ready" + tail;
        QTest::newRow("enhance result, capture gone")
            << "notes" << "gone" << std::optional<QString>() << "inbox-result-gone-notes | Waiting for you | symbol:waveform | Note | Notes ready" + tail;
        // A screenshot has no capture icon, so the waveform symbol is used, the same one as for a
        // capture that is gone. The title still comes from the record.
        QTest::newRow("enhance result of a screenshot")
            << "notes" << "shot" << std::optional<QString>() << "inbox-result-shot-notes | Waiting for you | symbol:waveform | Shot | Notes ready" + tail;
        // An engine that can't be found has neither name nor icon: the label is built from
        // "Hand-off" and the symbol is sparkles.
        QTest::newRow("engine not found")
            << "vanished" << "call" << std::optional<QString>() << "inbox-result-call-vanished | Waiting for you | symbol:sparkles | Call | Hand-off ready" + tail;
    }
    void resultLooks()
    {
        QFETCH(QString, engineID);
        QFETCH(QString, captureID);
        QFETCH(std::optional<QString>, enhance);
        QFETCH(QString, expected);
        // The list of engines stays empty in every row, so "Notes ready" can't come from an
        // engine's name; it follows from the id being that of the enhance engine.
        HomeInputs in = base();
        CaptureRecord call = capture("call", CaptureKind::meeting, "Call");
        call.meta.callApp = "Zoom";
        call.meta.callAppBundleID = "us.zoom.Zoom";
        in.captures = {call, capture("thought", CaptureKind::thought, "Thought"),
                       capture("shot", CaptureKind::screenshot, "Shot")};
        in.enhanceEngineID = enhance;
        Calls log;
        const auto entry = HomeEntries::inboxEntry(InboxItem::result(engineID, captureID), in, log.ops());
        QVERIFY(entry);
        QCOMPARE(line(*entry), expected);
    }

    void actionRuns_data()
    {
        QTest::addColumn<ActionRun>("run");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("calls");
        const QString link = "https://linear.app/t/1";
        // The first two rows share this link and differ in status: a failed run offers only View,
        // while a done one opens its result and moves View to the extras.
        QTest::newRow("failed with a link")
            << run("f", ActionRun::Status::failed, "Linear", link)
            << "inbox-action-f | Waiting for you | app:app:Linear | Failed in Linear | Linear · Failed |  | View |  | xs"
            << QStringList{"openRun f"};
        ActionRun done = run("d", ActionRun::Status::done, "Linear", link);
        // A summary replaces the title made from status and app: "Ticket filed" stands where "Done
        // in Linear" would be expected by the pattern of the other rows.
        done.summary = "Ticket filed";
        QTest::newRow("done with a link")
            << done << "inbox-action-d | Waiting for you | app:app:Linear | Ticket filed | Linear · Done |  | Open | View | xs"
            << QStringList{"openRunResult d", "openRun d"};
        QTest::newRow("stopped in an unknown app")
            << run("s", ActionRun::Status::stopped, "Tracker Nine")
            << "inbox-action-s | Waiting for you | symbol:checklist | Stopped in Tracker Nine | Tracker Nine · Stopped |  | View |  | xs"
            << QStringList{"openRun s"};
    }
    void actionRuns()
    {
        QFETCH(ActionRun, run);
        QFETCH(QString, expected);
        QFETCH(QStringList, calls);
        HomeInputs in = base();
        in.runs = {run};
        Calls log;
        const auto entry = HomeEntries::inboxEntry(InboxItem::action(run.id), in, log.ops());
        QVERIFY(entry);
        QCOMPARE(line(*entry), expected);
        entry->action();
        for (const HomeExtra &x : entry->extras)
            x.action();
        QCOMPARE(log.log, calls);
        // A run that is gone gives no entry.
        QVERIFY(!HomeEntries::inboxEntry(InboxItem::action("other"), in, log.ops()));
    }

    void statusColours()
    {
        HomeInputs in = base();
        using S = ActionRun::Status;
        // These are the states in which a run has come to an end. Queued and running are absent;
        // those are listed as runs by the waiting builder.
        const QList<std::pair<S, QColor>> table = {{S::done, Theme::ready()},       {S::failed, Theme::record()},
                                                   {S::stopped, Theme::pillWarn()}, {S::unconfirmed, Theme::pillWarn()},
                                                   {S::interrupted, Theme::pillWarn()}};
        for (const auto &[status, colour] : table) {
            in.runs = {run("r", status)};
            // Empty operations are enough because only the tile is looked at and no button is
            // pressed.
            const auto entry = HomeEntries::inboxEntry(InboxItem::action("r"), in, {});
            QCOMPARE(entry->tile.status, std::optional<QColor>(colour));
        }
    }

    void readyLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("make") << "Make slides" << "Slides ready";
        QTest::newRow("write") << "Write follow-up" << "Follow-up ready";
        QTest::newRow("lower case") << "summary" << "Summary ready";
        // A leading "Make " is taken off first, then a leading "Write ", each once. "Make Write x"
        // becomes "Write x", then "x", and with a capital "X ready". In the reverse order "Make "
        // is not in front when it is looked for, so it stays in the label.
        QTest::newRow("make, then write") << "Make Write x" << "X ready";
        QTest::newRow("case-sensitive") << "write x" << "Write x ready";
        QTest::newRow("write, then make stays") << "Write Make x" << "Make x ready";
        QTest::newRow("fallback") << "Hand-off" << "Hand-off ready";
    }
    void readyLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(HomeEntries::readyLabel(name), expected);
    }

    void captureIcons()
    {
        // One record is changed step by step and keeps its earlier fields, so each step shows
        // which one wins: the event beats the plain meeting, the call's app beats the event, and
        // for the prep and thought kinds the kind beats both.
        CaptureMeta meta;
        meta.kind = CaptureKind::meeting;
        QCOMPARE(HomeEntries::captureIcon(meta), AppIcon::Source::app("Notes"));
        meta.eventID = "e";
        QCOMPARE(HomeEntries::captureIcon(meta), AppIcon::Source::app("Calendar"));
        meta.callApp = "Zoom";
        meta.callAppBundleID = "us.zoom.Zoom";
        QCOMPARE(HomeEntries::captureIcon(meta), AppIcons::meeting(meta.callApp, meta.callAppBundleID));
        meta.kind = CaptureKind::prep;
        QCOMPARE(HomeEntries::captureIcon(meta), AppIcon::Source::app("Calendar"));
        meta.kind = CaptureKind::thought;
        QCOMPARE(HomeEntries::captureIcon(meta), AppIcon::Source::app("Notes"));
        meta.kind = CaptureKind::clipboard;
        // No icon is a valid answer here; the caller has to supply a fallback, as the waveform in
        // resultLooks shows for a screenshot.
        QCOMPARE(HomeEntries::captureIcon(meta), std::nullopt);
    }

    // The four groups in order, the new-note entry first.
    void wholeList()
    {
        HomeInputs in = base();
        // One item for each group is enough to check the order, since no limit is reached. The
        // meeting is an hour away, so it falls under the coming events.
        in.agenda = {meetingAt("e1", "One", kNow.addSecs(3600), 30)};
        in.promises = {promise("p1", "Send the deck", "2025-03-05")};
        in.runs = {run("r1", ActionRun::Status::queued)};
        QStringList ids;
        for (const HomeEntry &e : HomeEntries::all(in, {}))
            ids << e.id.section('@', 0, 0);
        QCOMPARE(ids, (QStringList{"now", "event-e1", "promise-p1", "run-r1"}));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(HomeEntriesTest)
#include "test_home_entries.moc"
