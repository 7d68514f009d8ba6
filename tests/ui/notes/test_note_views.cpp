/*
 * Drives the notes pane model, the note document model and the QML notes page against a fake host
 * and a capture made for the test. A test changes one of three inputs (the host's live recording,
 * the state of an engine run, or files in the capture's folder) and then reads the texts, tabs and
 * buttons that the models derive from them. Writing a file notifies no model by itself, so a
 * change on disk is followed by a reload or a revision bump when a model already shows the
 * capture. Saves and the Reminders export finish later, and those checks wait for them.
 */
#include "library/background_writer.h"
#include "agents/action_error.h"
#include "agents/reminders_export.h"
#include "library/context_library.h"
#include "library/workers.h"
#include "notes_fakes.h"
#include "qml_smoke.h"
#include "testsupport.h"
#include "ui/notes/meeting_notes_state.h"
#include "ui/notes/note_document_model.h"
#include "ui/notes/note_draft.h"
#include "ui/notes/note_pane_model.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QSemaphore>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>

using namespace TestSupport;

namespace {

// The extra text lands directly before the closing "---", so it must be empty or end with a
// newline; otherwise the front matter would not be closed on a line of its own. Both values go in
// through one arg call, so a percent sign in the name is not taken for a placeholder.
QString engineFile(const QString &name, const QString &extra = {})
{
    return QStringLiteral("---\nname: %1\ndescription: %1 of the call\nscope: meeting\n%2---\nDo the thing.\n")
        .arg(name, extra);
}

// A library with the enhance engine "notes", one more hand-off engine, a
// chat engine, and one capture; the app is a fake host.
struct NotesFixture
{
    // Declared first, so it is built before the host and the record and destroyed after them.
    TempHome home;
    FakeNotesHost host;
    CaptureRecord record;

    // The order matters: the engine files are written before the library reloads its engines, and
    // the host is installed last, when the capture exists. Non-empty extra text becomes a fourth
    // engine file, tasks.md.
    explicit NotesFixture(const QString &extraEngines = {})
    {
        const QString engines = home.root() + "/engines";
        QDir().mkpath(engines);
        // The tests address an engine by its file name without the suffix, not by its display
        // name: this one is "notes" in run keys such as "notes/" plus the capture's id.
        writeFile(engines + "/notes.md", engineFile("Enhanced notes", "auto: true\nsuggest: []\n").toUtf8());
        writeFile(engines + "/followup.md", engineFile("Follow-up").toUtf8());
        writeFile(engines + "/asker.md", engineFile("Quick answer", "result: chat\n").toUtf8());
        if (!extraEngines.isEmpty())
            writeFile(engines + "/tasks.md", extraEngines.toUtf8());
        ContextLibrary::shared().reloadEngines(true);
        record = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Weekly sync", {},
                                                        QDateTime::currentDateTime());
        NotesHost::setCurrent(&host);
    }
    // The body runs before the members are destroyed, so the global host pointer is cleared while
    // the host still exists. Drafts are kept outside the fixture and would otherwise carry over
    // into the next test. Tests declare the fixture before their models, so the models go first.
    ~NotesFixture()
    {
        NotesHost::setCurrent(nullptr);
        NoteDraft::forgetAll();
    }
    QString id() const { return record.id(); }
    // Puts the text where a hand-off of the "notes" engine is kept. It creates the folder for the
    // first write and signals nothing, so an open model needs a reload or a revision bump
    // afterwards.
    void writeEnhanced(const QString &text)
    {
        QDir().mkpath(record.folder + "/handoffs");
        writeFile(record.folder + "/handoffs/notes.md", text.toUtf8());
    }
    // Plays the end of a successful run. The output is written first, so a model that reacts to
    // the cleared run state or to the new revision already finds the file.
    void finishRun(const QString &output)
    {
        writeEnhanced(output);
        host.runs.setRun(id() + "/notes", std::nullopt);
        host.runs.bumpRevision();
    }
};

