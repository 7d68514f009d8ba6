// uses-x-display walks-every-view
// The click audit, in the real app on the test display. Every place of the
// Library as the app lists them (a place added there is walked too), each
// over a library with content; the Engines page with all its cards and an
// engine's editor open over them, its menus and its questions; every
// overlay of the app's views over the page that opens it, as a user opens
// it (the table of tests/support/overlay_walk.h names each with its view
// here, and a test of the sources holds that table to every overlay
// declared, and a view it names by a string, a sheet a popup loads, must
// be drawn in the walk's view that opens it); and the Settings window
// beside the Library. In each, the app's test hook
// lists every visible, enabled control of its shown windows with what a
// press at its centre reaches: each control must take its own press, or be
// covered by what is drawn over it and takes the press instead; and over a
// grid of points inside each overlay, a press must stay with an overlay;
// and over a grid of points on each fill drawn over something else (a card,
// a panel, a shade), where nothing of its own takes the press, it must not
// reach an item beneath that the fill hides. Each drop-down box's list is
// opened in every view walked, and its rows walked the same way.
// The editor's "Suggest it" boxes are clicked for real over the cards
// beneath them: the press reaches the box and nothing else, and Ctrl+S
// writes the engine under edit, not the one whose card lies beneath. A
// card's help tip, rested on: shown clear of the card, gone at the click. No
// QML warning is written. One app is walked in parts, a test function each
// (its places, a note's hand-offs, a chat, Today, a meeting's page, the
// promises, the pill, the engine editor, Settings), so that each stays short;
// the counts of all of them are printed at the end.
#include "action_fakes.h"
#include "desktop_fixture.h"
#include "overlay_walk.h"
#include "time_passing.h"
#include "walk_fixture.h"
#include "library/pelko_json.h"
#include "ui/core/ask_service.h"

#include <QtTest>

namespace {

using TestSupport::DesktopFixture;

struct Listed
{
    QString verdict;
    QString window;
    QString name;
    QRect rect;
    QString drawn;
    QString takers;
};

struct Audit
{
    int windows = 0;
    int overlays = 0;
    int layers = 0;
    int points = 0;
    QList<Listed> controls;
    QStringList tips;  // the help tips shown: "<text>\t<covers its control, or empty>"
    QStringList shown;  // the overlays shown, by name
    QStringList leaks;  // "<overlay>: <points whose press it lets through>"
    QStringList layerLeaks;  // "<layer>: <points whose press reaches what it hides>"
    QList<Listed> combos;  // the drop-down boxes that take their own press
    QSet<QString> drawn;  // the view files of which an instance is drawn

    QStringList faults() const
    {
        QStringList found;
        for (const Listed &c : controls)
            if (c.verdict != "takes" && c.verdict != "covered")
                found << QStringLiteral("%1 [%2] %3 at %4,%5 drawn over by \"%6\", press to: %7")
                             .arg(c.verdict, c.window, c.name)
                             .arg(c.rect.center().x())
                             .arg(c.rect.center().y())
                             .arg(c.drawn, c.takers);
        return found;
    }
    QString signature() const
    {
        QStringList lines;
        for (const Listed &c : controls)
            lines << c.verdict + c.name + QString::number(c.rect.x()) + ',' + QString::number(c.rect.y());
        return lines.join('\n');
    }
    const Listed *find(const QString &name) const
    {
        for (const Listed &c : controls)
            if (c.name.contains(name))
                return &c;
        return nullptr;
    }
};

std::optional<Audit> audit(const DesktopFixture &desk)
{
    const QList<QByteArray> lines = desk.answer({"--controls"}).split('\n');
    Audit found;
    if (lines.isEmpty() || !lines.first().startsWith("windows ") || !lines.contains("end"))
        return std::nullopt;
    const QList<QByteArray> head = lines.first().split(' ');
    found.windows = head.value(1).toInt();
    found.overlays = head.value(3).toInt();
    found.layers = head.value(7).toInt();
    found.points = head.value(9).toInt();
    for (const QByteArray &line : lines.mid(1)) {
        const QStringList f = QString::fromUtf8(line).split('\t');
        if (f.size() == 5 && f[0] == "tip")
            found.tips << f[2] + '\t' + f[4];
        if (f.size() == 5 && f[0] == "overlay") {
            found.shown << f[2];
            if (!f[4].isEmpty())
                found.leaks << f[2] + ": " + f[4];
        }
        if (f.size() == 5 && f[0] == "layer" && !f[4].isEmpty())
            found.layerLeaks << f[2] + ": " + f[4];
        if (f.size() == 3 && f[0] == "drawn")
            found.drawn << f[2];
        if (f.size() == 4 && f[0] == "combo") {
            const QStringList r = f[3].split(' ');
            found.combos << Listed{f[0], f[1], f[2],
                                   QRect(r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt(), r.value(3).toInt()),
                                   {}, {}};
        }
        if (f.size() != 6)
            continue;
        const QStringList r = f[3].split(' ');
        found.controls << Listed{f[0], f[1], f[2], QRect(r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt(),
                                                         r.value(3).toInt()),
                                 f[4], f[5]};
    }
    return found;
}

// What the walk has seen so far, and every fault with the view it was in.
struct Walk
{
    const DesktopFixture &desk;
    QStringList views;
    QHash<QString, QSet<QString>> drawnIn;  // the view files drawn in each view walked
    int windows = 0;
    int overlays = 0;
    int layers = 0;
    int points = 0;
    int controls = 0;
    int lists = 0;  // drop-down lists opened
    QStringList faults;
    bool inList = false;

