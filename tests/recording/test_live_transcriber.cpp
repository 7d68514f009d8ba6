/*
 * Checks how a live transcriber turns fed audio and analyzer results into timed text, and how it
 * recovers when the analyzer fails or goes quiet. Rig joins a LiveTranscriber to a fake engine and
 * a manual clock, so a test decides when audio arrives, when a result or an end is reported and
 * when time passes. Audio goes in through feed(), and text comes back through the callbacks that
 * Rig stores in its lists. Two measures run side by side: seconds of audio fed, which place
 * results in time, and clock seconds, which drive the watchdog, the retry pauses and the wait in
 * finish().
 */
#include "fake_speech.h"
#include "recording/live_transcriber.h"
#include "testsupport.h"

#include <QtTest>

namespace {

// One transcriber over a scripted engine and a hand-driven clock, recording
// what reaches its owner.
struct Rig
{
    // Members are built in this order and destroyed in reverse. The home, engine and clock
    // therefore exist before the transcriber that uses them and outlive it, which matters because
    // t holds a plain pointer to the clock.
    TestSupport::TempHome home;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    ManualClock clock;
    LiveTranscriber t;
    QList<TranscriptSegment> finals;
    QStringList volatiles;
    QStringList gaveUp;

    explicit Rig(Speaker speaker = Speaker::me) : t(speaker, engine, &clock)
    {
        // The callbacks capture this, so a Rig must stay at the address where it was built.
        t.onFinal = [this](const TranscriptSegment &s) { finals << s; };
        t.onVolatile = [this](const QString &text) { volatiles << text; };
        t.onGaveUp = [this](const QString &text) { gaveUp << text; };
    }

    // Returns an empty string on success. "not called" remains if the callback has not run by the
    // time t.start() returns, so a silent start cannot pass for a good one.
    QString start()
    {
        QString result = "not called";
        t.start("en-US", [&result](std::optional<AudioFormat> format, const QString &error) {
            result = format ? error : "no format: " + error;
        });
        return result;
    }

    // Feeds pieces of at most one second, so 120.5 becomes 120 whole pieces and one of 0.5. The
    // samples are always silence; loudness comes from the level argument alone. The clock does not
    // move here, so a test must advance it separately. The 1e-9 limit keeps a rounding remainder
    // from becoming an extra piece.
    void feed(double seconds, float level = 0)
    {
        for (; seconds > 1e-9; seconds -= 1.0)
            t.feed(silence(std::min(1.0, seconds)), level);
    }

    // A counter and not a flag, so that a completion reported twice would show.
    int finished = 0;  // finish() calls completed
    void finish() { t.finish([this] { ++finished; }); }

    // "LEVEL message" of each speech log line.
    QStringList speechLog() const
    {
        // The level is the third space-separated field of a line, and the 10 skipped characters
        // are the length of " [speech] ". Lines without that tag are left out.
        QStringList out;
        for (const QString &line : home.logLines()) {
            const int tag = line.indexOf(" [speech] ");
            if (tag > 0)
                out << line.section(' ', 2, 2) + ' ' + line.mid(tag + 10);
        }
        return out;
    }

    // Analyzers are numbered in the order they were created, and a replaced one keeps its index.
    // That lets a test send late results from analyzer 0 after analyzer 1 has taken over.
    FakeAnalyzer &analyzer(int i) { return *engine->analyzers.at(size_t(i)); }
};

} // namespace

// Every test builds its own Rig, so failure counts, logs and analyzers do not carry over between
// tests or data rows.
class LiveTranscriberTest : public QObject
{
    Q_OBJECT
private slots:
    // With open() called first, audio fed before start() is kept: 1.5 s at 16000 Hz gives 24000
    // queued frames. The analyzer hears the recording from its beginning, so a result at 0.5 stays
    // at 0.5.
    void openedInputKeepsEarlyAudioAndStartsAtZero()
    {
        Rig rig(Speaker::them);
        rig.t.open(AudioFormat{16000, 1});
        rig.feed(1.5);
        QCOMPARE(rig.start(), QString());
        QCOMPARE(rig.analyzer(0).queued(), 24000);
        rig.analyzer(0).result("  hello there \n", 0.5);
        QCOMPARE(rig.finals.size(), 1);
        QCOMPARE(rig.finals[0].speaker, Speaker::them);
        QCOMPARE(rig.finals[0].start, 0.5);
        QCOMPARE(rig.finals[0].text, QString("hello there"));
        QVERIFY(rig.speechLog().contains("INFO Them analyzer format=16000.0Hz/1 locale=en-US offset=0s"));
        QVERIFY(rig.speechLog().contains("INFO Them final: hello there"));
    }

