/*
 * Checks the decisions behind a meeting's note page by calling the model directly: when enhancing
 * is offered, which tab opens, how titles are stored, and what the chips, transcript text and
 * length label say. Half the checks pass plain values to static functions; the others build a
 * page, give it a fake host and a capture id, and watch its properties and signals. The library,
 * the background writer, the drafts and the page hooks are shared by the whole process, so each
 * test starts with a new home and meeting and drops its drafts at the end. Storing and transcript
 * parsing finish later on other threads, which is why many checks wait for their result.
 */
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/meeting_link.h"
#include "library/workers.h"
#include "memory/markdown_doc.h"
#include "memory/memory_store.h"
#include "notes_fakes.h"
#include "testsupport.h"
#include "ui/capture/capture_detail_model.h"
#include "ui/notes/capture_note_model.h"
#include "ui/notes/note_draft.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace TestSupport;

// The rules of a meeting's note page, without a window.
class CaptureNoteModelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> home;
    // A copy taken when the meeting was made. It doesn't follow later saves, so tests that need
    // the current title ask the library again by id.
    CaptureRecord record;

    // A record that exists only in memory: the library never hears of it and it has no end time,
    // which gives the length test a fixed start to count from.
    static CaptureRecord meeting(const QString &folder)
    {
        CaptureRecord r;
        r.folder = folder;
        r.meta.startedAt = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        return r;
    }

