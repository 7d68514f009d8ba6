// What a user changes or deletes in a view is written off the main thread:
// the view's call returns while the library's writer and worker pool are
// held shut, nothing shows as done until the file is, and both follow once
// they are let go. A scan of the views' sources keeps a new place from
// writing files in the view itself.
#include "held_disk.h"
#include "held_pool.h"
#include "library/context_library.h"
#include "library/workers.h"
#include "notes_fakes.h"
#include "source_files.h"
#include "testsupport.h"
#include "views_home.h"
#include "ui/ask/ask_views.h"
#include "ui/capture/capture_detail_model.h"
#include "ui/capture/capture_rows.h"
#include "ui/core/ask_service.h"
#include "ui/engines/engine_editor.h"
#include "ui/notes/capture_note_model.h"

#include <QDir>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtTest>

#include <functional>
#include <optional>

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

        TestSupport::FakeNotesHost host;
        CaptureNoteModel notePage;
        notePage.setHost(&host);
        CaptureDetailModel detail;
        AskPageModel askPage;
        std::optional<EngineEditor> editor;
        bool editorClosed = false;

        const QList<std::pair<const char *, ViewWrite>> writes = {
            {"a meeting's title, on its notes page",
             {[&] { notePage.setCaptureID(meeting.id()); },
              [&] {
                  notePage.setTitle("Planning");
                  notePage.saveTitle();
              },
              [&] { return metaHolds(meeting, "Planning"); },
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
        Workers::pool()->waitForDone();
    }

    // The views' own code makes no file change in place: each one goes
    // through the library's writer or a worker. The places listed are those
    // known to write still, each with where it runs.
    void noViewWritesFilesItself()
    {
        const QRegularExpression call(QStringLiteral(
            R"(\b(QSaveFile|QFile::(remove|rename|copy|link|resize|setPermissions)|writeAtomically|writeKeepingBreaks|)"
            R"(moveToTrash|moveFile|makeFolder|removeRecursively|mkpath|rmpath|QIODevice::(WriteOnly|Append|ReadWrite))\b|)"
            R"((ContextLibrary::shared\(\)|\blibrary_?)\s*\.\s*(save|deleteCapture|trash|saveEngine|createEngine|)"
            R"(discardIfTemplate|saveVoice|writeHandoff|writeTranscript)\(|)"
            R"(MemoryStore::shared\(\)\s*\.\s*(createProject|renameProject)\()"));
        // file below src/ui → the calls it is known to make, and why they stay.
        const QHash<QString, QStringList> known = {
            // Cheap folder makes before a read or a recording.
            {"ask/ask_dictation.cpp", {"makeFolder", "QFile::setPermissions"}},
            // An answer or question saved as the thread grows; the folder made before a read.
            {"core/ask_service.cpp", {"makeFolder", "writeKeepingBreaks"}},
            // Typed notes saved as they are typed.
            {"notes/note_draft.cpp", {"writeAtomically", "moveFile"}},
            {"capture/notes_column_model.cpp", {"writeAtomically"}},
            // Slide images and the photo, made on demand (WriteOnly: a buffer in memory).
            {"handoffs/slides.cpp", {"makeFolder", "QFile::remove", "writeAtomically", "QIODevice::WriteOnly"}},
            {"handoffs/slide_views.cpp", {"QFile::remove", "writeAtomically"}},
            // The search index, written on its own worker.
            {"today/search_index.cpp", {"makeFolder", "writeAtomically"}},
            // An engine's file made or saved from the Engines page.
            {"engines/engine_editor.cpp", {"library.saveEngine("}},
            {"engines/engines_page.cpp",
             {"ContextLibrary::shared().createEngine(", "ContextLibrary::shared().discardIfTemplate("}},
            // A voice saved in Settings.
            {"settings/voice_step_model.cpp", {"library_.saveVoice("}},
            // A project made or renamed.
            {"library_window/library_sidebar_model.cpp", {"MemoryStore::shared().createProject("}},
            {"pages/project_page.cpp", {"MemoryStore::shared().renameProject("}},
        };
        const QString root = SourceFiles::srcRoot() + "/ui";
        QStringList found;
        int knownSeen = 0;
        for (const QString &path : SourceFiles::under(root, {".cpp", ".h"})) {
            const QString file = QDir(root).relativeFilePath(path);
            const QStringList lines = SourceFiles::codeOf(SourceFiles::read(path)).split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                auto matches = call.globalMatch(lines.at(i));
                while (matches.hasNext()) {
                    const QString what = matches.next().captured(0).remove(QRegularExpression(R"(\s)"));
                    if (known.value(file).contains(what))
                        ++knownSeen;
                    else
                        found << QStringLiteral("%1:%2: %3").arg(file).arg(i + 1).arg(what);
                }
            }
        }
        QVERIFY(knownSeen > 0);  // the scan sees the calls it looks for
        QVERIFY2(found.isEmpty(), qPrintable("files written from a view on its own thread:\n" + found.join('\n')));
    }
};

QTEST_MAIN(WritesFromViewsTest)
#include "test_writes_from_views.moc"