    // Without open() the first 2.5 s are counted but not queued, and they become the offset of the
    // analyzer's times. A result at 0.25 lands at 2.5 + 0.25 = 2.75, and one with no time (NaN)
    // falls back to the offset itself. The log shows the offset in whole seconds.
    void withoutOpenEarlyAudioIsCountedAndOffsetsTimes()
    {
        Rig rig;
        rig.feed(2.5);
        QCOMPARE(rig.start(), QString());
        QCOMPARE(rig.analyzer(0).queued(), 0);
        rig.feed(0.5);
        QCOMPARE(rig.analyzer(0).queued(), 8000);
        rig.analyzer(0).result("late", 0.25);
        rig.analyzer(0).result("no time", qQNaN());
        QCOMPARE(rig.finals.size(), 2);
        QCOMPARE(rig.finals[0].start, 2.75);
        QCOMPARE(rig.finals[1].start, 2.5);
        QCOMPARE(rig.t.secondsFed(), 3.0);
        QVERIFY(rig.speechLog().contains("INFO Me analyzer format=16000.0Hz/1 locale=en-US offset=2s"));
    }

    // The format given to open() wins: start() still answers 48000 Hz although the engine reports
    // 16000 Hz, and the difference appears only as an error line.
    void differentAnalyzerFormatIsOnlyLogged()
    {
        Rig rig;
        rig.t.open(AudioFormat{48000, 1});
        std::optional<AudioFormat> returned;
        rig.t.start("en-US", [&returned](std::optional<AudioFormat> f, const QString &) { returned = f; });
        QCOMPARE(returned, std::optional<AudioFormat>(AudioFormat{48000, 1}));
        QVERIFY(rig.speechLog().contains("ERROR Me analyzer format changed on restart: 16000.0 Hz, 1 ch"));
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("hasFormat");
        QTest::addColumn<QString>("startError");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no locale") << "" << true << "" << "Speech recognition unavailable: no locale";
        QTest::newRow("no format") << "en-US" << false << "" << "Speech recognition unavailable: no audio format";
        QTest::newRow("analyzer") << "en-US" << true << "model broken" << "model broken";
    }
    void startFailures()
    {
        QFETCH(QString, locale);
        QFETCH(bool, hasFormat);
        QFETCH(QString, startError);
        QFETCH(QString, expected);
        Rig rig;
        if (!hasFormat)
            rig.engine->format.reset();
        rig.engine->script = {startError};
        rig.t.open(AudioFormat{16000, 1});
        QString error;
        bool gotFormat = true;
        rig.t.start(locale, [&](std::optional<AudioFormat> f, const QString &e) {
            gotFormat = f.has_value();
            error = e;
        });
        QCOMPARE(error, expected);
        QVERIFY(!gotFormat);
        // No watchdog after a failed start; the owner cancels, and feeding is
        // then only counted.
        rig.t.cancel();
        // Both amounts exceed what a running transcriber needs for a stall restart, 45 loud
        // seconds and a 10 s watchdog turn. A second analyzer here would mean the failed start had
        // left the watchdog running.
        rig.feed(60, 1.0);
        rig.clock.advance(100);
        QCOMPARE(rig.t.queuedFrames(), 0);
        QCOMPARE(rig.t.secondsFed(), 60.0);
        // At most one, because a start that fails over the locale or the format need not have
        // created an analyzer.
        QVERIFY(rig.engine->analyzers.size() <= 1);
        if (!startError.isEmpty())
            QVERIFY(rig.speechLog().contains("ERROR Me analyzer start failed: model broken"));
    }

