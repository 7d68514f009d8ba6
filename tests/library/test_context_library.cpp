/*
 * Exercises the capture library against real files in a temporary home, checking both what it
 * reports in memory and what ends up on disk, in the log and in the Trash. Each test makes a
 * TempHome before it touches ContextLibrary::shared(), then calls bootstrap or
 * bootstrapInBackground, which reads the captures folder, closes unfinished captures and trashes
 * empty ones. Later starts are imitated with resetShared followed by a new bootstrap. Since
 * meta.json and log lines can be written in the background, the checks wait for the writer, a
 * signal or a QTRY macro where timing matters.
 */
#include "../../bench/big_library.h"
#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "odd_entries.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>

using TestSupport::TempHome;

namespace {
using TestSupport::segment;

// Builds a local time on one fixed day, which is why the ids expected below start with 2025-03-04:
// at(9, 15) gives 2025-03-04-0915.
QDateTime at(int h, int m, int s = 0)
{
    return QDateTime(QDate(2025, 3, 4), QTime(h, m, s));
}


} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the rows for
// the slot of the same name. A failed QVERIFY or QCOMPARE returns from the function at once, so
// clean-up has to come before the checks or sit in a scope guard.
class ContextLibraryTest : public QObject
{
    Q_OBJECT
private slots:
    void rootFromEnvironment()
    {
        TempHome home;
        QCOMPARE(ContextLibrary::rootFromEnvironment(), home.root());
        qputenv("PELKO_ROOT", "");
        QCOMPARE(ContextLibrary::rootFromEnvironment(), home.path() + "/Pelko");
    }

    void createNamesAndCollisions()
    {
        TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        const auto a = lib.createCapture(CaptureKind::meeting, "Meeting", {"mic", "system"}, at(9, 15));
        // The extra 30 seconds do not show in the id, which stops at minutes, so this one collides
        // with the first and gets the suffix -2. They do count for the order, where it comes out
        // as the newest.
        const auto b = lib.createCapture(CaptureKind::meeting, "Meeting", {"mic"}, at(9, 15, 30));
        // Names are checked against what is on disk, not only against known captures. With -3
        // taken by a plain file, the next meeting of that minute must become -4.
        TestSupport::writeFile(lib.capturesFolder() + "/2025-03-04-0915-meeting-3", "a plain file takes the name");
        const auto c = lib.createCapture(CaptureKind::meeting, "Meeting", {"mic"}, at(9, 15));
        // The kind is part of the id, so a thought in the same minute as three meetings needs no
        // suffix.
        const auto t = lib.createCapture(CaptureKind::thought, "New note", {"mic"}, at(9, 15));
        QCOMPARE(a.id(), QString("2025-03-04-0915-meeting"));
        QCOMPARE(b.id(), QString("2025-03-04-0915-meeting-2"));
        QCOMPARE(c.id(), QString("2025-03-04-0915-meeting-4"));
        QCOMPARE(t.id(), QString("2025-03-04-0915-thought"));

        // Exactly the four keys, and the returned record is in the list.
        // meta.json is written in the background; readers here see it at once.
        QCOMPARE(ContextLibrary::readMeta(a.folder), std::optional<CaptureMeta>(a.meta));
        // The check below reads the file directly, without going through the library, so the
        // queued write has to be finished first.
        BackgroundWriter::shared().waitFor(a.folder + "/meta.json");
        const QJsonObject meta = QJsonDocument::fromJson(TestSupport::readAll(a.folder + "/meta.json")).object();
        // QJsonObject returns its keys sorted, hence the alphabetical list. There is no key for
        // the end time because the capture has not ended.
        QCOMPARE(meta.keys(), QStringList({"kind", "sources", "startedAt", "title"}));
        QCOMPARE(lib.record(a.id()), std::optional<CaptureRecord>(a));
        QCOMPARE(lib.captures().size(), 4);
        // Newest first; equal starts keep the listing order, the same
        // order a full reload gives.
        QCOMPARE(lib.captures().first().id(), b.id());
        const QList<CaptureRecord> created = lib.captures().toList();
        lib.reloadCaptures();
        QCOMPARE(lib.captures().toList(), created);
    }