// A reminders list that holds every export until the test lets it go.
struct HeldReminders : ReminderStore
{
    // Shared by the test and by the stores the factory makes, so it lives as long as the last of
    // them.
    struct Gate
    {
        // "entered" gains a permit when an export arrives in add; "release" is what the export
        // then waits on, one permit per call.
        QSemaphore entered, release;
        // Atomic because add runs on a worker thread while the test thread reads the count.
        QAtomicInt calls = 0;
    };
    std::shared_ptr<Gate> gate;
    explicit HeldReminders(std::shared_ptr<Gate> g) : gate(std::move(g)) {}
    // Counts the call and announces it before blocking, so a test that has acquired "entered"
    // knows that the export is under way. It must not run on the test's thread, which is the one
    // that hands out the permits. The returned size is the number shown as added.
    int add(const QList<Todo> &todos) override
    {
        gate->calls.fetchAndAddOrdered(1);
        gate->entered.release();
        gate->release.acquire();
        return int(todos.size());
    }
};

// Three open items, of which two count for the user: one with a due date, one without, and one
// that names another person.
const QString enhancedWithTasks = QStringLiteral("## Next steps\n- [ ] Send the deck (due friday)\n- [ ] Book the room\n"
                                                 "- [ ] Ana: review pricing\n");

} // namespace

// Qt Test runs the private slots one after another in one process, and a slot whose name ends in
// _data supplies the rows for its namesake. The library, the current host and the drafts are
// shared by the whole process, so a test that needs them builds its own NotesFixture.
class NoteViewsTest : public QObject
{
    Q_OBJECT
private slots:
    // Walks through the order of precedence for the status line: a recording of this capture comes
    // first, then a failed run, then the text that belongs to the selected tab.
    void paneStatusFollowsRecordingRunsAndHandoff()
    {
        NotesFixture f;
        NotePaneModel pane;
        pane.setCaptureID(f.id());
        // Never enhanced, not recording: the editor alone.
        QVERIFY(!pane.showTabRow());
        QVERIFY(!pane.showStatus());
        QCOMPARE(pane.content(), QStringLiteral("editor"));

        ScriptedRecording live(f.record);
        f.host.setLive(&live);
        QCOMPARE(pane.statusKind(), QStringLiteral("live"));
        QCOMPARE(pane.statusText(),
                 QStringLiteral("Corvalint Bar is listening · · Write what matters. Corvalint Bar hears the rest."));
        // Filling the segments is a plain assignment that notifies nobody, so the same pointer is
        // handed to the host again. The trailer quotes the later of the two lines.
        live.segments = {segment(Speaker::them, 1, "an older line"), segment(Speaker::me, 4, "the last final line")};
        f.host.setLive(&live);
        QCOMPARE(pane.liveTrailer(), QStringLiteral("· “the last final line”"));
        // A partial line takes precedence over the final segments, and the blank one is passed
        // over. The other has 90 + 10 = 100 characters, so the last 80 are 70 letters and the ten
        // digits.
        live.partials = {"   ", QString(90, 'a') + "0123456789"};
        f.host.setLive(&live);
        QCOMPARE(pane.liveTrailer(), "· “" + QString(70, 'a') + "0123456789”");  // its last 80 characters
        pane.setStyle(NotePaneModel::page);
        QVERIFY(pane.statusText().startsWith("Recording · ·"));
        pane.setStyle(NotePaneModel::window);

        // Recording wins even over enhanced notes; another capture's recording is not ours.
        f.writeEnhanced("# Notes\n- ship it");
        // The enhanced file was written behind the pane's back; without the reload the next check
        // would not prove that recording wins over it.
        pane.reload();
        QCOMPARE(pane.statusKind(), QStringLiteral("live"));
        auto other = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Other", {}, QDateTime::currentDateTime());
        ScriptedRecording elsewhere(other);
        f.host.setLive(&elsewhere);
        QCOMPARE(pane.statusText(), QStringLiteral("Your notes, exactly as typed. Enhancing never changes them."));
        pane.setTab(int(MeetingNotesTab::enhanced));
        QCOMPARE(pane.statusText(), QStringLiteral("Your words in black. Corvalint Bar's additions in gray."));
        QCOMPARE(pane.content(), QStringLiteral("enhanced"));

        // The failure shows although enhanced notes exist and another capture is still being
        // recorded.
        f.host.runs.setRun(f.id() + "/notes", EngineRunState::failure("the agent timed out"));
        QCOMPARE(pane.statusText(), QStringLiteral("Couldn't enhance: the agent timed out"));
        // The recordings are locals that are destroyed before the pane and the fixture, so the
        // host has to let go of its pointer here.
        f.host.setLive(nullptr);
    }

