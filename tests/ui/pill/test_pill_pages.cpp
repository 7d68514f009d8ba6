// The texts and rules of the pill's offers and pages, without a window: the
// call, brief and call-ended offers, the meeting form, the engine chooser,
// the action run row, the ideas and promises pages and the dictation band.
#include "agents/url_opener.h"
#include "library/context_library.h"
#include "library/memory_clock.h"
#include "library/settings.h"
#include "memory/memory_store.h"
#include "ui/pill/action_run_row.h"
#include "ui/kit/app_icons.h"
#include "ui/pill/chooser_page.h"
#include "ui/pill/dictation_band.h"
#include "ui/pill/offer_forms.h"
#include "ui/pill/promises_page.h"
#include "ui/kit/theme.h"
#include "fixed_time.h"
#include "testsupport.h"

#include <QtTest>

using TestSupport::at;

namespace {

// The offer and meeting tests pass this in as the present time and place their events at offsets
// from it, so a text such as "started 3 min ago" comes out the same on each run. The value is
// 10:20 UTC on 5 March 2025.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'741'170'000);  // a fixed moment

PrepEvent meetingAt(qint64 secondsFromNow, const QString &link, int attendees, bool namelessFirst = false)
{
    PrepEvent e;
    e.id = "ev-1";
    e.title = "Weekly <b>sync</b>";
    e.start = kNow.addSecs(secondsFromNow);
    e.end = e.start.addSecs(1800);
    // Without a link the event keeps a default, empty QUrl, and the form's primary button then
    // reads "Take notes" instead of "Join & take notes".
    if (!link.isEmpty())
        e.link = QUrl(link);
    const QStringList names{"Ada Lovelace", "Grace Hopper", "Alan Turing", "Edsger Dijkstra", "Barbara Liskov"};
    for (int i = 0; i < attendees; ++i)
        e.attendees.append({i == 0 && namelessFirst ? QString() : names.at(i), QString("p%1@example.com").arg(i)});
    return e;
}

// Knows no desktop handlers and opens nothing.
class NoDesktop : public UrlOpener
{
public:
    // With this installed, no URL scheme has an app behind it. The Linear rows of actionRunRow()
    // still expect canOpen while the Acme row does not, so that difference can't come from a
    // desktop handler.
    bool hasHandler(const QUrl &) const override { return false; }
    bool open(const QUrl &) override { return false; }
};

// Each link becomes one item, in the order given, and no links means a run without items. Leaving
// error out gives nullopt, which is what makes a failed run fall back to "Linear · Failed" as its
// detail.
ActionRun run(ActionRun::Status status, const QString &app, const QStringList &links = {},
              const std::optional<QString> &error = std::nullopt)
{
    ActionRun r;
    r.id = "r1";
    r.app = app;
    r.status = status;
    r.error = error;
    for (const QString &link : links)
        r.items << ActionRun::Item{"Task", link, true};
    return r;
}

// Writes one engine file, which the shared library knows of only after a reload. An empty suggest
// leaves the whole line out of the front matter, while an empty description leaves its key there
// with no value.
void writeEngine(const QString &root, const QString &id, int order, const QString &suggest = {},
                 const QString &description = "Does the thing")
{
    QDir().mkpath(root + "/engines");
    // The first arg() call fills %1 and %2 together, and the next ones take the lowest marker
    // left, %3 and then %4, so their order matters. For ("e2", 2, "live, ask") the file is e2.md
    // with the name "Engine e2", "order: 2" and the line "suggest: [live, ask]".
    TestSupport::writeFile(root + "/engines/" + id + ".md",
                           QString("---\nname: Engine %1\nicon: sparkles\ndescription: %2\nscope: meeting\n"
                                   "result: handoff\norder: %3\n%4---\nDo it.\n")
                               .arg(id, description)
                               .arg(order)
                               .arg(suggest.isEmpty() ? QString() : "suggest: [" + suggest + "]\n")
                               .toUtf8());
}

// Builds the record in memory only; the folder is just a path and nothing is written there. The
// start is fixed, so the length the chooser shows follows from seconds alone.
CaptureRecord capture(CaptureKind kind, const QString &title, std::optional<int> seconds)
{
    CaptureRecord r;
    r.folder = "/tmp/captures/2025-03-05-1000-" + CaptureKinds::raw(kind);
    r.meta.kind = kind;
    r.meta.title = title;
    r.meta.startedAt = at(2025, 3, 5, 10, 0);
    // Without seconds the capture has no end, and its subtitle must then show no length.
    if (seconds)
        r.meta.endedAt = r.meta.startedAt.addSecs(*seconds);
    return r;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot it
// is named after, which then runs once per row, and cleanup() runs after each of those runs.
class PillPagesTest : public QObject
{
    Q_OBJECT
private slots:
    // The installed opener is shared by the whole process. Resetting it here and not at the end of
    // a test matters because a failed QCOMPARE returns from the test at once and would skip the
    // reset.
    void cleanup() { UrlOpener::install(nullptr); }

    void offers_data()
    {
        QTest::addColumn<PillMode>("mode");
        QTest::addColumn<QStringList>("fields");  // symbol, icon, title, detail, secondary, primary
        PillMode call;
        call.kind = PillMode::Kind::offerCapture;
        call.text = "Zoom";
        // Zoom is an app the form knows by name, so the text alone gives the icon "app:Zoom". An
        // unknown name needs the detector's id, as callOfferIconComesFromTheDetectedApp() shows.
        QTest::newRow("call detected") << call
                                       << QStringList{"phone.fill", "app:Zoom", "Meeting detected", "Zoom", "Not now",
                                                      "Take notes"};
        PillMode brief;
        brief.kind = PillMode::Kind::prep;
        brief.text = "Weekly sync";
        // 180 s before kNow is 3 whole minutes, hence "started 3 min ago" in the detail.
        brief.start = kNow.addSecs(-180);
        QTest::newRow("brief of a meeting that began") << brief
                                                       << QStringList{"calendar", "app:Calendar", "Weekly sync",
                                                                      "started 3 min ago · brief ready", "Not now",
                                                                      "Open brief"};
        PillMode ended;
        ended.kind = PillMode::Kind::callEnded;
        // This offer has no app behind it, so its icon stays empty and only the symbol is left to
        // draw.
        QTest::newRow("call ended") << ended
                                    << QStringList{"phone.down.fill", "", "Call ended", "still recording", "Keep going",
                                                   "Stop & enhance"};
    }
    void offers()
    {
        QFETCH(PillMode, mode);
        QFETCH(QStringList, fields);
        // No detected app id is passed, so each icon in the table must follow from the mode
        // itself.
        const auto form = OfferForm::of(mode, kNow, std::nullopt);
        // Stops the test before the next lines dereference an empty optional.
        QVERIFY(form);
        // The inner parentheses are needed: braces don't shield commas from the preprocessor,
        // which would otherwise split the list into several macro arguments. Comparing one list
        // also fixes all six texts in a single check.
        QCOMPARE((QStringList{form->symbol, form->icon, form->title, form->detail, form->secondary, form->primary}),
                 fields);
    }

    void callOfferIconComesFromTheDetectedApp()
    {
        PillMode call;
        call.kind = PillMode::Kind::offerCapture;
        call.text = "Jitsi";  // not a known app: the detector's id names the icon
        // The third argument is used as it stands, behind the prefix "bundle:".
        QCOMPARE(OfferForm::of(call, kNow, QString("org.jitsi.jitsi-meet"))->icon,
                 QString("bundle:org.jitsi.jitsi-meet"));
        // A default mode is none of the offers, so of() gives nullopt and not an empty form.
        QCOMPARE(OfferForm::of(PillMode{}, kNow, std::nullopt), std::nullopt);
    }

    void meetingForm_data()
    {
        QTest::addColumn<PrepEvent>("event");
        QTest::addColumn<bool>("brief");
        QTest::addColumn<QStringList>("fields");  // detail, icon, with, primary
        // 270 s is 4.5 minutes and shows as 5, while the 20 s of the next row show as no minutes
        // at all. Both fit rounding to the nearest minute: cutting would give 4 here, and rounding
        // up would give 1 there.
        QTest::newRow("4 min 30 s ahead, no link")
            << meetingAt(270, "", 0) << false << QStringList{"starts in 5 min", "app:Calendar", "", "Take notes"};
        QTest::newRow("20 s ahead") << meetingAt(20, "", 0) << false
                                    << QStringList{"starts now", "app:Calendar", "", "Take notes"};
        // Once the start has passed the wording changes even below a minute: 20 s ahead reads
        // "starts now", 20 s after reads just "now".
        QTest::newRow("began 20 s ago") << meetingAt(-20, "", 0) << false
                                        << QStringList{"now", "app:Calendar", "", "Take notes"};
        QTest::newRow("began 3 min ago") << meetingAt(-180, "", 0) << false
                                         << QStringList{"started 3 min ago", "app:Calendar", "", "Take notes"};
        // The app is recognised from a subdomain of zoom.us and sets both the icon and the end of
        // the detail. Of the five attendees the first three are named, with nothing to say that
        // two more were left out.
        QTest::newRow("known meeting app, three of five attendees")
            << meetingAt(300, "https://us02web.zoom.us/j/123", 5) << true
            << QStringList{"starts in 5 min · Zoom", "app:Zoom", "with Ada Lovelace, Grace Hopper, Alan Turing",
                           "Join & take notes"};
        // A link of an unknown host still makes the button a "Join", but leaves the icon and the
        // detail as they are without a link. An attendee with an empty name is shown by address.
        QTest::newRow("link of no known app, a nameless attendee")
            << meetingAt(300, "https://meet.example.org/room", 2, true) << false
            << QStringList{"starts in 5 min", "app:Calendar", "with p0@example.com, Grace Hopper", "Join & take notes"};
    }
    void meetingForm()
    {
        QFETCH(PrepEvent, event);
        QFETCH(bool, brief);
        QFETCH(QStringList, fields);
        // The table carries a plain bool, which becomes a brief id or nullopt here.
        MeetingOffer offer{event, brief ? std::optional<QString>("2025-03-05-0930-prep") : std::nullopt};
        const MeetingForm form = MeetingForm::of(offer, kNow);
        // The markup in the title must come through unchanged: of() neither strips nor escapes it,
        // so whoever draws the title has to treat it as plain text.
        QCOMPARE(form.title, QString("Weekly <b>sync</b>"));
        QCOMPARE((QStringList{form.detail, form.icon, form.with, form.primary}), fields);
        QCOMPARE(form.briefID, offer.briefID);
        // The map carries hasBrief as a bool worked out from briefID, so a reader of the map need
        // not test the id.
        QCOMPARE(form.toMap().value("hasBrief").toBool(), brief);
    }

    void chooserTitles_data()
    {
        QTest::addColumn<std::optional<CaptureRecord>>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        using K = CaptureKind;
        // 20 s would round to 0 minutes, yet a capture that has an end shows at least "1 min".
        QTest::newRow("meeting of 20 s") << std::optional(capture(K::meeting, "Sync", 20)) << "Note saved"
                                         << "Sync · 1 min";
        // 90 s is 1.5 minutes and shows as 2: halves round up.
        QTest::newRow("thought of 90 s") << std::optional(capture(K::thought, "Idea", 90)) << "Note saved"
                                         << "Idea · 2 min";
        // 149 s is about 2.48 minutes and shows as 2; one second more, in the next row, reaches
        // 2.5 and shows as 3. The pair pins the rounding edge.
        QTest::newRow("screenshot of 149 s") << std::optional(capture(K::screenshot, "Shot", 149))
                                             << "Screenshot saved" << "Shot · 2 min";
        QTest::newRow("selection of 150 s") << std::optional(capture(K::selection, "Sel", 150)) << "Selection saved"
                                            << "Sel · 3 min";
        // With no end there is no length, and the separator goes with it, leaving the bare title.
        QTest::newRow("clipping, no end") << std::optional(capture(K::clipboard, "Clip", std::nullopt))
                                          << "Clipping saved" << "Clip";
        // The separator also goes when the title is empty, so the 600 s stand alone as "10 min".
        QTest::newRow("brief, empty title") << std::optional(capture(K::prep, "", 600)) << "Brief saved" << "10 min";
        QTest::newRow("chat log") << std::optional(capture(K::session, "Refactor", std::nullopt))
                                  << "Claude Code log saved" << "Refactor";
        // The capture may be gone by the time the page draws. Both texts must cope with nullopt:
        // the title falls back to that of a note and the detail is empty.
        QTest::newRow("deleted capture") << std::optional<CaptureRecord>() << "Note saved" << "";
    }
    void chooserTitles()
    {
        QFETCH(std::optional<CaptureRecord>, record);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QCOMPARE(ChooserPage::savedTitle(record), title);
        QCOMPARE(ChooserPage::subtitle(record), detail);
    }

    // The first five hand-off engines in the library's order, never one
    // suggested "live"; the rows follow the library.
    void chooserOffersAtMostFiveEngines()
    {
        TestSupport::TempHome home;
        ContextLibrary &library = ContextLibrary::shared();
        // Seven engines, ordered 1 to 7, so there are more than fit. e2 is suggested for "live" as
        // well as "ask", and e3 has an empty description.
        for (int i = 1; i <= 7; ++i)
            writeEngine(home.root(), QString("e%1").arg(i), i, i == 2 ? "live, ask" : "", i == 3 ? "" : "Does it");
        // The library is one shared object, so it has to be made to read the files just written;
        // otherwise it could still hold the engines of an earlier test.
        library.reloadEngines(true);
        QStringList ids;
        for (const Engine &e : ChooserPage::offered(library))
            ids << e.id;
        // One "live" among other suggestions is enough to drop e2. The cut to five comes after
        // that filter: of the six left, e7 falls off. Cutting first would have kept e1 to e5 and
        // then lost e2, leaving four.
        QCOMPARE(ids, (QStringList{"e1", "e3", "e4", "e5", "e6"}));

        ChooserModel model;
        // The spy must be connected before the reload below, or the signal would pass unseen.
        QSignalSpy changed(&model, &ChooserModel::changed);
        const QVariantList rows = model.engines();
        QCOMPARE(rows.size(), 5);
        // Row 1 is e3, as e2 was filtered out. An empty description still gives a detail key,
        // holding an empty string.
        QCOMPARE(rows.at(1).toMap(), (QVariantMap{{"id", "e3"}, {"symbol", "sparkles"}, {"title", "Engine e3"},
                                                  {"detail", ""}}));
        // An engine removed while the page shows leaves it at once.
        QFile::remove(home.root() + "/engines/e1.md");
        library.reloadEngines(true);
        // How often the model signals during one reload is left open; at least once is what a view
        // needs to redraw.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(model.engines().first().toMap().value("id"), QVariant("e3"));
    }

    // The engines folder exists but holds no file, and offered() must then answer with an empty
    // list.
    void chooserWithoutEnginesStillKeeps()
    {
        TestSupport::TempHome home;
        QDir().mkpath(home.root() + "/engines");
        ContextLibrary::shared().reloadEngines(true);
        QVERIFY(ChooserPage::offered(ContextLibrary::shared()).isEmpty());
    }

    void actionRunRow_data()
    {
        QTest::addColumn<ActionRun>("run");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("canOpen");
        QTest::addColumn<QString>("help");
        using S = ActionRun::Status;
        // Queued and running share the circle, and the three outcomes that leave it open what was
        // changed share the warning sign; the tints differ along the same lines.
        const QString circle = "arrow.triangle.2.circlepath", warn = "exclamationmark.triangle.fill";
        // No link is needed to open a run's app: canOpen is true and the help says "Open Linear".
        QTest::newRow("queued") << run(S::queued, "Linear") << circle << QColor(Qt::white) << "Linear · Waiting"
                                << true << "Open Linear";
        QTest::newRow("running") << run(S::running, "Linear") << circle << QColor(Qt::white) << "Linear · Working"
                                 << true << "Open Linear";
        // A usable web link changes the help from opening the app to opening the result, "Open it
        // in Linear".
        QTest::newRow("done with a web link")
            << run(S::done, "Linear", {"https://linear.app/t/1"}) << "checkmark.circle.fill" << Theme::ready()
            << "Linear · Done" << true << "Open it in Linear";
        // Each link fails for its own reason: the first has no scheme, the second has a scheme
        // that is not a web one, and the third has no host. With none left the row falls back to
        // opening the app.
        QTest::newRow("done, links that are not web links skipped")
            << run(S::done, "Linear", {"not a url", "linear://issue/1", "https:///nohost"}) << "checkmark.circle.fill"
            << Theme::ready() << "Linear · Done" << true << "Open Linear";
        QTest::newRow("done in an app nothing opens") << run(S::done, "Acme") << "checkmark.circle.fill"
                                                      << Theme::ready() << "Acme · Done" << false << "Open Acme";
        // An error text replaces the usual "app · state" detail entirely. A failed run can't be
        // opened even when it has a web link, although the help text is still worked out from that
        // link.
        QTest::newRow("failed with an error and a link")
            << run(S::failed, "Linear", {"https://linear.app/t/1"}, QString("No access")) << "xmark.octagon.fill"
            << Theme::record() << "No access" << false << "Open it in Linear";
        QTest::newRow("failed without an error") << run(S::failed, "Linear") << "xmark.octagon.fill" << Theme::record()
                                                 << "Linear · Failed" << false << "Open Linear";
        // Only a failed run shows its error. Here the text "ignored" must not appear; a fixed
        // sentence tells the user to check the app before trying again.
        QTest::newRow("unconfirmed") << run(S::unconfirmed, "Linear", {}, QString("ignored")) << warn
                                     << Theme::pillWarn()
                                     << "Corvalint Bar couldn't confirm this in Linear. Check Linear before you try again."
                                     << true << "Open Linear";
        QTest::newRow("stopped") << run(S::stopped, "Linear") << warn << Theme::pillWarn()
                                 << "Stopped before it finished. Some changes may already be in Linear." << true
                                 << "Open Linear";
        QTest::newRow("interrupted") << run(S::interrupted, "Linear") << warn << Theme::pillWarn()
                                     << "Corvalint Bar quit while this ran. Check Linear before you try again." << true
                                     << "Open Linear";
    }
    void actionRunRow()
    {
        // This local variable hides the helper run() for the rest of the function.
        QFETCH(ActionRun, run);
        QFETCH(QString, glyph);
        QFETCH(QColor, tint);
        QFETCH(QString, detail);
        QFETCH(bool, canOpen);
        QFETCH(QString, help);
        // Installed before the row is built, so apps on the machine running the test can't change
        // canOpen.
        UrlOpener::install(std::make_shared<NoDesktop>());
        const ActionRunRow row = ActionRunRow::of(run);
        QCOMPARE(row.glyph, glyph);
        QCOMPARE(row.tint, tint);
        QCOMPARE(row.title, run.title());
        QCOMPARE(row.detail, detail);
        QCOMPARE(row.canOpen, canOpen);
        QCOMPARE(row.openHelp, help);
    }

    void missingRunDrawsNothing()
    {
        TestSupport::TempHome home;
        ActionRunRowModel model;
        // An id that no run has is a normal state for the model: it reports exists() as false and
        // answers with empty values.
        model.setRunID("no-such-run");
        QVERIFY(!model.exists());
        QCOMPARE(model.title(), QString());
    }

    // Only a count of exactly 1 takes the singular; 0 is plural like 2 and 5.
    void pageTitles()
    {
        QCOMPARE(IdeasPage::title(0), QString("0 content ideas from today"));
        QCOMPARE(IdeasPage::title(1), QString("1 content idea from today"));
        QCOMPARE(IdeasPage::title(2), QString("2 content ideas from today"));
        QCOMPARE(PromisesPage::title(0), QString("You owe 0 things"));
        QCOMPARE(PromisesPage::title(1), QString("You owe 1 thing"));
        QCOMPARE(PromisesPage::title(5), QString("You owe 5 things"));
    }

    // The page's ids in their own order, done and vanished ones left out;
    // three rows of the rest, each with its detail line and overdue mark.
    void promisesPage()
    {
        // "Yesterday", "today" and "days late" compare calendar days, so the time zone and
        // language are fixed before any date is made.
        TestSupport::useTimeZoneAndEnglish("Europe/Berlin");
        TestSupport::MemoryFixture memory;
        // The memory's clock stands at 5 March 10:30, and the expected details below are counted
        // from that day.
        memory.startMemory(at(2025, 3, 5, 10, 30));
        QVERIFY(TestSupport::writeFile(memory.store->promisesPath(),
                                       "# Promises\n\n"
                                       "- [ ] Send the deck · Me → [[people/ana-lima|Ana Lima]] · due 2025-03-03 · 2025-03-01 ^p-late\n"
                                       "- [ ] Book the room · Me → Them · due 2025-03-05 · 2025-03-04 ^p-today\n"
                                       "- [ ] Call the printer · Me · 2025-03-04 ^p-plain\n"
                                       "- [x] Old one · Me · 2025-03-01 ^p-done\n"
                                       "- [ ] Write notes · Me · due 2025-03-05 · 2025-03-05 ^p-fourth\n"));
        memory.store->reload(true);
        PromisesPageModel page;
        // p-gone is in no file and p-done is ticked, so four of the six remain. The file lists
        // p-late first, but the page must keep the order given here and start with p-plain.
        page.setIds({"p-plain", "p-gone", "p-done", "p-late", "p-today", "p-fourth"});
        // The answer may need the event loop, so this polls. The title counts all four open
        // promises although only three get a row.
        QTRY_COMPARE(page.title(), QString("You owe 4 things"));
        QCOMPARE(page.rows()->count(), 3);
        // Packs a row into id, detail and a word for the overdue mark, so one comparison covers
        // all three.
        auto row = [&page](int i) {
            const QVariantMap m = page.rows()->rows().at(i).values;
            return QStringList{m["id"].toString(), m["detail"].toString(), m["overdue"].toBool() ? "overdue" : "dim"};
        };
        // With neither a recipient nor a due date, the detail falls back to the day the promise
        // was made: 4 March, seen from the 5th.
        QCOMPARE(row(0), (QStringList{"p-plain", "made yesterday", "dim"}));
        // The wiki link is reduced to its display name, and due on 3 March seen on 5 March is 2
        // days late.
        QCOMPARE(row(1), (QStringList{"p-late", "to Ana Lima · 2 days late", "overdue"}));
        // A promise due on the present day is not overdue yet.
        QCOMPARE(row(2), (QStringList{"p-today", "to Them · Due today", "dim"}));

        // Ticked off elsewhere: it leaves, the fourth moves up.
        memory.store->setPromise("p-late", true);
        // The page follows the store without setIds() being called again. The rows are now
        // p-plain, p-today and p-fourth, so the promise that had no room before sits at index 2.
        QTRY_COMPARE(page.title(), QString("You owe 3 things"));
        QCOMPARE(row(2).first(), QString("p-fourth"));

        // New ids of which none is open must empty the page, not leave the earlier rows standing.
        page.setIds({"p-done", "p-gone"});
        QTRY_COMPARE(page.title(), QString("You owe 0 things"));
        QCOMPARE(page.rows()->count(), 0);
        memory.stopMemory();
    }

    // With no recipient, no due date and no day it was made, the detail is an empty string,
    // without stray separators.
    void promiseDetailWithoutAnything()
    {
        PromiseItem p;
        p.text = "Something";
        p.owner = "Me";
        QCOMPARE(PromisesPage::detail(p, std::nullopt), QString());
    }

    void dictationBand_data()
    {
        // The phase travels through the table as an int and is cast back to the enum in the test.
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("target");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("bars");
        QTest::addColumn<QString>("label");
        using P = BarDictation::Phase;
        // A band shows at most seven bars, so two of the nine levels are dropped; three levels
        // give three bars, with no padding.
        QTest::newRow("listening, nine levels") << int(P::listening) << 9 << true << "" << 7
                                                << "Dictating to Texteditor";
        QTest::newRow("listening, three levels") << int(P::listening) << 3 << false << "" << 3
                                                 << "Dictating to current app";
        // Any phase but listening has a status text. An empty status is how the test recognises
        // listening.
        QTest::newRow("starting") << int(P::starting) << 0 << false << "Starting…" << 0 << "Dictating to current app";
        QTest::newRow("finishing") << int(P::finishing) << 2 << true << "Finishing…" << 2
                                   << "Dictating to Texteditor";
    }
    void dictationBand()
    {
        QFETCH(int, phase);
        QFETCH(int, levels);
        QFETCH(bool, target);
        QFETCH(QString, status);
        QFETCH(int, bars);
        QFETCH(QString, label);
        TestSupport::TempHome home;
        DictationBand::State state;
        state.phase = BarDictation::Phase(phase);
        // Each level tells its own position: nine levels run from 0.0 to 0.8, so if the newest
        // seven are kept, the last must be 0.8.
        for (int i = 0; i < levels; ++i)
            state.levels << float(i) / 10;
        if (target)
            state.target = WindowInfo{42, 7, "texteditor", "Texteditor", "notes.txt"};
        const DictationBand band = DictationBand::of(state);
        QCOMPARE(band.listening, status.isEmpty());
        QCOMPARE(band.status, status);
        QCOMPARE(band.levels.size(), bars);
        // The starting row has no levels, and last() on an empty list would assert.
        if (bars)
            QCOMPARE(band.levels.last(), float(levels - 1) / 10);  // the newest kept
        QCOMPARE(band.accessibleName, label);
        QCOMPARE(band.icon, QString());  // no such app installed: the microphone
    }

    // The help names the hold key the settings choose.
    void dictationHelpNamesTheTrigger()
    {
        TestSupport::TempHome home;
        // A fresh home has no settings, so this is the default key. The help doesn't depend on a
        // target or a phase, so a default state is enough.
        QCOMPARE(DictationBand::of({}).help,
                 QString("Release Right Ctrl to insert. Esc cancels. Click to open Corvalint Bar."));
        // of() reads the settings on each call: the second band shows the new key with nothing
        // reset in between. The stored name "Super_R" is shown as "Right Super", and the middle
        // button is added to the key, not put in its place.
        Settings::shared().setValue("dictationHoldKey", "Super_R");
        Settings::shared().setValue("dictationMiddleButton", true);
        QCOMPARE(DictationBand::of({}).help,
                 QString("Release Right Super or middle mouse to insert. Esc cancels. Click to open Corvalint Bar."));
    }
};

// The class is declared in a source file, so the moc output has to be included below it for the
// test to link.
QTEST_MAIN(PillPagesTest)
#include "test_pill_pages.moc"
