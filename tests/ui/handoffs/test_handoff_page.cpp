/*
 * Checks the hand-off page in two layers: first its model alone, then the QML page loaded
 * offscreen around a model of its own. A fixture sets up a temporary library with engine files and
 * one capture, and a fake table of runs stands in for the app. Tests put output files in the
 * capture's handoffs folder and run states in the table; the model combines the two into chips, a
 * current engine and a body kind, which the tests read back. Outputs are read when the page
 * appears and again on a revision signal, so a file written in between stays unseen until then.
 */
#include "qml_smoke.h"
#include "testsupport.h"

#include "library/context_library.h"
#include "ui/kit/file_reveal.h"
#include "ui/handoffs/handoff_page_model.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using namespace TestSupport;

namespace {

// The engine runs as the page sees them, set by the test. Hand-offs are
// recorded and, like the app model's, run at once unless already running.
class RunsModel : public HandoffRuns
{
public:
    const QHash<QString, EngineRunState> &runs() const override { return runs_; }
    // The request is recorded before the state is looked at, so handOffs counts requests and not
    // started runs. Mind the two orders: a request reads "engine/capture", a key in the run table
    // "capture/engine".
    void handOff(const Engine &engine, const QString &captureID) override
    {
        handOffs << engine.id + "/" + captureID;
        const QString key = captureID + "/" + engine.id;
        // A missing key reads as a failure, so one test covers both an engine that has not run and
        // one whose run failed. Only an entry that is not failed, such as a running one, is left
        // as it is.
        if (runs_.value(key, EngineRunState::failure("none")).failed)
            setRun(key, EngineRunState::running());
    }
    // Stands in for the app changing a run. An empty state removes the entry, and the signal goes
    // out in each case, even when the table ends up the same.
    void setRun(const QString &key, const std::optional<EngineRunState> &state)
    {
        if (state)
            runs_.insert(key, *state);
        else
            runs_.remove(key);
        emit runsChanged();
    }
    // Tells the page that files in the library changed. Tests call it after writing an output,
    // since the write alone does not reach the page.
    void bumpRevision() { emit revisionChanged(); }

    QStringList handOffs;  // "engine/capture" per request

private:
    // Keyed "capture/engine", the form PageFixture::key builds.
    QHash<QString, EngineRunState> runs_;
};

// Builds an engine file in the meeting scope. The extra text goes right before the closing "---",
// so it must be whole lines that end in a line break.
QString engineFile(const QString &name, int order, const QString &extra = {})
{
    return QStringLiteral("---\nname: %1\nicon: note.text\ndescription: %1 of the call\nscope: meeting\n"
                          "result: handoff\norder: %2\n%3---\nDo the thing.\n")
        .arg(name)
        .arg(order)
        .arg(extra);
}

// A library with four meeting engines (one of them for the live page only),
// one library engine, and one capture; hand-off runs are recorded.
struct PageFixture
{
    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The home exists before anything uses the library, and the page goes away before the
    // runs model it was given a pointer to.
    TempHome home;
    RunsModel app;
    CaptureRecord record;
    HandoffPageModel page;
    // A reference into app, so app must be declared above it. Tests read the requests through this
    // shorter name.
    QStringList &handOffs = app.handOffs;