    // Follows one pane from a first run without any result, through the automatic switch to the
    // enhanced tab, to a later run that must leave the tab alone.
    void firstEnhancementAndTabs()
    {
        NotesFixture f;
        NotePaneModel pane;
        pane.setCaptureID(f.id());
        f.host.runs.setRun(f.id() + "/notes", EngineRunState::running());
        QVERIFY(pane.showTabRow());
        QCOMPARE(pane.tabItems().at(1).toMap().value("title").toString(), QStringLiteral("Enhancing…"));
        QCOMPARE(pane.tabItems().at(0).toMap().value("title").toString(), QStringLiteral("My notes"));
        QCOMPARE(pane.statusText(), QStringLiteral("Enhancing from your notes and the transcript…"));
        pane.setTab(int(MeetingNotesTab::enhanced));
        QCOMPARE(pane.content(), QStringLiteral("placeholder"));
        // The switch happens for a user on this tab, so the pane has to be back here before the
        // run ends.
        pane.setTab(int(MeetingNotesTab::mine));

        // The result comes forward for a user still on their own notes.
        QSignalSpy tabs(&pane, &NotePaneModel::tabChanged);
        f.finishRun("");  // an empty hand-off still counts as enhanced notes
        QCOMPARE(pane.tab(), int(MeetingNotesTab::enhanced));
        // The spy was created after the manual tab changes, so the single signal is the automatic
        // switch.
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(pane.tabItems().at(1).toMap().value("title").toString(), QStringLiteral("Enhanced"));
        QVERIFY(pane.showRegenerate());
        QVERIFY(!pane.showEngineMenu());

        // Not for a user elsewhere, nor at first sight of a finished run.
        pane.setTab(int(MeetingNotesTab::handoffs));
        QVERIFY(!pane.showTabRow() && !pane.showStatus());
        pane.regenerate();
        QCOMPARE(f.host.runs.handOffs, QStringList{"notes/" + f.id()});
        f.finishRun("# Again");
        QCOMPARE(pane.tab(), int(MeetingNotesTab::handoffs));
        // Going back lands on the enhanced tab because enhanced notes exist; without them it lands
        // on the user's own notes, as the next test shows.
        pane.backToNotes();
        QCOMPARE(pane.tab(), int(MeetingNotesTab::enhanced));
    }

    // A failure leaves no file behind, so there is nothing to bring forward and the tab does not
    // move.
    void failedFirstRunStaysOnMyNotes()
    {
        NotesFixture f;
        NotePaneModel pane;
        pane.setCaptureID(f.id());
        f.host.runs.setRun(f.id() + "/notes", EngineRunState::running());
        f.host.runs.setRun(f.id() + "/notes", EngineRunState::failure("boom"));
        QCOMPARE(pane.tab(), int(MeetingNotesTab::mine));
        QCOMPARE(pane.statusText(), QStringLiteral("Couldn't enhance: boom"));
        pane.backToNotes();
        QCOMPARE(pane.tab(), int(MeetingNotesTab::mine));
    }

