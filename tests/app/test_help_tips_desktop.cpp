// uses-x-display uses-audio-server
// The help tips of every window of the app, hovered in the real app on the
// test display as a user does. The app's test hook lists each help tip
// declared in its shown windows with the control it explains (`--tips`);
// every one whose control shows is rested on once (a tip declared once and
// repeated in rows is rested on in the first row): it must show after the
// rest, clear of its control and of what lies beside it in its row, over no
// text field; it must go when the pointer leaves, and at a press on the
// control (the press is slid off the control before its release, so nothing
// acts). The editor a card opens over itself must not keep the card's tip.
// The windows walked are the ones the sources make, read from them: a window
// added later fails here until it is walked. The pill's Ask band and its
// answer page, and the text action's picker and rewrite, are walked each on
// a start of their own, so that one failing walk does not hide the others.
#include "ui/windows/text_action_window.h"
#include "child_process.h"
#include "desktop_fixture.h"
#include "selected_text.h"
#include "walk_fixture.h"

#include <QApplication>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

using TestSupport::DesktopFixture;
using TestSupport::xdotool;

// The windows of the app, by the file of their root view, and how the walk
// opens each (said here, checked against the sources below).
const QStringList windowRoots = {
    "LibraryView.qml",      // a second start, then every place it lists
    "SettingsWindow.qml",   // Ctrl+, in the Library
    "OnboardingWindow.qml", // Settings' "Run setup again"
    "PillView.qml",         // at rest, and its home page
    "TextActionView.qml",   // Control+Alt+R on a field of the test's own holding selected text
    "MeetingNotesView.qml", // a meeting's notes beside its call: its page is the Library's note document
};

// The windows the sources make: the root view of every QQuickView set up
// with a literal source, or a WindowHost declared with one.
QStringList windowsInSources()
{
    static const QRegularExpression host(R"re(WindowHost\s+\w+\s*\{[^;]*?qrc:/qml/(\w+\.qml))re");
    static const QRegularExpression set(R"re((?:->|\.)setSource\(\s*(?:QUrl\(\s*QStringLiteral\(\s*"qrc:/qml/(\w+\.qml)"|(\w+)\s*\)))re");
    static const QRegularExpression windowType(R"re(^\s*(?:Window|ApplicationWindow)\s*\{)re", QRegularExpression::MultilineOption);
    QStringList found;
    QDirIterator it(QStringLiteral(PELKO_TEST_FIXTURES "/../../src"), {"*.cpp", "*.h", "*.qml"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString source = QString::fromUtf8(TestSupport::readAll(path));
        if (path.endsWith(".qml")) {
            if (source.contains(windowType))
                found << QFileInfo(path).fileName();
            continue;
        }
        for (auto m = host.globalMatch(source); m.hasNext();)
            found << m.next().captured(1);
        for (auto m = set.globalMatch(source); m.hasNext();) {
            const auto match = m.next();
            if (!match.captured(1).isEmpty()) {
                found << match.captured(1);
                continue;
            }
            // A source named by a constant of the same file.
            const QRegularExpression named("\\b" + match.captured(2) + R"re(\s*[({]\s*QStringLiteral\(\s*"qrc:/qml/(\w+\.qml))re");
            const auto constant = named.match(source);
            if (constant.hasMatch())
                found << constant.captured(1);
            else if (!path.endsWith("window_host.cpp"))  // its hosts are the declared ones
                found << path + ": a window whose view the walk cannot tell";
        }
    }
    found.sort();
    found.removeDuplicates();
    return found;
}

struct Tipped
{
    QString window, file, text;
    QRect rect;
    QString state, control;
    QString key() const { return file + '\t' + text; }
};
struct ShownTip
{
    QString text;
    QRect rect;
    bool coversItsControl = false;
};
struct Tips
{
    QStringList roots;  // the files of the shown windows' views
    QList<Tipped> tipped;
    QList<ShownTip> shown;
};

QRect rectOf(const QString &field)
{
    const QStringList r = field.split(' ');
    return QRect(r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt(), r.value(3).toInt());
}

std::optional<Tips> tips(const DesktopFixture &desk)
{
    const QByteArray answer = desk.ask("tips");
    if (answer.isEmpty())
        return std::nullopt;
    Tips found;
    for (const QByteArray &line : answer.split('\n')) {
        const QStringList f = QString::fromUtf8(line).split('\t');
        if (f[0] == "window" && f.size() == 3)
            found.roots << f[2];
        else if (f[0] == "tipped" && f.size() == 7)
            found.tipped << Tipped{f[1], f[2], f[3], rectOf(f[4]), f[5], f[6]};
        else if (f[0] == "tip" && f.size() == 5)
            found.shown << ShownTip{f[2], rectOf(f[3]), f[4] == "covers its control"};
    }
    return found;
}

// The text fields shown now, on screen.
QList<QRect> fields(const DesktopFixture &desk)
{
    QList<QRect> found;
    for (const QByteArray &line : desk.ask("fields").split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() >= 2)
            found << rectOf(QString::fromUtf8(f[1]));
    }
    return found;
}

