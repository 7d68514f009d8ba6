// uses-x-display uses-audio-server walks-every-view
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
// added later fails here until it is walked. The pages of the pill are read
// from its view model the same way, and each must have been drawn in some
// walk (or be said unreachable, with the reason). The pill's Ask band and its
// answer page, the pages the Settings' buttons bring, dictation, the text
// action's picker and rewrite, a meeting's offer and notes, the engines offered
// after a screenshot, the form of a meeting about to start and the end of an
// action in a work app are walked each on a start of their own, so that one
// failing walk does not hide the others.
#include "ui/windows/text_action_window.h"
#include "child_process.h"
#include "desktop_fixture.h"
#include "selected_text.h"
#include "source_files.h"
#include "time_passing.h"
#include "walk_fixture.h"

#include <QApplication>
#include <QImage>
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
// with a literal source, or a WindowHost or ViewAhead declared with one.
QStringList windowsInSources()
{
    static const QRegularExpression host(R"re(WindowHost\s+\w+\s*\{[^;]*?qrc:/qml/(\w+\.qml))re");
    static const QRegularExpression set(R"re((?:->|\.)setSource\(\s*(?:QUrl\(\s*QStringLiteral\(\s*"qrc:/qml/(\w+\.qml)"|(\w+)\s*\)))re");
    // A window whose view is made ahead is handed it with the window.
    static const QRegularExpression ahead(R"re(ViewAhead>\(\s*[^;]*?qrc:/qml/(\w+\.qml))re");
    static const QRegularExpression windowType(R"re(^\s*(?:Window|ApplicationWindow)\s*\{)re", QRegularExpression::MultilineOption);
    QStringList found;
    for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".cpp", ".h", ".qml"})) {
        const QString &source = file.text;
        if (file.name.endsWith(".qml")) {
            if (source.contains(windowType))
                found << QFileInfo(file.path).fileName();
            continue;
        }
        for (auto m = host.globalMatch(source); m.hasNext();)
            found << m.next().captured(1);
        for (auto m = ahead.globalMatch(source); m.hasNext();)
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
            // Their windows' views are the declared ones.
            else if (!file.name.endsWith("window_host.cpp") && !file.name.endsWith("view_ahead.cpp"))
                found << file.name + ": a window whose view the walk cannot tell";
        }
    }
    found.sort();
    found.removeDuplicates();
    return found;
}

// The pages of the pill, by the file of their view, and the walk that
// brings each there as a user does (said here, checked against the sources
// below); a page no walk reaches says why.
const QMap<QString, QString> pillPages = {
    {"IdleBand", "at rest, in every walk"},
    {"HomeView", "the pill's home page, opened from the pill at rest"},
    {"AskBand", "Ctrl+Alt+A"},
    {"AskingBand", "a question typed into the Ask band, the agent holding its answer"},
    {"PillAnswer", "the answer to that question"},
    {"PromisesPillView", "Settings' \"Remind me now\", the fixture's promises overdue"},
    {"MessageBand", "Settings' \"Find ideas now\" with an agent that fails"},
    {"IdeasPillView", "Settings' \"Find ideas now\" with an agent finding ideas"},
    {"DictationBand", "Right Ctrl held"},
    {"OfferForm", "a call app taking the microphone"},
    {"RecordingForm", "Ctrl+Alt+B during that call"},
    {"WorkingBand", "an engine run from a capture's hand-offs, the agent holding its answer"},
    {"DoneBand", "the end of that run"},
    {"ChooserView", "Ctrl+Alt+S, the screenshot tool a stand-in"},
    {"MeetingForm", "a meeting of the calendar about to start with someone else"},
    {"ActionRunRow", "the end of an action sent to a work app from a capture's hand-offs"},
};
// A page the answer page loads in its place (not a page of the view model).
const QMap<QString, QString> pillInnerPages = {
    {"PillReview", "an answer proposing reminders"},
};
// Pages no walk draws yet, each with the reason.
const QMap<QString, QString> pillPagesNotWalked = {
    {"StandInBand", "a meeting page without its offer: no path of the app makes one"},
};

