// What a user changes or deletes in a view is written off the main thread:
// the view's call returns while the library's writer and worker pool are
// held shut, nothing shows as done until the file is, and both follow once
// they are let go; a write that fails shows as a failure. A scan of the
// sources keeps a new place from writing files where a view's action runs,
// in the view or through the helpers it calls.
#include "allow_table.h"
#include "held_disk.h"
#include "held_pool.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "library/workers.h"
#include "notes_fakes.h"
#include "source_files.h"
#include "testsupport.h"
#include "views_home.h"
#include "write_calls.h"
#include "ui/ask/ask_views.h"
#include "ui/capture/capture_detail_model.h"
#include "ui/capture/capture_rows.h"
#include "ui/core/ask_service.h"
#include "ui/core/library_state.h"
#include "ui/engines/engine_editor.h"
#include "ui/engines/engines_page.h"
#include "ui/settings/onboarding_model.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/voice_step_model.h"
#include "ui/notes/capture_note_model.h"
#include "ui/notes/note_draft.h"
#include "ui/handoffs/slide_views.h"
#include "ui/handoffs/slides.h"
#include "ui/kit/file_reveal.h"
#include "ui/capture/notes_column_model.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const QByteArray kThread = "---\ntitle: Budget\n---\n\n### Me · 2025-03-02T08:00:00Z\nBudget?\n\n"
                           "### Corvalint Bar\nAna has it.\n";

// One thing a user does in a view that writes, renames or removes a file.
struct ViewWrite
{
    std::function<void()> make;    // what it acts on, before the writer is held
    std::function<void()> act;     // the view's call, as the user makes it
    std::function<bool()> onDisk;  // the file says it is done
    // The view or the library says it is done; none for a title, which the
    // library shows at once as what meta.json is about to hold (a save made
    // right after it, as a recording's stop makes, builds on it).
    std::function<bool()> shown;
};

// Why the scan takes a function for a writer: the calls down to a file change.
QString chain(const WriteCalls::Writers &writers, QString function)
{
    QStringList calls{function};
    while (writers.found().contains(function) && calls.size() < 20)
        calls << (function = writers.found().value(function));
    return calls.join(" <- ");
}

// An engine of the user's, read from its file.
Engine tidyEngine()
{
    ContextLibrary &library = ContextLibrary::shared();
    TestSupport::writeFile(library.enginesFolder() + "/tidy.md",
                           "---\nname: Tidy\nshortcut: tidy\nscope: meeting\nresult: chat\n---\nTidy it.\n");
    library.reloadEngines(true);
    return *library.engine("tidy");
}

// The library's writer on a disk that is full.
class FullDisk
{
public:
    FullDisk()
    {
        BackgroundWriter::shared().setDisk([](const QString &, const QByteArray &, QString *error) {
            *error = QStringLiteral("No space left on device");
            return false;
        });
    }
    ~FullDisk()
    {
        BackgroundWriter::shared().waitForAll();
        BackgroundWriter::shared().setDisk({});
    }
};

} // namespace

