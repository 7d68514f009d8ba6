/*
 * Qt tests that drive a microphone source and a system audio source against an in-memory sound
 * server, so devices, stream events and refused opens can be staged at will. A typical test makes
 * a temporary home, then the server with the laptop devices, then the source under test, and calls
 * start on it. It then changes devices or sends events and compares open streams, open counts,
 * listener counts and log lines with what it expects. Restarts and closing happen after the
 * triggering call returns, so those results are awaited with the QTRY macros, while absences are
 * checked by letting a fixed time pass. Timing tests shorten the waits first and allow 5 ms of
 * slack on the lower bounds.
 */
#include "audio_test_helpers.h"
#include "testsupport.h"
#include "time_passing.h"

#include "library/app_log.h"
#include "library/settings.h"
#include "memory_sound_server.h"
#include "speech/capture_error.h"
#include "speech/sound_work.h"
#include "recording/mic_source.h"
#include "recording/system_audio_source.h"

#include <QtTest>

#include <QScopeGuard>
#include <QSemaphore>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using Clock = MemorySoundServer::Clock;

namespace {

// Two inputs and one output, as a laptop with a headset would have.
void laptop(MemorySoundServer &server)
{
    // The leading numbers reappear in the log as "input device=1" or "input device=2". The two
    // inputs differ in rate and channels, so a wrong choice also shows in the logged engine
    // format.
    server.setSources({{0, "speakers.monitor", "Monitor of Speakers", true, {48000, 2}},
                       {1, "builtin", "Built-in Microphone", false, {48000, 2}},
                       {2, "headset", "USB Headset", false, {16000, 1}},
                       {3, "headphones.monitor", "Monitor of Headphones", true, {44100, 2}}});
    // The last string ties an output to the monitor source that carries its sound: with "speakers"
    // as the default, system audio is expected to open "speakers.monitor".
    server.setSinks({{0, "speakers", "Speakers", "speakers.monitor"}, {1, "headphones", "Headphones", "headphones.monitor"}});
    server.setDefaultSource(QString("builtin"));
    server.setDefaultSink(QString("speakers"));
}

// Returns the log lines that contain the text; callers compare the size, so a line logged twice
// fails as surely as a missing one.
QStringList logWith(const TestSupport::TempHome &home, const QString &text)
{
    // Flushed before reading, as a line still waiting to be written would look like one never
    // logged.
    AppLog::flush();
    return home.logLines().filter(text);
}

// Milliseconds between consecutive opens.
std::vector<qint64> gaps(const std::vector<Clock::time_point> &times)
{
    // Gap i lies between times i and i + 1, so six opens give five gaps; none or one gives an
    // empty list. The cast drops fractions: 40.9 ms counts as 40.
    std::vector<qint64> list;
    for (size_t i = 1; i < times.size(); ++i)
        list.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count());
    return list;
}

// Joins the gaps for a failure message, so a broken timing check shows the whole series and not
// just the offending gap.
QString describe(const std::vector<qint64> &list)
{
    QStringList parts;
    for (qint64 value : list)
        parts << QString::number(value);
    return parts.join(", ");
}

} // namespace

