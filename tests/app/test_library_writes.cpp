#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/library_writes.h"
#include "library/text_utils.h"
#include "odd_entries.h"
#include "recording/audio_archive.h"
#include "recording/track_file.h"
#include "source_files.h"
#include "speech/wav_writer.h"
#include "testsupport.h"
#include "ui/handoffs/slides.h"
#include "ui/notes/note_draft.h"

#include <QDirIterator>
#include <QLocalServer>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

#include <unistd.h>

namespace {

const QDateTime kStart(QDate(2025, 3, 4), QTime(9, 0), Qt::UTC);

QByteArray metaBytes(bool ended, const QString &title = QStringLiteral("Planning"))
{
    CaptureMeta meta;
    meta.title = title;
    meta.kind = CaptureKind::meeting;
    meta.startedAt = kStart;
    if (ended)
        meta.endedAt = kStart.addSecs(600);
    meta.sources = {"mic"};
    return meta.encode();
}

// Every file below a folder with its bytes, links as their targets' names.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        files.insert(path.mid(folder.size()), info.isSymLink() ? info.symLinkTarget().toUtf8()
                                                 : info.isFile()  ? TestSupport::readAll(path)
                                                                  : QByteArray("<folder>"));
    }
    return files;
}

// One writer of library files: writes the file at `path` of the capture
// `record` and says whether it reported success.
struct Writer
{
    QString file;  // relative to the capture folder
    std::function<bool(const CaptureRecord &record, const QString &path)> write;
};

QHash<QString, Writer> writers()
{
    return {
        {"atomic write", {"transcript.json", [](const CaptureRecord &, const QString &path) {
             return TextUtils::writeAtomically(path, "[]");
         }}},
        {"background write", {"session.md", [](const CaptureRecord &, const QString &path) {
             std::optional<bool> ok;
             QObject context;
             BackgroundWriter::shared().write(path, "# Session\n", &context,
                                              [&](bool written, const QString &) { ok = written; });
             if (!QTest::qWaitFor([&] { return ok.has_value(); }, 10000))
                 return true;  // never told: counts as a wrong report
             return *ok;
         }}},
        {"title edit", {"meta.json", [](const CaptureRecord &record, const QString &) {
             CaptureRecord renamed = record;
             renamed.meta.title = "Renamed";
             return ContextLibrary::shared().save(renamed);
         }}},
        {"recovery at launch", {"meta.json", [](const CaptureRecord &record, const QString &) {
             ContextLibrary::shared().bootstrap();
             const auto loaded = ContextLibrary::shared().record(record.id());
             return loaded && loaded->meta.endedAt.has_value();
         }}},
        {"typed notes", {"notes.md", [](const CaptureRecord &record, const QString &) {
             NoteDraft *draft = NoteDraft::of(record);
             draft->setText(draft->text() + "typed line\n");
             // Told once the writer has tried.
             if (!QTest::qWaitFor([&] { return draft->saved() || draft->saveFailed(); }, 10000))
                 return true;  // never told: counts as a wrong report
             return !draft->saveFailed();
         }}},
        {"hand-off", {"handoffs/followup.md", [](const CaptureRecord &record, const QString &) {
             return ContextLibrary::shared().writeHandoff("Dear all", "followup", record);
         }}},
        {"track", {"me.caf", [](const CaptureRecord &, const QString &path) {
             return TrackFile::create(path, nullptr) != nullptr;
         }}},
        {"archive track", {"them.caf", [](const CaptureRecord &, const QString &path) {
             SNDFILE *file = AudioArchive::createTrackFile(path);
             if (file)
                 sf_close(file);
             return file != nullptr;
         }}},
        {"wav", {"speech.wav", [](const CaptureRecord &, const QString &path) {
             WavWriterError error;
             return PcmWavWriter::create(path, 16000, 1, &error) != nullptr;
         }}},
    };
}

} // namespace

