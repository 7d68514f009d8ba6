// A capture session over the in-memory sound server, a hand-driven clock and
// scripted transcribers.
#include "audio_test_helpers.h"
#include "file_size_limit.h"
#include "held_disk.h"
#include "held_pool.h"
#include "manual_scheduler.h"
#include "testsupport.h"
#include "time_passing.h"

#include "library/scheduler.h"
#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "memory_sound_server.h"
#include "recording/capture_session.h"
#include "speech/sound_work.h"

#include "library/text_utils.h"

#include <QFile>
#include <QtTest>

#include <unistd.h>

namespace {

// A transcriber that does what the test tells it.
class ScriptedTranscriber : public TranscriptionSession
{
public:
    explicit ScriptedTranscriber(Speaker speaker) : speaker(speaker) {}

    void open(const AudioFormat &format) override { opened = format; }
    void start(const QString &locale,
               std::function<void(std::optional<AudioFormat>, const QString &)> done) override
    {
        startedWith = locale;
        startDone = std::move(done);
        if (startError)
            startDone(std::nullopt, *startError), startDone = nullptr;
        else if (!holdStart)
            startDone(opened, QString()), startDone = nullptr;
    }
    void feed(const AudioBuffer &buffer, float) override { fedFrames += buffer.frames(); }
    void finish(std::function<void()> done) override
    {
        ++finishes;
        if (finalOnFinish)
            onFinal(*finalOnFinish);
        done();
    }
    void cancel() override { cancelled = true; }

    void final(const QString &text, double start) { onFinal(TranscriptSegment{QUuid::createUuid(), speaker, start, text}); }

    Speaker speaker;
    std::optional<AudioFormat> opened;
    QString startedWith;
    std::function<void(std::optional<AudioFormat>, const QString &)> startDone;
    bool holdStart = false;
    std::optional<QString> startError;
    std::optional<TranscriptSegment> finalOnFinish;
    std::atomic<qint64> fedFrames{0};
    int finishes = 0;
    bool cancelled = false;
};

// Everything one session runs on, in one place.
struct Rig
{
    TestSupport::TempHome home;
    MemorySoundServer server;
    ManualScheduler clock;
    std::map<Speaker, ScriptedTranscriber *> transcribers;
    std::function<void(ScriptedTranscriber &)> prepare;  // before the session opens it
    std::optional<SessionSpeech::WarmDone> heldWarm;     // set when warm-up is held
    bool holdWarm = false;
    bool modelInstalled = true;
    CaptureRecord record;
    std::unique_ptr<CaptureSession> session;

    explicit Rig(bool meeting = true, bool withOutput = true)
    {
        server.setSources({{0, "speakers.monitor", "Monitor of Speakers", true, {48000, 2}},
                           {1, "builtin", "Built-in Microphone", false, {16000, 1}}});
        if (withOutput) {
            server.setSinks({{0, "speakers", "Speakers", "speakers.monitor"}});
            server.setDefaultSink(QString("speakers"));
        }
        server.setDefaultSource(QString("builtin"));
        record = ContextLibrary::shared().createCapture(meeting ? CaptureKind::meeting : CaptureKind::thought,
                                                        "Standup", {"mic"}, QDateTime::currentDateTime());
        SessionSpeech speech;
        speech.warm = [this](SessionSpeech::WarmDone done) {
            if (holdWarm)
                heldWarm = std::move(done);
            else
                done(modelInstalled ? std::optional(SessionSpeech::Warmed{"en-US", {16000, 1}}) : std::nullopt);
        };
        speech.makeTranscriber = [this](Speaker speaker) {
            auto transcriber = std::make_unique<ScriptedTranscriber>(speaker);
            transcribers[speaker] = transcriber.get();
            if (prepare)
                prepare(*transcriber);
            return transcriber;
        };
        session = std::make_unique<CaptureSession>(record, meeting, CaptureSession::Services{&server, &clock, speech});
    }
    ~Rig()
    {
        session.reset();
        CaptureSession::waitForPacking();
    }

