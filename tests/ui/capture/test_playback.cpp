// The player over the in-memory sound server: its clock moves only when the
// test advances it.
#include "audio_test_helpers.h"
#include "library/workers.h"
#include "memory_sound_server.h"
#include "testsupport.h"
#include "time_passing.h"

#include "library/app_log.h"
#include "recording/audio_archive.h"
#include "ui/capture/playback.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <cmath>

using namespace AudioTest;

namespace {

// Probes for real, counting the probes and holding those of a chosen folder
// until the test lets them go.
struct GatedProber
{
    // Counts the probes begun, before any wait at the gate. It is atomic because probes run on
    // worker threads, and shared because the prober works on a copy of this struct.
    std::shared_ptr<std::atomic<int>> probes = std::make_shared<std::atomic<int>>(0);
    // Counts the probes that got through the gate and were carried out. While one is held, this
    // stays behind the count of those begun.
    std::shared_ptr<std::atomic<int>> finished = std::make_shared<std::atomic<int>>(0);
    // Starts without permits, so a held probe blocks its worker thread; each release() lets one
    // through.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>(0);
    // The start of the paths to hold back; empty holds none. Tests set it before the first load,
    // so the worker threads only read it.
    std::shared_ptr<QString> held = std::make_shared<QString>();

    Playback::Prober prober() const
    {
        // The copy shares all four pointers with the original. The test can go on steering and
        // counting through its own GatedProber while the player owns the function.
        return [p = *this](const QStringList &files) {
            ++*p.probes;
            if (!p.held->isEmpty() && !files.isEmpty() && files.first().startsWith(*p.held))
                p.gate->acquire();
            const auto probe = Playback::probeFiles(files);
            ++*p.finished;
            return probe;
        };
    }
};

// Overwrites the audio of an .m4a with noise: its header still declares the
// length, but no packet decodes.
bool garble(const QString &m4a)
{
    QFile file(m4a);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("mdat");
    const qsizetype header = bytes.indexOf("moov");
    // The range between the two names is only the audio if the header box comes after it. Any
    // other layout is turned down, and initTestCase then fails.
    if (data < 0 || header < data)
        return false;
    // A fixed seed gives the same noise in every run, so whether the track decodes cannot change
    // from run to run.
    quint32 noise = 12345;
    // Begins after the four letters of the box name and stops eight bytes ahead of "moov", which
    // spares the box size stored just before that name. The file keeps its length, so positions
    // noted in the header still hold.
    for (qsizetype i = data + 4; i < header - 8; ++i) {
        noise = noise * 1103515245u + 12345u;
        bytes[i] = char(noise >> 24);
    }
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

} // namespace

class PlaybackTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // One server serves all the tests. Its count of opened streams goes on growing, and a setting
    // such as refusing streams stays on until it is taken back.
    MemorySoundServer server;

    QString folder(const QString &name) const { return dir.filePath(name); }

    void waitReady(Playback &playback)
    {
        // When this times out, the macro returns from this helper alone. The calling test is
        // marked as failed but goes on with its next line.
        QTRY_VERIFY_WITH_TIMEOUT(playback.isReady(), 10000);
    }

    // Waits until every probe asked for has ended and its answer, posted
    // to the event loop, has been taken in.
    static bool probesTakenIn()
    {
        // The order matters: a probe posts its answer before its thread is done, so the events are
        // sent once the pool is empty. The other way round, a late answer would still be waiting.
        // A probe held at a gate has to be released before this is called.
        if (!Workers::pool()->waitForDone(20000))
            return false;
        QCoreApplication::sendPostedEvents();
        return true;
    }