bool pointerTo(const QPoint &p)
{
    return xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
}
// Off every window of the app.
const QPoint away(5, 5);

struct Walk
{
    const DesktopFixture &desk;
    QSet<QString> walked;      // tips rested on, by their declaration and text
    QSet<QString> roots;       // the windows seen
    QSet<QString> unreached;   // tips seen only under something else or disabled
    QStringList faults;
    int views = 0;

    void fault(const QString &text)
    {
        qWarning().noquote() << text;
        faults << text;
    }

    // Whether a tip of this text is declared on a control drawn now.
    bool listed(const QString &text) const
    {
        const auto now = tips(desk);
        return now && std::any_of(now->tipped.cbegin(), now->tipped.cend(), [&](const Tipped &t) {
                   return t.text == text && t.state == "drawn";
               });
    }

    std::optional<ShownTip> shownNow(const QString &text) const
    {
        const auto now = tips(desk);
        if (!now)
            return std::nullopt;
        for (const ShownTip &tip : now->shown)
            if (tip.text == text)
                return tip;
        return std::nullopt;
    }
    bool waitShown(const QString &text) const
    {
        return QTest::qWaitFor([&] { return shownNow(text).has_value(); }, 6000);
    }
    bool waitGone(const QString &text) const
    {
        return QTest::qWaitFor([&] { return !shownNow(text).has_value(); }, 6000);
    }

    // Rests on every tip of the shown windows not walked yet.
    void look(const QString &view)
    {
        const auto now = tips(desk);
        if (!now) {
            fault(view + ": the app did not answer");
            return;
        }
        ++views;
        for (const QString &root : now->roots)
            roots << root;
        const QList<QRect> beside = fields(desk);
        for (const Tipped &listed : now->tipped) {
            if (listed.state != "drawn")
                unreached << listed.key();
            if (listed.state != "drawn" || walked.contains(listed.key()))
                continue;
            walked << listed.key();
            rest(view, listed, beside);
        }
    }

    // Where the control is now: the part holding `at`, or the first.
    std::optional<QRect> locate(const Tipped &t, const QPoint &at) const
    {
        const auto now = tips(desk);
        std::optional<QRect> found;
        for (const Tipped &listed : now ? now->tipped : QList<Tipped>{})
            if (listed.key() == t.key() && listed.state == "drawn" && (!found || listed.rect.contains(at)))
                found = listed.rect;
        return found;
    }

    // Moves the pointer to `at` on the control, and after it where it went
    // when the pointer's coming moved it, until it stands still; where the
    // pointer rests.
    std::optional<QPoint> restOn(const Tipped &t, QPoint at) const
    {
        for (int move = 0; move < 3; ++move) {
            if (!pointerTo(at))
                return std::nullopt;
            std::optional<QRect> found = locate(t, at);
            int same = 0;
            QTest::qWaitFor([&] {
                const std::optional<QRect> next = locate(t, at);
                same = next == found ? same + 1 : 0;
                found = next;
                return same >= 5;
            }, 3000);
            if (!found || found->contains(at))
                return at;
            at = found->center();
        }
        return at;
    }