// The library is written only inside the library: a file there that links
// elsewhere, or a folder on the way to it that does, is never written
// through, and the writer says it failed.
class LibraryWritesTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        NoteDraft::forgetAll();
        ContextLibrary::resetShared();
    }

    void linksOutAreNotWrittenThrough_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("link");  // "file": the file links out; "folder": the capture folder does
        for (const QString &writer : writers().keys()) {
            QTest::addRow("%s, file links out", qPrintable(writer)) << writer << "file";
            QTest::addRow("%s, folder links out", qPrintable(writer)) << writer << "folder";
        }
    }
    void linksOutAreNotWrittenThrough()
    {
        QFETCH(QString, writer);
        QFETCH(QString, link);
        const Writer w = writers().value(writer);
        TestSupport::TempHome home;
        const QString outside = home.path() + "/outside";
        const QString folder = home.root() + "/captures/2025-03-04-0900-planning";
        const bool recovery = writer == "recovery at launch";
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QDir().mkpath(home.root() + "/captures"));
        // What the outside file holds: a capture's meta for meta.json, else
        // a stand-in for a file of the user's (~/.bashrc).
        const QByteArray theirs = w.file == "meta.json" ? metaBytes(!recovery) : QByteArray("export PATH=~/bin:$PATH\n");
        // Notes keep the capture from counting as empty (and going to the Trash).
        const QString holder = link == "folder" ? outside : folder;
        if (w.file != "notes.md")
            QVERIFY(TestSupport::writeFile(holder + "/notes.md", "agenda\n"));
        if (link == "folder") {
            QVERIFY(TestSupport::writeFile(outside + "/meta.json", metaBytes(!recovery)));
            // A file in a subfolder is left out: the writer must not make
            // that folder outside either.
            if (!w.file.contains('/'))
                QVERIFY(TestSupport::writeFile(outside + "/" + w.file, theirs));
            QVERIFY(QFile::link(outside, folder));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(folder + "/" + w.file).absolutePath()));
            if (w.file != "meta.json")
                QVERIFY(TestSupport::writeFile(folder + "/meta.json", metaBytes(!recovery)));
            QVERIFY(TestSupport::writeFile(outside + "/" + QFileInfo(w.file).fileName(), theirs));
            QVERIFY(QFile::link(outside + "/" + QFileInfo(w.file).fileName(), folder + "/" + w.file));
        }
        const auto before = snapshot(outside);
        auto &lib = ContextLibrary::shared();
        if (!recovery)
            lib.bootstrap();
        const CaptureRecord record{folder, *CaptureMeta::decode(metaBytes(!recovery))};

        QVERIFY2(!w.write(record, folder + "/" + w.file), "reported as written");
        BackgroundWriter::shared().waitForAll();
        QCOMPARE(snapshot(outside), before);
        AppLog::flush();
        QVERIFY2(!home.logLines().filter(QRegularExpression("ERROR \\[files\\] not written .*(outside the library|leads nowhere)")).isEmpty(),
                 qPrintable(home.logTail()));
    }

    // Folders are made only inside the library: through a capture folder
    // that links out, neither the folder maker nor a writer that makes its
    // folder first (slides, a hand-off) makes one outside; inside, it does.
    void foldersAreNotMadeThroughLinksOut()
    {
        TestSupport::TempHome home;
        const QString outside = home.path() + "/outside";
        const QString folder = home.root() + "/captures/2025-03-04-0900-planning";
        QVERIFY(TestSupport::writeFile(outside + "/meta.json", metaBytes(true)));
        QVERIFY(TestSupport::writeFile(outside + "/notes.md", "agenda\n"));
        QVERIFY(QDir().mkpath(home.root() + "/captures"));
        QVERIFY(QFile::link(outside, folder));
        ContextLibrary::shared().bootstrap();
        const CaptureRecord record{folder, *CaptureMeta::decode(metaBytes(true))};
        const auto before = snapshot(outside);

        QVERIFY(!LibraryWrites::makeFolder(folder + "/handoffs/slides"));
        Slides::exportInBackground("# One\n\n# Two\n", record, false, nullptr, {});
        BackgroundWriter::shared().waitFor(Slides::folder(record));
        QVERIFY(!ContextLibrary::shared().writeHandoff("Dear all", "followup", record));
        QCOMPARE(snapshot(outside), before);
        AppLog::flush();
        QVERIFY2(!home.logLines().filter(QRegularExpression("ERROR \\[files\\] not written .*planning/handoffs.*outside the library")).isEmpty(),
                 qPrintable(home.logTail()));

        const QString inside = home.root() + "/captures/2025-03-05-0900-review/handoffs/slides";
        QVERIFY(LibraryWrites::makeFolder(inside));
        QVERIFY(QFileInfo(inside).isDir());
    }

    // The same writers inside the library: a link that stays inside is
    // written through, a plain file is written.
    void insideTheLibraryIsWritten()
    {
        TestSupport::TempHome home;
        const QString folder = home.root() + "/captures/2025-03-04-0900-planning";
        QVERIFY(TestSupport::writeFile(folder + "/meta.json", metaBytes(true)));
        QVERIFY(TestSupport::writeFile(home.root() + "/kept/notes.md", "kept\n"));
        QVERIFY(QFile::link(home.root() + "/kept/notes.md", folder + "/notes.md"));
        ContextLibrary::shared().bootstrap();
        const CaptureRecord record{folder, *CaptureMeta::decode(metaBytes(true))};
        for (const QString &name : {QString("atomic write"), QString("title edit"), QString("hand-off"),
                                    QString("track"), QString("wav")})
            QVERIFY2(writers().value(name).write(record, folder + "/" + writers().value(name).file), qPrintable(name));
        NoteDraft::of(record)->setText("kept\ntyped\n");
        QTRY_VERIFY(NoteDraft::of(record)->saved());
        QVERIFY(!NoteDraft::of(record)->saveFailed());
        QCOMPARE(TestSupport::readAll(home.root() + "/kept/notes.md"), "kept\ntyped\n");
        QVERIFY(QFileInfo(folder + "/notes.md").isSymLink());
    }

    // Anywhere, something that is not a regular file is never opened for
    // writing (a FIFO would block the writer); a file with other names is
    // not appended to.
    void onlyRegularFilesAreWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("append");
        QTest::newRow("fifo") << "fifo" << false;
        QTest::newRow("fifo, appended") << "fifo" << true;
        QTest::newRow("socket") << "socket" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("link to /dev/zero") << "zero" << false;
        QTest::newRow("hard link, appended") << "hard" << true;
    }
    void onlyRegularFilesAreWritten()
    {
        QFETCH(QString, kind);
        QFETCH(bool, append);
        TestSupport::TempHome home;
        const QString path = home.path() + "/elsewhere/settings.conf";
        QVERIFY(QDir().mkpath(home.path() + "/elsewhere"));
        QLocalServer server;
        if (kind == "hard") {
            QVERIFY(TestSupport::writeFile(home.path() + "/.bashrc", "alias ll='ls -l'\n"));
            QVERIFY(::link(QFile::encodeName(home.path() + "/.bashrc").constData(), QFile::encodeName(path).constData()) == 0);
        } else {
            QVERIFY(TestSupport::makeSpecialFile(kind, path, server));
        }
        const auto why = LibraryWrites::refusal(path, append ? LibraryWrites::Way::InPlace : LibraryWrites::Way::Replace);
        QVERIFY(why);
        if (!append)
            QVERIFY(!TextUtils::writeAtomically(path, "x"));
        if (kind == "hard")
            QCOMPARE(TestSupport::readAll(home.path() + "/.bashrc"), "alias ll='ls -l'\n");
        // Replacing a file with other names leaves them as they were.
        QVERIFY(!LibraryWrites::refusal(home.path() + "/elsewhere/new.conf"));
    }

    // Every call in src/ that opens a file for writing or makes a folder
    // goes through the check (LibraryWrites::refusal, in the lines just
    // before it, TextUtils::writeAtomically or LibraryWrites::makeFolder),
    // or is listed here with the reason it needs none. A writer added later
    // is walked too.
    void everyWriterIsChecked()
    {
        const QRegularExpression opening(
            "QSaveFile\\b|QIODevice::(WriteOnly|ReadWrite|Append)|SFM_(WRITE|RDWR)|AVIO_FLAG_WRITE|ofstream|fopen\\(|"
            "O_WRONLY|O_RDWR|QFile::copy\\(|QFile::link\\(|\\bsymlink\\(|QImage[^;]*\\.save\\(|QSettings\\(|"
            "std::make_unique<QSettings>|\\bmkpath\\(|\\bmkdir\\(");
        // file (relative to src/) and a piece of the line: why it needs no check.
        const QList<std::pair<QString, QString>> allowed{
            {"library/text_utils.cpp", "QSaveFile file(path)"},             // writeAtomically: checked first
            {"library/text_utils.cpp", "file.open(QIODevice::WriteOnly"},   // the same
            {"library/text_utils.cpp", "#include <QSaveFile>"},
            {"library/text_utils.cpp", "QSaveFile out(to)"},                // moveFile: checked at its top
            {"library/text_utils.cpp", "out.open(QIODevice::WriteOnly)"},  // the same
            {"ui/handoffs/slides.cpp", "buffer.open(QIODevice::WriteOnly)"},  // a QBuffer in memory
            {"ui/handoffs/slide_views.cpp", "QFile::copy(file, destination)"},  // an export to a folder the user chose
            {"library/settings.cpp", "std::make_unique<QSettings>"},  // the settings file; its line breaks go
                                                                        // back through writeAtomically
            {"library/settings.cpp", "QDataStream stream(&bytes, QIODevice::WriteOnly)"},  // a value's bytes, in memory
            {"app/application.cpp", "QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered"},
            // the stall probe: a file a benchmark names, never the library's
            {"library/library_writes.cpp", "QDir().mkpath(clean)"},  // makeFolder: checked first
            {"platform/vdir_reminders.cpp", "dir.mkdir(name)"},  // a new list in the calendars folder, outside
            {"platform/vdir_setup.cpp", "dir.mkdir(name)"},      // the library; it must fail when the name is taken
            {"agents/agent_process.cpp", "::mkdir(native.constData(), 0700)"},  // the agents' private scratch
                                                                                 // folder in the cache, owner-checked
        };
        const QString src = SourceFiles::srcRoot();
        QStringList unchecked;
        int seen = 0;
        for (const SourceFiles::File &source : SourceFiles::files(src, {".cpp", ".h"})) {
            const QString &relative = source.name;
            const QStringList lines = source.text.split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString &line = lines.at(i);
                if (!opening.match(line).hasMatch() || line.trimmed().startsWith("//"))
                    continue;
                ++seen;
                if (line.contains("TextUtils::writeAtomically") || line.contains("LibraryWrites::refusal")
                    || line.contains("LibraryWrites::makeFolder"))
                    continue;
                bool checked = false;
                for (qsizetype back = std::max<qsizetype>(0, i - 12); back < i && !checked; ++back)
                    checked = lines.at(back).contains("LibraryWrites::refusal");
                for (const auto &[file, piece] : allowed)
                    checked = checked || (relative == file && line.contains(piece));
                if (!checked)
                    unchecked << relative + ":" + QString::number(i + 1) + ": " + line.trimmed();
            }
        }
        QVERIFY(seen >= 10);
        QVERIFY2(unchecked.isEmpty(), qPrintable("writes without the library check:\n" + unchecked.join('\n')));
    }
};

QTEST_MAIN(LibraryWritesTest)
#include "test_library_writes.moc"