    // Advances the clock a tenth of a second at a time, each followed by the
    // player's next report, until `until` holds.
    template <typename Condition>
    bool playUntil(Playback &playback, Condition until, double maxSeconds = 20)
    {
        // The limit counts time on the server's clock: 20 s is about 200 steps. The condition is
        // tested before each step, so one that already holds moves nothing.
        for (double moved = 0; moved < maxSeconds; moved += 0.1) {
            if (until())
                return true;
            server.advance(0.1);
            QSignalSpy reported(&playback, &Playback::currentTimeChanged);
            // The result is ignored on purpose. If no report comes within 150 ms of real time, the
            // loop just takes its next step.
            reported.wait(150);
        }
        return until();
    }

private slots:
    // Writes the tracks once for all tests. The last argument picks the form: true packs the tone
    // into an .m4a, false leaves it as a .caf. Tests that change their tracks use folders of their
    // own.
    void initTestCase()
    {
        QVERIFY(!writeToneTrack(folder("both"), "me", 60, 440, true).isEmpty());
        QVERIFY(!writeToneTrack(folder("both"), "them", 75, 660, true).isEmpty());
        QVERIFY(!writeToneTrack(folder("them-only"), "them", 3, 660, true).isEmpty());
        // The same track in both forms, 2 s packed and 5 s raw. The duration then tells which of
        // the two files was loaded.
        QVERIFY(!writeToneTrack(folder("packed-and-raw"), "me", 2, 440, true).isEmpty());
        QVERIFY(!writeToneTrack(folder("packed-and-raw"), "me", 5, 440, false).isEmpty());
        QVERIFY(!writeToneTrack(folder("tiny"), "me", 0.05, 440, false).isEmpty());
        QVERIFY(!writeToneTrack(folder("short"), "them", 1, 660, false).isEmpty());
        // The header of this track goes on declaring 90 s after its audio is garbled, while the
        // other track has 2 s. A duration read from headers alone would come out as 90.
        QVERIFY(!writeToneTrack(folder("garbled"), "me", 90, 440, true).isEmpty());
        QVERIFY(garble(folder("garbled") + "/me.m4a"));
        QVERIFY(!writeToneTrack(folder("garbled"), "them", 2, 660, false).isEmpty());
        QDir().mkpath(folder("silent"));
    }

    void loading_data()
    {
        QTest::addColumn<QString>("capture");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("ready");
        // The longer track sets the duration: 75 s, not 60 s and not the sum.
        QTest::newRow("me 60 s and them 75 s") << "both" << QStringList{"me.m4a", "them.m4a"} << 75.0 << true;
        QTest::newRow("only them") << "them-only" << QStringList{"them.m4a"} << 3.0 << true;
        QTest::newRow(".m4a before .caf") << "packed-and-raw" << QStringList{"me.m4a"} << 2.0 << true;
        QTest::newRow("a track that does not decode counts for nothing")
            << "garbled" << QStringList{"me.m4a", "them.caf"} << 2.0 << true;
        QTest::newRow("no track files") << "silent" << QStringList{} << 0.0 << false;
    }
    void loading()
    {
        QFETCH(QString, capture);
        QFETCH(QStringList, files);
        QFETCH(double, duration);
        QFETCH(bool, ready);
        QStringList expected;
        for (const QString &f : files)
            expected << folder(capture) + "/" + f;
        QCOMPARE(Playback::audioFiles(folder(capture)), expected);

        Playback playback(&server);
        playback.load(folder(capture));
        // The id is the last part of the folder's path, and it is known as soon as load() returns,
        // before any probe has ended.
        QCOMPARE(playback.captureID(), std::optional<QString>(capture));
        // A folder without tracks never becomes ready, so there is nothing to wait for; emptying
        // the pool shows that no late answer changes that.
        if (ready)
            waitReady(playback);
        else
            QVERIFY(probesTakenIn());
        QCOMPARE(playback.isReady(), ready);
        QVERIFY2(std::abs(playback.duration() - duration) < 0.1, qPrintable(QString::number(playback.duration())));
    }