    void resultsDriveVolatileAndFinal()
    {
        Rig rig;
        rig.start();
        FakeAnalyzer &a = rig.analyzer(0);
        // False as the third argument marks a partial result. Partials reach the owner trimmed,
        // and an empty one is passed on too, so that the text on show can be cleared.
        a.result(" go ", 1.0, false);
        a.result("", 1.0, false);
        a.result("go forward", 1.0, false);
        a.result("   ", 1.0, true);  // empty final: clears, no segment
        QCOMPARE(rig.volatiles, QStringList({"go", "", "go forward", ""}));
        QVERIFY(rig.finals.isEmpty());
        // The empty final also dropped the pending partial: a restart now
        // commits nothing.
        a.end();
        QVERIFY(rig.finals.isEmpty());
    }

    // Both limits are inclusive: a level of exactly 0.4 counts as loud, and exactly 45 loud
    // seconds are enough. The rows sit just on either side of each limit.
    void stallNeedsFortyFiveLoudSeconds_data()
    {
        QTest::addColumn<double>("loudSeconds");
        QTest::addColumn<float>("level");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("44.9 s at the threshold") << 44.9 << 0.4f << false;
        QTest::newRow("45 s at the threshold") << 45.0 << 0.4f << true;
        QTest::newRow("60 s just below it") << 60.0 << 0.3999f << false;
    }
    void stallNeedsFortyFiveLoudSeconds()
    {
        QFETCH(double, loudSeconds);
        QFETCH(float, level);
        QFETCH(bool, restarts);
        Rig rig;
        rig.start();
        rig.feed(loudSeconds, level);
        // The stall is noticed on the watchdog's 10 s turn, not while audio is being fed.
        rig.clock.advance(10);
        QCOMPARE(rig.engine->analyzers.size(), size_t(restarts ? 2 : 1));
        if (restarts) {
            QVERIFY(rig.speechLog().contains("INFO Me restarting analyzer (no words for 45s of speech), try 1"));
            // A stall restart is logged as a try but is not counted as a failure.
            QCOMPARE(rig.t.failuresInARow(), 0);
            QVERIFY(rig.analyzer(0).cancelled);
        }
    }

    // Even an empty partial proves the analyzer alive and sets the loud seconds back to zero. The
    // first check therefore sees 40 s and not 80, and 5 more reach the limit of 45.
    void resultResetsStallMeasure()
    {
        Rig rig;
        rig.start();
        rig.feed(40, 1.0);
        rig.analyzer(0).result("", 0, false);
        rig.feed(40, 1.0);
        rig.clock.advance(10);
        QCOMPARE(rig.engine->analyzers.size(), size_t(1));
        rig.feed(5, 1.0);
        rig.clock.advance(10);
        QCOMPARE(rig.engine->analyzers.size(), size_t(2));
    }

    void endOfResultsRestartsOnFreshInputWithOffset()
    {
        Rig rig;
        rig.start();
        rig.feed(120.5);
        rig.analyzer(0).result("half a sent", 118, false);
        rig.analyzer(0).end("decoder crashed");
        // The pending partial text became final before the new analyzer ran.
        QCOMPARE(rig.finals.size(), 1);
        QCOMPARE(rig.finals[0].text, QString("half a sent"));
        QCOMPARE(rig.finals[0].start, 118.0);
        QCOMPARE(rig.volatiles.last(), QString());
        QCOMPARE(rig.engine->analyzers.size(), size_t(2));
        QVERIFY(rig.analyzer(0).cancelled);
        QCOMPARE(rig.t.failuresInARow(), 1);

        // Stale results and end notices of the replaced analyzer change nothing.
        rig.analyzer(0).cancelled = false;
        rig.analyzer(0).result("stale", 1, true);
        rig.analyzer(0).end();
        QCOMPARE(rig.finals.size(), 1);
        QCOMPARE(rig.t.failuresInARow(), 1);
        QCOMPARE(rig.engine->analyzers.size(), size_t(2));

        // The new analyzer gets only audio fed after the restart, 16000 frames for this second.
        // Its times are shifted by the 120.5 s already fed, so 3.0 becomes 123.5. The result also
        // sets the failure count back to 0.
        rig.feed(1);
        QCOMPARE(rig.analyzer(1).queued(), 16000);
        rig.analyzer(1).result("new words", 3.0);
        QCOMPARE(rig.finals.last().start, 123.5);
        QCOMPARE(rig.t.failuresInARow(), 0);

        const QStringList log = rig.speechLog();
        QVERIFY(log.contains("ERROR Me results ended: decoder crashed"));
        QVERIFY(log.contains("INFO Me restarting analyzer (results ended: decoder crashed), try 1"));
        QVERIFY(log.contains("INFO Me analyzer format=16000.0Hz/1 locale=en-US offset=120s"));
    }