    // Creating or deleting a capture changes that capture's entry alone: a
    // folder that appeared on disk meanwhile waits for the next full reload.
    void createAndDeleteTouchOneEntry()
    {
        TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        const auto kept = lib.createCapture(CaptureKind::thought, "Kept", {"mic"}, at(8, 0));
        TestSupport::writeFile(lib.capturesFolder() + "/2025-03-04-1200-thought/meta.json",
                               R"({"kind":"thought","sources":[],"startedAt":"2025-03-04T11:00:00Z","title":"Outside"})");
        // The folder written above is later than this capture, yet a look-up by id must neither
        // pick it up nor trigger a reload.
        QCOMPARE(lib.record(kept.id()), std::optional<CaptureRecord>(kept));
        // Attached after the first capture was made, so the count of 3 further down stands for one
        // creation, one save and one deletion.
        QSignalSpy changed(&lib, &ContextLibrary::capturesChanged);
        const auto gone = lib.createCapture(CaptureKind::meeting, "Gone", {"mic"}, at(9, 0));
        QCOMPARE(lib.captures().toList(), (QList<CaptureRecord>{gone, kept}));
        // Look-ups follow the records as they move in the list.
        QCOMPARE(lib.record(gone.id()), std::optional<CaptureRecord>(gone));
        QCOMPARE(lib.record(kept.id()), std::optional<CaptureRecord>(kept));
        // A copy handed out earlier (as workers get one) keeps what it saw.
        const CaptureList before = lib.captures();
        // Saving goes by the record's folder: the copy has the same id but a new title, so the
        // library replaces the entry in place.
        CaptureRecord renamed = kept;
        renamed.meta.title = "Renamed";
        QVERIFY(lib.save(renamed));
        QCOMPARE(before.toList(), (QList<CaptureRecord>{gone, kept}));
        QCOMPARE(lib.captures().toList(), (QList<CaptureRecord>{gone, renamed}));
        lib.deleteCapture(gone);
        QCOMPARE(before.size(), 2);
        QCOMPARE(lib.captures().toList(), QList<CaptureRecord>{renamed});
        QCOMPARE(changed.count(), 3);
        QVERIFY(!lib.record(gone.id()));
        QCOMPARE(lib.record(kept.id()), std::optional<CaptureRecord>(renamed));
        lib.reloadCaptures();
        // The deleted capture is gone from the folder, so the two left are the renamed one and the
        // one written from outside, now read for the first time.
        QCOMPARE(lib.captures().size(), 2);
        QCOMPARE(lib.record("2025-03-04-1200-thought")->meta.title, QString("Outside"));
    }

    void saveReplacesButNeverAppends()
    {
        TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        auto rec = lib.createCapture(CaptureKind::thought, "New note", {"mic"}, at(10, 0));
        QSignalSpy changed(&lib, &ContextLibrary::capturesChanged);
        rec.meta.title = "Renamed";
        lib.save(rec);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(lib.record(rec.id())->meta.title, QString("Renamed"));

        // A record whose folder the library has not listed. Saving it must write its meta.json but
        // neither add it to the list nor send a signal; only the reload takes it in.
        CaptureRecord stranger{lib.capturesFolder() + "/elsewhere", rec.meta};
        QDir().mkpath(stranger.folder);
        lib.save(stranger);
        QVERIFY(QFile::exists(stranger.folder + "/meta.json"));
        QCOMPARE(lib.captures().size(), 1);
        lib.reloadCaptures();
        QCOMPARE(lib.captures().size(), 2);
        // One signal came from saving the listed capture and one from the reload that found the
        // new folder. The save of the unlisted record adds none.
        QCOMPARE(changed.count(), 2);
        lib.reloadCaptures();  // nothing changed: no notification
        QCOMPARE(changed.count(), 2);
    }

    void corruptMetaIsSkippedAndLeftAlone()
    {
        TempHome home;
        auto &lib = ContextLibrary::shared();
        const QString folder = home.root() + "/captures/2025-03-04-0915-meeting";
        // Valid JSON, but without the sources key. Decoding has to refuse it as a whole rather
        // than fill in a default, and the file must keep its exact bytes.
        const QByteArray broken = R"({"kind":"meeting","startedAt":"2025-03-04T09:15:00Z","title":"No sources"})";
        TestSupport::writeFile(folder + "/meta.json", broken);
        TestSupport::writeFile(folder + "/transcript.json", "[{\"half");
        // The damaged files must be in place before this call, because the first read of the
        // folder is what is being checked.
        lib.bootstrap();
        QVERIFY(lib.captures().isEmpty());
        QCOMPARE(TestSupport::readAll(folder + "/meta.json"), broken);
        QVERIFY(QFile::exists(folder + "/transcript.json"));
        // Counts the log lines for this one file. Lines may reach the log a little later, so the
        // checks that expect a new one retry instead of comparing once.
        const auto logged = [&] {
            return home.logLines().filter("ERROR [library] skipped capture with unreadable " + folder + "/meta.json").size();
        };
        QTRY_COMPARE(logged(), 1);
        // A second, healthy capture shows that the damaged one does not stop the others from being
        // listed. The reload after it finds the damaged file unchanged and must not log it again.
        lib.createCapture(CaptureKind::thought, "Other", {"mic"}, at(8, 0));
        lib.reloadCaptures();
        // Logged again only once the file changed.
        TestSupport::writeFile(folder + "/meta.json", broken + " ");
        lib.reloadCaptures();
        QTRY_COMPARE(logged(), 2);
        lib.reloadCaptures();

        // Fixing the file lists the capture at the next reload.
        TestSupport::writeFile(folder + "/meta.json",
                               R"({"kind":"meeting","sources":[],"startedAt":"2025-03-04T09:15:00Z","title":"Fixed"})");
        lib.reloadCaptures();
        QCOMPARE(lib.captures().size(), 2);
        // Still two lines after five reads of the folder: one for the first content and one for
        // the content with the added space. A repeat for an unchanged file would show up here.
        QCOMPARE(logged(), 2);
    }

