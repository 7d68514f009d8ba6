/*
 * Drives SetupChecks through its agent, microphone, system audio and speech checks with probes
 * that answer from plain fields, and checks the state and message each one ends with. Fakes holds
 * those fields and an in-memory sound server, and its probes() turns them into the SetupProbes
 * that a SetupChecks is built from. A test sets the fields, starts a check, then waits with the
 * QTRY macros, because outcomes can arrive later through the event loop. Settings::shared()
 * carries the remembered system audio answer and the chosen microphone between steps of one test.
 */
#include "audio_test_helpers.h"
#include "library/settings.h"
#include "memory_sound_server.h"
#include "testsupport.h"
#include "time_passing.h"
#include "ui/settings/setup_checks.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

using namespace TestSupport;

namespace {

using State = PermissionState;

// Probes that answer what the test says; nothing leaves the process.
struct Fakes
{
    MemorySoundServer server;
    std::optional<QString> claudePath = QString("/opt/claude");
    AgentResult claudeReply = AgentResult::success("ok");
    std::optional<QString> codexPath = QString("/opt/codex");
    bool codexSignedIn = true;
    // Atomic because probes can run on a worker thread while the test thread reads the count.
    std::atomic<int> signInChecks = 0;
    AgentResult codexReply = AgentResult::success("ok");
    bool speechPresent = true;
    QString speechError;
    QString speechMissing = "Speech recognition needs the pocketsphinx-en-us package: sudo apt install pocketsphinx-en-us";

    // The lambdas capture this and read the fields when called, so a test can change a field
    // between two checks on the same SetupChecks. It also means the Fakes object must stay in
    // place and outlive whatever still holds the probes, which is why tests declare it before the
    // SetupChecks.
    SetupProbes probes()
    {
        SetupProbes p;
        p.claudeLocate = [this] { return claudePath; };
        p.claudeRun = [this](const AgentRequest &request) {
            // Pins the exact prompt and model of the Claude check; the Codex probe below accepts
            // whatever request it gets.
            Q_ASSERT(request.systemPrompt == "Reply with exactly: ok" && request.model == "haiku");
            return claudeReply;
        };
        p.codexLocate = [this] { return codexPath; };
        p.codexSignedIn = [this] {
            ++signInChecks;
            return codexSignedIn;
        };
        p.codexRun = [this](const AgentRequest &) { return codexReply; };
        p.speechInstalled = [this] { return speechPresent; };
        p.speechMissing = [this] { return speechPresent ? QString() : speechMissing; };
        // Success reports full progress and returns an empty string. With speechError set, the
        // text is returned and progress is never called. The result depends on speechError alone,
        // not on speechPresent, so a test that wants both to agree has to set both.
        p.speechInstall = [this](const std::function<void(double)> &progress) {
            if (speechError.isEmpty())
                progress(1.0);
            return speechError;
        };
        p.sound = &server;
        return p;
    }

    void speakersAndMicrophone()
    {
        // One output and one input: the speakers' monitor is listed as a source as well, so a
        // check that wants a microphone has to tell it apart from usb-mic. The sink names its
        // monitor, which is the source the system audio test expects to be opened.
        server.setSources({{0, "speakers.monitor", "Monitor of Speakers", true, {48000, 2}},
                           {1, "usb-mic", "USB Microphone", false, {48000, 1}}});
        server.setSinks({{0, "speakers", "Speakers", "speakers.monitor"}});
        server.setDefaultSink(QString("speakers"));
        server.setDefaultSource(QString("usb-mic"));
    }
};

// Only working() without progress counts as unsettled. A state such as working(0.5) is unequal to
// it and would pass as settled, so this suits the agent checks but not a check that reports
// progress.
bool settled(SetupChecks &checks, State (SetupChecks::*field)() const)
{
    return (checks.*field)() != State::working();
}

} // namespace

class TestSetupChecks : public QObject
{
    Q_OBJECT
private slots:
    void stateEquality()
    {
        QCOMPARE(State::working(), State::working());
        QCOMPARE(State::working(0.5), State::working(0.5));
        // Progress is part of equality: zero progress is a known amount and differs from having
        // none, which shownProgress() reports as -1.
        QVERIFY(State::working(0.0) != State::working());
        QVERIFY(State::working(0.0) != State::working(1.0));
        QVERIFY(State::allowed() != State::denied());
        QCOMPARE(State::working().shownProgress(), -1.0);
    }