    // Without engines the folder is still created but stays empty, so that a test can put its own
    // files there.
    explicit PageFixture(CaptureKind kind = CaptureKind::meeting, bool withEngines = true)
    {
        auto &library = ContextLibrary::shared();
        const QString engines = home.root() + "/engines";
        QDir().mkpath(engines);
        if (withEngines) {
            writeFile(engines + "/notes.md", engineFile("Enhanced notes", 10).toUtf8());
            writeFile(engines + "/followup.md", engineFile("Follow-up", 20).toUtf8());
            writeFile(engines + "/content.md", engineFile("Content", 30).toUtf8());
            // The lowest order, 5, puts this engine ahead of the others when it is listed. Its
            // live suggestion keeps it off the page until it has output.
            writeFile(engines + "/coach.md", engineFile("Live coach", 5, "suggest: [live]\n").toUtf8());
            // The replaced scope makes this a library engine, which a meeting capture does not
            // list. Tests use it as an initial engine the page has to ignore.
            writeFile(engines + "/digest.md",
                      engineFile("Digest", 40).replace("scope: meeting", "scope: library").toUtf8());
        }
        // The engine files must be written by now, since this is where the library reads them.
        library.reloadEngines(true);
        record = library.createCapture(kind, QStringLiteral("Weekly sync"), {}, QDateTime::currentDateTime());
        page.setRuns(&app);
        // appear() is left to the tests on purpose: outputs, run states and the initial engine
        // have to be in place before the page makes its first choice of engine.
        page.setRecord(record);
    }

    // The file is named after the engine's id, which is also the base name of the engine's own
    // file: "notes" goes to handoffs/notes.md.
    void writeOutput(const QString &engine, const QString &text)
    {
        QDir().mkpath(record.folder + "/handoffs");
        QVERIFY(writeFile(record.folder + "/handoffs/" + engine + ".md", text.toUtf8()));
    }
    // The run table's form, capture first; ran() below gives the form of a recorded request,
    // engine first.
    QString key(const QString &engine) const { return record.id() + "/" + engine; }
    QString ran(const QString &engine) const { return engine + "/" + record.id(); }
    // Flattens the chips to "id:state" in the order shown, so one comparison checks the listing,
    // its order and the states.
    QStringList chipStates() const
    {
        QStringList states;
        for (const QVariant &chip : page.chips())
            states << chip.toMap().value("id").toString() + ":" + chip.toMap().value("state").toString();
        return states;
    }
};

// The single "#" title is not a section; the three "##" headings are, and give the labels Summary,
// Decisions and Next steps.
const QString threeSections = QStringLiteral("# Notes\n\n## Summary\nWe agreed.\n\n## Decisions\n- Ship it\n\n## Next steps\n- [ ] Call Ana\n");

} // namespace

class HandoffPageTest : public QObject
{
    Q_OBJECT
private slots:
    void emptyLibraryShowsTitleTextAndWarnings()
    {
        PageFixture f(CaptureKind::meeting, false);
        QVERIFY(writeFile(f.home.root() + "/engines/broken.md", "---\nname: Broken\n---\n"));
        // The fixture had already loaded the empty folder, so the broken file is only noticed
        // after another reload. It yields a warning and no engine entry.
        ContextLibrary::shared().reloadEngines(true);
        f.page.appear();
        QVERIFY(!f.page.hasCurrentEngine());
        QCOMPARE(f.page.bodyKind(), HandoffPageModel::BodyKind::none);
        QCOMPARE(f.page.emptyTitle(), QStringLiteral("Hand this note off"));
        QCOMPARE(f.page.emptyText(), QStringLiteral("Pick an engine. Claude Code runs it with your own account."));
        QVERIFY(f.page.engineEntries().isEmpty());
        QVERIFY(!f.page.warnings().isEmpty());
    }

    // The kind of capture changes only the noun in these texts. Meetings and thoughts share
    // "note", and a session's noun keeps its capitals in the middle of the sentence.
    void nounPerCaptureKind_data()
    {
        QTest::addColumn<CaptureKind>("kind");
        QTest::addColumn<QString>("noun");
        QTest::newRow("meeting") << CaptureKind::meeting << "note";
        QTest::newRow("thought") << CaptureKind::thought << "note";
        QTest::newRow("screenshot") << CaptureKind::screenshot << "screenshot";
        QTest::newRow("selection") << CaptureKind::selection << "selection";
        QTest::newRow("clipboard") << CaptureKind::clipboard << "clipping";
        QTest::newRow("prep") << CaptureKind::prep << "brief";
        QTest::newRow("session") << CaptureKind::session << "Claude Code log";
    }
    void nounPerCaptureKind()
    {
        QFETCH(CaptureKind, kind);
        QFETCH(QString, noun);
        PageFixture f(kind);
        f.page.appear();
        QCOMPARE(f.page.emptyTitle(), "Hand this " + noun + " off");
        QCOMPARE(f.page.folderLabel(), "Saved in this " + noun + "'s folder");
    }