    // Audits the windows as they show once they stand still: the same
    // controls at the same places twice in a row.
    bool look(const QString &view)
    {
        std::optional<Audit> last;
        std::optional<Audit> now;
        QElapsedTimer waited;
        waited.start();
        do {
            last = now;
            TestSupport::letTimePass(150, "two looks this far apart, the same, show the windows standing still");
            now = audit(desk);
        } while ((!now || !last || now->signature() != last->signature()) && waited.elapsed() < 8000);
        if (!now)
            return false;
        views << view;
        drawnIn[view] += now->drawn;
        windows = std::max(windows, now->windows);
        overlays += now->overlays;
        layers += now->layers;
        points += now->points;
        controls += int(now->controls.size());
        for (const QString &fault : now->faults())
            faults << view + ": " + fault;
        for (const QString &leak : now->leaks)
            faults << view + ": presses inside the overlay reach what lies beneath, " + leak;
        for (const QString &leak : now->layerLeaks)
            faults << view + ": presses on the layer's empty parts reach what it hides, " + leak;
        for (const QString &tip : now->tips)
            if (tip.endsWith("covers its control"))
                faults << view + ": the help tip \"" + tip.section('\t', 0, 0) + "\" covers its control";
        // Each drop-down box's list, opened with a click and walked row by
        // row over the view, then put away with Escape.
        if (inList)
            return true;
        inList = true;
        for (const Listed &combo : now->combos) {
            const QString list = view + ", list of " + combo.name;
            ++lists;
            if (!TestSupport::clickAt(combo.rect.center()) || !QTest::qWaitFor([&] { return shows("Popup"); }, 10000)) {
                faults << list + ": the list did not show";
                continue;
            }
            look(list);
            if (!TestSupport::xdotool({"key", "Escape"}) || !QTest::qWaitFor([&] { return !shows("Popup"); }, 10000))
                faults << list + ": the list did not go";
        }
        inList = false;
        return true;
    }