    void agentTests_data()
    {
        // The last column is how often the sign-in probe must have run: 0 for Claude and for a
        // missing Codex, 1 once a Codex path was found.
        QTest::addColumn<bool>("codex");
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("reply");  // empty: the run fails
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("signInChecks");

        QTest::newRow("claude OK") << false << true << true << "OK" << "allowed" << SetupChecks::claudeConnected << 0;
        // "Looks" contains "ok", and that is enough for the full connected message; the match
        // ignores case, as the "OK" row shows.
        QTest::newRow("claude 'ok' inside a word") << false << true << true << "Looks fine" << "allowed"
                                                   << SetupChecks::claudeConnected << 0;
        // A reply without "ok" still proves that the agent answered, so the state is allowed and
        // just the message differs.
        QTest::newRow("claude other reply") << false << true << true << "yes" << "allowed" << SetupChecks::connected << 0;
        QTest::newRow("claude missing") << false << false << true << "" << "denied" << "Claude Code isn't installed" << 0;
        QTest::newRow("codex ok") << true << true << true << "ok." << "allowed" << SetupChecks::codexConnected << 1;
        QTest::newRow("codex other reply") << true << true << true << "sure" << "allowed" << SetupChecks::connected << 1;
        // The canned run would succeed here, so the denial can only come from the missing path,
        // before sign-in is looked at.
        QTest::newRow("codex missing") << true << false << true << "ok" << "denied" << SetupChecks::codexMissing << 0;
        // The run would succeed here too; the denial comes from the sign-in probe, called once.
        QTest::newRow("codex signed out") << true << true << false << "ok" << "denied" << SetupChecks::codexSignedOut
                                          << 1;
        QTest::newRow("codex run fails") << true << true << true << "" << "denied" << "usage limit" << 1;
    }
    void agentTests()
    {
        QFETCH(bool, codex);
        QFETCH(bool, present);
        QFETCH(bool, signedIn);
        QFETCH(QString, reply);
        QFETCH(QString, state);
        QFETCH(QString, message);
        QFETCH(int, signInChecks);
        TempHome home;
        Fakes fakes;
        const std::optional<QString> path = present ? std::optional<QString>("/opt/agent") : std::nullopt;
        // The reply is tested first, so a missing agent with a non-empty reply still gets a
        // success result. An empty reply becomes "usage limit" when the agent is present and
        // notInstalled when it is not.
        const AgentResult result = !reply.isEmpty() ? AgentResult::success(reply)
                                   : present       ? AgentResult::fail(AgentFailure::failed("usage limit"))
                                                   : AgentResult::fail(AgentFailure::notInstalled());
        (codex ? fakes.codexPath : fakes.claudePath) = path;
        (codex ? fakes.codexReply : fakes.claudeReply) = result;
        fakes.codexSignedIn = signedIn;
        SetupChecks checks(fakes.probes());

        codex ? checks.testCodex() : checks.testClaude();
        const auto field = codex ? &SetupChecks::codex : &SetupChecks::claude;
        // The check may still be running when the call returns, so the final state is read only
        // after it has left working.
        QTRY_VERIFY(settled(checks, field));
        QCOMPARE((checks.*field)().name(), state);
        QCOMPARE(codex ? checks.codexMessage() : checks.claudeMessage(), message);
        QCOMPARE(codex ? checks.codexPath() : checks.claudePath(), path);
        QCOMPARE(fakes.signInChecks.load(), signInChecks);
    }

    // The older of two overlapping tests ends last; the newer one's outcome stays.
    void newestTestWins()
    {
        TempHome home;
        Fakes fakes;
        // Shared with the probe's worker, which may outlive this function
        // when a check below fails.
        struct Gate
        {
            // firstStarted tells the test that the first run is inside the probe; releaseFirst
            // holds that run there until the test lets it go.
            QSemaphore firstStarted, releaseFirst;
            std::atomic<int> calls = 0;
        };
        const auto gate = std::make_shared<Gate>();
        SetupProbes probes = fakes.probes();
        probes.claudeRun = [gate](const AgentRequest &) {
            // The incremented value is 1 for exactly one caller, so one run blocks and then times
            // out, while later runs succeed at once.
            if (++gate->calls == 1) {
                gate->firstStarted.release();
                gate->releaseFirst.acquire();
                return AgentResult::fail(AgentFailure::timedOut());
            }
            return AgentResult::success("ok");
        };
        SetupChecks checks(probes);
        checks.testClaude();
        // Without this wait the second test could reach the counter first, take the number 1 and
        // block, and the roles of old and new would be swapped.
        QVERIFY(gate->firstStarted.tryAcquire(1, 5000));
        checks.testClaude();
        QTRY_COMPARE(checks.claude(), State::allowed());
        gate->releaseFirst.release();
        // The old run must have finished before events are processed, or its late timeout might
        // not have been delivered yet and the final comparison would prove nothing.
        SetupChecks::waitForProbes(30000);
        QCOMPARE(gate->calls.load(), 2);
        QCoreApplication::processEvents();  // the old run's outcome arrives
        QCOMPARE(checks.claude(), State::allowed());
        QCOMPARE(checks.claudeMessage(), SetupChecks::claudeConnected);
    }