    // Rests on the control until its tip shows, with the control's place
    // then. A control that moves from under the resting pointer a moment
    // after it came (the pill grows when the pointer is on it, once it has
    // seen it there) is followed.
    std::optional<std::pair<ShownTip, QRect>> restUntilShown(const Tipped &t) const
    {
        QPoint at = t.rect.center();
        for (int follow = 0; follow < 3; ++follow) {
            const std::optional<QPoint> rested = restOn(t, at);
            if (!rested)
                return std::nullopt;
            at = *rested;
            // (While the pill's new content fades in over the old, its
            // controls are not drawn for a moment.)
            std::optional<ShownTip> tip;
            QRect control = locate(t, at).value_or(QRect(at, QSize(1, 1)));
            QTest::qWaitFor([&] {
                if (const auto now = locate(t, at))
                    control = *now;
                tip = shownNow(t.text);
                return tip || !control.contains(at);
            }, 6000);
            if (tip)
                return std::pair{*tip, control};
            if (control.contains(at))
                return std::nullopt;
            at = control.center();
        }
        return std::nullopt;
    }

    void rest(const QString &view, const Tipped &t, const QList<QRect> &beside)
    {
        const QString where = view + ": \"" + t.text + "\" (" + t.file + ", " + t.control + ")";
        const auto shown = restUntilShown(t);
        if (!shown) {
            fault(where + " did not show after a rest");
            pointerTo(away);
            return;
        }
        const auto &[tip, control] = *shown;
        // Above or below its control: nothing of the control's row lies
        // under it.
        const bool inRow = tip.rect.top() <= control.bottom() && tip.rect.bottom() >= control.top();
        if (tip.coversItsControl || inRow)
            fault(where + " covers its control or what lies beside it");
        // (A one-line field: a text area larger than the page's half lies
        // under many tips.)
        for (const QRect &field : beside)
            if (field.height() <= 48 && field.intersects(tip.rect) && !field.intersects(control))
                fault(where + " covers a text field");
        if (!pointerTo(away) || !waitGone(t.text))
            fault(where + " stays when the pointer leaves");
        // Rested on again and pressed: the press slides off the control
        // before its release, so that nothing acts.
        if (!restUntilShown(t)) {
            fault(where + " did not show after a second rest");
        } else {
            xdotool({"mousedown", "1"});
            if (!waitGone(t.text))
                fault(where + " stays at a press");
        }
        pointerTo(away);
        xdotool({"mouseup", "1"});
    }
};

} // namespace

class HelpTipsDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing({"xdotool"}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    // Every window the sources make is in the walk's table, and no other.
    void everyWindowIsInTheWalk()
    {
        QStringList table = windowRoots;
        table.sort();
        QCOMPARE(windowsInSources(), table);
    }

    void everyTipShowsClearAndGoes()
    {
        TestSupport::WalkFixture desk;
        QVERIFY2(desk.made, "the content was not written");
        QVERIFY2(desk.startWithLibrary(), desk.tail());
        Walk walk{desk};

        // The pill at rest and every place of the Library, as the app lists
        // them.
        for (const QString &place : desk.places()) {
            QVERIFY2(desk.open(place), qPrintable(place));
            QVERIFY(desk.waitForLibrary());
            walk.look(place);
        }

        // A spoken note, and its tab of hand-offs.
        QCOMPARE(desk.again({"--open", "capture/" + desk.spoken.id()}), 0);
        DESK_WAIT(desk.where("handoffsTab").has_value(), 15000);
        QVERIFY(desk.click("handoffsTab"));
        DESK_WAIT(desk.where("addToReminders").has_value(), 10000);
        walk.look("capture hand-offs");

        // The engines with the filter "All": a card's tip goes when the
        // editor it opens lies over it.
        QCOMPARE(desk.again({"--open", "engines"}), 0);
        DESK_WAIT(desk.where("engineCard-standup-recap").has_value(), 15000);
        QVERIFY(desk.click("filter-All"));
        walk.look("engines");
        const auto card = desk.where("engineCard-standup-recap");
        QVERIFY(card);
        QVERIFY(pointerTo(card->rect.center()));
        QVERIFY(walk.waitShown("Edit Standup recap"));
        QVERIFY(xdotool({"click", "1"}));
        DESK_WAIT(desk.where("enginePanel/place-live").has_value(), 10000);
        QVERIFY2(walk.waitGone("Edit Standup recap"), "the card's tip stays over its editor");
        QVERIFY(pointerTo(away));
        walk.look("engine editor");
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        DESK_WAIT(!desk.where("enginePanel/place-live").has_value(), 10000);

        // The pill's home page.
        QVERIFY(TestSupport::openHome(desk, desk.screen.pills().first()));
        walk.look("pill home");
        QVERIFY(xdotool({"key", "Escape"}));

        // Settings, and the set-up run again from it, each of its steps.
        QCOMPARE(desk.again({"--open", "today"}), 0);
        QVERIFY(desk.waitForLibrary());
        QVERIFY(xdotool({"key", "ctrl+comma"}));
        DESK_WAIT(desk.where("settingsScroll").has_value(), 10000);
        walk.look("settings");
        // (Its last button lies below the fold: the page is turned down to it
        // with the wheel.)
        const QPoint settings = desk.where("settingsScroll")->rect.center();
        QVERIFY(pointerTo(settings));
        QVERIFY(desk.wheelTo("runSetupAgain"));
        walk.look("settings, below");
        QVERIFY(desk.click("runSetupAgain"));
        DESK_WAIT(desk.where("permissionsStep").has_value(), 15000);
        walk.look("set-up step 1");
        QVERIFY(desk.click("mainButton"));
        DESK_WAIT(desk.where("agentStep").has_value(), 10000);
        walk.look("set-up step 2");
        QVERIFY(desk.click("mainButton"));
        DESK_WAIT(desk.where("backButton").has_value() && !desk.where("agentStep").has_value(), 10000);
        walk.look("set-up step 3");
        QVERIFY(xdotool({"key", "Escape"}));

        qInfo().noquote() << QStringLiteral("rested on %1 help tips in %2 views of %3 windows: %4")
                                 .arg(walk.walked.size())
                                 .arg(walk.views)
                                 .arg(walk.roots.size())
                                 .arg(QStringList(walk.roots.values()).join(", "));
        for (const QString &key : walk.unreached - walk.walked)
            qInfo().noquote() << "not rested on (covered or disabled wherever it showed):" << key;
        QVERIFY2(walk.faults.isEmpty(), "help tips that do not show, hide what lies beside them or stay (above)");
        // Every window of the table was walked (the text action's and the
        // meeting's notes below).
        for (const QString &root : windowRoots)
            if (root != "MeetingNotesView.qml" && root != "TextActionView.qml")
                QVERIFY2(walk.roots.contains(root), qPrintable(root + " was not walked"));
    }

    // The pill's Ask band, the band while the agent works, and the answer
    // page a typed question brings.
    void askBandAndAnswerTips()
    {
        TestSupport::WalkFixture desk;
        QVERIFY2(desk.made, "the content was not written");
        QVERIFY(desk.agentReplies(DesktopFixture::agentResult("Ana owns the launch.\nSOURCES: memory/ideas.md")));
        // The agent answers once the test lets it, so that the asking band
        // stays to be walked.
        const QString hold = desk.home.path() + "/hold";
        QVERIFY(!desk.useFakeAgent("claude", "while [ -e '" + hold.toUtf8() + "' ]; do sleep 0.1; done").isEmpty());
        // The hot keys are grabbed by the time the app says it is ready.
        QVERIFY2(desk.startWithPill(), desk.tail());
        const Window pill = desk.screen.pills().first();
        Walk walk{desk};

        QVERIFY(xdotool({"key", "ctrl+alt+a"}));
        // The band asks for the keyboard as it opens.
        DESK_WAIT(desk.screen.hasFocus(pill), 10000);
        DESK_WAIT(walk.listed("Ask by voice"), 10000);
        walk.look("ask band");
        // The question typed into its field, as a user clicks it after the
        // walk's presses. (No "a", "b", "n" or "s" typed: a late key could
        // read as a hot key.)
        QVERIFY(desk.click("askField"));
        DESK_WAIT(desk.screen.hasFocus(pill), 10000);
        QVERIFY(TestSupport::writeFile(hold, ""));
        QVERIFY(xdotool({"type", "--delay", "40", "who do i owe"}));
        QVERIFY(xdotool({"key", "Return"}));
        DESK_WAIT(walk.listed("Cancel"), 15000);
        walk.look("asking band");
        QVERIFY(QFile::remove(hold));
        DESK_WAIT(desk.home.logLines().filter("INFO [ask] answer shown in the pill").size() == 1, 30000);
        // (The asking band fades out as the page comes.)
        DESK_WAIT(walk.listed("Keep asking in the Library. Corvalint Bar remembers this answer.")
                      && !walk.listed("Cancel"), 15000);
        walk.look("answer page");
        qInfo().noquote() << QStringLiteral("rested on %1 help tips in %2 views").arg(walk.walked.size()).arg(walk.views);
        QVERIFY2(walk.faults.isEmpty(), "help tips that do not show, hide what lies beside them or stay (above)");
    }

    // The text action's window: its picker over a selection, then the
    // rewrite a typed instruction brings.
    void textActionTips()
    {
        TestSupport::WalkFixture desk;
        QVERIFY2(desk.made, "the content was not written");
        QVERIFY(desk.agentReplies(DesktopFixture::agentResult("The cat sat on the mat.")));
        // The selection is owned on the X display by this test's own field
        // (a field of the offscreen platform would own none).
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        auto field = TestSupport::selectedField("teh cat sat on teh mat", "text action target");
        QVERIFY(field);
        QVERIFY2(desk.startWithPill(), desk.tail());
        QVERIFY(pointerTo({300, 200}));
        Walk walk{desk};
        const auto textShown = [&] {
            const auto now = tips(desk);
            return now && now->roots.contains("TextActionView.qml");
        };

        QVERIFY(xdotool({"key", "ctrl+alt+r"}));
        DESK_WAIT(desk.home.logLines().filter("INFO [text] service picker on 22 characters from").size() == 1, 15000);
        DESK_WAIT(textShown(), 10000);
        walk.look("text action picker");
        // The picker takes the typed instruction once it has the keyboard.
        DESK_WAIT(desk.screen.windows("Corvalint Bar", TextActionWindow::defaultSize).size() == 1, 10000);
        DESK_WAIT(desk.screen.hasFocus(desk.screen.windows("Corvalint Bar", TextActionWindow::defaultSize).first()), 15000);
        QVERIFY(TestSupport::xdotool({"type", "--delay", "20", "fix the spelling"}));
        QVERIFY(TestSupport::xdotool({"key", "Return"}));
        DESK_WAIT(desk.home.logLines().filter("INFO [text] pelko-instruction done").size() == 1,
                  TestSupport::workWaitMs);
        walk.look("text action rewrite");
        qInfo().noquote() << QStringLiteral("rested on %1 help tips in %2 views").arg(walk.walked.size()).arg(walk.views);
        QVERIFY2(walk.faults.isEmpty(), "help tips that do not show, hide what lies beside them or stay (above)");
        QVERIFY(walk.roots.contains("TextActionView.qml"));
    }

    // The notes window beside a call, while the meeting records.
    void meetingNotesTips()
    {
        QProcess pactl;
        pactl.start("pactl", {"info"});
        if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
            QSKIP("no sound server (run the tests through scripts/test.sh)");
        DesktopFixture desk;
        desk.setEnv("PELKO_TEST_HOOKS", "1");
        const TestSupport::TempHome &home = desk.home;
        desk.errorFile = home.path() + "/app-errors.txt";
        QVERIFY(!desk.useFakeAgent().isEmpty());

        // A call app holding the microphone.
        const TestSupport::CallApp call;
        QVERIFY(call.started());
        QVERIFY2(desk.start(), desk.tail());
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("Zoom is using the mic").size() >= 1, 15000);

        Walk walk{desk};
        const auto notesShown = [&] {
            const auto now = tips(desk);
            return now && now->roots.contains("MeetingNotesView.qml");
        };
        QVERIFY(xdotool({"key", "ctrl+alt+b"}));
        DESK_WAIT(notesShown(), 15000);
        DESK_WAIT(desk.where("document").has_value(), 10000);
        // The pill as it stays while the call records: the line asking to let
        // everyone know shows for the first seconds in a wider pill, whose
        // Stop button would slide from under a pointer resting on it.
        DESK_WAIT(desk.where("stopButton").has_value() && !desk.where("copyLineButton").has_value(), 15000);
        walk.look("meeting notes");
        qInfo().noquote() << QStringLiteral("rested on %1 help tips in %2 views").arg(walk.walked.size()).arg(walk.views);
        QVERIFY2(walk.faults.isEmpty(), "help tips that do not show, hide what lies beside them or stay (above)");
        QVERIFY(walk.roots.contains("MeetingNotesView.qml"));
    }
};

int main(int argc, char **argv)
{
    // On the test display: the text action reads the selection this test's
    // field owns there.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    HelpTipsDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_help_tips_desktop.moc"