    void seeking_data()
    {
        QTest::addColumn<QString>("capture");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("expected");  // negative: 0.1 s before the end
        QTest::newRow("before the start") << "both" << -5.0 << 0.0;
        // A seek stops 0.1 s before the end, so on the 75 s timeline 1000 lands at about 74.9.
        QTest::newRow("past the end") << "both" << 1000.0 << -1.0;
        QTest::newRow("not a number") << "both" << std::nan("") << 0.0;
        QTest::newRow("inside") << "both" << 30.0 << 30.0;
        // The track is 0.05 s long, so 0.1 s before its end would be -0.05. The lower bound wins
        // and the position is 0.
        QTest::newRow("a timeline shorter than 0.1 s") << "tiny" << 0.03 << 0.0;
    }
    void seeking()
    {
        QFETCH(QString, capture);
        QFETCH(double, to);
        QFETCH(double, expected);
        Playback playback(&server);
        playback.load(folder(capture));
        waitReady(playback);
        playback.seek(to);
        QCOMPARE(playback.currentTime(), expected < 0 ? playback.duration() - 0.1 : expected);
        QVERIFY(!playback.isPlaying());
    }

    void loadingTheLoadedCaptureAgain()
    {
        GatedProber gated;
        Playback playback(&server, gated.prober());
        playback.load(folder("short"));
        waitReady(playback);
        // Its track has not changed since the first load, so this must not start another probe.
        playback.load(folder("short"));
        playback.load(folder("silent"));
        playback.load(folder("silent"));
        QVERIFY(probesTakenIn());
        QCOMPARE(gated.probes->load(), 1);  // the capture without audio is never probed
        QCOMPARE(playback.captureID(), std::optional<QString>("silent"));
        QVERIFY(!playback.isReady());
    }

    void aTrackThatGrewIsLoadedAgain()
    {
        const QString live = folder("live");
        // A folder of its own, because the test writes the track a second time with another
        // length.
        QVERIFY(!writeToneTrack(live, "me", 1, 440, false).isEmpty());
        Playback playback(&server);
        playback.load(live);
        waitReady(playback);
        QVERIFY(std::abs(playback.duration() - 1) < 0.05);
        // The recording went on: the loaded, paused capture takes the new length.
        QVERIFY(!writeToneTrack(live, "me", 3, 440, false).isEmpty());
        playback.load(live);
        // The wait is for the length and not for isReady(), which could still be true from the
        // first load.
        QTRY_VERIFY(std::abs(playback.duration() - 3) < 0.05);
        QVERIFY(playback.isReady());
    }

    void aNewerLoadWinsOverAnOlderOne()
    {
        GatedProber gated;
        *gated.held = folder("both");
        // The probe for "both" stays at the gate, so the later load is answered first. This needs
        // a second thread in the worker pool, as the held probe takes up one.
        Playback playback(&server, gated.prober());
        playback.load(folder("both"));
        playback.load(folder("them-only"));
        waitReady(playback);
        // Without this release the wait on the next line would run into its limit, with the old
        // probe still blocked.
        gated.gate->release();
        QVERIFY(probesTakenIn());  // the late answer is delivered and dropped
        // Both probes ran to their end, so the older answer did arrive. The checks below then show
        // that it changed neither the capture nor its 3 s length.
        QCOMPARE(gated.finished->load(), 2);
        QCOMPARE(playback.captureID(), std::optional<QString>("them-only"));
        QVERIFY(std::abs(playback.duration() - 3) < 0.1);
    }

    void askedWhileLoadingIsDoneWhenReady()
    {
        GatedProber gated;
        *gated.held = folder("both");
        Playback playback(&server, gated.prober());
        playback.load(folder("both"));
        // Both the seek and the play are kept for later. Until the probe answers, the player shows
        // position 0 and not playing; once ready, it starts at 30 by itself.
        playback.seek(30);
        QCOMPARE(playback.currentTime(), 0.0);
        playback.play();
        QVERIFY(!playback.isPlaying());
        gated.gate->release();
        waitReady(playback);
        QCOMPARE(playback.isPlaying(), true);
        QVERIFY(playback.currentTime() >= 30);
        QVERIFY(playUntil(playback, [&] { return playback.currentTime() > 30.2; }));
        playback.pause();
        QVERIFY(!playback.isPlaying());
        QTRY_COMPARE(server.playbackStreams(), 0);  // closed off the main thread
    }