// Qt runs the private slots as tests and calls the matching _data slot first for its rows. Within
// a test the home, the server and the source are declared in that order, so they are destroyed in
// reverse and the source goes while its server still exists.
class TestCaptureSources : public QObject
{
    Q_OBJECT

private slots:
    void errorTexts_data()
    {
        // The number is an index into the errors array in errorTexts, so the rows and that array
        // must keep the same order.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("mic") << 0 << "Couldn't start the microphone: no input device";
        QTest::newRow("system") << 1 << "System audio unavailable: no output device";
        QTest::newRow("speech") << 2 << "Speech recognition unavailable: no model";
        QTest::newRow("denied") << 3 << "Corvalint Bar needs the microphone. Allow it in Settings → Privacy.";
    }
    void errorTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        const CaptureError errors[] = {CaptureError::micUnavailable("no input device"),
                                       CaptureError::systemAudio("no output device"), CaptureError::speech("no model"),
                                       CaptureError::micDenied()};
        QCOMPARE(errors[kind].description(), text);
        // The "denied" text holds an arrow outside ASCII, so this also checks that what() delivers
        // UTF-8 and agrees with description().
        QCOMPARE(QString::fromUtf8(errors[kind].what()), text);
    }

    // The saved choice when it is present, else the default input.
    void micPicksTheDevice_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("logged");
        QTest::newRow("empty") << "" << "builtin" << "input device=1 selection=system default";
        QTest::newRow("saved and present") << "headset" << "headset" << "input device=2 selection=headset";
        // The fallback opens the default input, device 1, yet the log still names the saved
        // choice, which shows that a missing device was asked for.
        QTest::newRow("saved but unplugged") << "usb-gone" << "builtin" << "input device=1 selection=usb-gone";
    }
    void micPicksTheDevice()
    {
        QFETCH(QString, setting);
        QFETCH(QString, source);
        QFETCH(QString, logged);
        TestSupport::TempHome home;
        // Stored before start, because the device is chosen when the mic opens; a later change
        // waits for the next restart.
        Settings::shared().setValue("microphoneDeviceUID", setting);
        MemorySoundServer server;
        laptop(server);
        MicSource mic("capture-mic", server);
        std::atomic<int> received{0};
        // The consumer runs inside server.play in this test, which is why the count can be
        // compared right after the loop without waiting.
        mic.start([&](const AudioBuffer &) { ++received; });
        QCOMPARE(server.liveStreams(), QStringList{source});
        QCOMPARE(logWith(home, " INFO [capture-mic] " + logged).size(), 1);
        QCOMPARE(logWith(home, "[capture-mic] start permission=3").size(), 1);

        // The expected format belongs to the device that should have opened, and it also shapes
        // the tones played below. Dividing 4096 by the rate gives the tone's length in seconds,
        // 0.256 at 16000 Hz, so a buffer holds 4096 frames at either rate.
        const AudioFormat native = source == "headset" ? AudioFormat{16000, 1} : AudioFormat{48000, 2};
        QCOMPARE(logWith(home, QString("engine running format=%1Hz/%2ch").arg(native.sampleRate).arg(native.channels)).size(), 1);
        for (int i = 0; i < 3; ++i)
            server.play(source, AudioTest::tone(native, 4096.0 / native.sampleRate));
        QCOMPARE(received.load(), 3);
        QCOMPARE(mic.buffers(), 3);
        // Three buffers arrived, but the line for the first must appear exactly once.
        QCOMPARE(logWith(home, QString("buffers=1 frames=4096 rate=%1").arg(native.sampleRate)).size(), 1);
        mic.stop();
        QTRY_VERIFY(server.liveStreams().isEmpty());  // closed on the sound work's threads
        QCOMPARE(logWith(home, "[capture-mic] stop buffers=3").size(), 1);
    }

    void micStartFailures_data()
    {
        QTest::addColumn<bool>("noInputs");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("logged");
        // An empty last column means that no log line is checked for this row.
        QTest::newRow("no input device") << true << "Couldn't start the microphone: no input device" << "";
        QTest::newRow("stream refused") << false << "Couldn't start the microphone: Access denied"
                                        << " ERROR [capture-mic] engine start failed: Access denied";
    }
    void micStartFailures()
    {
        QFETCH(bool, noInputs);
        QFETCH(QString, description);
        QFETCH(QString, logged);
        TestSupport::TempHome home;
        MemorySoundServer server;
        laptop(server);
        if (noInputs) {
            // A monitor stays in the list on purpose: it must not be taken for a microphone when
            // no real input is left.
            server.setSources({{0, "speakers.monitor", "Monitor", true, {48000, 2}}});
            server.setDefaultSource(std::nullopt);
        } else {
            // Fails the next open alone. The mic's error is expected to carry the server's own
            // message, "Access denied".
            server.failOpens(1, {CaptureFailure::Stage::Connect, 1, "Access denied"});
        }
        MicSource mic("capture-mic", server);
        try {
            mic.start([](const AudioBuffer &) {});
            QFAIL("start should fail");
        } catch (const CaptureError &error) {
            QCOMPARE(error.kind(), CaptureError::Kind::MicUnavailable);
            QCOMPARE(error.description(), description);
        }
        QCOMPARE(server.listenerCount(), 0);  // no change observer after a failed start
        QTRY_VERIFY(server.liveStreams().isEmpty());  // closed on the sound work's threads
        if (!logged.isEmpty())
            QCOMPARE(logWith(home, logged).size(), 1);
    }

    // A moved stream restarts the mic, which reads the setting afresh; a
    // burst of notices restarts it once.
    void micRestartsAfterConfigurationChange()
    {
        TestSupport::TempHome home;
        MemorySoundServer server;
        laptop(server);
        MicSource mic("capture-mic", server);
        mic.start([](const AudioBuffer &) {});
        QCOMPARE(server.openAttempts(), 1);

        Settings::shared().setValue("microphoneDeviceUID", "headset");  // takes effect at the next restart
        // Still the old device: storing the setting must not reopen a running mic by itself.
        QCOMPARE(server.liveStreams(), QStringList{"builtin"});
        // Both events are sent before the event loop runs again, so they must fold into one
        // restart.
        server.sendStreamEvent("builtin", StreamEvent::Moved);
        server.sendStreamEvent("builtin", StreamEvent::Suspended);
        QTRY_COMPARE(server.liveStreams(), QStringList{"headset"});
        QCoreApplication::sendPostedEvents();  // a second restart would have been posted with the first
        // Two opens in all: the start and a single restart.
        QCOMPARE(server.openAttempts(), 2);
        QCOMPARE(logWith(home, " INFO [capture-mic] audio configuration changed; restarting mic").size(), 1);

        // Cleared so that the system default decides again; a saved "headset" would hide whether
        // the default was read.
        Settings::shared().setValue("microphoneDeviceUID", "");
        server.setDefaultSource(QString("headset"));  // default change: another restart, on the default
        // The headset was already open, so the stream list alone could not show this restart; the
        // third open does.
        QTRY_COMPARE(server.openAttempts(), 3);
        QTRY_COMPARE(server.liveStreams(), QStringList{"headset"});
    }

    // Failed restarts are tried again after 1, 2, 3 and 4 units, five in all;
    // a success ends the series.
    void micRestartRetries_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("expectedOpens");
        QTest::addColumn<bool>("runningAtEnd");
        // -1 makes opens fail until told otherwise. One successful start plus five failed restarts
        // gives 6 opens.
        QTest::newRow("every restart fails") << -1 << 6 << false;
        // One start, two failed restarts and the third that works give 4 opens, and the mic must
        // be running afterwards.
        QTest::newRow("third restart works") << 2 << 4 << true;
    }
    void micRestartRetries()
    {
        QFETCH(int, failures);
        QFETCH(int, expectedOpens);
        QFETCH(bool, runningAtEnd);
        TestSupport::TempHome home;
        MemorySoundServer server;
        laptop(server);
        MicSource mic("capture-mic", server);
        mic.setRetryUnit(40ms);
        mic.start([](const AudioBuffer &) {});
        // Set after start, so the first open succeeds and the failures hit the restarts alone.
        server.failOpens(failures);
        server.sendStreamEvent("builtin", StreamEvent::Failed);
        QTRY_COMPARE_WITH_TIMEOUT(server.openAttempts(), expectedOpens, 3000);
        // With a 40 ms unit the longest wait is 4 units, 160 ms, and even a fifth would be 200 ms,
        // so 500 ms would reveal an extra attempt.
        TestSupport::absenceFor(500, "a further retry: longer than any would wait");
        QCOMPARE(server.openAttempts(), expectedOpens);
        QCOMPARE(mic.running(), runningAtEnd);

        const auto waits = gaps(server.openTimes());
        for (size_t i = 2; i < waits.size(); ++i)  // waits[1] follows attempt 1, and so on
            QVERIFY2(waits[i] >= qint64(40 * (i - 1)) - 5, qPrintable(describe(waits)));
        if (failures < 0) {
            // The count covers all attempts, while the next check pins the number and the reason
            // of the last one.
            QCOMPARE(logWith(home, " ERROR [capture-mic] restart failed (attempt ").size(), 5);
            QCOMPARE(logWith(home, "restart failed (attempt 5): Couldn't start the microphone: Connection refused").size(), 1);
        }
    }

    void micStopEndsRestarts()
    {
        TestSupport::TempHome home;
        MemorySoundServer server;
        laptop(server);
        MicSource mic("capture-mic", server);
        mic.setRetryUnit(30ms);
        mic.start([](const AudioBuffer &) {});
        server.failOpens(-1);
        server.sendStreamEvent("builtin", StreamEvent::Failed);
        // The second open is the first restart, so the stop below lands inside a series of
        // retries.
        QTRY_VERIFY(server.openAttempts() >= 2);
        mic.stop();
        SoundWork::pool().waitForDone();  // a reopen under way when it stopped ends unused
        // Counted after the pool is idle, since a reopen already under way at the stop may still
        // add to the total.
        const int attempts = server.openAttempts();
        // This would restart a running mic, so it also shows that the stop ended the watch on
        // device changes. The 300 ms that follow outlast the longest retry wait, 4 x 30 = 120 ms.
        server.setDefaultSource(QString("headset"));
        TestSupport::absenceFor(300, "a restart after the stop");
        QCOMPARE(server.openAttempts(), attempts);
        QTRY_VERIFY(server.liveStreams().isEmpty());  // closed on the sound work's threads
        QCOMPARE(server.listenerCount(), 0);
    }

    // A change during a series of retries starts a new series; when that one
    // succeeds, the older series' pending retry must not reopen the mic.
    void micRestartSeriesEndsAtANewerSuccess()
    {
        TestSupport::TempHome home;
        MemorySoundServer server;
        laptop(server);
        MicSource mic("capture-mic", server);
        // Long enough for the newer series to open the headset before the older series' first
        // retry falls due.
        mic.setRetryUnit(150ms);
        mic.start([](const AudioBuffer &) {});
        // One failure: attempt 1 of the older series uses it up, so the newer series succeeds at
        // once.
        server.failOpens(1);
        server.sendStreamEvent("builtin", StreamEvent::Failed);
        QTRY_COMPARE(server.openAttempts(), 2);  // attempt 1 failed; attempt 2 waits 150 ms
        server.setDefaultSource(QString("headset"));
        QTRY_COMPARE(server.liveStreams(), QStringList{"headset"});
        TestSupport::absenceFor(400, "the older series' pending retry reopening the mic");
        // The start, the failed restart and the newer success make three; a fourth would be the
        // older series' retry, due 150 ms after its failure and so well within the 400 ms.
        QCOMPARE(server.openAttempts(), 3);
        QTRY_COMPARE(server.liveStreams(), QStringList{"headset"});
        QVERIFY(logWith(home, "restart failed (attempt 2)").isEmpty());
    }

    // The stream opened must be the monitor of the default output, not the default input, while
    // the log names the output itself.
    void systemAudioRecordsTheDefaultOutput()
    {
        TestSupport::TempHome home;
        MemorySoundServer server;
        laptop(server);
        SystemAudioSource source(server);
        std::atomic<int> received{0};
        source.start([&](const AudioBuffer &) { ++received; });
        QCOMPARE(server.liveStreams(), QStringList{"speakers.monitor"});
        QCOMPARE(server.streamNames(), QStringList{"Corvalint Bar System Audio"});
        QCOMPARE(server.play("speakers.monitor", AudioTest::tone({48000, 2}, 0.1)), 1);
        QCOMPARE(received.load(), 1);
        QCOMPARE(logWith(home, " INFO [system] tap start status=0 output=speakers").size(), 1);
        source.stop();
        QTRY_VERIFY(server.liveStreams().isEmpty());  // closed on the sound work's threads
        QTRY_COMPARE(server.listenerCount(), 0);
    }

    // A stop's press never waits for a buffer being handed on (the consumer
    // writes it to disk meanwhile): it returns at once, and the source tells
    // once it hands on nothing more.
    void stopReturnsWhileABufferIsHandedOn_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("microphone") << "builtin";
        QTest::newRow("system audio") << "speakers.monitor";
    }

    // A second thread plays a tone and is held inside the consumer while the test's thread calls
    // stop. The semaphore "entered" reports that the buffer is being handed on, and "leave" lets
    // it go.
    void stopReturnsWhileABufferIsHandedOn()
    {
        QFETCH(QString, source);
        TestSupport::TempHome home;
        MemorySoundServer server;
        laptop(server);
        QSemaphore entered, leave;
        std::atomic<int> calls{0};
        std::atomic<bool> inside{false};
        auto consumer = [&](const AudioBuffer &) {
            ++calls;
            inside = true;
            entered.release();
            // The limit keeps a stop that waits from hanging the test: such a stop would block
            // before leave.release() is reached, the 5 seconds would run out, and "inside" would
            // be false when the stop returned, failing the check below.
            leave.tryAcquire(1, 5000);  // a stop that waits for the buffer returns only after this
            inside = false;
        };
        // Both sources are built, but the row decides which one is started, and the same one is
        // stopped.
        MicSource mic("capture-mic", server);
        SystemAudioSource system(server);
        const bool isMic = source == "builtin";
        if (isMic)
            mic.start(consumer);
        else
            system.start(consumer);
        const AudioBuffer tone = AudioTest::tone({48000, 2}, 4096.0 / 48000);
        std::thread feeder([&] { server.play(source, tone); });
        // A failed check below still lets the buffer go and waits for it.
        const auto joined = qScopeGuard([&] {
            // A failed QVERIFY returns from the function, and destroying a thread that is still
            // joinable would end the program. The guard is declared after the sources, the
            // semaphores and the thread, so it joins before they are destroyed. On the normal path
            // this second release goes unused.
            leave.release();
            feeder.join();
        });
        QVERIFY(entered.tryAcquire(1, 5000));

        bool told = false;
        if (isMic)
            mic.stop([&] { told = true; });
        else
            system.stop([&] { told = true; });
        QVERIFY2(inside, "the stop waited for the buffer");
        // The consumer still holds the buffer, so a report now would be too early: the callback
        // promises that nothing more is handed on.
        QVERIFY(!told);
        leave.release();
        QTRY_VERIFY(told);
        // Played after the report, so this tone must not reach the consumer; the count stays at
        // the one buffer held earlier.
        server.play(source, tone);
        QCOMPARE(calls.load(), 1);
        QTRY_VERIFY(server.liveStreams().isEmpty());
    }

    void systemAudioStartFailures_data()
    {
        // Selects the obstacle: 0 passes no consumer, 1 removes the default output, and 2 to 4
        // refuse the open at different stages.
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("description");
        QTest::newRow("no consumer") << 0 << "System audio unavailable: no consumer";
        QTest::newRow("no output device") << 1 << "System audio unavailable: no output device";
        // For a refused open the stage picks the wording and the code is appended: Format with 5
        // gives "format 5", Create with 3 gives "tap 3". The server's message is left out, unlike
        // in the microphone's errors.
        QTest::newRow("format") << 2 << "System audio unavailable: format 5";
        QTest::newRow("stream") << 3 << "System audio unavailable: tap 3";
        QTest::newRow("refused") << 4 << "System audio unavailable: permission denied or device busy (1)";
    }
    void systemAudioStartFailures()
    {
        QFETCH(int, setup);
        QFETCH(QString, description);
        TestSupport::TempHome home;
        MemorySoundServer server;
        laptop(server);
        if (setup == 1)
            server.setDefaultSink(std::nullopt);
        if (setup == 2)
            server.failOpens(1, {CaptureFailure::Stage::Format, 5, "No such entity"});
        if (setup == 3)
            server.failOpens(1, {CaptureFailure::Stage::Create, 3, "Invalid argument"});
        if (setup == 4)
            server.failOpens(1, {CaptureFailure::Stage::Connect, 1, "Access denied"});
        SystemAudioSource source(server);
        try {
            if (setup == 0)
                source.start(nullptr);
            else
                source.start([](const AudioBuffer &) {});
            QFAIL("start should fail");
        } catch (const CaptureError &error) {
            QCOMPARE(error.kind(), CaptureError::Kind::SystemAudio);
            QCOMPARE(error.description(), description);
        }
        // A failed first start leaves the source not running, whereas failed rebuilds leave it
        // running without a tap, as systemAudioRetriesFailedRebuilds checks.
        QVERIFY(!source.running());
        QVERIFY(!source.hasTap());
        QTRY_VERIFY(server.liveStreams().isEmpty());  // closed on the sound work's threads
        QCOMPARE(server.listenerCount(), 0);
    }

    // Three output changes in quick succession: one rebuild, on the last output.
    void systemAudioRebuildsOnceAfterABurst()
    {
        TestSupport::TempHome home;
        MemorySoundServer server;
        laptop(server);
        SystemAudioSource source(server);
        // The first time is the wait between an output change and the rebuild, the second the unit
        // by which waits between failed rebuilds grow.
        source.setTiming(300ms, 50ms);
        source.start([](const AudioBuffer &) {});
        // Taken before the first change, so the rebuild can come no sooner than 300 ms after it,
        // less the 5 ms of slack.
        const auto changed = Clock::now();
        server.setDefaultSink(QString("headphones"));
        server.setDefaultSink(QString("speakers"));
        // The burst ends on an output other than the first one, so the final stream shows that the
        // rebuild read the latest default.
        server.setDefaultSink(QString("headphones"));
        QTRY_COMPARE(server.openAttempts(), 2);
        QVERIFY(server.openTimes().back() - changed >= 295ms);
        TestSupport::absenceFor(300, "a second rebuild after the burst");
        QCOMPARE(server.openAttempts(), 2);
        QTRY_COMPARE(server.liveStreams(), QStringList{"headphones.monitor"});  // the last output
        QCOMPARE(logWith(home, " INFO [system] output device changed; rebuilding tap (attempt 1)").size(), 1);
        QCOMPARE(logWith(home, "tap start status=0 output=headphones").size(), 1);
    }

    void systemAudioRetriesFailedRebuilds()
    {
        TestSupport::TempHome home;
        MemorySoundServer server;
        laptop(server);
        SystemAudioSource source(server);
        source.setTiming(60ms, 40ms);
        source.start([](const AudioBuffer &) {});
        server.failOpens(-1, {CaptureFailure::Stage::Connect, 9, "Device busy"});
        server.setDefaultSink(QString("headphones"));
        // One start plus five failed rebuilds. The planned waits are 60 + 40 + 80 + 120 + 160 =
        // 460 ms, far inside the limit of 3 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(server.openAttempts(), 6, 3000);
        TestSupport::absenceFor(500, "a rebuild after the last retry");
        QCOMPARE(server.openAttempts(), 6);
        QVERIFY(source.running());  // given up, silent, still running
        QVERIFY(!source.hasTap());
        const auto waits = gaps(server.openTimes());
        // The first gap runs from the start to the first rebuild, so it holds the 60 ms wait after
        // the change. The later ones grow by the retry unit: gap 1 must reach 35 ms and gap 4 must
        // reach 155 ms.
        QVERIFY2(waits[0] >= 55, qPrintable(describe(waits)));
        for (size_t i = 1; i < waits.size(); ++i)
            QVERIFY2(waits[i] >= qint64(40 * i) - 5, qPrintable(describe(waits)));
        QCOMPARE(logWith(home, " ERROR [system] rebuild failed: System audio unavailable: permission denied or device busy (9)").size(), 5);

        // A new change starts a new series, which can succeed.
        server.failOpens(0);
        server.setDefaultSink(QString("speakers"));
        // Checked through hasTap, because running() stayed true all through the failures and would
        // prove nothing.
        QTRY_VERIFY(source.hasTap());
        QCOMPARE(server.liveStreams(), QStringList{"speakers.monitor"});
    }

    void systemAudioStopCancelsPendingRebuild()
    {
        TestSupport::TempHome home;
        MemorySoundServer server;
        laptop(server);
        SystemAudioSource source(server);
        source.setTiming(100ms, 40ms);
        source.start([](const AudioBuffer &) {});
        server.setDefaultSink(QString("headphones"));
        // Stopped before the event loop runs again, so the rebuild due 100 ms after the change is
        // still pending.
        source.stop();
        // A change after the stop must not schedule a rebuild either; 300 ms outlasts the 100 ms
        // wait, and the one open counted is the start.
        server.setDefaultSink(QString("speakers"));
        TestSupport::absenceFor(300, "a rebuild after the stop");
        QCOMPARE(server.openAttempts(), 1);
        QTRY_VERIFY(server.liveStreams().isEmpty());  // closed on the sound work's threads
    }
};

// Runs the tests under a QCoreApplication, which gives the timers and posted events a loop without
// needing a display.
QTEST_GUILESS_MAIN(TestCaptureSources)
#include "test_capture_sources.moc"