    void fiveFailedLaunchesBackOffThenGiveUp()
    {
        Rig rig;
        rig.start();
        rig.engine->script = {"e1", "e2", "e3", "e4", "e5"};
        rig.clock.requested.clear();
        // The first retry follows the end at once, and e1 to e4 are each followed by a pause one
        // second longer than the last. After e5 no further try is planned, which leaves six
        // analyzers: the original and five failed ones.
        rig.analyzer(0).end();
        for (int i = 0; i < 4; ++i)
            rig.clock.advance(i + 1);
        QCOMPARE(rig.engine->analyzers.size(), size_t(6));
        QCOMPARE(rig.gaveUp, QStringList{LiveTranscriber::kGaveUpMessage});
        // Pauses of 1 to 4 s between tries (the watchdog's 10 s beside them).
        QList<double> pauses = rig.clock.requested;
        pauses.removeAll(10.0);
        QCOMPARE(pauses, QList<double>({1, 2, 3, 4}));
        const QStringList log = rig.speechLog();
        for (int i = 1; i <= 5; ++i) {
            QVERIFY(log.contains(QString("INFO Me restarting analyzer (results ended), try %1").arg(i)));
            QVERIFY(log.contains(QString("ERROR Me restart failed: e%1").arg(i)));
        }
        QVERIFY(log.contains("ERROR Me gave up after 5 failed restarts"));

        // Given up: audio is counted but no longer buffered, and the watchdog
        // restarts nothing.
        rig.feed(120, 1.0);
        rig.clock.advance(120);
        QCOMPARE(rig.t.queuedFrames(), 0);
        QCOMPARE(rig.engine->analyzers.size(), size_t(6));
        QCOMPARE(rig.gaveUp.size(), 1);
        // finish() still completes after giving up, with its usual two seconds.
        rig.finish();
        rig.clock.advance(2);
        QCOMPARE(rig.finished, 1);
    }

    // Here the relaunches succeed, but only a result clears the count, so ends without words add
    // up. Four ends make 4, the stall adds an analyzer but no failure, the fifth end makes 5 and
    // still relaunches, and the sixth gives up with seven analyzers created.
    void repeatedEndsGiveUpAtTheSixthAndStallsDoNotCount()
    {
        Rig rig;
        rig.start();
        for (int i = 0; i < 4; ++i)
            rig.engine->last().end();
        QCOMPARE(rig.t.failuresInARow(), 4);
        // A cured stall leaves the count alone.
        rig.feed(45, 1.0);
        rig.clock.advance(10);
        QCOMPARE(rig.engine->analyzers.size(), size_t(6));
        QCOMPARE(rig.t.failuresInARow(), 4);
        rig.engine->last().end();
        QCOMPARE(rig.t.failuresInARow(), 5);
        QVERIFY(rig.gaveUp.isEmpty());
        rig.engine->last().end();
        QCOMPARE(rig.gaveUp.size(), 1);
        QCOMPARE(rig.engine->analyzers.size(), size_t(7));
    }

    // Audio fed during the pause is not queued but still moves the offset, so the third analyzer's
    // time 0 is 30.0 in the recording.
    void restartDropsAudioNobodyReads()
    {
        Rig rig;
        rig.start();
        rig.engine->script = {"fail"};
        rig.analyzer(0).end();
        // Pausing before the second try: nothing is kept for anyone.
        rig.feed(30, 1.0);
        QCOMPARE(rig.t.queuedFrames(), 0);
        QCOMPARE(rig.analyzer(0).queued(), 0);
        QCOMPARE(rig.analyzer(1).queued(), 0);
        rig.clock.advance(1);
        rig.feed(1);
        QCOMPARE(rig.analyzer(2).queued(), 16000);
        rig.analyzer(2).result("x", 0);
        QCOMPARE(rig.finals.last().start, 30.0);
    }