    void playToTheEndAndAgain()
    {
        Playback playback(&server);
        playback.play();  // nothing loaded: nothing happens
        playback.pause();
        QVERIFY(!playback.isPlaying());
        playback.load(folder("short"));
        waitReady(playback);
        // Half of the one-second track is left to play. Starting off zero also lets the second
        // play show whether it begins at 0 or at this point.
        playback.seek(0.5);
        playback.play();
        QVERIFY(playback.isPlaying());
        QVERIFY(playUntil(playback, [&] { return !playback.isPlaying(); }));
        // Reaching the end takes the position back to 0, unlike pause(), which keeps it.
        QCOMPARE(playback.currentTime(), 0.0);
        QTRY_COMPARE(server.playbackStreams(), 0);  // closed off the main thread
        // The next play starts from the beginning.
        playback.play();
        QVERIFY(playUntil(playback, [&] { return playback.currentTime() > 0; }));
        QVERIFY(playback.currentTime() < 0.5);
        playback.pause();
    }

    void speedHoldsAcrossCaptures()
    {
        Playback playback(&server);
        QSignalSpy speed(&playback, &Playback::speedChanged);
        playback.load(folder("short"));
        waitReady(playback);
        playback.play();
        QTRY_COMPARE(server.playbackStreams(), 1);
        // Taken as a base because the server has counted the streams of earlier tests too.
        const int opens = server.playbackOpens();
        playback.setSpeed(1.5f);  // applies at once: the stream starts over at the new speed
        QTRY_COMPARE(server.playbackOpens(), opens + 1);
        QVERIFY(playback.isPlaying());
        // Setting the speed it already has is no change, so the signal count stays at one.
        playback.setSpeed(1.5f);
        QCOMPARE(speed.count(), 1);
        // Loading another capture stops the sound and closes the stream, but the chosen speed
        // stays with the player.
        playback.load(folder("them-only"));
        QVERIFY(!playback.isPlaying());
        QCOMPARE(playback.speed(), 1.5f);
        QTRY_COMPARE(server.playbackStreams(), 0);
    }

    void aRepackedCaptureGoesOnWhereItWasPaused()
    {
        // Paused while the tracks are still the recording's .caf files; then
        // they are packed, and the next play loads the .m4a files.
        const QString capture = folder("repacked");
        // Tracks of 4 s and 3 s leave plenty to play after the pause near 1.7 s, so reaching the
        // end cannot take the position back to 0.
        QVERIFY(!writeToneTrack(capture, "me", 4, 440, false).isEmpty());
        QVERIFY(!writeToneTrack(capture, "them", 3, 660, false).isEmpty());
        Playback playback(&server);
        playback.load(capture);
        waitReady(playback);
        playback.seek(1.5);
        playback.play();
        QVERIFY(playUntil(playback, [&] { return playback.currentTime() > 1.7; }));
        playback.pause();
        const double pausedAt = playback.currentTime();
        AudioArchive::packAll(capture);
        QCOMPARE(Playback::audioFiles(capture), QStringList({capture + "/me.m4a", capture + "/them.m4a"}));

        playback.load(capture);  // the page shows it again
        // The load has just begun, so this play may have to wait for the new files. It must then
        // go on from the paused position and not from the start.
        playback.play();
        waitReady(playback);
        QVERIFY(playback.isPlaying());
        QVERIFY2(std::abs(playback.currentTime() - pausedAt) < 0.05,
                 qPrintable(QString("%1, paused at %2").arg(playback.currentTime()).arg(pausedAt)));
        QCOMPARE(Playback::audioFiles(capture).size(), 2);
        QVERIFY(playUntil(playback, [&] { return playback.currentTime() > pausedAt + 0.2; }));
        playback.pause();
    }