private slots:
    // Qt Test runs this before each test function. The home comes first, because the capture's
    // folder is made inside it.
    void init()
    {
        home = std::make_unique<TempHome>();
        record = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Sync", {}, QDateTime::currentDateTime());
        // Several tests remove meta.json and check that the removal worked. Without this wait the
        // first write could still be pending, and the file would be missing or come back later.
        BackgroundWriter::shared().waitFor(record.folder + "/meta.json");
    }
    // Runs after each test, failed ones included. Drafts outlive a single page, so text typed in
    // one test would otherwise still be there in the next.
    void cleanup()
    {
        NoteDraft::forgetAll();
        home.reset();
    }

    // Each row changes what decides the answer. A thought, a live recording, a running
    // enhancement, the capture's own finishing and existing enhanced notes all refuse, even with
    // notes typed and a transcript on disk. A failed run doesn't refuse, so it can be tried again.
    // After that, typed text is enough without a transcript, and with nothing typed only a
    // transcript that decodes to at least one segment will do.
    void canEnhanceFollowsItsStepsInOrder()
    {
        ScriptedRecording recording(record);
        const QString folder = record.folder;
        const QString transcript = folder + "/transcript.json";
        const QByteArray oneLine = TranscriptSegment::encodeList({segment(Speaker::me, 1, "hello")});
        struct Case
        {
            const char *name;
            CaptureKind kind;
            // Applied after the common facts are set, so a row needs to name only what differs.
            std::function<void(NoteFacts &)> facts;
            QString typed;
            std::optional<QByteArray> file;  // transcript.json; none: missing
            // The id of a capture being finished. It counts only when it is the capture asked
            // about: the record's own id refuses, "other" doesn't.
            std::optional<QString> finishing;
            bool expected;
        };
        const auto none = [](NoteFacts &) {};
        const QList<Case> cases = {
            {"not a meeting", CaptureKind::thought, none, "notes", oneLine, {}, false},
            {"live", CaptureKind::meeting, [&](NoteFacts &f) { f.live = &recording; }, "notes", oneLine, {}, false},
            {"enhancing", CaptureKind::meeting, [](NoteFacts &f) { f.run = EngineRunState::running(); }, "notes", oneLine, {}, false},
            {"failed run", CaptureKind::meeting, [](NoteFacts &f) { f.run = EngineRunState::failure("x"); }, "notes", {}, {}, true},
            {"being finished", CaptureKind::meeting, none, "notes", oneLine, record.id(), false},
            {"another being finished", CaptureKind::meeting, none, "notes", {}, QString("other"), true},
            {"enhanced exists", CaptureKind::meeting, [](NoteFacts &f) { f.enhanced = "# Done"; }, "notes", oneLine, {}, false},
            {"typed spaces count", CaptureKind::meeting, none, " ", {}, {}, true},
            {"empty transcript list", CaptureKind::meeting, none, "", QByteArray("[]"), {}, false},
            {"undecodable transcript", CaptureKind::meeting, none, "", QByteArray("[{\"speaker\":"), {}, false},
            {"no transcript", CaptureKind::meeting, none, "", {}, {}, false},
            {"one transcript line", CaptureKind::meeting, none, "", oneLine, {}, true},
        };
        for (const auto &c : cases) {
            // The file of the row before must not answer for a row that expects none. The result
            // is ignored, since there may be nothing to remove.
            QFile::remove(transcript);
            if (c.file)
                QVERIFY(writeFile(transcript, *c.file));
            // A copy for each row, so the changed kind doesn't carry over to the next one.
            CaptureRecord r = record;
            r.meta.kind = c.kind;
            NoteFacts facts;
            facts.captureID = r.id();
            // All rows have an engine, so a refusal comes from the row's own difference and not
            // from a missing engine.
            facts.enhanceEngineID = "notes";
            c.facts(facts);
            // The transcript is parsed on a worker; the answer comes after.
            QTRY_VERIFY(TranscriptLinesKnown::shared().hasLines(folder).has_value());
            QVERIFY2(CaptureNoteModel::canEnhance(r, facts, c.typed, c.finishing) == c.expected, c.name);
        }
    }

    // An asked-for handoffs tab wins over everything. Otherwise a live meeting opens on the typed
    // notes even when enhanced ones exist, and a meeting that isn't live opens on the enhanced
    // notes if there are any.
    void firstTabAndTheHandoffsRequest()
    {
        ScriptedRecording recording(record);
        NoteFacts liveEnhanced;
        liveEnhanced.live = &recording;
        liveEnhanced.enhanced = "x";
        NoteFacts enhanced;
        enhanced.enhanced = "x";
        QCOMPARE(CaptureNoteModel::firstTab(liveEnhanced, LibraryTab::handoffs), MeetingNotesTab::handoffs);
        QCOMPARE(CaptureNoteModel::firstTab(liveEnhanced, LibraryTab::transcript), MeetingNotesTab::mine);
        QCOMPARE(CaptureNoteModel::firstTab(enhanced, LibraryTab::transcript), MeetingNotesTab::enhanced);
        QCOMPARE(CaptureNoteModel::firstTab(NoteFacts{}, LibraryTab::transcript), MeetingNotesTab::mine);

        // A page takes the request once as it appears, and again on a later request.
        FakeNotesHost host;
        LibraryState state;
        // The request is made before the page exists, as when the page is opened by it.
        state.setTab(LibraryTab::handoffs);
        CaptureNoteModel page;
        page.setHost(&host);
        page.setLibraryState(&state);
        page.setCaptureID(record.id());
        // The tab is right as soon as the capture is set, but the request stays in the library
        // state until the page appears.
        QCOMPARE(page.tab(), int(MeetingNotesTab::handoffs));
        page.appeared();
        QCOMPARE(state.tab(), LibraryTab::transcript);
        QCOMPARE(page.handoffEngine(), QString());
        // Moving away first makes the second request visible. This time the page is already up, so
        // it switches and resets the state at once, with no further call to appeared().
        page.setTab(int(MeetingNotesTab::mine));
        state.setTab(LibraryTab::handoffs);
        QCOMPARE(page.tab(), int(MeetingNotesTab::handoffs));
        QCOMPARE(state.tab(), LibraryTab::transcript);

        // A transcript focus opens the card only for this capture.
        state.setFocus(TranscriptFocus{"another-capture", 3});
        QVERIFY(!page.showTranscript());
        state.setFocus(TranscriptFocus{record.id(), 3});
        QVERIFY(page.showTranscript());
        state.setFocus(TranscriptFocus{"another-capture", 3});
        // A focus on another capture doesn't open the card, but it doesn't close one that is
        // already open either.
        QVERIFY(page.showTranscript());
    }

    // Follows a title from the field to meta.json and the library's record, then through the cases
    // where saveTitle() returns false and writes nothing.
    void saveTitleStoresTrimmedChangesOnly()
    {
        FakeNotesHost host;
        CaptureNoteModel page;
        page.setHost(&host);
        page.setCaptureID(record.id());
        QCOMPARE(page.title(), QStringLiteral("Sync"));

        page.setTitle(" \tPlanning \t");
        QVERIFY(page.saveTitle());
        BackgroundWriter::shared().waitFor(record.folder);
        QCOMPARE(ContextLibrary::readMeta(record.folder)->title, QStringLiteral("Planning"));
        QTRY_COMPARE(ContextLibrary::shared().record(record.id())->meta.title, QStringLiteral("Planning"));
        QCOMPARE(ContextLibrary::shared().record(record.id())->meta.title, QStringLiteral("Planning"));
        QCOMPARE(page.title(), QStringLiteral("Planning"));
        QCOMPARE(CaptureNoteModel::trimmedTitle(" a\n "), QStringLiteral("a\n"));  // line breaks stay

        // Blank or unchanged: nothing is written (the removed file stays away).
        QVERIFY(QFile::remove(record.folder + "/meta.json"));
        // "Planning" is the stored title by now, so these are a blank, the same text, and the same
        // text once trimmed.
        for (const QString &typed : {QStringLiteral("   "), QStringLiteral("Planning"), QStringLiteral(" Planning ")}) {
            page.setTitle(typed);
            QVERIFY(!page.saveTitle());
            QCOMPARE(page.title(), typed);  // the field keeps its text
            QVERIFY(!QFile::exists(record.folder + "/meta.json"));
        }

        // The capture has left the library: nothing stored.
        ContextLibrary::shared().forget(*ContextLibrary::shared().record(record.id()));
        // Neither blank nor equal to the old title, so only the missing capture can be the reason
        // for the refusal.
        page.setTitle("Gone");
        QVERIFY(!page.saveTitle());
        QVERIFY(!QFile::exists(record.folder + "/meta.json"));
    }

    // The page shows a new title before it is known to be on disk. When the write fails, both the
    // field and the library's record must end at the old title, and the log must hold an error.
    void aTitleThatCouldNotBeStoredIsPutBack()
    {
        FakeNotesHost host;
        CaptureNoteModel page;
        page.setHost(&host);
        page.setCaptureID(record.id());
        // meta.json cannot be replaced while a folder stands in its place.
        QVERIFY(QFile::remove(record.folder + "/meta.json"));
        QVERIFY(QDir(record.folder).mkdir("meta.json"));
        page.setTitle("Never stored");
        // The outcome is read from the title going back, which may happen after this call returns.
        page.saveTitle();
        QTRY_COMPARE(page.title(), QStringLiteral("Sync"));
        QCOMPARE(ContextLibrary::shared().record(record.id())->meta.title, QStringLiteral("Sync"));
        QVERIFY(home->logLines().join('\n').contains("ERROR"));
    }

    // Up to three attendees are shown by name and the rest are counted in one last chip: five
    // names give Ana, Bo, Cy and "+2". Only the shown ones are looked up, and a chip opens a
    // person only when the lookup finds one.
    void attendeeChipsAndLookups()
    {
        QList<PrepEvent::Attendee> asked;
        const auto lookup = [&](const PrepEvent::Attendee &a) -> std::optional<MemoryEntity> {
            // Keeps what was asked, in order, so the test can check both the pairing with
            // addresses and that Di and Ed were never looked up.
            asked << a;
            if (a.name != "Ana")
                return std::nullopt;
            MemoryEntity ana;
            ana.id = "ana-ruiz";
            ana.name = "Ana Ruiz";
            return ana;
        };
        CaptureMeta meta;
        meta.attendees = QStringList{"Ana", "Bo", "Cy", "Di", "Ed"};
        meta.attendeeEmails = QStringList{"a@x.org", "b@x.org", "c@x.org", "d@x.org", "e@x.org"};
        auto chips = CaptureNoteModel::attendeeChips(meta, lookup);
        QCOMPARE(chips.size(), 4);
        QCOMPARE(chips.at(0).text, QStringLiteral("Ana"));
        QCOMPARE(chips.at(0).help, QStringLiteral("Open Ana Ruiz"));
        QCOMPARE(chips.at(0).opens, SidebarItem::person("ana-ruiz"));
        QVERIFY(!chips.at(1).opens && chips.at(1).help.isEmpty());
        QCOMPARE(chips.at(3).kind, QStringLiteral("more"));
        QCOMPARE(chips.at(3).text, QStringLiteral("+2"));
        QCOMPARE(asked, (QList<PrepEvent::Attendee>{{"Ana", "a@x.org"}, {"Bo", "b@x.org"}, {"Cy", "c@x.org"}}));

        // Addresses of another count are not paired with names.
        asked.clear();
        // With three names and one address there is no telling whose it is, so even Ana is looked
        // up with an empty address.
        meta.attendees = QStringList{"Ana", "Bo", "Cy"};
        meta.attendeeEmails = QStringList{"a@x.org"};
        chips = CaptureNoteModel::attendeeChips(meta, lookup);
        QCOMPARE(chips.size(), 3);  // no "+" chip for three
        QCOMPARE(asked, (QList<PrepEvent::Attendee>{{"Ana", ""}, {"Bo", ""}, {"Cy", ""}}));
    }

    // A live capture's record changes several times a second; its chips are
    // made again (and attendees looked up again) only when what they show
    // changed, so the view keeps their hover and clicks.
    void chipsStayWhileTheRestChanges()
    {
        FakeNotesHost host;
        CaptureNoteModel page;
        int lookups = 0;
        // Set before the capture, so the lookups for the first chips go through it too.
        page.personLookup = [&](const PrepEvent::Attendee &) -> std::optional<MemoryEntity> {
            ++lookups;
            return std::nullopt;
        };
        page.setHost(&host);
        page.setCaptureID(record.id());
        // The spies start after the page is set up; the chips made for the first record aren't
        // counted.
        QSignalSpy chips(&page, &CaptureNoteModel::chipsChanged);
        QSignalSpy changed(&page, &CaptureNoteModel::changed);
        const auto texts = [&] {
            QStringList list;
            for (const QVariant &chip : page.chipMaps())
                list << chip.toMap().value("text").toString();
            return list;
        };

        CaptureRecord updated = *ContextLibrary::shared().record(record.id());
        updated.meta.attendees = QStringList{"Ana Ruiz"};
        QVERIFY(ContextLibrary::shared().save(updated));
        QCOMPARE(chips.size(), 1);
        QVERIFY2(texts().contains("Ana Ruiz"), qPrintable(texts().join(", ")));
        // The count after the attendee change is the baseline: later title and session changes
        // must not add to it.
        const int looked = lookups;

        for (int i = 0; i < 3; ++i) {
            updated.meta.title = QStringLiteral("Sync %1").arg(i);
            QVERIFY(ContextLibrary::shared().save(updated));
            emit host.sessionChanged();
            QVERIFY(texts().contains("Ana Ruiz"));
        }
        // Each of the three rounds saves a title and signals the session, so at least 3 × 2 = 6
        // changes reach the page while the chips stay as they were.
        QVERIFY(changed.size() >= 6);
        QCOMPARE(chips.size(), 1);
        QCOMPARE(lookups, looked);
    }

    // The app's name comes from the link of the event with the meeting's event id, wherever it
    // stands in the list. The second half checks the table that leads from a capture to its
    // project.
    void appAndProject()
    {
        PrepEvent event;
        event.id = "ev-1";
        event.link = QUrl("https://meet.google.com/abc-defg");
        PrepEvent plain;
        plain.id = "ev-2";
        CaptureMeta meta;
        meta.eventID = "ev-1";
        QCOMPARE(CaptureNoteModel::app(meta, {plain, event}), MeetingLink::app(*event.link));
        QVERIFY(CaptureNoteModel::app(meta, {plain, event}).has_value());
        QCOMPARE(CaptureNoteModel::app(meta, {plain}), std::nullopt);  // no longer upcoming
        meta.eventID = "ev-2";
        QCOMPARE(CaptureNoteModel::app(meta, {plain, event}), std::nullopt);  // no link
        // A call app noted in the meeting itself wins, even though the event has a link of its
        // own.
        meta.callApp = "Huddle";
        meta.eventID = "ev-1";
        QCOMPARE(CaptureNoteModel::app(meta, {event}), std::optional<QString>("Huddle"));

        MemoryEntity other;
        other.id = "other";
        other.timeline << TimelineEntry::parse("2026-03-01 — [[captures/2026-03-01-0900-meeting/transcript|Old]] kickoff");
        MemoryEntity mine;
        mine.id = "mine";
        TimelineEntry cited;
        cited.source = WikiLink::capture(record);
        // The citing entry comes second, after an empty one, so the whole timeline has to be
        // searched.
        mine.timeline << TimelineEntry{} << cited;
        // The first project citing the capture, by the table made with the projects.
        QCOMPARE(MemoryStore::projectsByCapture({other, mine, other}).value(record.id(), -1), 1);
        QCOMPARE(MemoryStore::projectsByCapture({other}).value(record.id(), -1), -1);
    }

    void transcriptText()
    {
        const QString folder = record.folder;
        // Waits for the text, which is handed back through a callback. The context is declared
        // after the result and so destroyed before it, which keeps a late callback from writing to
        // a variable that is gone. On a timeout the marker text makes the comparison fail
        // readably, instead of an empty optional being read.
        const auto textOf = [&](const RecordingSession *session) {
            std::optional<QString> got;
            QObject context;
            CaptureNoteModel::transcriptTextOf(record, session, &context, [&](const QString &text) { got = text; });
            if (!QTest::qWaitFor([&] { return got.has_value(); }, 10000))
                return QStringLiteral("(never made)");
            return *got;
        };
        QVERIFY(writeFile(folder + "/transcript.json",
                          TranscriptSegment::encodeList({segment(Speaker::them, 10, "first"),
                                                         segment(Speaker::them, 40, "second"),
                                                         segment(Speaker::them, 56, "later"),
                                                         segment(Speaker::me, 3725.9, "late")})));
        // Segments of one speaker are joined under the time of the first: 40 joins the line begun
        // at 10, while 56 starts its own although it follows by only 16 seconds. Fractions are
        // cut, so 3725.9 becomes 1 h 2 min 5 s.
        QCOMPARE(textOf(nullptr),
                 QStringLiteral("[00:00:10] Them: first second\n[00:00:56] Them: later\n[01:02:05] Me: late"));

        ScriptedRecording live(record);
        live.segments = {segment(Speaker::me, 0, "hi"), segment(Speaker::them, 2, "hello")};
        live.partials = {"not yet final"};
        // With a session given, its segments are used and not the four still in the file, and the
        // partial text is left out.
        QCOMPARE(textOf(&live), QStringLiteral("[00:00:00] Me: hi\n[00:00:02] Them: hello"));

        QVERIFY(writeFile(folder + "/transcript.json", "{broken"));
        // A broken file gives empty text, but the callback still comes; otherwise the marker text
        // would be here.
        QCOMPARE(textOf(nullptr), QString());

        // A page closed before the text is made gets nothing handed back.
        bool handed = false;
        {
            QObject gone;
            CaptureNoteModel::transcriptTextOf(record, nullptr, &gone, [&](const QString &) { handed = true; });
        }
        // Both steps are needed before the check means anything: first the worker must finish,
        // then whatever it queued for this thread must be delivered.
        Workers::pool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!handed);
    }

    void pageActionsAndTyping()
    {
        FakeNotesHost host;
        CaptureNoteModel page;
        page.setHost(&host);
        page.setCaptureID(record.id());

        // The first typed character offers enhancing at once, spaces too.
        QVERIFY(!page.canEnhance());
        QSignalSpy changed(&page, &CaptureNoteModel::changed);
        // The page listens to the capture's shared draft, so text set here reaches it without a
        // call to the page. The checks below don't wait, because the change must arrive at once.
        NoteDraft::of(*page.record())->setText(" ");
        QVERIFY(!changed.isEmpty());
        QVERIFY(page.canEnhance());
        QCOMPARE(page.typedNotes(), QStringLiteral(" "));

        // Copying puts the text out and says "Copied" in the pill.
        QStringList out;
        auto &hooks = CapturePageHooks::shared();
        // The hooks are shared and the new ones refer to a local list, so they must be put back
        // even when a failed check leaves the test early.
        const auto restore = qScopeGuard([&hooks, saved = hooks] { hooks = saved; });
        hooks.copy = [&](const QString &text) { out << "copy:" + text; };
        hooks.showNotice = [&](const QString &text) { out << "notice:" + text; };
        page.copyTranscript();
        // This meeting has no transcript, so the copied text is empty, and the notice still
        // follows the copy.
        QTRY_COMPARE(out, (QStringList{"copy:", "notice:Copied"}));

        // Enhancing needs an enhance engine; without one nothing starts.
        page.enhance();
        QVERIFY(host.runs.handOffs.isEmpty());
        QDir().mkpath(home->root() + "/engines");
        QVERIFY(writeFile(home->root() + "/engines/notes.md",
                          "---\nname: Enhanced notes\ndescription: Notes\nscope: meeting\nauto: true\n---\nDo it.\n"));
        ContextLibrary::shared().reloadEngines(true);
        page.enhance();
        // The engine's id is its file name, "notes", followed by the capture's id. Exactly one
        // entry shows that the earlier attempt without an engine left nothing behind.
        QCOMPARE(host.runs.handOffs, QStringList{"notes/" + record.id()});
        QVERIFY(page.enhancing() && !page.canEnhance());
    }

    void lengthTextAndLevels()
    {
        CaptureMeta meta = meeting("/x").meta;
        QCOMPARE(CaptureNoteModel::lengthText(meta, false), QStringLiteral("Saved"));
        // Rounded to the nearest minute with halves going up, and never below one: 29 s would
        // round to 0 but shows 1, 89 s gives 1, 90 s gives 2 and 150 s gives 3.
        const QList<QPair<int, QString>> lengths = {
            {29, "1 min"}, {89, "1 min"}, {90, "2 min"}, {150, "3 min"}, {45 * 60, "45 min"}};
        for (const auto &[seconds, text] : lengths) {
            meta.endedAt = meta.startedAt.addSecs(seconds);
            QCOMPARE(CaptureNoteModel::lengthText(meta, false), text);
        }
        // The end time is still the one from the last row, 45 minutes after the start.
        QCOMPARE(CaptureNoteModel::lengthText(meta, true), QStringLiteral("Saved · 45 min"));

        QList<float> levels;
        for (int i = 0; i < 24; ++i)
            levels << i / 24.0f;
        QCOMPARE(CaptureNoteModel::recentLevels(levels.mid(0, 3)), levels.mid(0, 3));
        // Of 24 levels the last 24 - 17 = 7 are kept, oldest first; a list of three comes back
        // whole.
        QCOMPARE(CaptureNoteModel::recentLevels(levels), levels.mid(17));
    }
};

// Makes the main function that runs the private slots. The test class is declared in a source
// file, so its generated moc code has to be included after it.
QTEST_MAIN(CaptureNoteModelTest)
#include "test_capture_note_model.moc"