    // Starts the session and, unless the speech model is held, waits for
    // its answer: the streams open off the main thread.
    std::optional<QString> start()
    {
        auto result = std::make_shared<std::optional<QString>>(QString("not called"));
        session->start([result](std::optional<QString> error) { *result = error; });
        if (!holdWarm && !QTest::qWaitFor([&] { return *result != std::optional<QString>(QString("not called")); }, 10000))
            qWarning("the session did not answer its start");
        return *result;
    }
    CaptureRecord stop()
    {
        CaptureRecord finalRecord;
        bool done = false;
        session->stop([&](const CaptureRecord &r) {
            finalRecord = r;
            done = true;
        });
        // The record comes once the transcript and meta.json are written.
        [&] { QTRY_VERIFY(done); }();
        return finalRecord;
    }
    // Waits for the writes of the capture's files queued so far.
    void settle() const { BackgroundWriter::shared().waitFor(record.folder); }
    QString file(const QString &name) const { return record.folder + "/" + name; }
    QList<TranscriptSegment> savedTranscript() const
    {
        return ContextLibrary::readTranscript(record.folder).value_or(QList<TranscriptSegment>());
    }
    QStringList log(const QString &text) const
    {
        AppLog::flush();
        return home.logLines().filter(text);
    }
};

TranscriptSegment line(Speaker speaker, const QString &text, double start)
{
    return TranscriptSegment{QUuid::createUuid(), speaker, start, text};
}

QStringList texts(const QList<TranscriptSegment> &segments)
{
    QStringList list;
    for (const auto &segment : segments)
        list << segment.text;
    return list;
}

} // namespace

class TestCaptureSession : public QObject
{
    Q_OBJECT

private slots:
    // Each row: earlier lines as "Me:" or "Them:" + start + ":" + text, then
    // the new "Me" line and whether it is dropped as an echo.
    void echoFilter_data()
    {
        QTest::addColumn<QStringList>("earlier");
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("echo");
        const QString said = "we should ship the build";
        QTest::newRow("4 of 5 words, 3 s later") << QStringList{"Them:10:we should ship the release"} << 13.0 << said << true;
        QTest::newRow("exactly 60% is kept") << QStringList{"Them:10:we should ship it"} << 13.0 << said << false;
        QTest::newRow("two words never") << QStringList{"Them:10:ship it"} << 11.0 << "ship it" << false;
        QTest::newRow("fewer than 3 distinct words") << QStringList{"Them:10:go team"} << 11.0 << "go go go go team" << false;
        QTest::newRow("them line just after") << QStringList{"Them:16:we should ship the release"} << 10.0 << said << true;
        QTest::newRow("exactly 8 s apart is not compared")
            << QStringList{"Them:10:we should ship the build"} << 18.0 << said << false;
        QTest::newRow("own lines are no source") << QStringList{"Me:10:we should ship the build"} << 11.0 << said << false;
        QTest::newRow("punctuation, digits and case")
            << QStringList{"Them:10:We,SHOULD!ship2the build"} << 12.0 << "we should ship the build" << true;
        // Lines are searched in the order they were accepted, newest first.
        QTest::newRow("search ends past 20 s")
            << QStringList{"Them:24:we should ship the build", "Them:4:something else entirely"} << 25.0 << said << false;
        QTest::newRow("exactly 20 s is still searched")
            << QStringList{"Them:24:we should ship the build", "Them:5:something else entirely"} << 25.0 << said << true;
        QTest::newRow("no them lines") << QStringList{} << 25.0 << said << false;
    }
    void echoFilter()
    {
        QFETCH(QStringList, earlier);
        QFETCH(double, start);
        QFETCH(QString, text);
        QFETCH(bool, echo);
        QList<TranscriptSegment> segments;
        for (const QString &entry : earlier) {
            const QStringList parts = entry.split(':');
            segments << line(parts[0] == "Me" ? Speaker::me : Speaker::them, parts.mid(2).join(':'), parts[1].toDouble());
        }
        QCOMPARE(CaptureSession::isEcho(line(Speaker::me, text, start), segments), echo);
    }