// The pages of the pill its view model names.
QStringList pillPagesInSources()
{
    static const QRegularExpression view(R"re(QStringLiteral\("view"\)\]\s*=\s*QStringLiteral\("(\w+)"\))re");
    const QString source = QString::fromUtf8(
        TestSupport::readAll(QStringLiteral(PELKO_TEST_FIXTURES "/../../src/ui/pill/pill_view_model.cpp")));
    QStringList found;
    for (auto m = view.globalMatch(source); m.hasNext();)
        found << m.next().captured(1);
    found.sort();
    found.removeDuplicates();
    return found;
}

// The pages of the pill drawn in the walks of this run.
QSet<QString> &pillPagesSeen()
{
    static QSet<QString> seen;
    return seen;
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
    QMap<QString, QString> rootOf;  // by window title
    QList<std::pair<QString, QString>> drawn;  // window title, view file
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
        if (f[0] == "window" && f.size() == 3) {
            found.roots << f[2];
            found.rootOf[f[1]] = f[2];
        } else if (f[0] == "drawn" && f.size() == 3)
            found.drawn << std::pair{f[1], f[2]};
        else if (f[0] == "tipped" && f.size() == 7)
            found.tipped << Tipped{f[1], f[2], f[3], rectOf(f[4]), f[5], f[6]};
        else if (f[0] == "tip" && f.size() == 5)
            found.shown << ShownTip{f[2], rectOf(f[3]), f[4] == "covers its control"};
    }
    return found;
}

// The text fields shown now, on screen, each with whether it is the pill's
// (under its frame). The pill floats over the other windows: a field of
// another window under it is not one of its own.
QList<std::pair<QRect, bool>> fields(const DesktopFixture &desk)
{
    QList<std::pair<QRect, bool>> found;
    for (const QByteArray &line : desk.ask("fields").split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() >= 2)
            found << std::pair{rectOf(QString::fromUtf8(f[1])), f[0].startsWith("pillFrame")};
    }
    return found;
}

// Clicks the middle of the first control the app lists whose name holds
// `name` ("MenuItem \"Linear\"") and that takes its own press.
bool clickListed(const DesktopFixture &desk, const QString &name)
{
    for (const QByteArray &line : desk.ask("controls").split('\n')) {
        const QStringList f = QString::fromUtf8(line).split('\t');
        if (f.size() == 6 && f[0] == "takes" && f[2].contains(name)) {
            const QPoint at = rectOf(f[3]).center();
            return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        }
    }
    return false;
}