    void secondTroubleDuringRestartIsIgnored()
    {
        Rig rig;
        rig.start();
        // Holds a launch open until the test calls started(), which makes the moment between
        // creating an analyzer and its answer testable.
        rig.engine->holdStarts = true;
        rig.feed(50, 1.0);
        rig.analyzer(0).end();  // restart under way, launch in flight
        QCOMPARE(rig.engine->analyzers.size(), size_t(2));
        rig.clock.advance(10);  // the stall check sees no analyzer
        rig.analyzer(0).end();
        QCOMPARE(rig.engine->analyzers.size(), size_t(2));
        // An empty string reports a successful launch. The count stays at 1, because a launch
        // alone does not clear it.
        rig.analyzer(1).started(QString());
        QCOMPARE(rig.t.failuresInARow(), 1);
    }

    void finishWaitsTwoSecondsForLastResults()
    {
        Rig rig;
        rig.t.open(AudioFormat{16000, 1});
        rig.start();
        rig.feed(3);
        // finish() ends the input and asks the analyzer to finalize, then keeps accepting results
        // for two seconds. The text at 1.9 s still counts, an early end does not shorten the wait,
        // and what comes after completion is dropped.
        rig.finish();
        QVERIFY(rig.analyzer(0).finalized);
        QVERIFY(rig.analyzer(0).input->isFinished());
        rig.clock.advance(1.9);
        rig.analyzer(0).result("last words", 2.0);
        rig.analyzer(0).end();  // no restart while finishing
        QCOMPARE(rig.finished, 0);
        rig.clock.advance(0.1);
        QCOMPARE(rig.finished, 1);
        QCOMPARE(rig.finals.size(), 1);
        QVERIFY(rig.analyzer(0).cancelled);
        QCOMPARE(rig.engine->analyzers.size(), size_t(1));
        rig.analyzer(0).cancelled = false;
        rig.analyzer(0).result("too late", 2.5);
        QCOMPARE(rig.finals.size(), 1);
        // Feeding after finish only counts.
        rig.feed(1);
        QCOMPARE(rig.t.secondsFed(), 4.0);
    }

    // The wait does not depend on an analyzer: the callback comes at two seconds and not before,
    // even if start() was never called.
    void finishWithoutAnalyzerStillTakesTwoSeconds()
    {
        Rig rig;
        rig.finish();
        rig.clock.advance(1.99);
        QCOMPARE(rig.finished, 0);
        rig.clock.advance(0.01);
        QCOMPARE(rig.finished, 1);
    }

    void finishDuringRestartPauseLaunchesNothing()
    {
        Rig rig;
        rig.start();
        rig.engine->script = {"fail"};
        rig.analyzer(0).end();
        QCOMPARE(rig.engine->analyzers.size(), size_t(2));
        // A retry is due one second after the failed launch. finish() must disarm it, or the next
        // advance would create a third analyzer.
        rig.finish();
        rig.clock.advance(1);
        QCOMPARE(rig.engine->analyzers.size(), size_t(2));
        QVERIFY(rig.gaveUp.isEmpty());
    }

    void finishDuringLaunchCancelsTheNewAnalyzer()
    {
        Rig rig;
        rig.start();
        rig.engine->holdStarts = true;
        rig.analyzer(0).end();
        rig.finish();
        // A launch answered too late must not be adopted. Its analyzer is cancelled and its input
        // closed, so nothing keeps queueing audio after finish().
        rig.analyzer(1).started(QString());  // the launch returns after finish()
        QVERIFY(rig.analyzer(1).cancelled);
        QVERIFY(rig.analyzer(1).input->isFinished());
        rig.feed(5, 1.0);
        QCOMPARE(rig.t.queuedFrames(), 0);
        rig.clock.advance(60);
        QCOMPARE(rig.engine->analyzers.size(), size_t(2));
    }

    // The same rule for cancel() during the very first start. The loud 60 s and the clock advance
    // would bring out a leftover watchdog or input queue.
    void cancelDuringStartLeavesNoAnalyzer()
    {
        Rig rig;
        rig.engine->holdStarts = true;
        rig.t.open(AudioFormat{16000, 1});
        rig.start();
        rig.t.cancel();
        rig.analyzer(0).started(QString());
        QVERIFY(rig.analyzer(0).cancelled);
        rig.feed(60, 1.0);
        rig.clock.advance(60);
        QCOMPARE(rig.engine->analyzers.size(), size_t(1));
        QCOMPARE(rig.t.queuedFrames(), 0);
    }
};

// No window or font is used, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(LiveTranscriberTest)
#include "test_live_transcriber.moc"
