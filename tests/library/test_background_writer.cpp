#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "allow_table.h"
#include "source_files.h"
#include "testsupport.h"
#include "write_calls.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using TestSupport::TempHome;

namespace {

// What each write reported, in the order the reports came.
struct Reports
{
    QStringList seen;  // "<label> ok" or "<label> failed: <reason>"
    BackgroundWriter::Done note(const QString &label)
    {
        return [this, label](bool ok, const QString &error) {
            seen << (ok ? label + " ok" : label + " failed: " + error);
        };
    }
};

} // namespace

class BackgroundWriterTest : public QObject
{
    Q_OBJECT
private slots:
    // Writes to one file land in the order they were queued, whatever their
    // sizes; a reader meanwhile sees the bytes last queued; a failure is
    // reported to its own caller and leaves what was there.
    void orderAndFailures_data()
    {
        QTest::addColumn<QString>("where");  // the file, relative to a fresh folder
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("writable");
        QTest::newRow("a new file") << "meta.json" << QByteArray() << true;
        QTest::newRow("over an old file") << "meta.json" << QByteArray("old") << true;
        QTest::newRow("in a folder that is not there") << "gone/meta.json" << QByteArray() << false;
        QTest::newRow("under a plain file") << "file/meta.json" << QByteArray() << false;
    }
    void orderAndFailures()
    {
        QFETCH(QString, where);
        QFETCH(QByteArray, before);
        QFETCH(bool, writable);
        QTemporaryDir dir;
        QVERIFY(TestSupport::writeFile(dir.path() + "/file", "a file where a folder should be"));
        const QString path = dir.path() + '/' + where;
        if (!before.isEmpty())
            QVERIFY(TestSupport::writeFile(path, before));

        BackgroundWriter writer;
        QObject context;
        Reports reports;
        // A large write first: were the writes not ordered, the small ones
        // behind it would land before it ends.
        const QByteArray large(8 << 20, 'x');
        writer.write(path, large, &context, reports.note("large"));
        writer.write(path, "second", &context, reports.note("second"));
        writer.write(path, "third", &context, reports.note("third"));
        QCOMPARE(writer.pending(path), std::optional<QByteArray>("third"));
        writer.waitFor(path);
        QCOMPARE(writer.pending(path), std::nullopt);

        // The reports come on the context's thread, in order.
        QTRY_COMPARE(reports.seen.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString label = QStringList{"large", "second", "third"}.at(i);
            if (writable)
                QCOMPARE(reports.seen.at(i), label + " ok");
            else
                QVERIFY2(reports.seen.at(i).startsWith(label + " failed: ") && reports.seen.at(i).size() > label.size() + 9,
                         qPrintable(reports.seen.at(i)));
        }
        QCOMPARE(TestSupport::readAll(path), writable ? QByteArray("third") : before);
    }

    // whenWritten() waits its turn behind the writes queued before it, also
    // failed ones, without taking a place a reader would see; with nothing
    // queued it runs in the next turn of the loop.
    void whenWrittenFollowsTheQueue()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/transcript.json";
        BackgroundWriter writer;
        QSemaphore gate;
        writer.setDisk([&gate](const QString &file, const QByteArray &bytes, QString *error) {
            gate.acquire();
            if (bytes == "refused") {
                *error = "disk refused";
                return false;
            }
            return TextUtils::writeAtomically(file, bytes, error);
        });
        QObject context;
        Reports reports;
        QStringList seen;
        writer.write(path, "first", &context, reports.note("first"));
        writer.write(path, "refused", &context, reports.note("refused"));
        writer.whenWritten(path, &context, [&] { seen << "written: " + TestSupport::readAll(path); });
        QCOMPARE(writer.pending(path), std::optional<QByteArray>("refused"));
        QCoreApplication::processEvents();
        QVERIFY(seen.isEmpty());

        gate.release(2);
        QTRY_COMPARE(seen, QStringList{"written: first"});
        QCOMPARE(reports.seen, (QStringList{"first ok", "refused failed: disk refused"}));
        QCOMPARE(writer.pending(path), std::nullopt);