class WritesFromViewsTest : public QObject
{
    Q_OBJECT
private slots:
    void aViewsWriteWaitsForTheDiskNotTheMainThread()
    {
        TestSupport::ViewsHome home;
        ContextLibrary &library = ContextLibrary::shared();
        const QString asks = home.asks();
        const CaptureRecord meeting = library.createCapture(CaptureKind::meeting, "Sync", {}, QDateTime::currentDateTimeUtc());
        const CaptureRecord thought = library.createCapture(CaptureKind::thought, "Idea", {}, QDateTime::currentDateTimeUtc());
        const CaptureRecord gone = library.createCapture(CaptureKind::thought, "Old", {}, QDateTime::currentDateTimeUtc());
        BackgroundWriter::shared().waitForAll();
        const auto metaHolds = [](const CaptureRecord &record, const QString &title) {
            return TestSupport::readAll(record.folder + "/meta.json").contains(title.toUtf8());
        };
        // Left as found even when a row fails, so the tests after it start clean.
        const auto cleanUp = qScopeGuard([] {
            Workers::pool()->waitForDone();
            NoteDraft::forgetAll();
            FileReveal::setHandlerForTests({});
        });

        TestSupport::FakeNotesHost host;
        CaptureNoteModel notePage;
        notePage.setHost(&host);
        CaptureDetailModel detail;
        NotesColumnModel notesColumn;
        SlideStripModel strip;
        ProfilePhotoModel photo;
        AskPageModel askPage;
        std::optional<EngineEditor> editor;
        bool editorClosed = false;
        std::optional<EngineEditor> tidy;
        EnginesPage enginesPage;
        VoiceStepModel voiceStep;
        SettingsForm settingsForm;
        const QString engines = library.enginesFolder();

        const QList<std::pair<const char *, ViewWrite>> writes = {
            {"a meeting's title, on its notes page",
             {[&] { notePage.setCaptureID(meeting.id()); },
              [&] {
                  notePage.setTitle("Planning");
                  notePage.saveTitle();
              },
              [&] { return metaHolds(meeting, "Planning"); },
              {}}},
            {"typed notes, on a meeting's notes page",
             {[] {},
              [&] { NoteDraft::of(meeting)->setText("Ship it"); },
              [&] { return TestSupport::readAll(meeting.folder + "/notes.md") == "Ship it"; },
              [&] { return NoteDraft::of(meeting)->saved(); }}},
            {"typed notes, in a capture's notes column",
             {[&] {
                  notesColumn.setFolder(thought.folder);
                  notesColumn.load();
              },
              [&] { notesColumn.edit("Price it"); },
              [&] { return TestSupport::readAll(thought.folder + "/notes.md") == "Price it"; },
              {}}},
            {"a capture's title, on its page",
             {[&] { detail.setCaptureID(thought.id()); },
              [&] { detail.saveTitle("Pricing idea"); },
              [&] { return metaHolds(thought, "Pricing idea"); },
              {}}},
            {"a capture to the Trash, from its row",
             {[] {},
              [&] { HomeRows::trash(gone.id()); },
              [&] { return !QFileInfo::exists(gone.folder); },
              [&] { return !library.record(gone.id()); }}},
            {"a chat to the Trash, from the Ask page",
             {[&] {
                  TestSupport::writeFile(asks + "/2025-03-02-0800-budget.md", kThread);
                  AskService::shared().reload();
              },
              [&] { askPage.remove("2025-03-02-0800-budget"); },
              [&] { return !QFileInfo::exists(asks + "/2025-03-02-0800-budget.md"); },
              [&] { return !AskService::shared().thread("2025-03-02-0800-budget"); }}},
            {"an unreadable chat to the Trash, from the Ask page",
             {[&] {
                  TestSupport::writeFile(asks + "/broken.md", "### Me\n\xff\xfe\n");
                  AskService::shared().reload();
              },
              [&] { askPage.remove("unreadable/broken.md"); },
              [&] { return !QFileInfo::exists(asks + "/broken.md"); },
              [&] { return !AskService::shared().unreadable().contains("broken.md"); }}},
            {"an engine to the Trash, from its editor",
             {[&] {
                  TestSupport::writeFile(library.enginesFolder() + "/recap.md",
                                         "---\nname: Recap\nshortcut: recap\nscope: meeting\nresult: chat\n"
                                         "---\nWrite it.\n");
                  library.reloadEngines(true);
                  editor.emplace(*library.engine("recap"), false);
                  QObject::connect(&*editor, &EngineEditor::closed, [&] { editorClosed = true; });
              },
              [&] { editor->remove(); },
              [&] { return !QFileInfo::exists(library.enginesFolder() + "/recap.md"); },
              [&] { return editorClosed && !library.engine("recap"); }}},
            {"an engine's changes, saved from its editor",
             {[&] {
                  tidy.emplace(tidyEngine(), false);
                  tidy->setName("Tidier");
              },
              [&] { tidy->save(); },
              [&] { return TestSupport::readAll(engines + "/tidy.md").contains("name: Tidier"); },
              [&] { return tidy->message() == "Saved" && !tidy->unsaved(); }}},
            {"a new engine, from the Engines page",
             {[] {},
              [&] { enginesPage.newEngine(); },
              [&] { return QFileInfo::exists(engines + "/new-engine.md"); },
              [&] { return LibraryState::shared().engineEditor() == QString("new-engine"); }}},
            {"a writing voice, from the set-up's voice step",
             {[&] { voiceStep.setSamples(QString(50, 'x')); },
              [&] { voiceStep.save(); },
              [&] { return QFileInfo::exists(home.root() + "/voices/my-voice.md"); },
              [&] { return voiceStep.saved(); }}},
            {"the slides, exported from their strip",
             {[&] {
                  QImage slide(108, 135, QImage::Format_RGB32);
                  slide.fill(Qt::red);
                  QVERIFY(QDir().mkpath(Slides::folder(meeting)));
                  QVERIFY(slide.save(Slides::folder(meeting) + "/carousel-01.png"));
                  QVERIFY(QDir().mkpath(home.path() + "/out"));
                  strip.setRecord(meeting);
                  strip.setFiles({Slides::folder(meeting) + "/carousel-01.png"});
                  FileReveal::setHandlerForTests([](const QString &, const QStringList &) {});
              },
              [&] { strip.exportAll(QUrl::fromLocalFile(home.path() + "/out")); },
              [&] { return QFileInfo::exists(home.path() + "/out/sync-carousel-01.png"); },
              [&] { return strip.exported(); }}},
            {"the slides' photo, chosen in Settings",
             {[] {},
              [&] { QVERIFY(photo.choose(QUrl::fromLocalFile(Slides::folder(meeting) + "/carousel-01.png"))); },
              [&] { return QFileInfo::exists(Slides::photoPath()); },
              [&] { return photo.generation() == 1; }}},
            {"the slides' photo, removed in Settings",
             {[] {},
              [&] { photo.remove(); },
              [&] { return !QFileInfo::exists(Slides::photoPath()); },
              [&] { return photo.generation() == 2; }}},
            // Shown at once, as the form reads it back from the settings.
            {"the slides' author name, in Settings",
             {[] {},
              [&] { settingsForm.setSlideName("Ana Ruiz"); },
              [&] { return TestSupport::readAll(Settings::shared().path()).contains("Ana Ruiz"); },
              {}}},
        };

        for (const auto &[name, write] : writes) {
            write.make();
            const auto shown = [&made = write] { return made.shown ? made.shown() : true; };
            QVERIFY2(!write.onDisk(), name);
            QVERIFY2(!write.shown || !write.shown(), name);
            {
                TestSupport::HeldPool pool;
                TestSupport::HeldDisk disk;  // let go first: a move waits for the writes below its path
                write.act();
                // Back at once, with nothing on disk and nothing shown done.
                QCoreApplication::processEvents();
                QVERIFY2(!write.onDisk(), name);
                QVERIFY2(!write.shown || !write.shown(), name);
            }
            QTRY_VERIFY2(write.onDisk(), name);
            QTRY_VERIFY2(shown(), name);
        }
    }