    // Play, seek and a change of speed each open a stream, so a refusal can meet the player in any
    // of the three.
    void aRefusedStreamIsShownAndLogged_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("play") << "play";
        QTest::newRow("seeking while playing") << "seek";
        QTest::newRow("a new speed while playing") << "speed";
    }
    void aRefusedStreamIsShownAndLogged()
    {
        QFETCH(QString, how);
        // A new home for each row, so the log searched below starts empty and exactly one matching
        // line can be asked for.
        TestSupport::TempHome home;
        Playback playback(&server);
        QSignalSpy failures(&playback, &Playback::failureChanged);
        playback.load(folder("short"));
        waitReady(playback);
        if (how != "play") {
            playback.play();
            // The first stream has to be open before the server starts refusing. Otherwise the
            // refusal would hit this play and not the seek or the new speed.
            QTRY_VERIFY(!playback.isStarting());
        }
        server.failPlaybackOpens(true);
        if (how == "play")
            playback.play();
        else if (how == "seek")
            playback.seek(0.5);
        else
            playback.setSpeed(playback.speed() == 1.0f ? 1.5f : 1.0f);
        // The stream opens off the main thread; playing ends when it is refused.
        QTRY_VERIFY(!playback.isStarting());
        // The server is shared, so refusing has to end here for the last part of this test and for
        // the tests after it.
        server.failPlaybackOpens(false);
        QVERIFY(!playback.isPlaying());
        QTRY_COMPARE(server.playbackStreams(), 0);  // closed off the main thread
        QCOMPARE(playback.failure(),
                 QString("Couldn't play the recording: the sound server refused it (Connection refused)."));
        QCOMPARE(failures.count(), 1);
        // The log is flushed before it is read, so that the error line has reached the file.
        AppLog::flush();
        QVERIFY2(home.logLines().filter("ERROR [playback] can't play short: the sound server refused the stream: "
                                        "Connection refused").size() == 1,
                 qPrintable(home.logTail()));

        // The next play that opens its stream clears the message.
        playback.play();
        // isPlaying() is true as soon as play() is called, while the stream is still opening. It
        // is asked again after the start, when a refusal would have turned it false.
        QVERIFY(playback.isPlaying());
        QTRY_VERIFY(!playback.isStarting());
        QVERIFY(playback.isPlaying());
        QVERIFY(playback.failure().isEmpty());
        playback.pause();
    }

    void theMixSumsBothTracks()
    {
        Playback playback(&server);
        playback.load(folder("both"));
        waitReady(playback);
        // Half a second before the shorter track ends, so a short stretch holds both tones and
        // what follows holds "them" alone.
        playback.seek(59.5);
        playback.play();
        QTRY_VERIFY(!playback.isStarting());
        // Until 60 s both tones sound together, louder than one alone.
        // What the decoder has not handed over yet plays as silence: on a
        // busy machine it may fall behind the clock for a while, and only
        // the samples it did hand over count.
        std::vector<float> heard;
        QElapsedTimer waited;
        waited.start();
        while (heard.size() < 24000 && waited.elapsed() < 30000) {
            // The decoder runs in real time while the server's clock moves by hand. Without this
            // pause the test could pull many chunks of silence before any sound is ready.
            TestSupport::letTimePass(15, "the decoder's thread decodes between two pulls of the sound server");
            const auto chunk = server.advance(0.05);
            QCOMPARE(chunk.size(), size_t(1));
            // Zeros are dropped as silence that was not decoded yet. The few true zero crossings
            // lost with them hardly change the loudness.
            for (float v : chunk.front())
                if (v != 0.0f)
                    heard.push_back(v);
        }
        playback.pause();
        QVERIFY(heard.size() >= 24000);
        // The first 4000 samples are taken as both tones and the last 4000 as one. Two equally
        // loud tones of different pitch have a level of about 1.41 times one alone, so a factor of
        // 1.2 leaves some margin.
        const double together = rms(std::vector<float>(heard.begin(), heard.begin() + 4000), 0, 4000);
        const double alone = rms(std::vector<float>(heard.end() - 4000, heard.end()), 0, 4000);
        QVERIFY2(together > alone * 1.2, qPrintable(QString("%1 vs %2").arg(together).arg(alone)));
        // The ratio alone could also hold for two nearly silent stretches, so the single tone must
        // have a real level of its own.
        QVERIFY(alone > 0.2);
    }
};

QTEST_MAIN(PlaybackTest)
#include "test_playback.moc"