    // Whether the overlay of that name shows now (a popup by its own name,
    // a guarded item by its path of names).
    bool shows(const QString &overlay) const
    {
        const auto now = audit(desk);
        return now && std::any_of(now->shown.begin(), now->shown.end(), [&](const QString &shown) {
                   return shown == overlay || shown.endsWith('/' + overlay);
               });
    }
    // Opens an overlay as a user does (`open` clicks or types), audits the
    // windows with it shown, and puts it away with Escape; true when it
    // showed and went.
    bool overlay(const std::function<bool()> &open, const QString &overlay, const QString &view, bool close = true)
    {
        if (!open() || !QTest::qWaitFor([&] { return shows(overlay); }, 10000)) {
            faults << view + ": the overlay \"" + overlay + "\" did not show";
            return false;
        }
        if (!look(view))
            return false;
        if (!close)
            return true;
        return TestSupport::xdotool({"key", "Escape"}) && QTest::qWaitFor([&] { return !shows(overlay); }, 10000);
    }
};

// Clicks the middle of the first listed control whose name holds `name`
// and that takes its own press (not one beneath an overlay), with that
// button.
bool clickControl(const DesktopFixture &desk, const QString &name, const QString &button = QStringLiteral("1"))
{
    const auto now = audit(desk);
    if (!now)
        return false;
    for (const Listed &control : now->controls)
        if (control.name.contains(name) && control.verdict == "takes")
            return TestSupport::xdotool({"mousemove", "--sync", QString::number(control.rect.center().x()),
                                         QString::number(control.rect.center().y()), "click", button});
    return false;
}

// Presses the secondary button on the middle of a named item.
bool rightClick(const DesktopFixture &desk, const QString &name)
{
    const auto item = desk.where(name);
    return item
           && TestSupport::xdotool({"mousemove", "--sync", QString::number(item->rect.center().x()),
                                    QString::number(item->rect.center().y()), "click", "3"});
}

// The help tips shown now: "<text>\t<covers its control, or empty>".
QStringList tips(const DesktopFixture &desk)
{
    const auto now = audit(desk);
    return now ? now->tips : QStringList{"no answer"};
}

// Rests the pointer on the middle of a rectangle of the screen.
bool restOn(const QRect &rect)
{
    return TestSupport::xdotool({"mousemove", QString::number(rect.center().x()), QString::number(rect.center().y())});
}

} // namespace

class ClickAuditDesktopTest : public QObject
{
    Q_OBJECT

    // One app walked through in parts, each short: what the parts saw adds up.
    std::unique_ptr<TestSupport::WalkFixture> desk_;
    std::unique_ptr<Walk> walk_;
    int partsWalked_ = 0;
    qsizetype faultsSeen_ = 0;

    // Fails the part for the faults found since the part before, and counts
    // it walked whole.
    void walked(Walk &walk)
    {
        const QStringList found = walk.faults.mid(faultsSeen_);
        faultsSeen_ = walk.faults.size();
        for (const QString &fault : found)
            qWarning().noquote() << fault;
        QVERIFY2(found.isEmpty(), "controls that do not take their own press (listed above)");
        ++partsWalked_;
    }
    // The parts of the walk: the test functions besides the set-up.
    int walkParts() const
    {
        int parts = 0;
        for (int m = metaObject()->methodOffset(); m < metaObject()->methodCount(); ++m) {
            const QMetaMethod method = metaObject()->method(m);
            parts += method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private
                     && !QByteArrayList{"initTestCase", "cleanupTestCase", "init", "cleanup"}.contains(method.name());
        }
        return parts;
    }
    // Opens a place with a second start and waits for the named item on it.
    bool opened(const QString &where, const QString &shown) const
    {
        return desk_->again({"--open", where}) == 0
               && QTest::qWaitFor([&] { return desk_->where(shown).has_value(); }, 15000);
    }

private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing({"xdotool"}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        desk_ = std::make_unique<TestSupport::WalkFixture>();
        TestSupport::WalkFixture &desk = *desk_;
        QVERIFY2(desk.made, "the content was not written");
        const TestSupport::TempHome &home = desk.home;
        // For the overlays, besides the spoken note's hand-offs (they open
        // the sheets): a chat whose answer holds a to-do (its "Do it" opens
        // the do-it sheet), a failed work-app run (Today's Activity opens its
        // sheet), and a fake agent that lists connected work apps.
        AskThread chat;
        chat.id = "deck-chat";
        chat.title = "Deck chat";
        chat.created = QDateTime::currentDateTime().addDays(-1);
        chat.turns = {AskTurn{"What is left?", "One thing.\n\n" + desk.followUp, {}, chat.created, std::nullopt,
                              std::nullopt}};
        QVERIFY(TestSupport::writeFile(home.root() + "/asks/deck-chat.md", AskService::render(chat, {}).toUtf8()));
        ActionRun run = ActionFakes::run("linear-failed", ActionRun::Status::failed);
        run.started = QDateTime::currentDateTimeUtc().addSecs(-120);
        run.finished = run.started.addSecs(65);
        run.error = "Linear refused the issue.";
        QVERIFY(TestSupport::writeFile(home.root() + "/actions/linear-failed.json", PelkoJson::encode(run.toJson())));
        // A vault app that knows no vault: a page's "Open" asks to add one.
        QVERIFY(TestSupport::writeFile(home.path() + "/.local/share/applications/obsidian.desktop", "[Desktop Entry]\n"));
        desk.setEnv("FAKE_AGENT_STDOUT", TestSupport::fixture("actions/connectors-init.jsonl").toUtf8());
        desk.setEnv("FAKE_AGENT_EXIT", "0");

        QVERIFY2(desk.startWithLibrary(), desk.tail());
        QTRY_VERIFY_WITH_TIMEOUT(desk.count("INFO [action] connectors: Linear (account)=connected") == 1,
                                 TestSupport::workWaitMs);
        walk_.reset(new Walk{desk});
    }