        bool idle = false;
        writer.whenWritten(dir.path() + "/other.json", &context, [&] { idle = true; });
        QVERIFY(!idle);
        QTRY_VERIFY(idle);
    }

    // An update makes its bytes in its turn, from what the writes before it
    // left, and writes them through the disk in use; what it will write is
    // not known before, so no reader is shown older bytes; its failure is
    // reported like a write's.
    void updatesReadTheFileInTheirTurn()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/promises.md";
        BackgroundWriter writer;
        QSemaphore gate;
        QStringList disk;
        writer.setDisk([&](const QString &file, const QByteArray &bytes, QString *error) {
            gate.acquire();
            disk << QString::fromUtf8(bytes);
            return TextUtils::writeAtomically(file, bytes, error);
        });
        const auto appending = [path](const QByteArray &tail) {
            return [path, tail](const BackgroundWriter::Disk &write, QString *error) {
                return write(path, TestSupport::readAll(path) + tail, error);
            };
        };
        QObject context;
        Reports reports;
        writer.write(path, "first", &context, reports.note("first"));
        writer.update(path, appending("+u"), &context, reports.note("update"));
        QCOMPARE(writer.pending(path), std::nullopt);
        writer.update(path, [](const BackgroundWriter::Disk &, QString *error) {
            *error = "not UTF-8";
            return false;
        }, &context, reports.note("refused"));
        writer.write(path, "last", &context, reports.note("last"));
        QCOMPARE(writer.pending(path), std::optional<QByteArray>("last"));
        gate.release(3);
        writer.waitFor(path);
        QCOMPARE(disk, (QStringList{"first", "first+u", "last"}));
        QTRY_COMPARE(reports.seen, (QStringList{"first ok", "update ok", "refused failed: not UTF-8", "last ok"}));
        QCOMPARE(TestSupport::readAll(path), QByteArray("last"));
    }

    // A removal takes its turn among the writes of its file, through the
    // deletion in use (held here); no reader is shown bytes queued before
    // it; one that finds no file has removed it; its failure is reported
    // like a write's.
    void removalsTakeTheirTurn()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/photo.png";
        BackgroundWriter writer;
        QSemaphore gate;
        QStringList removed;
        writer.setRemoval([&](const QString &file, QString *error) {
            gate.acquire();
            removed << QFileInfo(file).fileName();
            return TextUtils::removeFile(file, error);
        });
        QObject context;
        Reports reports;
        writer.write(path, "first", &context, reports.note("first"));
        writer.remove(path, &context, reports.note("removed"));
        QCOMPARE(writer.pending(path), std::nullopt);
        writer.remove(path, &context, reports.note("none left"));
        writer.write(path, "last", &context, reports.note("last"));
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(path); }));
        QCOMPARE(TestSupport::readAll(path), QByteArray("first"));
        gate.release(2);
        writer.waitFor(path);
        QCOMPARE(removed, (QStringList{"photo.png", "photo.png"}));
        QTRY_COMPARE(reports.seen, (QStringList{"first ok", "removed ok", "none left ok", "last ok"}));
        QCOMPARE(TestSupport::readAll(path), QByteArray("last"));

        // A folder in its place is no file to remove.
        writer.setRemoval({});
        QVERIFY(QDir().mkpath(dir.path() + "/folder/inside"));
        writer.remove(dir.path() + "/folder", &context, reports.note("folder"));
        QTRY_COMPARE(reports.seen.size(), 5);
        QVERIFY2(reports.seen.last().startsWith("folder failed: "), qPrintable(reports.seen.last()));
        QVERIFY(QFileInfo::exists(dir.path() + "/folder/inside"));

        // A deletion that asks first reads the file as the writes queued
        // before it left it.
        const auto untouched = [](const QString &file) { return TestSupport::readAll(file) == "template"; };
        writer.write(path, "template");
        writer.write(path, "typed");
        writer.remove(path, &context, reports.note("kept"), untouched);
        writer.write(path + ".2", "template");
        writer.remove(path + ".2", &context, reports.note("discarded"), untouched);
        QTRY_COMPARE(reports.seen.size(), 7);
        QStringList ends = reports.seen.mid(5);
        ends.sort();
        QCOMPARE(ends, (QStringList{"discarded ok", "kept ok"}));
        QCOMPARE(TestSupport::readAll(path), QByteArray("typed"));
        QVERIFY(!QFileInfo::exists(path + ".2"));
    }

    // A folder removed takes its turn as a move to the Trash does: the
    // writes queued below it land first (the folder is there until they
    // have), those queued after it wait for it, and a folder already gone
    // is removed.
    void foldersRemovedTakeTheirTurn()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/capture";
        QVERIFY(QDir().mkpath(folder + "/handoffs"));
        BackgroundWriter writer;
        QSemaphore gate;
        writer.setDisk([&](const QString &path, const QByteArray &bytes, QString *error) {
            gate.acquire();
            return TextUtils::writeAtomically(path, bytes, error);
        });
        QObject context;
        Reports reports;
        writer.write(folder + "/handoffs/brief.md", "brief", &context, reports.note("brief"));
        writer.removeFolder(folder, &context, reports.note("removed"));
        writer.write(folder + "/meta.json", "late", &context, reports.note("late"));
        QCOMPARE(writer.pending(folder + "/meta.json"), QByteArray("late"));
        QVERIFY(QFileInfo::exists(folder));
        gate.release(2);
        writer.waitFor(folder);
        QTRY_COMPARE(reports.seen.size(), 3);
        QCOMPARE(reports.seen.mid(0, 2), (QStringList{"brief ok", "removed ok"}));
        QVERIFY2(reports.seen.last().startsWith("late failed: "), qPrintable(reports.seen.last()));
        QVERIFY(!QFileInfo::exists(folder));

        writer.removeFolder(folder, &context, reports.note("gone"));
        QTRY_COMPARE(reports.seen.size(), 4);
        QCOMPARE(reports.seen.last(), QString("gone ok"));
    }

    // A move to the Trash that takes long (a big folder, a slow disk; held
    // on a pipe here) holds no write of another file. The writes below the
    // moved path keep their order with it: those queued before it land
    // first and go with it, those queued after it wait for it (a reader
    // meanwhile sees their bytes), and waiting for the folder waits for the
    // move.
    void aMoveHoldsNoOtherWrite()
    {
        TempHome home;
        const QString folder = home.root() + "/captures/call";
        const QString other = home.root() + "/captures/other.json";
        QVERIFY(TestSupport::writeFile(folder + "/meta.json", "old"));
        BackgroundWriter writer;
        int gate[2];
        QCOMPARE(::pipe(gate), 0);
        const auto closeGate = qScopeGuard([&] {
            ::close(gate[1]);
            writer.waitForAll();
            ::close(gate[0]);
        });
        writer.setTrash([in = gate[0]](const QString &path, QString *error) {
            char c;
            [[maybe_unused]] const auto got = ::read(in, &c, 1);
            return TextUtils::moveToTrash(path, error);
        });
        QObject context;
        Reports reports;
        writer.write(folder + "/meta.json", "before", &context, reports.note("before"));
        writer.trash(folder, &context, reports.note("moved"));
        writer.write(folder + "/meta.json", "after", &context, reports.note("after"));
        writer.write(other, "other", &context, reports.note("other"));
        QTRY_COMPARE(reports.seen.size(), 2);
        QVERIFY2(reports.seen.contains("before ok") && reports.seen.contains("other ok"),
                 qPrintable(reports.seen.join(", ")));
        QCOMPARE(TestSupport::readAll(other), QByteArray("other"));
        QCOMPARE(writer.pending(folder + "/meta.json"), std::optional<QByteArray>("after"));
        QCOMPARE(TestSupport::readAll(folder + "/meta.json"), QByteArray("before"));

        bool waited = false;
        writer.whenWritten(folder + "/meta.json", &context, [&] { waited = true; });
        QCoreApplication::processEvents();
        QVERIFY(!waited);

        QCOMPARE(::write(gate[1], "x", 1), 1);
        QTRY_VERIFY(waited);
        QCOMPARE(reports.seen.size(), 4);
        QCOMPARE(reports.seen.at(2), QStringLiteral("moved ok"));
        // The folder went: the write queued after the move finds no folder.
        QVERIFY2(reports.seen.at(3).startsWith("after failed: "), qPrintable(reports.seen.at(3)));
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(TestSupport::readAll(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/call/meta.json"),
                 QByteArray("before"));
    }

    // A report whose context is gone is dropped, not delivered to it.
    // Every file change of the sources is made by this writer, in its
    // order, or is listed here with why it cannot meet a change the writer
    // has queued for the same path. A change made past the writer (a
    // delete, rename, copy, folder made or removed, a file opened for
    // writing) on a path it may also be writing can land before a write
    // queued earlier: the write then resurrects what was deleted, or is
    // lost. Each function of src/ is read whole, lambdas and all, for its
    // own changes and for the library's helpers that change a file.
    void everyFileChangeIsTheWritersOrListed()
    {
        // The library's helpers that change a file, and the changes made
        // through a QDir or QFile at hand that the shared marks leave out.
        static const QRegularExpression helpers(QStringLiteral(
            R"(\b(TextUtils::(removeFile|moveFile)|LibraryWrites::makeFolder)\b)"
            R"(|(\.|->)\s*(mkdir|rmdir|rename)\s*\(|(\.|->)\s*remove\s*\(\s*\))"));
        // "file function: changes" → why it may change files past the writer.
        const QHash<QString, QString> apart = {
            {"agents/action_runner.cpp ActionRunner::save: LibraryWrites::makeFolder",
             "in the writer's turn of the run's file (its update)"},
            {"agents/agent_process.cpp AgentProcess::scratch: ::mkdir(, LibraryWrites::makeFolder",
             "an agent's own scratch folder, made anew for it; no writer's job names it"},
            {"agents/long_reply.cpp LongReply::keep: LibraryWrites::makeFolder, QFile::setPermissions, writeAtomically",
             "a long reply kept for the agent in its own folder, under a new name; no writer's job names it"},
            {"app/application.cpp startStallProbe: QIODevice::Append, QIODevice::WriteOnly",
             "the stall probe's own log, for the bench"},
            {"assistants/engine_inbox.cpp EngineInbox::claim: LibraryWrites::makeFolder",
             "a run's new folder, under a name not taken"},
            {"assistants/engine_inbox.cpp EngineInbox::claimed: removeRecursively",
             "that run's folder, removed as its claim failed: nothing was queued in it"},
            {"assistants/engine_inbox.cpp append: QIODevice::Append, QIODevice::WriteOnly",
             "the engine's list of files seen, written only here, on its inbox's thread"},
            {"assistants/engine_inbox.cpp take: TextUtils::moveFile",
             "a file of a watched folder outside the library, taken into its run's new folder"},
            {"assistants/engine_inbox.cpp writeText: writeAtomically",
             "a run's result and error files, written only by the run in its own folder"},
            {"assistants/meeting_brief.cpp MeetingPrep::finishBrief: .rmdir(, LibraryWrites::makeFolder",
             "in the writer's turn of the new brief's meta.json, the first write below its folder"},
            {"assistants/session_importer.cpp SessionImporter::store: LibraryWrites::makeFolder",
             "in the writer's turn of the capture's session.json (its update)"},
            {"assistants/session_importer.cpp storedEntries: ::rename(, writeAtomically",
             "an unreadable session.json kept aside, in its own turn (the store's update)"},
            {"library/app_log.cpp AppLog::url: LibraryWrites::makeFolder",
             "the log's folder, made once at its first use"},
            {"library/background_writer.cpp BackgroundWriter::drain: TextUtils::removeFile, writeAtomically",
             "the writer itself"},
            {"library/background_writer.cpp folderMade: LibraryWrites::makeFolder",
             "the writer itself"},
            {"library/background_writer.cpp BackgroundWriter::move: moveToTrash",
             "the writer itself"},
            {"library/background_writer.cpp folderRemoved: removeRecursively",
             "the writer itself"},
            {"library/context_library.cpp ContextLibrary::bootstrap: LibraryWrites::makeFolder",
             "the library's folders, at its start before any write is queued"},
            {"library/context_library.cpp ContextLibrary::bootstrapInBackground: LibraryWrites::makeFolder",
             "the library's folders, at its start before any write is queued"},
            {"library/context_library.cpp ContextLibrary::createCapture: LibraryWrites::makeFolder",
             "a capture's new folder, its name free, before its meta.json is queued"},
            {"library/context_library.cpp ContextLibrary::recoverAndClean: trashAndWait, writeAtomically",
             "at the library's start: captures found unfinished (those made meanwhile are left out); moves on the writer"},
            {"library/context_library.cpp ContextLibrary::save: writeAtomically",
             "waits for the writes queued for its file first (waitFor)"},
            {"library/context_library.cpp ContextLibrary::trash: trashAndWait",
             "on the writer (trashAndWait)"},
            {"library/context_library.cpp ContextLibrary::writeHandoff: writeAtomically",
             "the form that waits, for tests; the app queues hand-offs (writeHandoffInBackground)"},
            {"library/context_library.cpp ContextLibrary::writeTranscript: writeAtomically",
             "the form that waits, for tests; the app's transcripts go through the writer"},
            {"library/context_library.cpp writeHandoffFile: LibraryWrites::makeFolder",
             "the hand-off's folder, made in the writer's turn of the hand-off"},
            {"library/engine_catalogue.cpp ContextLibrary::createEngine: writeAtomically",
             "the form that waits, for tests; the app makes engines on the writer"},
            {"library/engine_catalogue.cpp ContextLibrary::saveEngine: writeAtomically",
             "the form that waits, for tests; the app saves engines on the writer"},
            {"library/engine_catalogue.cpp writeEngine: TextUtils::removeFile",
             "an engine renamed: its old file removed in that file's turn (the save's update)"},
            {"library/engine_install.cpp ContextLibrary::installDefaultEnginesIfNeeded: writeAtomically",
             "the shipped engines, at the library's start before any write is queued"},
            {"library/engine_install.cpp ContextLibrary::setInstalledEngines: writeAtomically",
             "the shipped engines' state file, which no writer's job names"},
            {"library/library_writes.cpp LibraryWrites::makeFolder: mkpath",
             "the one way folders are made; its callers are listed here"},
            {"library/line_breaks.cpp LineBreaks::writeKeepingBreaks: writeAtomically",
             "the disk when none is given; the app's callers give the writer's"},
            {"library/session_log.cpp SessionLog::save: writeAtomically",
             "the disk when none is given; the importer gives the writer's"},
            {"library/settings.cpp usableFile: ::rename(",
             "a damaged settings file kept aside at the first read, before any setting is queued"},
            {"library/settings.cpp valueText: QIODevice::WriteOnly",
             "a buffer in memory"},
            {"library/settings.cpp writeChange: LibraryWrites::makeFolder",
             "the settings' folder, made in the writer's turn of the file"},
            {"library/text_utils.cpp TextUtils::moveFile: ::rename(, ::unlink(, QFile::remove, QIODevice::WriteOnly, QSaveFile",
             "the disk itself"},
            {"library/text_utils.cpp TextUtils::moveToTrash: LibraryWrites::makeFolder, moveToTrash",
             "the disk itself"},
            {"library/text_utils.cpp TextUtils::removeFile: .remove()",
             "the disk itself"},
            {"library/text_utils.cpp TextUtils::writeAtomically: QIODevice::WriteOnly, QSaveFile",
             "the disk itself"},
            {"library/voices.cpp ContextLibrary::saveVoice: writeAtomically",
             "the form that waits, for tests; the app saves voices on the writer"},
            {"library/voices.cpp writeVoice: LibraryWrites::makeFolder",
             "the voices' folder, made in the writer's turn of the voice"},
            {"memory/memory_store.cpp MemoryStore::createProject: LibraryWrites::makeFolder",
             "the projects' folder, made in the writer's turn of the new page"},
            {"memory/memory_store.cpp MemoryStore::makeFiles: LibraryWrites::makeFolder",
             "the memory's folders and empty files, made once at its start when missing"},
            {"platform/ical_text.cpp IcalText::writeNew: writeAtomically",
             "a new event or reminder in a calendar folder outside the library"},
            {"platform/vdir_reminders.cpp VdirReminders::add: QFile::remove",
             "reminders of one call, outside the library, taken back when one fails"},
            {"platform/vdir_reminders.cpp VdirReminders::listFolder: .mkdir(, LibraryWrites::makeFolder, removeRecursively, writeAtomically",
             "the reminders' list folder, outside the library"},
            {"platform/vdir_setup.cpp VdirSetup::prepare: .mkdir(, LibraryWrites::makeFolder, removeRecursively, writeAtomically",
             "the calendar folders, outside the library, at set-up"},
            {"recording/audio_archive.cpp AudioArchive::createTrackFile: SFM_WRITE, sf_open",
             "a track file, written only by the recording"},
            {"recording/audio_archive.cpp detail::pack: .remove(), QFile::remove, TextUtils::moveFile",
             "a capture's tracks packed on the packing worker; no writer's job names them"},
            {"recording/screenshot_capture.cpp finish: writeAtomically",
             "a screenshot's text, written only here as its capture is made"},
            {"recording/screenshot_capture.cpp moveImage: QFile::remove, TextUtils::moveFile, writeAtomically",
             "a screenshot's image, moved only here into its new capture"},
            {"recording/speech_corpus.cpp SpeechCorpus::loadAudio: sf_close",
             "a sound file read, closed"},
            {"recording/track_file.cpp TrackFile::close: sf_close",
             "a track file, written only by the recording"},
            {"recording/track_file.cpp TrackFile::create: QFile::remove, SFM_WRITE, sf_open",
             "a track file, written only by the recording"},
            {"speech/dictation_engine.cpp DictationEngine::captureStopped: QFile::remove",
             "a dictation's own sound file, removed when it is let go"},
            {"speech/wav_writer.cpp PcmWavWriter::create: LibraryWrites::makeFolder, QFile::remove, QIODevice::WriteOnly",
             "a dictation's own sound file and its folder"},
            {"ui/ask/ask_dictation.cpp AskDictation::transcriberStarted: LibraryWrites::makeFolder, QFile::setPermissions",
             "the folder of Ask's listen, made before its track is opened"},
            {"ui/core/ask_service.cpp AskService::follow: LibraryWrites::makeFolder",
             "the chats' folder, made before it is watched"},
            {"ui/core/ask_service.cpp AskService::reload: LibraryWrites::makeFolder",
             "the chats' folder, made before it is read"},
            {"ui/core/ask_service.cpp AskService::reloadInBackground: LibraryWrites::makeFolder",
             "the chats' folder, made before it is read"},
            {"ui/core/ask_service.cpp AskService::save: LibraryWrites::makeFolder",
             "the chats' folder, made in the writer's turn of the chat"},
            {"ui/handoffs/slides.cpp exportAs: LibraryWrites::makeFolder, QFile::remove",
             "a capture's slides, made only by its export in the turn of their fingerprint file; a move of the capture waits for it"},
            {"ui/handoffs/slides.cpp pngBytes: QIODevice::WriteOnly",
             "a buffer in memory"},
            {"ui/handoffs/slides.cpp storePhoto: LibraryWrites::makeFolder",
             "the photo's folder, made in the writer's turn of the photo"},
            {"ui/notes/note_draft.cpp NoteDraft::save: TextUtils::moveFile",
             "unreadable notes kept aside in the writer's turn of the notes file (its update)"},
            {"ui/today/search_index.cpp SearchIndex::save: LibraryWrites::makeFolder, writeAtomically",
             "the search index, written only on its own worker"},
        };
        QList<SourceFiles::Found> found;
        const QList<WriteCalls::Function> functions = WriteCalls::functionsUnder(
            {"library", "agents", "memory", "speech", "recording", "dictation", "assistants", "platform", "ui", "app"},
            WriteCalls::Lambdas::Kept);
        for (const WriteCalls::Function &function : functions) {
            QStringList changes;
            for (const QRegularExpression *marks : {&WriteCalls::fileChanges(), &helpers}) {
                for (auto it = marks->globalMatch(function.body); it.hasNext();)
                    changes << it.next().captured(0).remove(QRegularExpression(QStringLiteral(R"(\s)")));
            }
            if (changes.isEmpty())
                continue;
            changes.removeDuplicates();
            changes.sort();
            found.append({function.file + ' ' + function.name + ": " + changes.join(", "), {}});
        }
        QVERIFY2(found.size() > 20, "the file changes of the sources were not found");
        const QString mismatch = SourceFiles::tableMismatch(
            found, apart, QStringLiteral("file changes made past the library's writer (queue them on it, or list them with why):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void reportOutlivingItsContext()
    {
        QTemporaryDir dir;
        BackgroundWriter writer;
        bool called = false;
        {
            QObject context;
            writer.write(dir.path() + "/a.json", "a", &context, [&](bool, const QString &) { called = true; });
            writer.waitForAll();
        }
        QCoreApplication::processEvents();
        QVERIFY(!called);
        QCOMPARE(TestSupport::readAll(dir.path() + "/a.json"), QByteArray("a"));
    }

    // Once a wait for a file returns, its reports are already posted to their
    // context: a context that waits for its writes in its destructor is never
    // reached by the writer once gone.
    void reportsArePostedBeforeTheWaitEnds()
    {
        BackgroundWriter writer;
        writer.setDisk([](const QString &, const QByteArray &, QString *) { return true; });
        for (int round = 0; round < 10000; ++round) {
            QObject context;
            bool called = false;
            writer.write("/nowhere/a.json", "a", &context, [&](bool, const QString &) { called = true; });
            writer.waitFor("/nowhere/a.json");
            QCoreApplication::sendPostedEvents(&context);
            QVERIFY2(called, qPrintable(QString("round %1").arg(round)));
        }
    }

    // Saves of a capture that need no waiting: the library and readers of
    // meta.json see the new record at once; the file follows; a save that
    // cannot be written is logged and the record goes back to the file's.
    void libraryBackgroundSaves()
    {
        TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        CaptureRecord record =
            lib.createCapture(CaptureKind::thought, "Draft", {"mic"}, QDateTime(QDate(2025, 3, 4), QTime(9, 0)));
        QCOMPARE(ContextLibrary::readMeta(record.folder)->title, QString("Draft"));
        record.meta.endedAt = record.meta.startedAt.addSecs(30);
        record.meta.memorizedAt = record.meta.endedAt;
        lib.saveInBackground(record);
        QCOMPARE(lib.record(record.id()), std::optional<CaptureRecord>(record));
        QCOMPARE(ContextLibrary::readMeta(record.folder), std::optional<CaptureMeta>(record.meta));
        BackgroundWriter::shared().waitFor(record.folder + "/meta.json");
        QCOMPARE(CaptureMeta::decode(TestSupport::readAll(record.folder + "/meta.json")),
                 std::optional<CaptureMeta>(record.meta));

        // A synchronous save after queued ones lands last.
        CaptureRecord later = record;
        later.meta.title = "Queued";
        lib.saveInBackground(later);
        later.meta.title = "Saved now";
        QVERIFY(lib.save(later));
        BackgroundWriter::shared().waitForAll();
        QCOMPARE(CaptureMeta::decode(TestSupport::readAll(record.folder + "/meta.json"))->title, QString("Saved now"));

        // meta.json replaced by a folder: the write fails, is logged, and
        // the loaded record goes back to what it was.
        QVERIFY(QFile::remove(record.folder + "/meta.json"));
        QVERIFY(QDir().mkpath(record.folder + "/meta.json/inside"));
        CaptureRecord failing = later;
        failing.meta.title = "Never written";
        lib.saveInBackground(failing);
        QCOMPARE(lib.record(record.id())->meta.title, QString("Never written"));
        QTRY_VERIFY(home.logLines().filter("ERROR [library] Cannot save " + record.folder + ": ").size() == 1);
        QTRY_COMPARE(lib.record(record.id())->meta.title, QString("Saved now"));

        // Saved twice before the failures came back: the record goes back to
        // what the file holds, not to the first try.
        CaptureRecord first = later;
        first.meta.title = "First try";
        lib.saveInBackground(first);
        CaptureRecord newer = later;
        newer.meta.title = "Newer";
        lib.saveInBackground(newer);
        QTRY_VERIFY(home.logLines().filter("ERROR [library] Cannot save " + record.folder + ": ").size() == 3);
        QTRY_COMPARE(lib.record(record.id())->meta.title, QString("Saved now"));
    }
};

QTEST_GUILESS_MAIN(BackgroundWriterTest)
#include "test_background_writer.moc"