    // The page style offers an engine menu on the enhanced tab in place of the window style's
    // regenerate button. The pane opens on the user's own notes even though enhanced ones exist,
    // so at first neither is shown.
    void engineMenuOfThePageStyle()
    {
        NotesFixture f;
        f.writeEnhanced("# Notes");
        NotePaneModel pane;
        pane.setCaptureID(f.id());
        pane.setStyle(NotePaneModel::page);
        QVERIFY(!pane.showRegenerate());
        QVERIFY(!pane.showEngineMenu());
        pane.setTab(int(MeetingNotesTab::enhanced));
        QVERIFY(pane.showEngineMenu());
        QCOMPARE(pane.engineMenuLabel(), QStringLiteral("Enhanced notes"));
        const QVariantList engines = pane.menuEngines();  // meeting hand-off engines, not the enhance engine
        // Of the fixture's three engines "notes" drops out as the enhance engine and "asker"
        // because its result is a chat, which leaves "followup".
        QCOMPARE(engines.size(), 1);
        QCOMPARE(engines.first().toMap().value("id").toString(), QStringLiteral("followup"));
        pane.runEngine("followup");
        QCOMPARE(f.host.runs.handOffs, QStringList{"followup/" + f.id()});
        // Starting an engine from the menu also moves the pane to the tab where its result will
        // appear.
        QCOMPARE(pane.tab(), int(MeetingNotesTab::handoffs));
    }