    void init() { QVERIFY2(desk_ && walk_, "the app did not start"); }
    // A part that failed prints the app's log.
    void cleanup()
    {
        if (QTest::currentTestFailed() && desk_)
            qWarning().noquote() << "The app's log ended with:\n" + desk_->home.logTail(30);
    }

    void cleanupTestCase()
    {
        if (!walk_)
            return;
        Walk &walk = *walk_;
        qInfo().noquote() << QStringLiteral("walked %1 views, up to %2 windows at once, %3 overlays, %4 controls, "
                                            "%5 layers pressed at %6 points, %7 drop-down lists")
                                 .arg(walk.views.size())
                                 .arg(walk.windows)
                                 .arg(walk.overlays)
                                 .arg(walk.controls)
                                 .arg(walk.layers)
                                 .arg(walk.points)
                                 .arg(walk.lists);
        const QStringList warnings = desk_->qmlWarnings();
        const QStringList views = walk.views;
        const QHash<QString, QSet<QString>> drawnIn = walk.drawnIn;
        walk_.reset();
        desk_.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        // Every overlay's view was walked, once every part ran whole (not
        // when a part was run alone, or failed).
        if (partsWalked_ < walkParts())
            return;
        QStringList missed;
        for (const WalkedOverlay &entry : walkedOverlays()) {
            const QString overlay = QString::fromUtf8(entry.overlay);
            if (entry.view && !views.contains(QString::fromUtf8(entry.view)))
                missed << QStringLiteral("%1: the walk did not show \"%2\"").arg(overlay, entry.view);
            // A view named by a string is drawn in the walk's view that opens it.
            const QString named = overlay.section('/', 1).section(".qml", 0, 0);
            if (entry.view && overlay.endsWith(".qml") && views.contains(QString::fromUtf8(entry.view))
                && !drawnIn.value(QString::fromUtf8(entry.view)).contains(named))
                missed << QStringLiteral("%1: \"%2\" did not draw %3").arg(overlay, entry.view, named);
        }
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join('\n')));
    }

    // Every place of the Library, as the app lists them.
    void libraryPlaces()
    {
        TestSupport::WalkFixture &desk = *desk_;
        Walk &walk = *walk_;
        for (const QString &place : desk.places()) {
            QVERIFY2(desk.open(place), qPrintable(place));
            QVERIFY(walk.look(place));
        }
        walked(walk);
    }

    // Every kind of overlay, opened as a user opens it over the content
    // of its page. The note's hand-offs: each sheet of the action bar,
    // the calendar's date picker over its sheet, the "Send to…" menu and
    // the sheet of the work app chosen in it.
    void noteHandoffs()
    {
        TestSupport::WalkFixture &desk = *desk_;
        Walk &walk = *walk_;
        const CaptureRecord &spoken = desk.spoken;
        QVERIFY(opened("capture/" + spoken.id(), "handoffsTab"));
        QVERIFY(desk.click("handoffsTab"));
        DESK_WAIT(desk.where("addToCalendar").has_value(), 10000);
        QVERIFY(walk.overlay([&] { return desk.click("addToReminders"); }, "sheetPopup", "reminders sheet"));
        QVERIFY(walk.overlay([&] { return desk.click("addToCalendar"); }, "sheetPopup", "calendar sheet", false));
        QVERIFY(walk.overlay([&] { return desk.click("dayButton"); }, "dayPicker", "date picker"));
        QVERIFY(walk.shows("sheetPopup"));
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!walk.shows("sheetPopup"), 10000);
        QVERIFY(walk.overlay([&] { return desk.click("sendTo"); }, "Menu", "send-to menu", false));
        QVERIFY(walk.overlay([&] { return clickControl(desk, "MenuItem \"More apps\""); }, "moreAppsMenu",
                             "send-to more apps"));
        QVERIFY(walk.overlay([&] { return clickControl(desk, "MenuItem \"Linear\""); }, "sheetPopup", "work-app sheet"));
        QVERIFY(walk.overlay([&] { return desk.click("runMenuButton"); }, "Menu", "hand-off menu"));
        walked(walk);
    }

    // A chat's "Do it" menu under its answer, and the sheet its
    // "Add to Reminders" opens.
    void chatDoIt()
    {
        TestSupport::WalkFixture &desk = *desk_;
        Walk &walk = *walk_;
        QVERIFY(opened("ask", "thread-deck-chat"));
        QVERIFY(desk.click("thread-deck-chat"));
        DESK_WAIT(desk.where("doIt").has_value(), 10000);
        QVERIFY(walk.overlay([&] { return desk.click("doIt"); }, "doItMenu", "do-it menu", false));
        QVERIFY(walk.overlay([&] { return clickControl(desk, "MenuItem \"Add to Reminders\""); }, "turnSheet",
                             "do-it sheet"));
        const std::pair<QString, QString> doItSheets[] = {{"Add to Calendar", "do-it calendar sheet"},
                                                          {"Linear", "do-it work-app sheet"}};
        for (const auto &sheet : doItSheets) {
            QVERIFY(walk.overlay([&] { return desk.click("doIt"); }, "doItMenu", "do-it menu, again", false));
            QVERIFY(walk.overlay([&] { return clickControl(desk, "MenuItem \"" + sheet.first + "\""); }, "turnSheet",
                                 sheet.second));
        }
        QVERIFY(walk.overlay([&] { return desk.click("doIt"); }, "doItMenu", "do-it menu, again", false));
        QVERIFY(walk.overlay([&] { return clickControl(desk, "MenuItem \"More apps\""); }, "moreAppsMenu",
                             "do-it more apps"));
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        DESK_WAIT(!walk.shows("doItMenu"), 10000);
        // A chat's row in the list, with the secondary button.
        QVERIFY(walk.overlay([&] { return rightClick(desk, "thread-deck-chat"); }, "Menu", "chat row menu"));
        walked(walk);
    }

    // The sheet of a work-app run, from Today's Activity.
    // (Activity lies below the notes and promises: the page is turned
    // down to it with the wheel.)
    void todaySheetsAndRows()
    {
        TestSupport::WalkFixture &desk = *desk_;
        Walk &walk = *walk_;
        const CaptureRecord &spoken = desk.spoken;
        QVERIFY(opened("today", "todayView"));
        const QPoint page = desk.libraryFrame().center() + QPoint(100, 0);
        QVERIFY(TestSupport::xdotool({"mousemove", "--sync", QString::number(page.x()), QString::number(page.y())}));
        QVERIFY(desk.wheelTo("run-linear-failed"));
        QVERIFY(walk.overlay([&] { return desk.click("run-linear-failed"); }, "runDetailSheet", "run sheet", false));
        // Its question before running again, dimming the sheet: Escape takes
        // back the question alone, a second one closes the sheet.
        QVERIFY(walk.overlay([&] { return clickControl(desk, "\"Try again\""); }, "retryQuestion",
                             "run sheet retry question"));
        QVERIFY(walk.shows("runDetailSheet"));
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!walk.shows("runDetailSheet"), 10000);

        // A note's row on Today: its menu, with the secondary button, and
        // its hand-off menu (the button shows while the pointer is on the row).
        // (The captures lie below Activity: the page is turned further down.)
        const QString row = "capture-" + spoken.id();
        QVERIFY(TestSupport::xdotool({"mousemove", "--sync", QString::number(page.x()), QString::number(page.y())}));
        QVERIFY(desk.wheelTo(row));
        QVERIFY(walk.overlay([&] { return rightClick(desk, row); }, "captureMenu", "capture row menu"));
        QVERIFY(walk.overlay(
            [&] {
                return restOn(desk.where(row)->rect)
                       && QTest::qWaitFor([&] { return desk.where(row + "/handOffButton").has_value(); }, 5000)
                       && desk.click(row + "/handOffButton");
            },
            "handOffMenu", "capture hand-off menu"));
        walked(walk);
    }

    // A meeting's page: the notes' engine menu, the Share menu, the
    // player's speeds, and the ask dock's menu of earlier chats (once a
    // question opened its panel) and its agent menu.
    void meetingPage()
    {
        TestSupport::WalkFixture &desk = *desk_;
        Walk &walk = *walk_;
        const CaptureRecord &note = desk.meeting;
        QVERIFY(opened("capture/" + note.id(), "shareButton"));
        QVERIFY(walk.overlay([&] { return desk.click("engineMenu"); }, "Menu", "note engine menu"));
        QVERIFY(walk.overlay([&] { return desk.click("shareButton"); }, "shareMenu", "share menu"));
        // The transcript card, opened from the audio control: its lines (the
        // words take a press for selecting, the row plays on a click), and
        // its player's menu of speeds.
        QVERIFY(desk.click("audioToggle"));
        DESK_WAIT(desk.where("cardTranscript/lineText").has_value(), 10000);
        QVERIFY(walk.look("transcript card"));
        // A press on the card's empty header, beside its title, stays with
        // the card: the notes beneath it take none.
        const auto card = desk.where("transcriptCard");
        QVERIFY(card);
        QVERIFY(TestSupport::clickAt(card->rect.topLeft() + QPoint(card->rect.width() / 2 - 40, 21)));
        DESK_WAIT(desk.answer({"--pressed"}).contains("transcriptCard"), 5000);
        const QByteArray pressed = desk.answer({"--pressed"}).trimmed();
        for (const QByteArray &taker : pressed.split(','))
            QVERIFY2(taker.contains("transcriptCard"), pressed.constData());
        QVERIFY(walk.overlay([&] { return desk.click("cardPlayer/speedButton"); }, "speedMenu", "speed menu"));
        QVERIFY(desk.click("audioToggle"));
        DESK_WAIT(!desk.where("cardTranscript").has_value(), 10000);
        QVERIFY(desk.click("askDock/dockField"));
        QVERIFY(TestSupport::xdotool({"type", "--delay", "30", "What is left?"}));
        QVERIFY(TestSupport::xdotool({"key", "Return"}));
        DESK_WAIT(desk.where("askDock/earlierChats").has_value(), 15000);
        QVERIFY(walk.overlay([&] { return desk.click("askDock/earlierChats"); }, "Menu", "ask dock menu"));
        QVERIFY(walk.overlay([&] { return desk.click("askDock/providerTitle"); }, "Menu", "provider menu"));
        // The dock's slash list of engines, typed open.
        QVERIFY(desk.click("askDock/dockField"));
        QVERIFY(TestSupport::xdotool({"type", "/"}));
        DESK_WAIT(desk.where("askDock/dockSlashMenu").has_value(), 10000);
        QVERIFY(walk.look("slash menu"));
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        DESK_WAIT(!desk.where("askDock/dockSlashMenu").has_value(), 10000);
        walked(walk);
    }

    // The promises: a row's snooze menu, and the vault question of the
    // page's "Open".
    // (A row's snooze button shows while the pointer is on the row.)
    void promises()
    {
        TestSupport::WalkFixture &desk = *desk_;
        Walk &walk = *walk_;
        QVERIFY(opened("promises", "promise-p-1"));
        QVERIFY(walk.overlay(
            [&] {
                return restOn(desk.where("promise-p-1")->rect)
                       && QTest::qWaitFor([&] { return desk.where("promise-p-1/snoozeButton").has_value(); }, 5000)
                       && desk.click("promise-p-1/snoozeButton");
            },
            "snoozeMenu", "promise row menu"));
        QVERIFY(walk.overlay([&] { return desk.click("openFileButton"); }, "addVaultDialog", "vault dialog"));
        walked(walk);
    }

    // The pill's home page over the Library, and a row's menu, opened
    // with the secondary button.
    void pillHome()
    {
        TestSupport::WalkFixture &desk = *desk_;
        Walk &walk = *walk_;
        QVERIFY(TestSupport::openHome(desk, desk.screen.pills().first()));
        DESK_WAIT(audit(desk) && audit(desk)->find("/row:") != nullptr, 10000);
        QVERIFY(walk.look("pill home"));
        // The microphone menu beside the command field; put away, it leaves
        // the keyboard with the field (whose Escape closes the page).
        QVERIFY(walk.overlay([&] { return desk.click("chooseMicrophone"); }, "Menu", "microphone menu"));
        DESK_WAIT(desk.where("@focus").value_or(DesktopFixture::Shown{}).text.endsWith("homeField"), 5000);
        QVERIFY(walk.overlay([&] { return clickControl(desk, "/row:", "3"); }, "rowMenu", "row menu"));
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        DESK_WAIT(!audit(desk) || audit(desk)->find("/row:") == nullptr, 10000);
        walked(walk);
    }

    // The Engines page, filter "All", with the editor of "Standup recap"
    // over the cards.
    void engineEditor()
    {
        TestSupport::WalkFixture &desk = *desk_;
        Walk &walk = *walk_;
        const QString &standup = desk.engine;
        const QString content = desk.home.root() + "/engines/content.md";
        QCOMPARE(desk.again({"--open", "engines"}), 0);
        DESK_WAIT(desk.where("engineCard-standup-recap").has_value(), 15000);
        QVERIFY(desk.click("filter-All"));
        // The card's help shows while the pointer rests on it, and goes when
        // the editor opens over the card.
        const auto card = desk.where("engineCard-standup-recap");
        QVERIFY(card);
        const auto cardTip = [&] { return tips(desk).filter("Edit Standup recap").size() > 0; };
        QVERIFY(restOn(card->rect));
        DESK_WAIT(cardTip(), 10000);
        // Shown clear of the card.
        QCOMPARE(tips(desk), QStringList{"Edit Standup recap\t"});
        QVERIFY(TestSupport::xdotool({"click", "1"}));
        DESK_WAIT(desk.where("enginePanel/place-live").has_value(), 10000);
        DESK_WAIT(!cardTip(), 10000);
        QVERIFY(walk.look("engine editor"));
        const std::optional<Audit> editor = audit(desk);
        QVERIFY(editor);
        // Cards lie beneath the panel: the audit sees them covered.
        int beneath = 0;
        for (const Listed &c : editor->controls)
            beneath += c.name.contains("engineCard-") && c.verdict == "covered";
        QVERIFY2(beneath > 0, "no card lies beneath the editor");
        QVERIFY2(editor->faults().isEmpty(), qPrintable(editor->faults().join('\n')));

        // Each box of "Suggest it", clicked for real: the press reaches the
        // box alone and the editor stays on "Standup recap".
        const QString before = TestSupport::readAll(content);
        for (const QString &word : {"live", "notes", "ask"}) {
            const auto box = desk.where("enginePanel/place-" + word);
            QVERIFY(box);
            QVERIFY(TestSupport::clickAt(box->rect.center()));
            DESK_WAIT(desk.answer({"--pressed"}).contains("place-" + word.toUtf8()), 5000);
            const QByteArray pressed = desk.answer({"--pressed"});
            QVERIFY2(!pressed.contains("engineCard"), pressed.constData());
            QCOMPARE(desk.where("enginePanel/editorTitle")->text, QStringLiteral("Standup recap"));
        }
        QVERIFY(TestSupport::xdotool({"key", "ctrl+s"}));
        const auto suggested = [&] {
            const QString file = TestSupport::readAll(standup);
            const QString line = file.mid(file.indexOf("\nsuggest: ")).section('\n', 1, 1);
            return line.contains("notes") && line.contains("ask") && line.contains("live");
        };
        QTRY_VERIFY_WITH_TIMEOUT(suggested(), 10000);
        QCOMPARE(TestSupport::readAll(content), before);

        // The editor's menus, each over the panel and the cards.
        for (const QString &button : {"moreButton", "iconMenuButton"}) {
            QVERIFY(desk.click("enginePanel/" + button));
            DESK_WAIT(audit(desk) && audit(desk)->find("MenuItem") != nullptr, 5000);
            QVERIFY(walk.look("editor menu " + button));
            QVERIFY(TestSupport::xdotool({"key", "Escape"}));
            DESK_WAIT(audit(desk) && audit(desk)->find("MenuItem") == nullptr, 5000);
        }
        // An engine that prepares an action: the row of its app, and the
        // app's menu.
        QVERIFY(desk.click("enginePanel/segment-action"));
        DESK_WAIT(desk.where("enginePanel/appRow").has_value(), 5000);
        QVERIFY(walk.overlay([&] { return desk.click("enginePanel/appRow"); }, "Menu", "editor app menu"));
        // The menus of the fields below the fold, once the panel is turned
        // down to them with the wheel (in its margin, beside the fields).
        const QRect panel = desk.where("enginePanel")->rect;
        QVERIFY(TestSupport::xdotool({"mousemove", "--sync", QString::number(panel.left() + 8),
                                      QString::number(panel.center().y())}));
        const auto unfolded = [&](const QString &field) {
            const auto shown = desk.where("enginePanel/" + field);
            return shown && shown->rect.height() >= 30;
        };
        QVERIFY(desk.wheelTo("enginePanel/voiceMenu", [&] { return unfolded("voiceMenu"); }));
        for (const QString &field : {"modelMenu", "voiceMenu"})
            QVERIFY(walk.overlay([&] { return desk.click("enginePanel/" + field); }, "Menu", "editor field menu " + field));
        // The question before moving the engine to the Trash, from the More
        // menu; "Cancel" keeps it.
        QVERIFY(desk.click("enginePanel/moreButton"));
        DESK_WAIT(desk.where("moveToTrashItem").has_value(), 5000);
        QVERIFY(desk.click("moveToTrashItem"));
        DESK_WAIT(desk.where("deleteDialogCancel").has_value(), 5000);
        QVERIFY(walk.look("delete question"));
        QVERIFY(desk.click("deleteDialogCancel"));
        DESK_WAIT(!desk.where("deleteDialogCancel").has_value(), 5000);
        QVERIFY(QFile::exists(standup));
        QVERIFY(TestSupport::xdotool({"mousemove", "--sync", QString::number(panel.left() + 8),
                                      QString::number(panel.center().y())}));
        QVERIFY(desk.wheelTo("enginePanel/engineNameField", [&] { return unfolded("engineNameField"); }, 4));

        // The discard question over the editor: an edit, then Escape.
        QVERIFY(desk.click("enginePanel/engineNameField"));
        QVERIFY(TestSupport::xdotool({"key", "End"}));
        QVERIFY(TestSupport::xdotool({"type", "--delay", "30", " 2"}));
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        DESK_WAIT(desk.where("discardDialogCancel").has_value(), 5000);
        QVERIFY(walk.look("discard question"));
        walked(walk);
    }

    // The Settings window beside the Library.
    void settingsWindow()
    {
        TestSupport::WalkFixture &desk = *desk_;
        Walk &walk = *walk_;
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        DESK_WAIT(!desk.where("discardDialogCancel").has_value(), 5000);
        QVERIFY(TestSupport::xdotool({"key", "ctrl+comma"}));
        DESK_WAIT(audit(desk) && audit(desk)->windows >= 2, 10000);
        QVERIFY(walk.look("settings"));
        walked(walk);
    }
};

QTEST_GUILESS_MAIN(ClickAuditDesktopTest)
#include "test_click_audit_desktop.moc"