    void refreshReadsWithoutTrying()
    {
        TempHome home;
        Fakes fakes;
        fakes.speechPresent = false;
        SetupChecks checks(fakes.probes());
        QSignalSpy refreshed(&checks, &SetupChecks::refreshed);

        // No sound server: the microphone is denied; the speech model is not
        // "denied" while it is only absent; system audio stays unknown.
        fakes.server.setReachable(false);
        checks.refresh();
        QTRY_COMPARE(refreshed.size(), 1);
        QCOMPARE(checks.mic(), State::denied());
        QCOMPARE(checks.micMessage(), SetupChecks::noSoundServer);
        QCOMPARE(checks.speech(), State::unknown());
        QCOMPARE(checks.systemAudio(), State::unknown());
        QCOMPARE(checks.claudePath(), std::optional<QString>("/opt/claude"));
        QCOMPARE(checks.codexPath(), std::optional<QString>("/opt/codex"));
        // A refresh must not open a stream; it judges the microphone from what the server lists.
        QCOMPARE(fakes.server.openAttempts(), 0);

        fakes.server.setReachable(true);
        fakes.speakersAndMicrophone();
        fakes.speechPresent = true;
        fakes.codexPath.reset();
        // The refresh takes system audio from this stored answer, so it shows allowed without a
        // recording.
        Settings::shared().setValue("systemAudioAllowed", true);
        checks.refresh();
        QTRY_COMPARE(refreshed.size(), 2);
        // A source is present now, but only an actual open can show that it works, so the state is
        // unknown rather than allowed.
        QCOMPARE(checks.mic(), State::unknown());
        QCOMPARE(checks.speech(), State::allowed());
        QCOMPARE(checks.systemAudio(), State::allowed());
        QVERIFY(!checks.codexPath());
        QCOMPARE(fakes.server.openAttempts(), 0);
        QCOMPARE(checks.claude(), State::unknown());  // tests are not touched
    }

    void microphoneOpensTheChosenSource()
    {
        TempHome home;
        Fakes fakes;
        fakes.speakersAndMicrophone();
        SetupChecks checks(fakes.probes());

        // A press shows at once that it is being tried. The check may answer
        // before the press returns (its work already done by the time the
        // answer is awaited), so the states shown are followed as they come.
        QList<State> shown;
        connect(&checks, &SetupChecks::changed, this, [&] {
            // The changed signal carries no field, so repeats of the same microphone state are
            // dropped and the list holds just the transitions.
            if (shown.isEmpty() || !(shown.last() == checks.mic()))
                shown << checks.mic();
        });
        checks.requestMic();
        // No events are processed between the press and this line, so the working state must have
        // been announced during the call itself.
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first(), State::working());
        QTRY_COMPARE(checks.mic(), State::allowed());
        QCOMPARE(checks.micMessage(), QString());
        QCOMPARE(fakes.server.openAttempts(), 1);
        QCOMPARE(fakes.server.liveStreams(), QStringList());  // the check closes its stream

        // A denied row says what is wrong and what fixes it.
        fakes.server.failOpens(1);
        checks.requestMic();
        QTRY_COMPARE(checks.mic(), State::denied());
        QCOMPARE(checks.micMessage(), SetupChecks::micNotOpened);

        // A chosen device that is gone falls back to the default input.
        Settings::shared().setValue("microphoneDeviceUID", "gone");
        checks.requestMic();
        QTRY_COMPARE(checks.mic(), State::allowed());