    void wordCount_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("words");
        QTest::newRow("double space") << QStringList{"two  words", "one"} << 3;
        QTest::newRow("trailing comma") << QStringList{"hello,"} << 1;
        QTest::newRow("empty") << QStringList{"", " "} << 0;
    }
    void wordCount()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, words);
        QList<TranscriptSegment> segments;
        for (const QString &text : lines)
            segments << line(Speaker::me, text, 0);
        QCOMPARE(CaptureSession::wordCount(segments), words);
    }

    // A meeting records both tracks, feeds both transcribers and keeps the
    // transcript they produce, without the echo of the other side.
    void meetingRecordsBothTracks()
    {
        Rig rig;
        QCOMPARE(rig.session->levels(), QList<float>(24, 0.0f));
        QCOMPARE(rig.start(), std::nullopt);

        QCOMPARE(rig.server.liveStreams(), (QStringList{"builtin", "speakers.monitor"}));
        QVERIFY(rig.session->systemAudioActive());
        QVERIFY(rig.session->transcribing());
        QCOMPARE(rig.session->notice(), std::nullopt);
        QCOMPARE(rig.session->record().meta.sources, (QStringList{"mic", "system"}));
        QCOMPARE(ContextLibrary::shared().record(rig.record.id())->meta.sources, (QStringList{"mic", "system"}));
        QCOMPARE(rig.log("INFO [capture] started " + rig.record.id() + " system=true transcribing=true").size(), 1);
        QCOMPARE(rig.transcribers.size(), size_t(2));
        for (auto [speaker, transcriber] : rig.transcribers) {
            QCOMPARE(transcriber->opened, std::optional(AudioFormat{16000, 1}));
            QCOMPARE(transcriber->startedWith, QString("en-US"));
        }

        rig.server.play("builtin", AudioTest::tone({16000, 1}, 0.25));
        rig.server.play("speakers.monitor", AudioTest::tone({48000, 2}, 0.5, 440, 0.01));
        QVERIFY(rig.transcribers[Speaker::me]->fedFrames.load() > 0);
        QVERIFY(rig.transcribers[Speaker::them]->fedFrames.load() > 0);

        rig.transcribers[Speaker::them]->final("we should ship the release", 10);
        rig.transcribers[Speaker::me]->final("We should ship the build!", 12);  // heard through the speakers
        rig.transcribers[Speaker::me]->final("Agreed, let's do it", 14);
        QCOMPARE(texts(rig.session->segments()), (QStringList{"we should ship the release", "Agreed, let's do it"}));
        QCOMPARE(rig.session->wordCount(), 9);

        const CaptureRecord finalRecord = rig.stop();
        QCOMPARE(rig.transcribers[Speaker::me]->finishes, 1);
        QCOMPARE(rig.transcribers[Speaker::them]->finishes, 1);
        QCOMPARE(texts(rig.savedTranscript()), texts(rig.session->segments()));
        QVERIFY(QFile::exists(rig.file("transcript.md")));
        QVERIFY(finalRecord.meta.endedAt.has_value());
        QCOMPARE(rig.log("INFO [capture] stopped " + rig.record.id() + " segments=2 words=9").size(), 1);
        CaptureSession::waitForPacking();
        QVERIFY(QFile::exists(rig.file("me.m4a")));
        QVERIFY(QFile::exists(rig.file("them.m4a")));
    }

    // The level meter keeps 24 values and moves on the clock, not per buffer.
    void levelHistory()
    {
        Rig rig(false);
        rig.start();
        rig.server.play("builtin", AudioTest::tone({16000, 1}, 0.25, 440, 0.5));
        QCoreApplication::processEvents();  // levels reach the main thread as queued calls
        QCOMPARE(rig.session->levels().last(), 0.0f);
        rig.clock.advance(1.0 / 12.0);
        QCOMPARE(rig.session->levels().size(), 24);
        QCOMPARE(rig.session->levels().last(), 1.0f);
        QCOMPARE(rig.session->levels().first(), 0.0f);
        // The last level stays until the pipeline reports another.
        rig.clock.advance(2.0);
        QCOMPARE(rig.session->levels(), QList<float>(24, 1.0f));
    }

    // Every 8 s the transcript is written, but only when it changed.
    void savingCadence()
    {
        Rig rig(false);
        rig.start();
        const QString path = rig.file("transcript.json");
        rig.transcribers[Speaker::me]->final("first line here", 1);
        rig.clock.advance(7.9);
        QVERIFY(!QFile::exists(path));
        rig.clock.advance(0.1);
        rig.settle();
        QCOMPARE(texts(rig.savedTranscript()), QStringList{"first line here"});

        QFile::remove(path);
        rig.clock.advance(8);
        rig.settle();
        QVERIFY2(!QFile::exists(path), "written again without a change");

        rig.transcribers[Speaker::me]->final("second line", 20);
        rig.clock.advance(8);
        rig.settle();
        QCOMPARE(texts(rig.savedTranscript()), (QStringList{"first line here", "second line"}));

        rig.session->halt();
        QCOMPARE(rig.clock.pending(), 0);
    }

    // halt() saves a complete capture once; stop() afterwards keeps its end
    // time and turns leftover partial text into final lines.
    void haltThenStop()
    {
        Rig rig;
        rig.start();
        rig.transcribers[Speaker::me]->final("hello there everyone", 1);
        rig.transcribers[Speaker::them]->onVolatile("still talking");
        TestSupport::letTimePass(1100, "the last words start a second into the capture");

        rig.session->halt();
        QTRY_VERIFY(rig.server.liveStreams().isEmpty());  // closed on the sound work's threads
        QCOMPARE(rig.clock.pending(), 0);
        const auto endedAt = rig.session->record().meta.endedAt;
        QVERIFY(endedAt.has_value());
        QVERIFY(ContextLibrary::shared().record(rig.record.id())->meta.endedAt.has_value());
        // On disk already, while the session still shows it as partial.
        rig.settle();
        QCOMPARE(texts(rig.savedTranscript()), (QStringList{"hello there everyone", "still talking"}));
        QCOMPARE(rig.session->segments().size(), 1);

        TestSupport::letTimePass(1000, "end times are kept at whole seconds: a second on, the end stays");
        rig.session->halt();
        rig.stop();
        QCOMPARE(rig.session->record().meta.endedAt, endedAt);
        QVERIFY(rig.session->volatileText().empty());
        const auto saved = rig.savedTranscript();
        QCOMPARE(texts(saved), (QStringList{"hello there everyone", "still talking"}));
        QCOMPARE(saved.last().speaker, Speaker::them);
        QVERIFY2(saved.last().start >= 1.0 && saved.last().start < 5.0, qPrintable(QString::number(saved.last().start)));
    }

    // Stopping leaves the writes to the background writer: it returns while
    // the disk takes nothing, and the final record comes once the files are
    // written, so whoever goes on with it reads the whole transcript.
    void stopDoesNotWaitForTheDisk()
    {
        Rig rig(false);
        QCOMPARE(rig.start(), std::nullopt);
        rig.settle();
        rig.transcribers[Speaker::me]->final("the first thing we said", 1);
        rig.transcribers[Speaker::me]->finalOnFinish = line(Speaker::me, "and the very last words", 9);

        TestSupport::HeldDisk disk;
        rig.session->halt();
        QList<TranscriptSegment> readAfterStop;
        std::optional<CaptureMeta> metaAfterStop;
        CaptureRecord handedOver;
        bool done = false;
        rig.session->stop([&](const CaptureRecord &record) {
            handedOver = record;
            readAfterStop = rig.savedTranscript();
            metaAfterStop = CaptureMeta::decode(TestSupport::readAll(rig.file("meta.json")));
            done = true;
        });
        QCoreApplication::processEvents();
        QVERIFY(!done);
        QVERIFY(!QFile::exists(rig.file("transcript.json")));
        // The app sees the new record meanwhile.
        CaptureRecord renamed = *ContextLibrary::shared().record(rig.record.id());
        QVERIFY(renamed.meta.endedAt.has_value());
        // A title given on its page while the files are written is not lost.
        renamed.meta.title = "Renamed meanwhile";
        ContextLibrary::shared().saveInBackground(renamed);

        disk.release();
        QTRY_VERIFY(done);
        QCOMPARE(handedOver.meta.title, QString("Renamed meanwhile"));
        QCOMPARE(texts(readAfterStop), (QStringList{"the first thing we said", "and the very last words"}));
        QVERIFY(TestSupport::readAll(rig.file("transcript.md")).contains("and the very last words"));
        QVERIFY(metaAfterStop && metaAfterStop->endedAt.has_value());
    }

    // A capture whose files cannot be written: every failed file is logged,
    // and the stop still hands the record on.
    void unwritableFolderIsLogged()
    {
        Rig rig(false);
        QCOMPARE(rig.start(), std::nullopt);
        rig.settle();
        rig.transcribers[Speaker::me]->final("words that find no place", 1);
        // A plain file where the capture's folder was.
        QVERIFY(QDir(rig.record.folder).removeRecursively());
        QVERIFY(TestSupport::writeFile(rig.record.folder, "not a folder"));

        rig.stop();
        for (const QString &file : {QString("/transcript.json"), QString("/transcript.md")})
            QVERIFY2(rig.log("ERROR [library] Cannot save " + rig.record.folder + file + ": ").size() >= 1,
                     qPrintable(rig.home.logTail()));
        QVERIFY2(rig.log("ERROR [library] Cannot save " + rig.record.folder + ": ").size() >= 1,
                 qPrintable(rig.home.logTail()));
        QCOMPARE(TestSupport::readAll(rig.record.folder), QByteArray("not a folder"));
        // Whoever goes on with the record learns what is missing.
        const auto unsaved = rig.session->unsaved();
        QVERIFY(unsaved);
        QVERIFY2(unsaved->startsWith("Couldn't save the end time and the transcript: "), qPrintable(*unsaved));
    }

    // The disk fills while recording (a file size limit stands in for it):
    // the track that can no longer be written says so while recording, and
    // the stop names it among what was not saved. A stop that wrote
    // everything has nothing to say.
    void fullDiskWhileRecordingIsTold()
    {
        {
            Rig fine(false);
            QCOMPARE(fine.start(), std::nullopt);
            fine.server.play("builtin", AudioTest::tone({16000, 1}, 0.25));
            fine.stop();
            QCOMPARE(fine.session->unsaved(), std::nullopt);
        }
        Rig rig(false);
        QCOMPARE(rig.start(), std::nullopt);
        rig.settle();
        {
            TestSupport::FileSizeLimit full(16 * 1024);
            rig.server.play("builtin", AudioTest::tone({16000, 1}, 2.0));
        }
        rig.clock.advance(1.0 / 12.0);
        QVERIFY(rig.session->notice());
        QVERIFY2(rig.session->notice()->startsWith(CaptureSession::kNotSavingPrefix + "the audio"),
                 qPrintable(*rig.session->notice()));
        rig.stop();
        const auto unsaved = rig.session->unsaved();
        QVERIFY(unsaved);
        QVERIFY2(unsaved->startsWith("Couldn't save the audio: "), qPrintable(*unsaved));

        // Full by the stop: the track's last header, written as it closes,
        // does not reach the disk.
        Rig late(false);
        QCOMPARE(late.start(), std::nullopt);
        late.server.play("builtin", AudioTest::tone({16000, 1}, 0.25));
        QVERIFY(AudioTest::fillDiskUnder(late.file("me.caf")));
        late.stop();
        const auto lost = late.session->unsaved();
        QVERIFY(lost);
        QVERIFY2(lost->startsWith("Couldn't save the audio: couldn't finish the file: "), qPrintable(*lost));
    }

    // The stop hands the capture on (to the clean-up of an empty one, the
    // librarian, the engines, the packing) only once its tracks are closed
    // and complete. Closing them waits for the disk, on the sound work's
    // threads: halt() returns before, with the tracks still open.
    void theTracksAreClosedBeforeTheStopHandsOn()
    {
        Rig rig;
        QCOMPARE(rig.start(), std::nullopt);
        rig.server.play("builtin", AudioTest::tone({16000, 1}, 0.5));
        rig.server.play("speakers.monitor", AudioTest::tone({48000, 2}, 0.5));
        const QString me = rig.file("me.caf");
        const QString them = rig.file("them.caf");
        QVERIFY(AudioTest::openDescriptor(me) >= 0);
        bool done = false;
        bool closedWhenHandedOn = false;
        sf_count_t framesHandedOn = 0;
        {
            TestSupport::HeldPool sound(SoundWork::pool());
            rig.session->halt();
            QVERIFY(AudioTest::openDescriptor(me) >= 0);
            QVERIFY(AudioTest::openDescriptor(them) >= 0);
            rig.session->stop([&](const CaptureRecord &) {
                done = true;
                closedWhenHandedOn = AudioTest::openDescriptor(me) < 0 && AudioTest::openDescriptor(them) < 0;
                framesHandedOn = AudioTest::readSoundFile(me).info.frames;  // packed after
            });
            // The transcript and meta.json are written meanwhile; the stop
            // still waits for the tracks.
            rig.settle();
            QCoreApplication::processEvents();
            QVERIFY(!done);
        }
        QTRY_VERIFY(done);
        QVERIFY(closedWhenHandedOn);
        QCOMPARE(framesHandedOn, sf_count_t(8000));
    }

    // An empty capture removed by whoever took it over at the stop has no
    // tracks left to pack: none is packed, and no failure to pack them is
    // claimed (packing began at the stop, and failed on the folder moved to
    // the trash under it).
    void removedCaptureIsNotPacked()
    {
        Rig rig(false);
        QCOMPARE(rig.start(), std::nullopt);
        rig.server.play("builtin", AudioTest::tone({16000, 1}, 0.5));
        bool done = false;
        rig.session->stop([&](const CaptureRecord &record) {
            ContextLibrary::shared().deleteCapture(record);
            done = true;
        });
        QTRY_VERIFY(done);
        CaptureSession::waitForPacking();
        QVERIFY(!QFileInfo::exists(rig.record.folder));
        QVERIFY2(rig.log("pack failed").isEmpty() && rig.log("not packed").isEmpty(), qPrintable(rig.home.logTail()));
        QVERIFY2(rig.log("packed " + QFileInfo(rig.record.folder).fileName()).isEmpty(), qPrintable(rig.home.logTail()));
    }

    // A final result that arrives while the transcribers finish still counts,
    // and stop() waits for a transcriber start still in progress.
    void stopWaitsForSpeechStartAndLateResults()
    {
        Rig rig;
        rig.prepare = [](ScriptedTranscriber &t) {
            t.holdStart = true;
            if (t.speaker == Speaker::me)
                t.finalOnFinish = line(Speaker::me, "last words spoken", 30);
        };
        rig.start();
        bool stopped = false;
        rig.session->stop([&](const CaptureRecord &) { stopped = true; });
        QVERIFY(!stopped);
        QCOMPARE(rig.transcribers[Speaker::me]->finishes, 0);
        for (auto [speaker, transcriber] : rig.transcribers)
            transcriber->startDone(transcriber->opened, QString());
        QTRY_VERIFY(stopped);
        QCOMPARE(texts(rig.savedTranscript()), QStringList{"last words spoken"});
    }

    // Failures while starting: what still runs, what the user is told.
    void startFailures_data()
    {
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<bool>("output");
        QTest::addColumn<bool>("model");
        QTest::addColumn<QString>("failingSpeaker");
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("transcribing");
        QTest::addColumn<QString>("notice");
        const QString none;
        QTest::newRow("note: no system audio, no notice") << false << true << true << "" << false << true << none;
        QTest::newRow("no output to record") << true << false << true << "" << false << true << CaptureSession::kMicOnlyNotice;
        QTest::newRow("no speech model") << true << true << false << "" << true << false << CaptureSession::kNoModelNotice;
        QTest::newRow("one transcriber fails") << true << true << true << "them" << true << true
                                               << "Live transcript is off: Speech recognition unavailable: busy";
        QTest::newRow("both transcribers fail") << true << true << true << "both" << true << false
                                                << "Live transcript is off: Speech recognition unavailable: busy";
    }
    void startFailures()
    {
        QFETCH(bool, meeting);
        QFETCH(bool, output);
        QFETCH(bool, model);
        QFETCH(QString, failingSpeaker);
        QFETCH(bool, system);
        QFETCH(bool, transcribing);
        QFETCH(QString, notice);
        Rig rig(meeting, output);
        rig.modelInstalled = model;
        rig.prepare = [&](ScriptedTranscriber &t) {
            if (failingSpeaker == "both" || failingSpeaker == Speakers::trackName(t.speaker))
                t.startError = "Speech recognition unavailable: busy";
        };
        QCOMPARE(rig.start(), std::nullopt);
        QCOMPARE(rig.session->systemAudioActive(), system);
        QCOMPARE(rig.session->transcribing(), transcribing);
        QCOMPARE(rig.session->notice().value_or(QString()), notice);
        QCOMPARE(rig.transcribers.empty(), !model);
        const QStringList sources = system ? QStringList{"mic", "system"} : QStringList{"mic"};
        QCOMPARE(rig.session->record().meta.sources, sources);
        for (auto [speaker, transcriber] : rig.transcribers)
            QCOMPARE(transcriber->cancelled, transcriber->startError.has_value());

        // The track of a failed transcriber is still written.
        rig.server.play("builtin", AudioTest::tone({16000, 1}, 0.25));
        rig.stop();
        CaptureSession::waitForPacking();
        QVERIFY(QFile::exists(rig.file("me.m4a")));
        // Nothing was played to the output: the "them" track is gone.
        QTRY_VERIFY(!QFile::exists(rig.file("them.caf")));  // on the library's writer
        QVERIFY(!QFile::exists(rig.file("them.m4a")));
    }

    void micFailureFailsTheStart()
    {
        Rig rig;
        rig.server.setSources({});
        QCOMPARE(rig.start(), std::optional<QString>("Couldn't start the microphone: no input device"));
        QCOMPARE(rig.clock.pending(), 0);
        QVERIFY(rig.server.liveStreams().isEmpty());
        rig.stop();  // what the app model does next
        QVERIFY(rig.session->record().meta.endedAt.has_value());
    }

    // The app model may halt a session while its start waits for the speech
    // model; the start must then open nothing and schedule nothing.
    void haltWhileStartWaits()
    {
        Rig rig;
        rig.holdWarm = true;
        std::optional<QString> result = QString("not called");
        rig.session->start([&](std::optional<QString> error) { result = error; });
        QVERIFY(rig.heldWarm.has_value());
        rig.session->halt();
        rig.stop();
        (*rig.heldWarm)(SessionSpeech::Warmed{"en-US", {16000, 1}});
        QCOMPARE(result, std::nullopt);
        QCOMPARE(rig.server.openAttempts(), 0);
        QCOMPARE(rig.clock.pending(), 0);
        QVERIFY(rig.transcribers.empty());
        QVERIFY(!QFile::exists(rig.file("me.caf")));
    }

    // A title saved from a page while the capture records stands after every
    // save the session makes: a call app noted, the halt, the stop.
    void titleTypedWhileRecordingSurvives()
    {
        Rig rig;
        rig.session->setIsCall(true);
        QCOMPARE(rig.start(), std::nullopt);
        auto &library = ContextLibrary::shared();
        auto typed = [&](const QString &title) {
            CaptureRecord renamed = *library.record(rig.record.id());
            renamed.meta.title = title;
            QVERIFY(library.save(renamed));
        };
        typed("Budget review");
        rig.session->noteCallApp("Zoom", QString("us.zoom.xos"));
        QCOMPARE(library.record(rig.record.id())->meta.title, QString("Budget review"));
        QCOMPARE(rig.session->record().meta.callApp, std::optional<QString>("Zoom"));

        typed("Budget review Q3");
        const CaptureRecord finalRecord = rig.stop();
        QCOMPARE(finalRecord.meta.title, QString("Budget review Q3"));
        QCOMPARE(rig.session->record().meta.title, QString("Budget review Q3"));
        const auto meta = ContextLibrary::readMeta(rig.record.folder);
        QVERIFY(meta);
        QCOMPARE(meta->title, QString("Budget review Q3"));
        QCOMPARE(meta->callApp, std::optional<QString>("Zoom"));
        QVERIFY(meta->endedAt.has_value());
    }

    // A native call app replaces a browser, never the other way round; only
    // calls are noted.
    void noteCallApp_data()
    {
        QTest::addColumn<bool>("isCall");
        QTest::addColumn<QStringList>("noted");  // "name|identity", in order
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("identity");
        QTest::newRow("not a call") << false << QStringList{"Zoom|us.zoom.xos"} << "" << "";
        QTest::newRow("browser then native") << true << QStringList{"Google Meet|google-chrome", "Zoom|us.zoom.xos"}
                                             << "Zoom" << "us.zoom.xos";
        QTest::newRow("native then browser") << true << QStringList{"Zoom|us.zoom.xos", "Google Meet|google-chrome"}
                                             << "Zoom" << "us.zoom.xos";
        QTest::newRow("native then native") << true << QStringList{"Zoom|us.zoom.xos", "Slack|slack"} << "Zoom"
                                            << "us.zoom.xos";
    }
    void noteCallApp()
    {
        QFETCH(bool, isCall);
        QFETCH(QStringList, noted);
        QFETCH(QString, app);
        QFETCH(QString, identity);
        Rig rig;
        rig.session->setIsCall(isCall);
        for (const QString &entry : noted)
            rig.session->noteCallApp(entry.section('|', 0, 0), entry.section('|', 1));
        const auto meta = ContextLibrary::shared().record(rig.record.id())->meta;
        QCOMPARE(meta.callApp.value_or(QString()), app);
        QCOMPARE(meta.callAppBundleID.value_or(QString()), identity);
        QCOMPARE(rig.session->record().meta.callApp, meta.callApp);
    }
};

QTEST_MAIN(TestCaptureSession)
#include "test_capture_session.moc"