    void listsMeetingEnginesAndLiveOnesOnlyWithOutput()
    {
        PageFixture f;
        f.page.appear();
        // Of the five engine files three are listed: the library engine is out by its scope, and
        // the live one has no output yet.
        QCOMPARE(f.chipStates(), (QStringList{"notes:notRun", "followup:notRun", "content:notRun"}));
        QCOMPARE(f.page.engineEntries().size(), 3);
        QVERIFY(!f.page.hasCurrentEngine());

        f.writeOutput("coach", "Talk less.");
        f.app.bumpRevision();
        // The live engine comes first because its order, 5, is below the 10 of the notes engine.
        // As the only one with output it also becomes the current engine.
        QCOMPARE(f.chipStates(),
                 (QStringList{"coach:done", "notes:notRun", "followup:notRun", "content:notRun"}));
        QCOMPARE(f.page.currentEngineID(), QStringLiteral("coach"));
    }

    // The rows spell out the order of preference: an initial engine that is listed, then a running
    // one, then the first with output in listed order, and otherwise none.
    void currentEngineChoice_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QStringList>("done");
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("body");
        QTest::newRow("running wins over done") << "" << QStringList{"notes"} << QStringList{"content"} << "content" << "running";
        // The outputs are written content first, but the follow-up engine has order 20 against 30,
        // so the listed order decides and not the order of writing.
        QTest::newRow("first done in listed order") << "" << QStringList{"content", "followup"} << QStringList{} << "followup" << "markdown";
        QTest::newRow("unlisted initial engine is ignored") << "digest" << QStringList{"content"} << QStringList{} << "content" << "markdown";
        QTest::newRow("live engine without output is unlisted") << "coach" << QStringList{} << QStringList{"notes"} << "notes" << "running";
        QTest::newRow("listed initial engine never run") << "followup" << QStringList{"notes"} << QStringList{} << "followup" << "notRun";
        QTest::newRow("nothing at all") << "" << QStringList{} << QStringList{} << "" << "none";
    }
    void currentEngineChoice()
    {
        QFETCH(QString, initial);
        QFETCH(QStringList, done);
        QFETCH(QStringList, running);
        QFETCH(QString, current);
        QFETCH(QString, body);
        PageFixture f;
        // Outputs and runs are set up before appear(), because the current engine is chosen there.
        for (const QString &id : done)
            f.writeOutput(id, "Result of " + id);
        for (const QString &id : running)
            f.app.setRun(f.key(id), EngineRunState::running());
        f.page.setInitialEngine(initial);
        f.page.appear();
        QCOMPARE(f.page.currentEngineID(), current);
        QCOMPARE(f.page.bodyKindName(), body);
        // Only one row ends in notRun, and its engine is the follow-up one, so the title can be
        // written out.
        if (body == "notRun")
            QCOMPARE(f.page.runButtonTitle(), QStringLiteral("Run Follow-up"));
        if (body == "running")
            QCOMPARE(f.page.runningText(), QStringLiteral("Claude is working on it. This takes about 20 seconds."));
        // Choosing which engine to show must not start a run, not even when the initial engine has
        // no output.
        QVERIFY(f.handOffs.isEmpty());
    }

    // Text without a "##" heading becomes one section called Output. Tabs need at least two
    // sections. "### Slide" headings make no sections of their own; they are counted in the label
    // of the section they stand in, here as "2 slides".
    void sectionTabs_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("tabs");
        QTest::newRow("no heading") << "Just text.\nMore." << QStringList{"Output"} << false;
        QTest::newRow("one section") << "# Title\n## Summary\nText" << QStringList{"Summary"} << false;
        QTest::newRow("three sections") << threeSections << QStringList{"Summary", "Decisions", "Next steps"} << true;
        QTest::newRow("slide section label")
            << "## Intro\nHi\n## Carousel\n### Slide 1\n**A**\n### Slide 2\n**B**"
            << QStringList{"Intro", QStringLiteral("Carousel · 2 slides")} << true;
    }
    void sectionTabs()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, labels);
        QFETCH(bool, tabs);
        PageFixture f;
        f.writeOutput("notes", output);
        f.page.appear();
        QCOMPARE(f.page.sectionLabels(), labels);
        QCOMPARE(f.page.showsTabs(), tabs);
        // A selection past the end shows, and underlines, the last section.
        f.page.chooseSection(9);
        // With three sections an index of 9 shows section 2; with a single section it shows
        // section 0.
        QCOMPARE(f.page.shownSection(), int(labels.size()) - 1);
    }

    void chipsStartRunsOnlyWhenNeeded()
    {
        PageFixture f;
        f.writeOutput("notes", threeSections);
        f.app.setRun(f.key("followup"), EngineRunState::failure("The agent is not signed in."));
        f.app.setRun(f.key("content"), EngineRunState::running());
        f.page.appear();
        // A chip has no failed state: a failed run reads as notRun, so tapping it starts the
        // engine again. The failure itself appears in the page body.
        QCOMPARE(f.chipStates(), (QStringList{"notes:done", "followup:notRun", "content:running"}));
        const QVariantMap followup = f.page.chips().at(1).toMap();
        // The tooltip tells what a tap would do: a chip that would start a run offers it, while a
        // finished one only gives the engine's name.
        QCOMPARE(followup.value("tooltip").toString(), QStringLiteral("Run Follow-up"));
        QCOMPARE(f.page.chips().at(0).toMap().value("tooltip").toString(), QStringLiteral("Enhanced notes"));

        // Done and running chips only show their engine.
        f.page.tapChip("notes");
        f.page.tapChip("content");
        QVERIFY(f.handOffs.isEmpty());
        // The running engine was tapped last, so it is the one shown.
        QCOMPARE(f.page.currentEngineID(), QStringLiteral("content"));

        // The failed one shows its message until tapped, which runs it again at once.
        f.page.chooseSection(2);
        f.page.runAnother("followup");
        QCOMPARE(f.handOffs, QStringList{f.ran("followup")});
        QCOMPARE(f.page.selectedSection(), 0);
        QCOMPARE(f.page.bodyKindName(), QStringLiteral("running"));

        // Ends the run from outside, as the app would when the agent reports an error. The page
        // picks up the message without a reload.
        f.app.setRun(f.key("followup"), EngineRunState::failure("The agent is not signed in."));
        QCOMPARE(f.page.bodyKindName(), QStringLiteral("failed"));
        QCOMPARE(f.page.failureMessage(), QStringLiteral("The agent is not signed in."));
        QCOMPARE(f.page.runButtonTitle(), QStringLiteral("Try again"));
        f.page.tapChip("followup");
        // The tap adds a second request, since the engine's last run failed.
        QCOMPARE(f.handOffs.size(), 2);

        // The menu runs a done engine again; for a running one the request changes nothing.
        f.page.runAnother("notes");
        QCOMPARE(f.handOffs.last(), f.ran("notes"));
        QCOMPARE(f.chipStates().first(), QStringLiteral("notes:done"));  // keeps its mark until reload
        QCOMPARE(f.page.sectionLabels().size(), 3);
        f.page.runAnother("content");
        QCOMPARE(f.page.currentEngineID(), QStringLiteral("content"));
        // The request was recorded, but the fake table skips an engine that is already running, so
        // its entry is untouched.
        QCOMPARE(f.app.runs().value(f.key("content")), EngineRunState::running());
    }

    // A card in the empty state starts its engine with one tap and makes it current, with no
    // second step to confirm.
    void emptyStateCardRunsTheEngine()
    {
        PageFixture f;
        f.page.appear();
        f.page.tapCard("followup");
        QCOMPARE(f.handOffs, QStringList{f.ran("followup")});
        QCOMPARE(f.page.currentEngineID(), QStringLiteral("followup"));
        QCOMPARE(f.page.bodyKindName(), QStringLiteral("running"));
    }

    void runStartedElsewhereComesToTheFront()
    {
        PageFixture f;
        f.writeOutput("notes", threeSections);
        f.writeOutput("followup", "## Email\nHi all");
        f.page.appear();
        f.page.chooseSection(2);
        QCOMPARE(f.page.currentEngineID(), QStringLiteral("notes"));

        // This run is started behind the page's back, through the runs table and not through a
        // tap. The page notices that it is new and switches to its engine.
        f.app.setRun(f.key("followup"), EngineRunState::running());
        QCOMPARE(f.page.currentEngineID(), QStringLiteral("followup"));
        QCOMPARE(f.page.selectedSection(), 2);  // kept, and clamped on screen
        // The follow-up output has one section, so the kept index 2 is shown as 0. The stored
        // index itself stays at 2, unlike after a run started from the page, which resets it to 0.
        QCOMPARE(f.page.shownSection(), 0);
        // The earlier output stays readable while the new run is going.
        QCOMPARE(f.page.sectionBody(), QStringLiteral("Hi all"));

        // A run that was already going when the page appeared brings nothing forward.
        PageFixture g;
        g.writeOutput("notes", "Text");
        g.app.setRun(g.key("content"), EngineRunState::running());
        g.page.setInitialEngine("notes");
        g.page.appear();
        // This change makes the page look at the runs again. The content run is not new, and the
        // follow-up entry is failed and not running, so neither takes over from the notes.
        g.app.setRun(g.key("followup"), EngineRunState::failure("x"));
        QCOMPARE(g.page.currentEngineID(), QStringLiteral("notes"));
    }

    void copyPutsTheWholeOutputOnTheClipboard()
    {
        PageFixture f;
        f.writeOutput("notes", threeSections);
        f.writeOutput("followup", "Mail");
        f.page.appear();
        f.page.tapChip("notes");
        QCOMPARE(f.page.copyTitle(), QStringLiteral("Copy"));
        f.page.copy();
        // The text copied is the full file with its title and three sections, although the page
        // shows one section at a time.
        QCOMPARE(QGuiApplication::clipboard()->text(), threeSections);
        QCOMPARE(f.page.copyTitle(), QStringLiteral("Copied"));
        QCOMPARE(f.page.copySymbol(), QStringLiteral("checkmark"));
        // The mark belongs to the engine's output and not to a section, so changing section keeps
        // it. Only a switch to another engine clears it.
        f.page.chooseSection(1);
        QVERIFY(f.page.copied());
        f.page.tapChip("notes");  // the same engine again: still copied
        f.page.runAnother("notes");
        QVERIFY(f.page.copied());
        f.page.tapChip("followup");
        QVERIFY(!f.page.copied());
    }

    void revisionReloadsOutputs()
    {
        PageFixture f;
        // Without a heading the whole text is one section, so the section body equals the file's
        // text.
        f.writeOutput("notes", "Old");
        f.page.appear();
        f.writeOutput("notes", "New");
        QCOMPARE(f.page.sectionBody(), QStringLiteral("Old"));  // nothing rereads the folder on its own
        f.app.bumpRevision();
        QCOMPARE(f.page.sectionBody(), QStringLiteral("New"));
    }

    void contentSlidesShowAsStripOrGrid()
    {
        PageFixture f;
        const QString content = QString::fromUtf8(readAll(fixture("slides/content.md")));
        f.writeOutput("content", content);
        // Slide headings in a different engine's output, used at the end to show that the strip is
        // reserved for the content engine.
        f.writeOutput("notes", "## Ideas\n### Slide one\n**Hook**\nWhy\n### Slide two\n**Two**");
        // Confirms the starting point; otherwise the wait below could pass without the page having
        // exported anything.
        QVERIFY(Slides::needsExport(f.record));
        f.page.setInitialEngine("content");
        f.page.appear();
        // Opening the page exported the slides the look had not drawn yet,
        // on the library's writer.
        QTRY_VERIFY(!Slides::needsExport(f.record));
        QCOMPARE(Slides::files(f.record, SlideSet::carousel).size(), 4);

        QCOMPARE(f.page.sectionLabels().at(0), QStringLiteral("Post ideas"));
        QCOMPARE(f.page.bodyKindName(), QStringLiteral("markdown"));
        f.page.chooseSection(1);
        // The exported images are read some time after the section is chosen, hence the wait. The
        // next slide section needs none, as the files have been read by then.
        QTRY_COMPARE(f.page.bodyKindName(), QStringLiteral("strip"));  // once the page has read them
        QCOMPARE(f.page.slideSetName(), QStringLiteral("carousel"));
        QCOMPARE(f.page.shownSlideFiles().size(), 4);
        f.page.chooseSection(2);
        QCOMPARE(f.page.slideSetName(), QStringLiteral("tiktok"));
        QCOMPARE(f.page.bodyKindName(), QStringLiteral("strip"));

        // Without exported images the same section shows its slides as cards.
        QDir(Slides::folder(f.record)).removeRecursively();
        QDir().mkpath(Slides::folder(f.record));
        QVERIFY(writeFile(Slides::folder(f.record) + "/.style", Slides::style().toUtf8()));
        f.app.bumpRevision();
        QCOMPARE(f.page.bodyKindName(), QStringLiteral("grid"));
        const QVariantList cards = f.page.gridSlides();
        QCOMPARE(cards.size(), 3);
        // The counter is the slide's place over the total, so the first of three cards reads
        // "1/3".
        QCOMPARE(cards.at(0).toMap().value("counter").toString(), QStringLiteral("1/3"));
        QCOMPARE(cards.at(1).toMap().value("headline").toString(), QStringLiteral("What did we decide?"));
        QCOMPARE(cards.at(1).toMap().value("support").toString(), QStringLiteral("Say it out loud before anyone leaves."));

        // Slide headings in another engine's output show as cards too, never as a strip.
        f.page.tapChip("notes");
        QCOMPARE(f.page.bodyKindName(), QStringLiteral("grid"));
        QVERIFY(f.page.slideSetName().isEmpty());
    }

    void folderLabelRevealsTheHandoffsFolder()
    {
        PageFixture f;
        QStringList requests;
        // Takes the place of the real reveal action, so no file manager opens and the request can
        // be compared as text.
        FileReveal::setHandlerForTests([&](const QString &action, const QStringList &paths) {
            requests << action + " " + paths.join(',');
        });
        f.page.setInitialEngine("notes");
        f.page.appear();
        f.page.revealFolder();
        // The handler holds a reference to the local list, so it has to be removed before the test
        // returns.
        FileReveal::setHandlerForTests({});
        // The page asks for the handoffs folder even though no engine has written an output in
        // this test.
        QCOMPARE(requests, QStringList{"show " + f.record.folder + "/handoffs"});
    }

    // ----- The QML page, offscreen, over fixture captures ----------------------------

    void pageLoadsAndGrabs_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("expectedBody");
        QTest::newRow("empty") << "empty" << "none";
        QTest::newRow("sections") << "sections" << "markdown";
        QTest::newRow("running") << "running" << "running";
        QTest::newRow("failed") << "failed" << "failed";
        QTest::newRow("not run") << "notRun" << "notRun";
        QTest::newRow("slide grid") << "grid" << "grid";
        QTest::newRow("slide strip") << "strip" << "strip";
    }
    // The fixture supplies the library and the run table, while the loaded page uses its own model
    // and not f.page. Files come first, then the page, then the run states.
    void pageLoadsAndGrabs()
    {
        QFETCH(QString, state);
        QFETCH(QString, expectedBody);
        PageFixture f;
        QString initial;
        if (state == "empty")
            QVERIFY(writeFile(f.home.root() + "/engines/broken.md", "---\nname: Broken\n---\n"));
        // Needed before the page loads, so that the broken file of the empty state is among what
        // the library has read.
        ContextLibrary::shared().reloadEngines(true);
        if (state == "sections") {
            // The added lines bring bold text, a link and inline code onto the page, so drawing
            // them is covered by the check for warnings.
            f.writeOutput("notes", threeSections + "\n**NEXT:** Send the deck\nSee [the doc](https://example.org) and `code`.");
            f.writeOutput("followup", "Mail");
        }
        // These three states concern the follow-up engine. The finished notes engine would
        // otherwise be the one shown, so the follow-up one is named as the initial engine.
        if (state == "running" || state == "failed" || state == "notRun") {
            f.writeOutput("notes", "Done");
            initial = "followup";
        }
        if (state == "grid") {
            f.writeOutput("notes", "## Ideas\n### Slide 1\n**Hook line here**\nWhy it matters\n### Slide 2\n**Two**\n### Slide 3\n**Three**");
        }
        if (state == "strip") {
            f.writeOutput("content", QString::fromUtf8(readAll(fixture("slides/content.md"))));
            initial = "content";
        }

        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/HandoffPage.qml"), QSize(900, 640),
                                   {{"captureID", f.record.id()}, {"initialEngine", initial}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        // The model is created by the QML, so it is looked up under the root item in order to
        // reach it from here.
        auto *page = view.root()->findChild<HandoffPageModel *>();
        QVERIFY(page);
        // The fake table goes in before the run states are set, so those reach the page through
        // the change signal.
        page->setRuns(&f.app);
        if (state == "running")
            f.app.setRun(f.key("followup"), EngineRunState::running());
        if (state == "failed")
            f.app.setRun(f.key("followup"), EngineRunState::failure("Claude Code is not signed in."));
        // Section 0 of this output is plain text; the first set of slides is section 1.
        if (state == "strip")
            page->chooseSection(1);
        QTRY_COMPARE(page->bodyKindName(), expectedBody);  // slides once exported
        QVERIFY(!QmlSmoke::grab(*view.window, "handoffs-" + state).isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void chipClickRunsTheEngine()
    {
        PageFixture f;
        f.writeOutput("notes", "Done");
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/HandoffPage.qml"), QSize(900, 500), {{"captureID", f.record.id()}});
        auto *page = view.root()->findChild<HandoffPageModel *>();
        page->setRuns(&f.app);
        QQuickItem *chip = nullptr;
        // The chip is looked up anew on each try and must have a width: before the layout is done,
        // its centre would not be a point a click can hit.
        QTRY_VERIFY((chip = QmlSmoke::findItem(view.root(), "chip-followup")) && chip->isVisible() && chip->width() > 0);
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {},
                          chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
        // The follow-up engine has no output, so the click starts it. The request arrives in the
        // fixture's list because the page's own model was given the fake runs.
        QCOMPARE(f.handOffs, QStringList{f.ran("followup")});
        QCOMPARE(page->bodyKindName(), QStringLiteral("running"));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
};

// The clipboard and the page windows need a GUI application, which this macro sets up.
QTEST_MAIN(HandoffPageTest)
#include "test_handoff_page.moc"