    // Lengths are rounded to the nearest minute and never shown as less than one: 89 s is 1.48 and
    // gives 1, 90 s is 1.5 and gives 2, and 20 s would round to 0 but shows 1. Without attendees
    // the chip says "Me"; of three it names the first two. A length of -1 stands for a capture
    // without an end, which gets no length chip.
    void chips_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QStringList>("attendees");
        QTest::addColumn<bool>("event");
        QTest::addColumn<QString>("callApp");
        QTest::addColumn<QStringList>("expected");  // "symbol|icon?|text" per chip
        const QString day = "Today 9:30 AM";
        QTest::newRow("20 s, no one") << 20 << QStringList{} << false << ""
                                      << QStringList{"calendar||" + day, "person.2||Me", "||1 min"};
        QTest::newRow("89 s") << 89 << QStringList{"Ana"} << false << ""
                              << QStringList{"calendar||" + day, "person.2||Ana", "||1 min"};
        QTest::newRow("90 s, three people, an event and a call app")
            << 90 << QStringList{"Ana", "Bo", "Cy"} << true << "Zoom"
            << QStringList{"calendar|icon|" + day, "person.2||Ana, Bo", "||2 min", "video|icon|Zoom"};
        QTest::newRow("still recording") << -1 << QStringList{} << false << ""
                                         << QStringList{"calendar||" + day, "person.2||Me"};
    }
    // Each chip is flattened to one string so that a whole row compares at once. Of the icon just
    // its presence is checked, not its value.
    void chips()
    {
        QFETCH(int, seconds);
        QFETCH(QStringList, attendees);
        QFETCH(bool, event);
        QFETCH(QString, callApp);
        QFETCH(QStringList, expected);
        // With the zone fixed to UTC the 9:30 start is also shown as 9:30, wherever the test runs.
        useTimeZoneAndEnglish("UTC");
        CaptureMeta meta;
        meta.startedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 30), Qt::UTC);
        // The optional fields stay unset, rather than being set to something empty, when the row
        // has no value for them.
        if (seconds >= 0)
            meta.endedAt = meta.startedAt.addSecs(seconds);
        if (!attendees.isEmpty())
            meta.attendees = attendees;
        if (event)
            meta.eventID = "evt-1";
        if (!callApp.isEmpty())
            meta.callApp = callApp;
        QStringList chips;
        // The current day is passed in, so "Today" does not depend on the clock.
        for (const QVariant &chip : NoteDocumentModel::chipsOf(meta, QDate(2026, 3, 5))) {
            const QVariantMap m = chip.toMap();
            chips << m.value("symbol").toString() + "|" + (m.value("icon").toString().isEmpty() ? "" : "icon") + "|"
                         + m.value("text").toString();
        }
        QCOMPARE(chips, expected);
        QCOMPARE(NoteTexts::day(meta.startedAt, QDate(2026, 3, 6)), QStringLiteral("Yesterday"));
        QCOMPARE(NoteTexts::day(meta.startedAt, QDate(2026, 4, 6)), QStringLiteral("Mar 5"));
    }

    void footerSaysHowNotesAreKept()
    {
        NotesFixture f;
        NoteDocumentModel doc;
        doc.setCaptureID(f.id());
        // Nothing has been typed and nothing is being recorded, so there is nothing to report.
        QCOMPARE(doc.footer(), QString());
        ScriptedRecording live(f.record);
        f.host.setLive(&live);
        QCOMPARE(doc.footer(), QStringLiteral("Saved as you type"));
        doc.draft()->setText("x");
        QCOMPARE(doc.footer(), QStringLiteral("Saved as you type"));  // not before it is on disk
        // The draft writes some time after the edit; this waits with the event loop running until
        // the save has been reported.
        QTRY_COMPARE(doc.footer(), QStringLiteral("Saved just now"));
        f.writeEnhanced(enhancedWithTasks);
        f.host.runs.bumpRevision();
        // Enhanced notes do not change the footer while the recording goes on; the same file
        // decides it as soon as the recording is dropped.
        QCOMPARE(doc.footer(), QStringLiteral("Saved just now"));
        QVERIFY(!doc.showNext());  // never while recording
        f.host.setLive(nullptr);
        QCOMPARE(doc.footer(), QStringLiteral("My notes preserved"));
        QVERIFY(QFile::remove(f.record.folder + "/handoffs/notes.md"));
        f.host.runs.bumpRevision();
        QCOMPARE(doc.footer(), QStringLiteral("Saved"));

        // A failed save says so instead of "Saved". (The capture's meta.json
        // may still be on its way to the folder.)
        BackgroundWriter::shared().waitForAll();
        // The folder is replaced by a plain file of the same name, so notes.md cannot be created
        // inside it. The text then has to change, because it is the edit that starts a new save.
        QVERIFY(QDir(f.record.folder).removeRecursively());
        QVERIFY(writeFile(f.record.folder, "in the way"));
        doc.draft()->setText("xy");
        QTRY_VERIFY(doc.footer().startsWith("Couldn't save notes.md"));
    }

    // The page follows its capture's record: a new title and the length chip
    // written when the meeting stops show without opening the page again.
    void pageFollowsTheRecordAfterTheStop()
    {
        NotesFixture f;
        NoteDocumentModel doc;
        doc.setCaptureID(f.id());
        QCOMPARE(doc.chips().size(), 2);  // when, with whom
        QSignalSpy recordChanged(&doc, &NoteDocumentModel::recordChanged);
        // This is a copy: the page sees nothing of the new title and end until save hands the
        // record back to the library.
        CaptureRecord stopped = *ContextLibrary::shared().record(f.id());
        stopped.meta.title = "Pricing call";
        stopped.meta.endedAt = stopped.meta.startedAt.addSecs(25 * 60);
        QVERIFY(ContextLibrary::shared().save(stopped));
        // Two fields changed, but one save gives one signal.
        QCOMPARE(recordChanged.count(), 1);
        QCOMPARE(doc.title(), QStringLiteral("Pricing call"));
        QCOMPARE(doc.chips().size(), 3);
        // Expects 25 minutes, worded by the same helper so that the wording is not repeated here.
        QCOMPARE(doc.chips().at(2).toMap().value("text").toString(), NoteTexts::minutes(25 * 60));
    }

    // Covers the row under enhanced notes: its engines, its links to the host and an export that
    // is held open while the button is pressed again.
    void nextRowAndRemindersExport()
    {
        NotesFixture f;
        f.writeEnhanced(enhancedWithTasks);
        auto gate = std::make_shared<HeldReminders::Gate>();
        // The factory captures the gate by value, so a store made on a worker thread still reaches
        // the same semaphores and counter.
        RemindersExport::setStore([gate] { return std::make_unique<HeldReminders>(gate); });
        // Runs on an early return from a failed check too. The permits come first, because waiting
        // for the pool would never end while an export is blocked in add; the store is removed
        // last, when no export uses it any more.
        const auto unblock = qScopeGuard([gate] {
            gate->release.release(10);
            Workers::pool()->waitForDone();
            RemindersExport::setStore({});
        });
        NoteDocumentModel doc;
        doc.setCaptureID(f.id());
        QVERIFY(doc.showNext());
        QVERIFY(doc.showReminders());
        QCOMPARE(doc.remindersTitle(), QStringLiteral("Add 2 to Reminders"));  // Ana's item is not the user's
        QStringList chips;
        for (const QVariant &e : doc.chipEngineList())
            chips << e.toMap().value("id").toString();
        // Unlike the pane's engine menu, this list includes the chat engine; the enhance engine is
        // left out here as well.
        QCOMPARE(chips, (QStringList{"followup", "asker"}));
        doc.runEngine("followup");
        doc.openAsk();
        doc.openInLibrary();
        QCOMPARE(f.host.calls, (QStringList{"pill:followup/" + f.id(), "ask:" + f.id(), "library:" + f.id()}));

        // A second press while the export runs adds nothing twice.
        QSignalSpy done(&doc, &NoteDocumentModel::remindersDone);
        doc.sendToReminders();
        // From here on the export is surely inside add and cannot finish, so the checks on the
        // disabled button do not race with it.
        QVERIFY(gate->entered.tryAcquire(1, 5000));
        QVERIFY(!doc.remindersEnabled());
        QCOMPARE(doc.remindersTitle(), QStringLiteral("Add 2 to Reminders"));
        doc.sendToReminders();
        // Two permits, although one export is expected: a wrongly started second one could then
        // finish and be counted instead of hanging.
        gate->release.release(2);
        QVERIFY(done.wait(5000));
        QCOMPARE(doc.remindersTitle(), QStringLiteral("Added 2 to Reminders"));
        QVERIFY(!doc.remindersEnabled());
        QVERIFY(Workers::pool()->waitForDone(20000));  // a second export would have ended too
        QCOMPARE(gate->calls.loadRelaxed(), 1);
    }

    // Covers the two ways to a disabled button: no item for the user, and an export that fails.
    void remindersFailureAndEmptyItems()
    {
        NotesFixture f;
        f.writeEnhanced("## Next\n- [ ] Ana: send the deck\n");
        NoteDocumentModel doc;
        doc.setCaptureID(f.id());
        // The sole item names Ana, so nothing is left for the user.
        QCOMPARE(doc.remindersTitle(), QStringLiteral("No next steps for you"));
        QVERIFY(!doc.remindersEnabled());

        f.writeEnhanced("- [ ] Book the room");
        f.host.runs.bumpRevision();
        QCOMPARE(doc.remindersTitle(), QStringLiteral("Add 1 to Reminders"));
        RemindersExport::setStore({});  // no store: the export is refused
        QSignalSpy done(&doc, &NoteDocumentModel::remindersDone);
        doc.sendToReminders();
        QVERIFY(done.wait(5000));
        // The error's own text takes the place of the button's title.
        QCOMPARE(doc.remindersTitle(), ActionError::denied("Reminders").description());
        QVERIFY(!doc.remindersEnabled());
    }

    // With an engine whose result is an action in Reminders, the row stays but the page's own
    // Reminders button goes.
    void anEngineActingInRemindersReplacesTheButton()
    {
        NotesFixture f(engineFile("Tasks to Reminders", "result: action: reminders\n"));
        f.writeEnhanced(enhancedWithTasks);
        NoteDocumentModel doc;
        doc.setCaptureID(f.id());
        QVERIFY(doc.showNext());
        QVERIFY(!doc.showReminders());
    }

    void windowPageRendersEveryState_data()
    {
        QTest::addColumn<QString>("state");
        for (const char *s : {"empty", "recording", "enhancing", "enhanced", "failed"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    // Each state is set up before the page loads, so the first rendering already shows it. The
    // recording object exists in every row but reaches the host in one.
    void windowPageRendersEveryState()
    {
        QFETCH(QString, state);
        NotesFixture f;
        ScriptedRecording live(f.record);
        MeetingNotesState notes;
        notes.setCaptureID(f.id());
        if (state == "recording") {
            live.partials = {"so the launch moves to friday"};
            f.host.setLive(&live);
            NoteDraft::of(f.record)->setText("# Launch\nship beta friday");
        } else if (state == "enhancing") {
            f.host.runs.setRun(f.id() + "/notes", EngineRunState::running());
            notes.setTab(MeetingNotesTab::enhanced);
        } else if (state == "enhanced") {
            NoteDraft::of(f.record)->setText("ship beta friday\n<b>not bold</b>");
            f.writeEnhanced("## Launch\n- We will ship the beta on Friday.\n" + enhancedWithTasks);
            notes.setTab(MeetingNotesTab::enhanced);
        } else if (state == "failed") {
            f.host.runs.setRun(f.id() + "/notes", EngineRunState::failure("the agent timed out"));
        }
        // Created before the page is loaded, so warnings raised while loading are caught as well;
        // they are checked at the very end.
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/MeetingNotesView.qml"), QSize(440, 620),
                                   {{"notes", QVariant::fromValue(&notes)}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *root = view.root();
        QVERIFY(QmlSmoke::findItem(root, "document"));
        QCOMPARE(QmlSmoke::findItem(root, "title")->property("text").toString(), QStringLiteral("Weekly sync"));
        // Only this row has an enhanced file with open items, so the next-steps row must stay
        // hidden in the other four.
        QCOMPARE(QmlSmoke::findItem(root, "next")->isVisible(), state == "enhanced");
        QCOMPARE(QmlSmoke::findItem(root, "status")->isVisible(), state != "empty");
        if (state == "enhanced")
            QCOMPARE(QmlSmoke::findItem(root, "reminders")->property("title").toString(),
                     QStringLiteral("Add 2 to Reminders"));
        if (state == "enhancing")
            QVERIFY(QmlSmoke::findItem(root, "placeholder")->isVisible());
        QVERIFY(!QmlSmoke::grab(*view.window, "meeting-notes-" + state).isEmpty());

        if (state == "empty") {
            // The editor writes through the draft.
            auto *editor = QmlSmoke::findItem(root, "noteEditor");
            QVERIFY(editor);
            editor->setProperty("text", "typed in the window");
            // Setting the property stands in for typing; the text has to travel through the draft
            // to the file, which happens later.
            QTRY_COMPARE(readAll(f.record.folder + "/notes.md"), QByteArray("typed in the window"));
            QTRY_COMPARE(QmlSmoke::valueOf(root, "footer", "text").toString(), QStringLiteral("Saved"));
            // Another capture: a fresh page; none: bare paper.
            notes.setCaptureID(QString());
            // The page is removed some time after the capture is cleared, so this waits instead of
            // checking at once.
            QTRY_VERIFY(!QmlSmoke::findItem(root, "document"));
        }
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
        f.host.setLive(nullptr);
    }
};

QTEST_MAIN(NoteViewsTest)
#include "test_note_views.moc"