    // The limit lies at three words, counted over all segments and speakers: "Hello there" is two
    // and still empty, while "Hello" from one speaker and "hi you" from the other make three and
    // are kept.
    void emptiness_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("transcript");
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<bool>("handoff");
        QTest::addColumn<bool>("empty");
        const QByteArray two = TranscriptSegment::encodeList({segment(Speaker::me, 0, "Hello there")});
        const QByteArray three = TranscriptSegment::encodeList({segment(Speaker::me, 0, "Hello"), segment(Speaker::them, 1, "hi you")});
        // The notes hold only white space, which must not count as content.
        QTest::newRow("two words") << "thought" << two << QByteArray(" \n\t") << false << true;
        QTest::newRow("three words") << "thought" << three << QByteArray() << false << false;
        QTest::newRow("notes") << "meeting" << QByteArray() << QByteArray("todo") << false << false;
        QTest::newRow("handoff") << "meeting" << QByteArray() << QByteArray() << true << false;
        QTest::newRow("nothing") << "meeting" << QByteArray() << QByteArray() << false << true;
        // A screenshot has neither words nor notes by nature, so its kind alone keeps it from
        // being seen as empty.
        QTest::newRow("screenshot") << "screenshot" << QByteArray() << QByteArray() << false << false;
        // A transcript cut off in the middle cannot be counted, so it is treated as content rather
        // than as no words.
        QTest::newRow("unreadable transcript") << "meeting" << QByteArray("[{") << QByteArray() << false << false;
    }
    void emptiness()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, transcript);
        QFETCH(QByteArray, notes);
        QFETCH(bool, handoff);
        QFETCH(bool, empty);
        TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        // The result of fromRaw is dereferenced without a check, so the kind in a row must be one
        // it knows.
        auto rec = lib.createCapture(*CaptureKinds::fromRaw(kind), "T", {}, at(9, 0));
        // An empty column means that the file is not made at all, which is a different case from a
        // file without words in it.
        if (!transcript.isEmpty())
            TestSupport::writeFile(rec.folder + "/transcript.json", transcript);
        if (!notes.isEmpty())
            TestSupport::writeFile(rec.folder + "/notes.md", notes);
        // Even a hidden file in the handoffs folder makes the capture count as used.
        if (handoff)
            TestSupport::writeFile(rec.folder + "/handoffs/.hidden", "x");
        QCOMPARE(lib.isEmpty(rec), empty);
    }

    // What cannot be read or decoded may hold words: the capture is kept.
    void filesThatCannotBeReadAreContent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("what");
        QTest::newRow("Latin-1 notes") << "notes.md" << "latin1";
        QTest::newRow("notes are a FIFO") << "notes.md" << "fifo";
        QTest::newRow("notes link to /dev/zero") << "notes.md" << "zero";
        QTest::newRow("notes are a folder") << "notes.md" << "folder";
        QTest::newRow("transcript is a FIFO") << "transcript.json" << "fifo";
        QTest::newRow("transcript links to /dev/zero") << "transcript.json" << "zero";
        QTest::newRow("handoffs is a file") << "handoffs" << "file";
    }
    void filesThatCannotBeReadAreContent()
    {
        QFETCH(QString, file);
        QFETCH(QString, what);
        TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        auto rec = lib.createCapture(CaptureKind::meeting, "T", {}, at(9, 0));
        // An empty but valid transcript sets the starting point: without the odd entry the capture
        // would be empty, so only that entry can turn the answer.
        TestSupport::writeFile(rec.folder + "/transcript.json", "[]");
        const QString path = rec.folder + "/" + file;
        // Clears the way for the odd entry. In the transcript rows this removes the empty list
        // written just before.
        QFile::remove(path);
        QLocalServer server;
        if (what == "latin1")
            TestSupport::writeFile(path, "Ren\xe9 agreed to 12% discount");
        else if (what == "file")
            TestSupport::writeFile(path, "x");
        else
            QVERIFY(TestSupport::makeSpecialFile(what, path, server));
        // Opening a FIFO for reading normally blocks until something writes to it, and /dev/zero
        // has no end. The answer therefore has to come without reading such entries through, or
        // the test would hang here.
        QVERIFY(!lib.isEmpty(rec));
    }

    // The data loss this guards against: an ended meeting with Latin-1 notes
    // and an empty transcript was trashed at the next start.
    void undecodableNotesSurviveStarts()
    {
        TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        auto rec = lib.createCapture(CaptureKind::meeting, "Pricing", {"mic", "system"}, at(9, 0));
        // With an end time the capture needs no recovery, so the next start goes straight to
        // asking whether it is empty.
        rec.meta.endedAt = at(9, 30);
        QVERIFY(lib.save(rec));
        TestSupport::writeFile(rec.folder + "/transcript.json", "[]");
        // The byte e9 followed by a space is not valid UTF-8, so these notes cannot be decoded
        // even though they hold real words.
        TestSupport::writeFile(rec.folder + "/notes.md", "Ren\xe9 agreed to 12% discount\n");
        // Two rounds, because a first start could alter the capture in a way that makes the second
        // one trash it. Dropping the shared library makes each bootstrap read the folder afresh.
        for (int start = 0; start < 2; ++start) {
            ContextLibrary::resetShared();
            ContextLibrary::shared().bootstrap();
            QVERIFY(ContextLibrary::shared().record(rec.id()));
        }
        QCOMPARE(TestSupport::readAll(rec.folder + "/notes.md"), QByteArray("Ren\xe9 agreed to 12% discount\n"));
        QVERIFY(home.logLines().filter("moved empty capture").isEmpty());
    }

    // A view's captures are followed on disk: a hand-off or meta.json
    // another program writes is told of for that capture (a new title taken
    // in), one written here at once, and a capture no view shows not at all.
    void shownCapturesAreFollowed()
    {
        TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        const auto shown = lib.createCapture(CaptureKind::meeting, "Shown", {"mic"}, at(9, 0));
        const auto other = lib.createCapture(CaptureKind::meeting, "Other", {"mic"}, at(10, 0));
        // Lets the queued meta.json writes of both captures land before anything is followed, so
        // that they cannot be taken for changes from outside.
        BackgroundWriter::shared().waitForAll();
        QObject view;
        // The view object stands for whoever shows the captures; the ids given with it are the
        // ones to follow on its behalf.
        lib.showCaptures(&view, {shown.id()});
        QSignalSpy changed(&lib, &ContextLibrary::captureFilesChanged);

        QVERIFY(TestSupport::writeFile(shown.folder + "/handoffs/followup.md", "Dear all"));
        QVERIFY(changed.wait(3000));
        QCOMPARE(changed.takeFirst().value(0).toString(), shown.id());

        CaptureMeta meta = shown.meta;
        meta.title = "Renamed elsewhere";
        // Written past the library on purpose, the way another program would do it. The list must
        // pick up the new title from disk without a reload.
        QVERIFY(TextUtils::writeAtomically(shown.folder + "/meta.json", meta.encode()));
        QVERIFY(changed.wait(3000));
        QCOMPARE(changed.takeFirst().value(0).toString(), shown.id());
        QCOMPARE(lib.record(shown.id())->meta.title, QString("Renamed elsewhere"));

        lib.writeHandoff("# Notes", "notes", shown);
        // Checked without waiting: for a hand-off written through the library the signal is sent
        // before writeHandoff returns.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.takeFirst().value(0).toString(), shown.id());

        QVERIFY(TestSupport::writeFile(other.folder + "/handoffs/followup.md", "Dear all"));
        // The wait is meant to run out. Besides the capture that no view shows, it would also
        // catch a second, late signal for the hand-off the library has just written itself.
        QVERIFY(!changed.wait(1500));
        QVERIFY(changed.isEmpty());
    }

    // A view shown later looks only at its own captures' folders; those
    // shown before stay followed.
    void aViewShownLaterLeavesTheOthersFollowed()
    {
        TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        const auto first = lib.createCapture(CaptureKind::meeting, "First", {"mic"}, at(9, 0));
        const auto second = lib.createCapture(CaptureKind::meeting, "Second", {"mic"}, at(10, 0));
        BackgroundWriter::shared().waitForAll();
        QObject firstView, secondView;
        lib.showCaptures(&firstView, {first.id()});
        QSignalSpy changed(&lib, &ContextLibrary::captureFilesChanged);
        // Clears the spy first, so a late signal from an earlier write cannot answer for this one,
        // then writes the file and waits up to three seconds for the first signal, which must name
        // this capture.
        const auto toldOf = [&](const CaptureRecord &capture, const QString &file) {
            changed.clear();
            return TestSupport::writeFile(capture.folder + file, "Dear all") && changed.wait(3000)
                   && changed.first().value(0).toString() == capture.id();
        };
        QVERIFY(toldOf(first, "/handoffs/followup.md"));

        lib.showCaptures(&secondView, {second.id()});
        // The first capture is tried again after the second view was added, since replacing the
        // followed folders instead of adding to them would silence it.
        QVERIFY(toldOf(first, "/handoffs/later.md"));
        QVERIFY(toldOf(first, "/notes.md"));
        QVERIFY(toldOf(second, "/handoffs/followup.md"));
        // The second file goes into a handoffs folder that already exists, whereas the first may
        // bring the folder with it. Both ways have to be noticed.
        QVERIFY(toldOf(second, "/handoffs/later.md"));
    }

    void handoffs()
    {
        TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        auto rec = lib.createCapture(CaptureKind::meeting, "M", {"mic"}, at(9, 0));
        QVERIFY(lib.handoffs(rec).isEmpty());
        lib.writeHandoff("# Notes\n", "notes", rec);
        lib.writeHandoff("first", "followup", rec);
        // Writing under a name already used replaces the text, so the result holds one followup
        // with the later content.
        lib.writeHandoff("second", "followup", rec);
        // From here on come three entries that must be left out: a wrong extension, a .md file
        // that is not valid UTF-8, and a folder. The result is keyed by file name without the
        // extension.
        TestSupport::writeFile(rec.folder + "/handoffs/notes.txt", "ignored");
        TestSupport::writeFile(rec.folder + "/handoffs/bad.md", "\xff\xfe not utf8");
        QDir().mkpath(rec.folder + "/handoffs/slides");
        const auto all = lib.handoffs(rec);
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.value("notes"), QString("# Notes\n"));
        QCOMPARE(all.value("followup"), QString("second"));
    }

    // In these rows speech reaches five seconds past the start of the last believable segment. The
    // file time may move the end later, but only up to where speech or track ends: with speech to
    // 125, a file time of 200 and a track of 300 the end is 200, and with a file time a year later
    // it is 300.
    void recoveryEndTimes_data()
    {
        QTest::addColumn<double>("lastStart");     // < 0: no transcript
        QTest::addColumn<int>("writtenAfter");     // seconds after start, mtime of transcript.json
        QTest::addColumn<int>("trackSeconds");     // sound in me.caf; 0: no track
        QTest::addColumn<int>("expectedEnd");      // seconds after start
        QTest::addColumn<int>("segmentsRead");
        constexpr int aYearLater = 365 * 24 * 3600;
        QTest::newRow("speech is later") << 120.0 << 30 << 0 << 125 << 2;
        QTest::newRow("file is later, within the track") << 120.0 << 200 << 300 << 200 << 2;
        // A library copied long after: the file's time reaches only as far
        // as the content.
        QTest::newRow("copied: file a year later") << 120.0 << aYearLater << 0 << 125 << 2;
        QTest::newRow("copied: file a year later, a track") << 120.0 << aYearLater << 300 << 300 << 2;
        // The start of 1e12 makes the whole transcript unreadable, good first segment included, so
        // no segments are counted. Only the track limits the file time, which gives 90.
        QTest::newRow("copied: no words, a track") << 1e12 << aYearLater << 90 << 90 << 0;
        // With neither words, track nor file time to go by, the end is set one minute after the
        // start.
        QTest::newRow("no transcript") << -1.0 << 0 << 0 << 60 << 0;
        // Damaged starts: the end must stay a date that meta.json can hold.
        QTest::newRow("start 1e12: damaged transcript") << 1e12 << 30 << 0 << 30 << 0;
        QTest::newRow("start 1e300: damaged transcript") << 1e300 << 30 << 0 << 30 << 0;
        // 1e8 seconds is over three years. The transcript still decodes, so two segments are
        // counted, but this start is ignored for the end: the other segment starts at 1 and gives
        // 6, which also limits the file time of 30.
        QTest::newRow("start beyond any recording") << 1e8 << 30 << 0 << 6 << 2;
    }
    void recoveryEndTimes()
    {
        QFETCH(double, lastStart);
        QFETCH(int, writtenAfter);
        QFETCH(int, trackSeconds);
        QFETCH(int, expectedEnd);
        QFETCH(int, segmentsRead);
        TempHome home;
        const QDateTime start = QDateTime(QDate(2025, 3, 4), QTime(9, 0), Qt::UTC);
        const QString folder = home.root() + "/captures/2025-03-04-0900-meeting";
        // No end time is set, which is what marks the capture as unfinished for the start below.
        CaptureMeta meta;
        meta.title = "Meeting";
        meta.kind = CaptureKind::meeting;
        meta.startedAt = start;
        meta.sources = {"mic"};
        TestSupport::writeFile(folder + "/meta.json", meta.encode());
        if (lastStart >= 0) {
            const QString path = folder + "/transcript.json";
            TestSupport::writeFile(path, TranscriptSegment::encodeList({segment(Speaker::me, 1, "one two three"),
                                                                        segment(Speaker::them, lastStart, "four")}));
            QFile f(path);
            f.open(QIODevice::ReadWrite);
            // Has to come after the content is written, because writing would set the time to now
            // again.
            f.setFileTime(start.addSecs(writtenAfter), QFileDevice::FileModificationTime);
        }
        if (trackSeconds > 0) {
            QFile track(folder + "/me.caf");
            // Each second of sound counts as 32000 bytes, so 300 seconds make a file of 9,600,000
            // bytes. Only the size is set; no samples are written.
            QVERIFY(track.open(QIODevice::WriteOnly) && track.resize(qint64(trackSeconds) * 32000));
        }
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        // The one without a transcript held nothing: closed, then trashed in the same start.
        const QString metaPath = lastStart >= 0 ? folder + "/meta.json"
                                                : home.path() + "/.local/share/Trash/files/2025-03-04-0900-meeting/meta.json";
        // Reads the file instead of asking the library, because the row without a transcript is no
        // longer listed and its end time can only be seen in the Trash.
        const auto rec = CaptureMeta::decode(TestSupport::readAll(metaPath));
        QVERIFY(rec);
        QCOMPARE(rec->endedAt, std::optional<QDateTime>(start.addSecs(expectedEnd)));
        const QString count = QString::number(segmentsRead);
        QVERIFY(home.logLines().filter("INFO [library] recovered unfinished capture 2025-03-04-0900-meeting segments=" + count).size() == 1);
        if (lastStart < 0) {
            QVERIFY(!QFile::exists(folder));
            QCOMPARE(home.logLines().filter("INFO [library] moved empty capture 2025-03-04-0900-meeting to the Trash").size(), 1);
            QVERIFY(lib.captures().isEmpty());
        }
    }

    // The app's start: the captures are read, recovered and cleaned up on a
    // worker and arrive on the main thread afterwards; a capture made in the
    // meantime (a recording started at once) stays in the list.
    void startInBackground()
    {
        TempHome home;
        // The start is shifted by one minute per letter of the name, so the captures get different
        // times and a known order: kept at 9:04, empty-one at 9:09 and unfinished at 9:10 UTC.
        const auto write = [&](const QString &name, bool ended, const QByteArray &notes) {
            CaptureMeta meta;
            meta.title = name;
            meta.kind = CaptureKind::meeting;
            meta.startedAt = QDateTime(QDate(2025, 3, 4), QTime(9, 0), Qt::UTC).addSecs(name.size() * 60);
            if (ended)
                meta.endedAt = meta.startedAt.addSecs(600);
            meta.sources = {"mic"};
            const QString folder = home.root() + "/captures/" + name;
            QVERIFY(TestSupport::writeFile(folder + "/meta.json", meta.encode()));
            if (!notes.isEmpty())
                QVERIFY(TestSupport::writeFile(folder + "/notes.md", notes));
        };
        write("kept", true, "what was agreed");
        write("unfinished", false, "half a thought");
        write("empty-one", true, {});
        auto &lib = ContextLibrary::shared();
        int loaded = 0;
        lib.bootstrapInBackground([&] { ++loaded; });
        // The results are handed over through the main thread's event loop, which has not run
        // since the call, so the list is still empty however fast the worker was.
        QVERIFY(lib.captures().isEmpty());
        const CaptureRecord made = lib.createCapture(CaptureKind::thought, "Right away", {"mic"}, at(8, 0));
        QCOMPARE(lib.captures().size(), 1);

        // The retry loop runs events, which lets the results and the callback arrive.
        QTRY_COMPARE(loaded, 1);
        QStringList ids;
        for (const CaptureRecord &record : lib.captures())
            ids << record.id();
        QCOMPARE(ids, (QStringList{"unfinished", "kept", made.id()}));
        QVERIFY(lib.record("unfinished")->meta.endedAt);
        // The end time found by recovery must be the same in the list and in meta.json, or the
        // next start would see a different capture.
        QCOMPARE(ContextLibrary::readMeta(home.root() + "/captures/unfinished")->endedAt, lib.record("unfinished")->meta.endedAt);
        QVERIFY(!QFile::exists(home.root() + "/captures/empty-one"));
        QCOMPARE(home.logLines().filter("INFO [library] moved empty capture empty-one to the Trash").size(), 1);
        QCOMPARE(home.logLines().filter("INFO [library] recovered unfinished capture unfinished segments=0").size(), 1);
    }

    // A big library: the start returns before anything is read, and the
    // captures arrive with one change, already in order, a capture made in
    // the meantime among them at its own time. Its folder is never packed:
    // its tracks are being recorded.
    void startInBackgroundOnABigLibrary()
    {
        TempHome home;
        constexpr int count = 3000;
        QVERIFY(BigLibrary::buildLibrary(home.root(), count));
        auto &lib = ContextLibrary::shared();
        QMutex packedLock;
        QSet<QString> packed;
        // The hook set below refers to locals of this test, so the old hooks must be back before
        // those go away. The guard is declared after the mutex and the set and is therefore
        // destroyed first; it waits for packing to finish before it swaps the hooks, even when a
        // check fails early.
        const ContextLibrary::Hooks hooks = lib.hooks;
        const auto restore = qScopeGuard([&] {
            lib.waitForPacking();
            lib.hooks = hooks;
        });
        // Packing may call this away from the main thread, hence the lock around the set.
        lib.hooks.packTracks = [&](const QString &folder) {
            QMutexLocker lock(&packedLock);
            packed.insert(QFileInfo(folder).fileName());
        };
        QSignalSpy changed(&lib, &ContextLibrary::capturesChanged);
        int loaded = 0;
        lib.bootstrapInBackground([&] { ++loaded; });
        QVERIFY(lib.captures().isEmpty());
        QCOMPARE(loaded, 0);
        // Between the library's first and last capture (2023-01-02 09:00 UTC,
        // 37 minutes apart).
        const QDateTime middle = QDateTime(QDate(2023, 1, 2), QTime(9, 0), Qt::UTC).addSecs(qint64(count / 2) * 37 * 60 + 60);
        // With 3000 captures the middle one starts 1500 times 37 minutes after the first, on
        // 2023-02-09 at 22:00 UTC. The extra minute puts this capture between two others, so
        // simply adding it at either end of the list would break the order.
        const CaptureRecord made = lib.createCapture(CaptureKind::thought, "Made while loading", {"mic"}, middle);
        // Drops the signal sent by createCapture, so that the single change expected next is the
        // arrival of the loaded captures.
        changed.clear();

        QTRY_COMPARE(loaded, 1);
        QCOMPARE(changed.size(), 1);
        // Meetings and notes with nothing in them went to the Trash at start.
        const CaptureList &captures = lib.captures();
        QCOMPARE(captures.size(), QDir(lib.capturesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
        QVERIFY(captures.size() > count / 2);
        for (qsizetype i = 1; i < captures.size(); ++i)
            QVERIFY2(captures.at(i - 1).meta.startedAt >= captures.at(i).meta.startedAt, qPrintable(captures.at(i).id()));
        const auto at = std::find_if(captures.begin(), captures.end(), [&](const CaptureRecord &r) { return r.hasId(made.id()); });
        // Not at the front either: the capture was in the list before the others arrived and must
        // have been merged in at its own time.
        QVERIFY(at != captures.begin() && at != captures.end());
        // Packing goes on after the captures have arrived, so the set is complete only after this
        // wait.
        lib.waitForPacking();
        {
            QMutexLocker lock(&packedLock);
            QVERIFY(packed.size() > count / 2);
            QVERIFY(!packed.contains(QFileInfo(made.folder).fileName()));
        }

        // Look-ups find each capture at its place as others are added and
        // removed before, among and after it.
        const auto everyLookUpHolds = [&lib] {
            for (const CaptureRecord &record : lib.captures()) {
                // Compares the whole record and not just the id, so a look-up that lands on a
                // neighbouring position is noticed.
                if (lib.record(record.id()) != std::optional<CaptureRecord>(record))
                    return false;
            }
            return true;
        };
        QVERIFY(everyLookUpHolds());
        const CaptureRecord newest = lib.createCapture(CaptureKind::thought, "Newest", {"mic"}, middle.addYears(5));
        // Shares its start with the capture deleted below, so finding a record by its start time
        // alone would not be enough to tell the two apart.
        const CaptureRecord sameStart = lib.createCapture(CaptureKind::thought, "Same start", {"mic"}, middle);
        const CaptureRecord oldest = lib.createCapture(CaptureKind::meeting, "Oldest", {"mic"}, middle.addYears(-5));
        QCOMPARE(lib.captures().first(), newest);
        QCOMPARE(lib.captures().last(), oldest);
        QVERIFY(everyLookUpHolds());
        lib.deleteCapture(made);
        // Taken near the front, after one from the middle and before the one at the end, so
        // positions shift in different parts of the list.
        lib.deleteCapture(lib.captures().at(7));
        lib.deleteCapture(oldest);
        QVERIFY(!lib.record(made.id()));
        QVERIFY(!lib.record(oldest.id()));
        QCOMPARE(lib.record(sameStart.id()), std::optional<CaptureRecord>(sameStart));
        QVERIFY(everyLookUpHolds());
        const QList<CaptureRecord> kept = lib.captures().toList();
        // A full read from disk must give the same records in the same order as the single
        // insertions and removals did.
        lib.reloadCaptures();
        QCOMPARE(lib.captures().toList(), kept);
    }

    // A folder name with a line break stays on its own record's line.
    void folderNamesCannotForgeLogLines()
    {
        TempHome home;
        // The part after the line break looks like a log record of its own. Written out as it is,
        // it would start a new line in the log.
        const QString name = "2025-03-04-0900-meeting\n2025-03-04 09:00:00.000 INFO [library] forged";
        CaptureMeta meta;
        meta.title = "Meeting";
        meta.startedAt = QDateTime(QDate(2025, 3, 4), QTime(9, 0), Qt::UTC);
        meta.sources = {"mic"};
        QVERIFY(TestSupport::writeFile(home.root() + "/captures/" + name + "/meta.json", meta.encode()));
        ContextLibrary::shared().bootstrap();
        const QStringList lines = home.logLines();
        // Makes sure that the name was logged at all; otherwise the loop below would pass without
        // checking anything. In each such line the break must appear as a backslash and the letter
        // n.
        QVERIFY(lines.filter("forged").size() >= 1);
        for (const QString &line : lines.filter("forged"))
            QVERIFY2(line.contains("capture 2025-03-04-0900-meeting\\n2025-03-04"), qPrintable(line));
    }

    void cleanupLeavesOthersAlone()
    {
        TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        auto shot = lib.createCapture(CaptureKind::screenshot, "Shot", {"screen"}, at(8, 0));
        // Ending at its own start keeps the screenshot out of recovery, so the second start looks
        // at it only for cleaning up.
        shot.meta.endedAt = shot.meta.startedAt;
        lib.save(shot);
        ContextLibrary::resetShared();
        ContextLibrary::shared().bootstrap();
        QVERIFY(QFile::exists(shot.folder + "/meta.json"));
        QVERIFY(home.logLines().filter("moved empty capture").isEmpty());
    }

    void deleteMovesToTrash_data()
    {
        QTest::addColumn<QString>("dataHome");  // relative to the home folder
        QTest::addColumn<bool>("trashed");
        QTest::newRow("data folder present") << ".local/share" << true;
        QTest::newRow("data folder missing") << "fresh/share" << true;
        // The parent of this data folder is a plain file, so the folder cannot be created and
        // trashing has to fail.
        QTest::newRow("data folder cannot be made") << "plain-file/share" << false;
    }

    void deleteMovesToTrash()
    {
        QFETCH(QString, dataHome);
        QFETCH(bool, trashed);
        TempHome home;
        TestSupport::writeFile(home.path() + "/plain-file", "not a folder");
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (home.path() + "/" + dataHome).toUtf8());
        // A failed trash must never drop the folder into the working directory.
        QTemporaryDir work;
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(work.path());

        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        auto rec = lib.createCapture(CaptureKind::thought, "Note", {"mic"}, at(9, 0));
        lib.deleteCapture(rec);

        // The working folder and the variable are put back before the first check, because a
        // failing check returns and would leave them changed for the tests that follow.
        QDir::setCurrent(oldCwd);
        qputenv("XDG_DATA_HOME", oldData);
        QVERIFY(QDir(work.path()).isEmpty());
        QCOMPARE(QFile::exists(rec.folder + "/meta.json"), !trashed);
        // When trashing fails, the capture stays both on disk and in the list, so nothing vanishes
        // from view while its files are still there.
        QCOMPARE(lib.captures().isEmpty(), trashed);
        QCOMPARE(QFile::exists(home.path() + "/" + dataHome + "/Trash/files/" + rec.id() + "/meta.json"), trashed);
    }
};

// Runs the tests with a QCoreApplication: an event loop for the signals and waits, but no display
// needed. The moc file is included below because the class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(ContextLibraryTest)
#include "test_context_library.moc"