    // A view that goes (its page closed, another opened) while its writes
    // wait for the disk goes at once: the writes land after it, and their
    // reports, meant for it, are dropped. Were it to wait for them, a slow
    // disk or a long export would hold the main thread as pages change.
    void aViewGoesWithoutWaitingForItsWrites()
    {
        TestSupport::ViewsHome home;
        ContextLibrary &library = ContextLibrary::shared();
        const CaptureRecord thought = library.createCapture(CaptureKind::thought, "Idea", {}, QDateTime::currentDateTimeUtc());
        QImage slide(108, 135, QImage::Format_RGB32);
        slide.fill(Qt::red);
        QVERIFY(QDir().mkpath(Slides::folder(thought)));
        QVERIFY(slide.save(Slides::folder(thought) + "/carousel-01.png"));
        QVERIFY(QDir().mkpath(home.path() + "/out"));
        BackgroundWriter::shared().waitForAll();
        FileReveal::setHandlerForTests([](const QString &, const QStringList &) {});
        const auto cleanUp = qScopeGuard([] { FileReveal::setHandlerForTests({}); });

        // Makes the view and its write, with the disk held; then the file the write lands in.
        struct Going
        {
            std::function<QObject *()> act;
            std::function<bool()> onDisk;
        };
        const QList<std::pair<const char *, Going>> views = {
            {"a capture's notes column",
             {[&] {
                  auto *notes = new NotesColumnModel;
                  notes->setFolder(thought.folder);
                  notes->load();
                  notes->edit("Price it");
                  return notes;
              },
              [&] { return TestSupport::readAll(thought.folder + "/notes.md") == "Price it"; }}},
            {"the slides' strip, exporting",
             {[&] {
                  auto *strip = new SlideStripModel;
                  strip->setRecord(thought);
                  strip->setFiles({Slides::folder(thought) + "/carousel-01.png"});
                  strip->exportAll(QUrl::fromLocalFile(home.path() + "/out"));
                  return strip;
              },
              [&] { return QFileInfo::exists(home.path() + "/out/idea-carousel-01.png"); }}},
            {"the slides' photo in Settings",
             {[&] {
                  auto *photo = new ProfilePhotoModel;
                  photo->choose(QUrl::fromLocalFile(Slides::folder(thought) + "/carousel-01.png"));
                  return photo;
              },
              [&] { return QFileInfo::exists(Slides::photoPath()); }}},
        };
        for (const auto &[name, going] : views) {
            QVERIFY2(!going.onDisk(), name);
            // Lets the disk go when the view has gone, or after a long while
            // when its going waits for the disk (which then fails this).
            std::mutex mutex;
            std::condition_variable changed;
            bool gone = false;
            bool waitedForTheDisk = false;
            {
                auto disk = std::make_unique<TestSupport::HeldDisk>();
                std::thread keeper([&] {
                    std::unique_lock lock(mutex);
                    if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return gone; }))
                        waitedForTheDisk = true;
                    disk->release();
                });
                QObject *view = going.act();
                QCoreApplication::processEvents();
                delete view;
                {
                    std::lock_guard lock(mutex);
                    gone = true;
                }
                changed.notify_all();
                keeper.join();
            }
            QVERIFY2(!waitedForTheDisk, name);
            QTRY_VERIFY2(going.onDisk(), name);
            QCoreApplication::processEvents();  // no report reaches the view gone
        }
    }

    // A write that fails is told as a failure where the user acted, and
    // what was typed stays.
    void aFailedWriteIsNeverShownDone()
    {
        TestSupport::ViewsHome home;
        ContextLibrary &library = ContextLibrary::shared();
        EngineEditor editor(tidyEngine(), false);
        EnginesPage enginesPage;
        VoiceStepModel voiceStep;
        SettingsForm settingsForm;
        OnboardingModel setup;
        const QByteArray engineFile = TestSupport::readAll(library.enginesFolder() + "/tidy.md");
        const QByteArray settingsFile = TestSupport::readAll(Settings::shared().path());
        const bool sessions = setup.sessionsEnabled();
        const CaptureRecord meeting = library.createCapture(CaptureKind::meeting, "Sync", {}, QDateTime::currentDateTimeUtc());
        BackgroundWriter::shared().waitForAll();
        NoteDraft *notes = NoteDraft::of(meeting);
        {
            FullDisk disk;
            notes->setText("Ship it");
            editor.setName("Tidier");
            editor.save();
            voiceStep.setSamples(QString(50, 'x'));
            voiceStep.save();
            enginesPage.newEngine();
            settingsForm.setSlideName("Ana Ruiz");
            setup.setSessionsEnabled(!sessions);
        }
        QTRY_VERIFY(editor.failed());
        QCOMPARE(editor.message(), QString("Not saved: can't write tidy.md: No space left on device"));
        QCOMPARE(editor.name(), QString("Tidier"));
        QVERIFY(editor.unsaved());
        QCOMPARE(TestSupport::readAll(library.enginesFolder() + "/tidy.md"), engineFile);

        QTRY_VERIFY(home.logTail().contains("could not make a new engine"));
        QVERIFY(!LibraryState::shared().engineEditor());
        QVERIFY(!QFileInfo::exists(library.enginesFolder() + "/new-engine.md"));

        // A setting holds in this run at once: the view that changed it says
        // the file did not take it, until a later change of it does.
        QTRY_VERIFY(home.logTail().contains("could not save slideName"));
        QCOMPARE(TestSupport::readAll(Settings::shared().path()), settingsFile);
        QCOMPARE(settingsForm.slideName(), QString("Ana Ruiz"));
        QCOMPARE(settingsForm.saveFailure(), QString("Couldn't save: No space left on device"));
        QCOMPARE(setup.sessionsEnabled(), !sessions);
        QCOMPARE(setup.saveFailure(), QString("Couldn't save: No space left on device"));
        settingsForm.setSlideName("Ana R.");
        setup.setSessionsEnabled(sessions);
        QTRY_COMPARE(settingsForm.saveFailure(), QString());
        QTRY_COMPARE(setup.saveFailure(), QString());

        QTRY_VERIFY(notes->saveFailed());
        QCOMPARE(notes->notice(), QString("Couldn't save notes.md. Your text is kept here; copy it somewhere safe."));
        QCOMPARE(notes->text(), QString("Ship it"));
        QVERIFY(!notes->saved());
        QVERIFY(!QFileInfo::exists(meeting.folder + "/notes.md"));
        NoteDraft::forgetAll();

        QVERIFY(home.logTail().contains("could not write " + home.root() + "/voices/my-voice.md"));
        QVERIFY(!voiceStep.saved());
        QCOMPARE(voiceStep.samples(), QString(50, 'x'));
    }

    // What a view's action reaches writes off the main thread: no function
    // of the views or of the app's glue they call makes a file change where
    // it runs, nor calls a lower layer's function that does, however many
    // helpers down (write_calls.h says how calls are found). The places
    // listed are those known to write still, each with why.
    void noViewWritesFilesWhereItRuns()
    {
        const QStringList below = {"library", "agents", "memory", "speech", "recording", "dictation",
                                   "assistants", "platform"};
        const QList<WriteCalls::Function> lower = WriteCalls::functionsUnder(below + QStringList{"ui"});
        // The log's folder, made once at its first read; the settings file,
        // read once at their first use (a damaged one kept aside then).
        const WriteCalls::Writers writers(lower, {"AppLog::url", "Settings::Settings"});
        // The writers of lower layers are found through their helpers.
        for (const char *writer : {"ContextLibrary::saveEngine", "ContextLibrary::saveVoice", "ContextLibrary::writeHandoff",
                                   "ContextLibrary::createCapture", "MemoryStore::writeFile",
                                   "ContextLibrary::deleteCapture"})
            QVERIFY2(writers.found().contains(writer), writer);
        for (const char *queued : {"ContextLibrary::saveEngineInBackground", "ContextLibrary::saveVoiceInBackground",
                                   "ContextLibrary::writeHandoffInBackground", "ContextLibrary::deleteEngine",
                                   "Settings::setValue", "Slides::exportInBackground", "Slides::setPhotoInBackground",
                                   "Slides::removePhotoInBackground", "CaptureSession::stop", "CaptureSession::halt",
                                   "ContextLibrary::createCaptureInBackground",
                                   "ContextLibrary::deleteCaptureInBackground", "ActionRunner::enqueue",
                                   "ActionRunner::stop", "ActionRunner::retry", "ActionRunner::load"})
            QVERIFY2(!writers.found().contains(queued), qPrintable(chain(writers, queued)));

        // "file function" → what it writes, and why it stays.
        const QHash<QString, QStringList> known = {
            // Cheap folder makes before a read.
            {"ui/core/ask_service.cpp AskService::reload", {"LibraryWrites::makeFolder"}},
            {"ui/core/ask_service.cpp AskService::follow", {"LibraryWrites::makeFolder"}},
            // A slide image or the photo made into PNG bytes (WriteOnly: a
            // buffer in memory).
            {"ui/handoffs/slides.cpp pngBytes", {"QIODevice::WriteOnly"}},
            // The slides' export and the photo's store themselves, file-local,
            // run only in the writer's turn by Slides::exportInBackground and
            // Slides::setPhotoInBackground.
            {"ui/handoffs/slides.cpp exportAs", {"LibraryWrites::makeFolder", "QFile::remove"}},
            {"ui/handoffs/slides.cpp storePhoto", {"LibraryWrites::makeFolder"}},
            // The search index, written on its own worker.
            {"ui/today/search_index.cpp SearchIndex::save", {"LibraryWrites::makeFolder", "TextUtils::writeAtomically", "writeAtomically"}},
            // An agent's scratch folder, made as its probe runs on a worker.
            {"ui/settings/setup_checks.cpp SetupProbes::real", {"ClaudeRunner::run", "CodexRunner::run"}},
            // The app's start and its wiring, before a view shows.
            {"app/application.cpp launch",
             {"ContextLibrary::bootstrapInBackground", "EngineInbox::start"}},
            {"app/application.cpp Application::libraryHooks", {"AudioArchive::packAll"}},
            {"app/application.cpp installBackends", {"VdirSetup::prepare"}},
            {"app/application.cpp installDictation", {"BarDictation::install"}},
            {"app/application.cpp connectRecording", {"ScreenshotCapture::run"}},
            {"app/application.cpp startStallProbe", {"QIODevice::Append", "QIODevice::WriteOnly"}},
        };
        // A recording's session is driven from the app through its
        // interface, a call this walk cannot follow, and runs on the main
        // thread: each one's own code is walked as the app's is, its start,
        // halt and stop (closing its track files among them) and whatever
        // else it does.
        QStringList sessions;
        static const QRegularExpression session(QStringLiteral(R"(\bclass\s+(\w+)\s*:[^{;]*\bpublic\s+RecordingSession\b)"));
        for (const SourceFiles::File &source : SourceFiles::filesIn(below, {".h"}))
            for (auto it = session.globalMatch(source.code); it.hasNext();)
                sessions << it.next().captured(1);
        QVERIFY2(sessions.contains("CaptureSession"), "the recording sessions were not found");
        QList<WriteCalls::Function> walked = WriteCalls::functionsUnder({"ui", "app"});
        for (const WriteCalls::Function &function : lower)
            if (sessions.contains(function.name.section(QStringLiteral("::"), 0, 0)))
                walked << function;
        QList<SourceFiles::Found> found;
        for (const WriteCalls::Function &function : std::as_const(walked)) {
            // A view's own helper is listed where it writes, not at each
            // caller; so is a session's.
            const bool inApp = function.file.startsWith(QLatin1String("app/"));
            const QStringList what = writers.writesIn(function, [inApp, &function](const QString &file) {
                return inApp || (!file.startsWith(QLatin1String("ui/")) && file != function.file);
            });
            if (what.isEmpty())
                continue;
            // A place listed with other writes than it makes is told as
            // found, and as listed and no longer found.
            const QString place = function.file + ' ' + function.name;
            const QString told = place + ": " + what.join(", ") + "\n    (" + chain(writers, what.first()) + ")";
            found.append({known.value(place) == what ? place : told, told});
        }
        const QString mismatch =
            SourceFiles::tableMismatch(found, known, QStringLiteral("places that write files where a view's action runs:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_MAIN(WritesFromViewsTest)
#include "test_writes_from_views.moc"