bool soundServer()
{
    QProcess pactl;
    pactl.start("pactl", {"info"});
    return pactl.waitForFinished(5000) && pactl.exitCode() == 0;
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
    // The file of the only window walked, when set.
    QString only;

    void fault(const QString &text)
    {
        qWarning().noquote() << text;
        faults << text;
    }

    // Whether no fault was found, with the count of what was walked.
    bool clean() const
    {
        qInfo().noquote() << QStringLiteral("rested on %1 help tips in %2 views").arg(walked.size()).arg(views);
        for (const QString &key : unreached - walked)
            qInfo().noquote() << "not rested on (covered or disabled wherever it showed):" << key;
        return faults.isEmpty();
    }

    // Whether the pill draws this page now.
    bool pillShows(const QString &page) const
    {
        const auto now = tips(desk);
        return now && std::any_of(now->drawn.cbegin(), now->drawn.cend(), [&](const auto &drawn) {
                   return drawn.second == page && now->rootOf.value(drawn.first) == "PillView.qml";
               });
    }

    // The pill's tips and controls and their places now.
    QStringList pillLayout() const
    {
        QStringList found;
        if (const auto now = tips(desk))
            for (const Tipped &t : now->tipped)
                if (now->rootOf.value(t.window) == "PillView.qml")
                    found << t.key() + '\t' + QString::number(t.rect.x()) + ' ' + QString::number(t.rect.width());
        for (const QByteArray &line : desk.ask("controls").split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() == 6 && f[2].startsWith("pillFrame/"))
                found << QString::fromUtf8(f[2] + '\t' + f[3]);
        }
        return found;
    }

    // Whether the pill shows this page and has come to rest: its outline
    // grows to the page's size as the page fades in, over many frames, and a
    // control near its edge (a header's close button) shows only late in the
    // growth. Looks a frame apart see the same, so the pill's tips and
    // controls must stay where they are between looks further apart.
    bool pillSettlesOn(const QString &page) const
    {
        if (!QTest::qWaitFor([&] { return pillShows(page); }, 30000))
            return false;
        QStringList last = pillLayout();
        return QTest::qWaitFor([&] {
            TestSupport::letTimePass(150, "two looks this far apart, the same, show the pill standing still");
            const QStringList next = pillLayout();
            const bool same = next == last;
            last = next;
            return same;
        }, 10000);
    }

    // Walks the pill's page once it has come to rest: true when every tip
    // in the walk showed clear and went, the tip of text `tip` (when given)
    // rested on among them.
    bool pillPage(const QString &page, const QString &view, const QString &tip = {})
    {
        if (!pillSettlesOn(page)) {
            fault(view + ": the pill did not come to rest on " + page);
            return false;
        }
        look(view);
        const bool rested = tip.isEmpty() || std::any_of(walked.cbegin(), walked.cend(), [&](const QString &key) {
                                return key.endsWith('\t' + tip);
                            });
        if (!rested)
            fault(view + ": \"" + tip + "\" was not rested on");
        return clean();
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
        // (A tip of the pill is rested on again on each page: the pages
        // share their buttons, each in a place of its own.)
        QStringList pages;
        for (const auto &[window, file] : now->drawn)
            if (now->rootOf.value(window) == "PillView.qml"
                && (pillPages.contains(file) || pillInnerPages.contains(file) || pillPagesNotWalked.contains(file)))
                pages << file;
        pages.sort();
        for (const QString &page : pages)
            pillPagesSeen() << page;
        const auto beside = fields(desk);
        for (const Tipped &listed : now->tipped) {
            const bool inPill = now->rootOf.value(listed.window) == "PillView.qml";
            if (!only.isEmpty() && now->rootOf.value(listed.window) != only)
                continue;
            const QString key = (inPill ? pages.join('+') + '\t' : QString()) + listed.key();
            if (listed.state != "drawn")
                unreached << key;
            if (listed.state != "drawn" || walked.contains(key))
                continue;
            walked << key;
            QList<QRect> own;
            for (const auto &[field, pills] : beside)
                if (pills == inPill)
                    own << field;
            rest(view, listed, own);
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

    // Every page of the pill its view model names is in the walk's table,
    // and no other.
    void everyPillPageIsInTheWalk()
    {
        QStringList table = pillPages.keys() + pillPagesNotWalked.keys();
        table.sort();
        QCOMPARE(pillPagesInSources(), table);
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
        QVERIFY(walk.pillSettlesOn("HomeView"));
        walk.look("pill home");
        QVERIFY(xdotool({"key", "Escape"}));

        // Settings, and the set-up run again from it, each of its steps.
        // (Its last button lies below the fold: the page is turned down to it
        // with the wheel.)
        QCOMPARE(desk.again({"--open", "today"}), 0);
        QVERIFY(desk.waitForLibrary());
        QCOMPARE(desk.pressInSettings("runSetupAgain", [&](const QString &part) { walk.look(part); }), QString());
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

        // An answer proposing reminders: the review in the answer page.
        QVERIFY(TestSupport::writeFile(desk.home.path() + "/reply.json",
                                       DesktopFixture::agentResult("Two things:\n- [ ] Call the vet\nACTION: reminders")));
        QVERIFY(pointerTo(away));
        DESK_WAIT(!walk.pillShows("PillAnswer"), 20000);
        QVERIFY(xdotool({"key", "ctrl+alt+a"}));
        DESK_WAIT(walk.pillShows("AskBand"), 10000);
        DESK_WAIT(desk.screen.hasFocus(pill), 10000);
        QVERIFY(xdotool({"type", "--delay", "40", "to do?"}));
        QVERIFY(xdotool({"key", "Return"}));
        DESK_WAIT(desk.home.logLines().filter("INFO [ask] answer shown in the pill").size() == 2, 30000);
        QVERIFY(walk.pillSettlesOn("PillReview"));
        walk.look("answer review");
        QVERIFY2(walk.clean(), "help tips that do not show, hide what lies beside them or stay (above)");
    }

    // The pages of the pill that Settings' buttons bring: the promises due
    // ("Remind me now"), the message of a search for ideas that failed and
    // the ideas found ("Find ideas now").
    void settingsPillPagesTips()
    {
        TestSupport::WalkFixture desk;
        QVERIFY2(desk.made, "the content was not written");
        QVERIFY(desk.agentReplies(R"({"type":"result","subtype":"error_during_execution","is_error":true,)"
                                  R"("result":"The agent broke down."})"));
        QVERIFY2(desk.startWithLibrary(), desk.tail());
        Walk walk{desk};
        walk.only = "PillView.qml";
        // The button pressed in Settings and the window closed (Ctrl+W), so
        // that the pill is walked over the Library alone.
        // (The empty text when all went well, else the step that failed.)
        const auto press = [&](const QString &button) -> QString {
            if (const QString failed = desk.pressInSettings(button); !failed.isEmpty())
                return failed;
            if (!xdotool({"key", "ctrl+w"})
                || !QTest::qWaitFor([&] { return !desk.where("settingsScroll").has_value(); }, 10000))
                return "Settings did not close";
            return {};
        };

        QCOMPARE(press("remindNow"), QString());
        QVERIFY(walk.pillSettlesOn("PromisesPillView"));
        walk.look("promises page");
        QVERIFY(desk.click("pillFrame/closeButton"));
        DESK_WAIT(!walk.pillShows("PromisesPillView"), 10000);

        QCOMPARE(press("findIdeasNow"), QString());
        QVERIFY(walk.pillSettlesOn("MessageBand"));
        walk.look("failure message");
        QVERIFY(pointerTo(away));
        DESK_WAIT(!walk.pillShows("MessageBand"), 20000);

        QVERIFY(TestSupport::writeFile(desk.home.path() + "/reply.json",
                                       DesktopFixture::agentResult(R"({"ideas":[{"hook":"Reviews move to Friday",)"
                                                                   R"("angle":"Why the budget waits"}]})")));
        QCOMPARE(press("findIdeasNow"), QString());
        QVERIFY(walk.pillSettlesOn("IdeasPillView"));
        walk.look("ideas page");
        QVERIFY2(walk.clean(), "help tips that do not show, hide what lies beside them or stay (above)");
    }

    // The pill while an engine runs on a capture, the agent holding its
    // answer while a file of the test is there, and when the run is done.
    void handOffPagesTips()
    {
        TestSupport::WalkFixture desk;
        QVERIFY2(desk.made, "the content was not written");
        const QString hold = desk.home.path() + "/hold";
        QVERIFY(!desk.useFakeAgent("claude", "while [ -e '" + hold.toUtf8() + "' ]; do sleep 0.1; done").isEmpty());
        QVERIFY(desk.agentReplies(DesktopFixture::agentResult("## Recap\n\n- The budget waits for Friday.")));
        QVERIFY2(desk.startWithLibrary(), desk.tail());

        // The spoken note's hand-offs, on an engine not run on it yet.
        QCOMPARE(desk.again({"--open", "capture/" + desk.spoken.id()}), 0);
        DESK_WAIT(desk.where("handoffsTab").has_value(), 15000);
        QVERIFY(desk.click("handoffsTab"));
        DESK_WAIT(desk.where("addToReminders").has_value(), 10000);
        // (A chip of an engine that wrote nothing yet runs it.)
        const QStringList engines = QDir(desk.home.root() + "/engines").entryList({"*.md"}, QDir::Files, QDir::Name);
        QString chip;
        for (const QString &file : engines)
            if (!QFile::exists(desk.spoken.folder + "/handoffs/" + file)
                && desk.where("chip-" + QFileInfo(file).completeBaseName())) {
                chip = "chip-" + QFileInfo(file).completeBaseName();
                break;
            }
        QVERIFY2(!chip.isEmpty(), qPrintable("no engine to run among " + engines.join(", ")));
        QVERIFY(TestSupport::writeFile(hold, ""));
        Walk walk{desk};
        walk.only = "PillView.qml";
        QVERIFY(desk.click(chip));
        QVERIFY(walk.pillSettlesOn("WorkingBand"));
        DESK_WAIT(walk.listed("Cancel"), 10000);
        walk.look("hand-off running");
        QVERIFY(QFile::remove(hold));
        QVERIFY(walk.pillSettlesOn("DoneBand"));
        walk.look("hand-off done");
        QVERIFY2(walk.clean(), "help tips that do not show, hide what lies beside them or stay (above)");
    }

    // The engines the pill offers after a screenshot (Ctrl+Alt+S), the
    // screenshot tool a stand-in that keeps a picture of the test's own as
    // the region picked.
    void screenshotChooserTips()
    {
        TestSupport::WalkFixture desk;
        QVERIFY2(desk.made, "the content was not written");
        QVERIFY(desk.agentReplies(DesktopFixture::agentResult("Nothing to keep.")));
        const QString picture = desk.home.path() + "/picture.png";
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(picture));
        // (Called with the region's options and the file to write last.)
        QVERIFY(desk.addProgram("maim", "for file; do :; done\ncp '" + picture.toUtf8() + "' \"$file\""));
        QVERIFY2(desk.startWithPill(), desk.tail());
        Walk walk{desk};
        QVERIFY(xdotool({"key", "ctrl+alt+s"}));
        // (The close button at the end of its header shows last as the pill grows.)
        QVERIFY2(walk.pillPage("ChooserView", "screenshot chooser", "Close"),
                 "help tips that do not show, hide what lies beside them or stay (above)");
    }

    // The pill's form for a meeting of the calendar about to start with
    // someone else, the agent writing its brief holding its answer (so that
    // the form is not followed by another).
    void meetingFormTips()
    {
        TestSupport::WalkFixture desk;
        QVERIFY2(desk.made, "the content was not written");
        const QString hold = desk.home.path() + "/hold";
        QVERIFY(TestSupport::writeFile(hold, ""));
        const auto release = qScopeGuard([&] { QFile::remove(hold); });
        QVERIFY(!desk.useFakeAgent("claude", "while [ -e '" + hold.toUtf8() + "' ]; do sleep 0.1; done").isEmpty());
        const QString calendars = desk.home.path() + "/calendars";
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(40);
        QVERIFY(TestSupport::writeFile(
            calendars + "/work/review.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:review-1\r\n"
            "SUMMARY:Budget review\r\nDTSTART:" + start.toString("yyyyMMdd'T'HHmmss'Z'").toUtf8()
                + "\r\nDURATION:PT30M\r\nATTENDEE;CN=Ana Lima:mailto:ana@northwind.example\r\n"
                  "END:VEVENT\r\nEND:VCALENDAR\r\n"));
        desk.setEnv("PELKO_CALENDARS", calendars.toUtf8());
        QVERIFY2(desk.startWithPill(), desk.tail());
        Walk walk{desk};
        DESK_WAIT(desk.count("INFO [prep] offering 'Budget review' in the pill") == 1, 30000);
        QVERIFY2(walk.pillPage("MeetingForm", "meeting about to start", "Close"),
                 "help tips that do not show, hide what lies beside them or stay (above)");
    }

    // The pill at the end of an action in a work app: the spoken note's
    // follow-up sent to Linear from its hand-offs ("Send to…", "More apps",
    // the app, the sheet's button), the agent listing Linear among its
    // apps and reporting the item made.
    void actionEndTips()
    {
        TestSupport::WalkFixture desk;
        QVERIFY2(desk.made, "the content was not written");
        const QString reply = desk.home.path() + "/action.jsonl";
        QVERIFY(TestSupport::writeFile(
            reply, TestSupport::readAll(TestSupport::fixture("actions/connectors-init.jsonl"))
                       + DesktopFixture::agentResult(
                           "Made it.\nRESULT: {\"status\":\"done\",\"summary\":\"Created the issue in Linear\","
                           "\"items\":[{\"title\":\"Send the deck to Ana\",\"url\":\"https://linear.app/t/1\","
                           "\"verified\":true}]}")
                       + "\n"));
        desk.setEnv("FAKE_AGENT_STDOUT", reply.toUtf8());
        desk.setEnv("FAKE_AGENT_EXIT", "0");
        QVERIFY2(desk.startWithLibrary(), desk.tail());
        DESK_WAIT(desk.count("INFO [action] connectors: Linear (account)=connected") == 1, TestSupport::workWaitMs);
        QCOMPARE(desk.again({"--open", "capture/" + desk.spoken.id()}), 0);
        DESK_WAIT(desk.where("handoffsTab").has_value(), 15000);
        QVERIFY(desk.click("handoffsTab"));
        DESK_WAIT(desk.where("sendTo").has_value(), 10000);
        QVERIFY(desk.click("sendTo"));
        DESK_WAIT(clickListed(desk, "MenuItem \"More apps\""), 10000);
        DESK_WAIT(clickListed(desk, "MenuItem \"Linear\""), 10000);
        // (The sheet slides in: its button is pressed once it stands still.)
        std::optional<QRect> last;
        const auto still = [&] {
            const auto now = desk.where("startButton");
            const bool same = now && last && now->rect == *last;
            last = now ? std::optional<QRect>(now->rect) : std::nullopt;
            return same;
        };
        DESK_WAIT(still(), 10000);
        Walk walk{desk};
        walk.only = "PillView.qml";
        QVERIFY(desk.click("startButton"));
        QVERIFY2(walk.pillPage("ActionRunRow", "action done"),
                 "help tips that do not show, hide what lies beside them or stay (above)");
        QCOMPARE(desk.count("INFO [action] done"), 1);
    }

    // The pill's band while Right Ctrl is held for dictation.
    void dictationBandTips()
    {
        if (!soundServer())
            QSKIP("no sound server (run the tests through scripts/test.sh)");
        TestSupport::WalkFixture desk;
        QVERIFY2(desk.made, "the content was not written");
        QVERIFY2(desk.startWithPill(), desk.tail());
        DESK_WAIT(desk.home.logLines().filter("dictation key watch ready").size() == 1, 20000);
        Walk walk{desk};
        // A check that fails while the key is held must not leave it down on
        // the display for the tests after this one.
        const auto release = qScopeGuard([] { xdotool({"keyup", "Control_R"}); });
        QVERIFY(xdotool({"keydown", "Control_R"}));
        QVERIFY(walk.pillSettlesOn("DictationBand"));
        walk.look("dictation band");
        QVERIFY2(walk.clean(), "help tips that do not show, hide what lies beside them or stay (above)");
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
        QVERIFY2(walk.clean(), "help tips that do not show, hide what lies beside them or stay (above)");
        QVERIFY(walk.roots.contains("TextActionView.qml"));
    }

    // The pill's offer when a call takes the microphone, and the notes
    // window beside the call, while the meeting records.
    void meetingNotesTips()
    {
        if (!soundServer())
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
        QVERIFY(walk.pillSettlesOn("OfferForm"));
        walk.look("call offer");
        QVERIFY(xdotool({"key", "ctrl+alt+b"}));
        DESK_WAIT(notesShown(), 15000);
        DESK_WAIT(desk.where("document").has_value(), 10000);
        // The pill as it stays while the call records: the line asking to let
        // everyone know shows for the first seconds in a wider pill, whose
        // Stop button would slide from under a pointer resting on it.
        DESK_WAIT(desk.where("stopButton").has_value() && !desk.where("copyLineButton").has_value(), 15000);
        walk.look("meeting notes");
        QVERIFY2(walk.clean(), "help tips that do not show, hide what lies beside them or stay (above)");
        QVERIFY(walk.roots.contains("MeetingNotesView.qml"));
    }

    // Every page of the pill that a walk above brings was drawn in it, and
    // none said unreached was.
    void everyPillPageWasDrawn()
    {
        QMap<QString, QString> walked = pillPages;
        walked.insert(pillInnerPages);
        for (auto page = walked.cbegin(); page != walked.cend(); ++page)
            QVERIFY2(pillPagesSeen().contains(page.key()),
                     qPrintable(page.key() + " was not drawn in the walks (" + page.value() + ")"));
        for (auto page = pillPagesNotWalked.cbegin(); page != pillPagesNotWalked.cend(); ++page)
            QVERIFY2(!pillPagesSeen().contains(page.key()),
                     qPrintable(page.key() + " was drawn: walk it and move it into the table"));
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