        // The stored choice is still "gone", so with the default removed too there is nothing to
        // fall back on. The speakers' monitor is still listed but must not be taken as a
        // microphone.
        fakes.server.setDefaultSource(std::nullopt);
        checks.requestMic();
        QTRY_COMPARE(checks.mic(), State::denied());
        QCOMPARE(checks.micMessage(), SetupChecks::noMicrophone);
    }

    void systemAudioTest()
    {
        TempHome home;
        Fakes fakes;
        SetupChecks checks(fakes.probes());

        // No output to record: denied at once, nothing left open, nothing stored.
        checks.requestSystemAudio();
        QTRY_COMPARE(checks.systemAudio(), State::denied());
        QCOMPARE(checks.systemAudioMessage(), SetupChecks::noOutput);
        QCOMPARE(fakes.server.liveStreams(), QStringList());
        QVERIFY(!Settings::shared().contains("systemAudioAllowed"));

        // The first buffer is the answer, however late it comes.
        fakes.speakersAndMicrophone();
        checks.requestSystemAudio();
        QCOMPARE(checks.systemAudio(), State::working());
        // No buffer has been played yet, so the state must still be working after this pause.
        TestSupport::absenceFor(1500, "the check giving up before the first buffer comes");
        QCOMPARE(checks.systemAudio(), State::working());
        QTRY_COMPARE(fakes.server.liveStreams(), QStringList{"speakers.monitor"});
        QCOMPARE(fakes.server.play("speakers.monitor", AudioTest::tone({48000, 2}, 0.1)), 1);
        QTRY_COMPARE(checks.systemAudio(), State::allowed());
        QCOMPARE(checks.systemAudioMessage(), QString());
        QTRY_COMPARE(fakes.server.liveStreams(), QStringList());
        QCOMPARE(Settings::shared().flag("systemAudioAllowed"), true);

        // Silence for the whole test: denied, stored false, and a refresh keeps it.
        checks.requestSystemAudio();
        // The check runs to its own limit before it denies, so the wait has to be longer than that
        // limit; the extra five seconds allow for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(checks.systemAudio(), State::denied(), SetupChecks::systemAudioLimitMs + 5000);
        QCOMPARE(checks.systemAudioMessage(), SetupChecks::nothingFromOutput);
        // Compares the raw value, since a missing key would give an invalid QVariant, which
        // differs from a stored false.
        QCOMPARE(Settings::shared().value("systemAudioAllowed"), QVariant(false));
        QSignalSpy refreshed(&checks, &SetupChecks::refreshed);
        checks.refresh();
        QTRY_COMPARE(refreshed.size(), 1);
        QCOMPARE(checks.systemAudio(), State::denied());
    }

    void speechInstall()
    {
        TempHome home;
        Fakes fakes;
        SetupChecks checks(fakes.probes());
        QList<State> seen;
        connect(&checks, &SetupChecks::changed, this, [&] {
            if (seen.isEmpty() || seen.last() != checks.speech())
                seen << checks.speech();
        });
        checks.installSpeech();
        // Compared without waiting, so the whole install must finish inside the call. The order is
        // zero progress, the 1.0 reported by the probe, then the outcome.
        QCOMPARE(seen, (QList<State>{State::working(0.0), State::working(1.0), State::allowed()}));
        QCOMPARE(checks.speechMessage(), QString());

        // speechPresent is still true here, so the denial and its message come from the text the
        // install probe returned.
        fakes.speechError = "Install the package pocketsphinx-en-us.";
        checks.installSpeech();
        QCOMPARE(checks.speech(), State::denied());
        QCOMPARE(checks.speechMessage(), fakes.speechError);
    }

    // The speech row names what is missing as soon as a refresh has looked,
    // before any button is pressed; "Check again" looks once more and shows
    // the same words when it is still missing, none once it is there.
    void speechRowSaysWhatIsMissing_data()
    {
        QTest::addColumn<bool>("presentAtRefresh");
        QTest::addColumn<bool>("presentAtCheck");
        QTest::addColumn<QString>("refreshState");
        QTest::addColumn<bool>("refreshNamesIt");
        QTest::addColumn<QString>("checkState");
        QTest::addColumn<bool>("checkNamesIt");
        QTest::newRow("installed") << true << true << "allowed" << false << "allowed" << false;
        // The same absence reads as unknown after a refresh and as denied after a check, with the
        // same words both times.
        QTest::newRow("missing") << false << false << "unknown" << true << "denied" << true;
        QTest::newRow("installed meanwhile") << false << true << "unknown" << true << "allowed" << false;
    }

    void speechRowSaysWhatIsMissing()
    {
        QFETCH(bool, presentAtRefresh);
        QFETCH(bool, presentAtCheck);
        QFETCH(QString, refreshState);
        QFETCH(bool, refreshNamesIt);
        QFETCH(QString, checkState);
        QFETCH(bool, checkNamesIt);
        TempHome home;
        Fakes fakes;
        fakes.speechPresent = presentAtRefresh;
        SetupChecks checks(fakes.probes());
        QSignalSpy refreshed(&checks, &SetupChecks::refreshed);
        checks.refresh();
        QTRY_COMPARE(refreshed.size(), 1);
        QCOMPARE(checks.speech().name(), refreshState);
        QCOMPARE(checks.speechMessage(), refreshNamesIt ? fakes.speechMissing : QString());

        fakes.speechPresent = presentAtCheck;
        // The install probe looks at speechError, not at speechPresent, so both are set to tell
        // the same story.
        fakes.speechError = presentAtCheck ? QString() : fakes.speechMissing;
        checks.installSpeech();
        QCOMPARE(checks.speech().name(), checkState);
        QCOMPARE(checks.speechMessage(), checkNamesIt ? fakes.speechMissing : QString());
    }
};

// Runs on a QCoreApplication, which supplies the event loop the waits need without requiring a
// display.
QTEST_GUILESS_MAIN(TestSetupChecks)
#include "test_setup_checks.moc"
