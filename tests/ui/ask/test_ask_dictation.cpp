// Voice asking over the in-memory sound server and scripted speech: the draft
// as words arrive, sending on a pause of the voice or of the text, never on
// silence alone, refusals, and stops while finishing and while starting.
#include "app/app_model.h"
#include "fake_speech.h"
#include "library/context_library.h"
#include "manual_scheduler.h"
#include "memory_sound_server.h"
#include "speech/sound_work.h"
#include "scripted_provider.h"
#include "testsupport.h"
#include "ui/ask/ask_dictation.h"
#include "ui/core/ask_service.h"

#include <QtTest>

namespace {

// Builds a mono 16 kHz square wave: 0.1 s gives 1600 samples, the even ones at the amplitude and
// the odd ones at its negative. The wave swings around zero, so its peak and its RMS both equal
// the amplitude, and an amplitude of 0 gives silence.
AudioBuffer tone(float amplitude, double seconds = 0.1)
{
    AudioBuffer b;
    b.format = AudioFormat{16000, 1};
    b.samples.assign(size_t(seconds * 16000), amplitude);
    for (size_t i = 1; i < b.samples.size(); i += 2)
        b.samples[i] = -amplitude;
    return b;
}

// Puts fakes into the process-wide services for one test and takes them out again on destruction.
// Because those services are shared, two fixtures must not be alive at once. Members go in reverse
// order, so the temporary home outlives the sound server, the engine and the agent.
struct Fixture
{
    TestSupport::TempHome home;
    MemorySoundServer server;
    std::shared_ptr<FakeEngine> speech = std::make_shared<FakeEngine>();
    std::shared_ptr<ScriptedProvider> agent = std::make_shared<ScriptedProvider>();
    // Not owned here: the app model takes the scheduler, so this pointer is good until the model
    // is reset in the destructor.
    ManualScheduler *clock = nullptr;
    // The model's callback reads this at the time of each call, so a test can change it after the
    // fixture is built.
    bool dictating = false;
    Fixture()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toUtf8());
        QDir().mkpath(home.path() + "/run");
        server.setSources({{1, "mic", "Microphone", false, {16000, 1}}});
        server.setDefaultSource(QString("mic"));
        SoundServer::setShared(&server);
        SpeechEngine::setShared(speech);
        ContextLibrary::shared().bootstrap();
        AskService::resetShared();
        CommandProviders::setProvider(AIProvider::claude, agent);
        auto scheduler = std::make_unique<ManualScheduler>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        clock = scheduler.get();
        AppModel::resetShared(std::move(scheduler));
        model().services.dictationActive = [this] { return dictating; };
    }
    ~Fixture()
    {
        // No microphone still opens on the server that goes with the fixture.
        SoundWork::pool().waitForDone();
        // Delivers what the finished workers posted while the model, voice asking and the fake
        // server are still there to receive it.
        QCoreApplication::sendPostedEvents();
        AppModel::resetShared();
        AskDictation::resetShared();
        CommandProviders::setProvider(AIProvider::claude, nullptr);
        AskService::resetShared();
        SpeechEngine::setShared(nullptr);
        // The server is a plain member, so the shared pointer to it has to be cleared before the
        // member is destroyed.
        SoundServer::setShared(nullptr);
    }
    AppModel &model() { return AppModel::shared(); }
    AskDictation &voice() { return AskDictation::shared(); }
    // Looked up anew at each call, so after a second start the scripted words go to whichever
    // analyzer is then the last.
    FakeAnalyzer &analyzer() { return speech->last(); }

    // Opens Ask with the hot key and waits until the microphone listens.
    bool listen()
    {
        model().openAsk();
        // Waits up to 5 s of real time, not of the manual clock, and returns false on a timeout,
        // so callers wrap it in QVERIFY.
        return QTest::qWaitFor([&] { return voice().isListening(); }, 5000);
    }
    // One buffer into the microphone; its level reaches voice asking.
    void play(float amplitude)
    {
        server.play("mic", tone(amplitude));
        QCoreApplication::processEvents();
    }
    // A partial result is provisional: the next result takes its place in the draft. A final one
    // stays, and later words are added behind it.
    void partial(const QString &text) { analyzer().result(text, 0, false); }
    void final(const QString &text) { analyzer().result(text, 0, true); }
    QStringList logged(const QString &what) const { return home.logLines().filter(what); }
};

} // namespace

class AskDictationTest : public QObject
{
    Q_OBJECT
private slots:
    void wordsFollowTheDraftAndSendOnAVoicePause()
    {
        Fixture f;
        QVERIFY(f.listen());
        QCOMPARE(f.model().mode(), PillMode::ask());
        QCOMPARE(f.server.liveStreams(), QStringList({"mic"}));
        const QString folder = AskDictation::trackFolder();
        QCOMPARE(folder, f.home.path() + "/run/pelko");
        // The track folder must be open to its owner alone, which is mode 0700: the three owner
        // bits are set and the six group and other bits are clear.
        const QFile::Permissions mode = QFileInfo(folder).permissions();
        QVERIFY(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(!(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                          | QFile::WriteOther | QFile::ExeOther)));

        f.play(0);    // the room
        f.play(0.5);  // a voice
        f.partial("who owns");
        QCOMPARE(f.model().askDraft(), "who owns");
        f.final("who owns the budget");
        // The partial words are joined to the final ones with a blank. When the same words come as
        // final they replace the partial, so the draft does not double them.
        f.partial("and when");
        QCOMPARE(f.model().askDraft(), "who owns the budget and when");
        f.final("and when");
        QCOMPARE(f.model().askDraft(), "who owns the budget and when");

        f.clock->advance(2.9);  // not yet more than 3 s of quiet voice
        QVERIFY(f.voice().isListening());
        // Together with the step before, 3.3 s have passed since the voice, which is over the 3 s
        // limit.
        f.clock->advance(0.4);
        // The last words were already final, so there is nothing to wait for, and the model is
        // asking within the same clock step.
        QVERIFY(!f.voice().isListening() && !f.voice().isFinishing());
        QCOMPARE(f.logged("INFO [ask] pause heard (voice quiet, room 0.00, peak 1.00), finishing").size(), 1);
        QCOMPARE(f.model().mode(), PillMode::asking("who owns the budget and when"));
        QTRY_COMPARE(f.agent->started(), 1);
        QTRY_VERIFY(f.server.liveStreams().isEmpty());  // closed on the sound work's threads
        QVERIFY(QFileInfo(folder + "/ask.caf").size() > 0);
    }

    void draftPrefixes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("draft");
        QTest::newRow("typed words stay in front") << "Budget:" << "Budget: who owns it";
        QTest::newRow("empty draft") << "" << "who owns it";
        QTest::newRow("blanks stay, one more added") << "  " << "   who owns it";
    }
    void draftPrefixes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, draft);
        Fixture f;
        // The mode and the draft are set by hand and listening is started directly, so that the
        // text is already there when the voice starts and is kept as its prefix. Two typed blanks
        // and the joining one give the three blanks of the last row.
        f.model().setMode(PillMode::ask());
        f.model().setAskDraft(typed);
        f.voice().start();
        QTRY_VERIFY(f.voice().isListening());
        f.final("who owns it");
        QCOMPARE(f.model().askDraft(), draft);
    }

    void aLoudRoomSendsOnAPauseOfText()
    {
        Fixture f;
        QVERIFY(f.listen());
        f.play(0);
        // This text starts the 5 s count. The loop allows 30 steps of 0.2 s, so 6 s in total, and
        // plays a loud buffer in each step so that the 3 s limit on a quiet voice is not reached
        // first.
        f.final("who owns the budget");
        // Voice never stops; 5 s after the last text the question goes.
        for (int i = 0; i < 30 && f.voice().isListening(); ++i) {
            f.play(0.5);
            f.clock->advance(0.2);
        }
        QVERIFY(!f.voice().isListening());
        QCOMPARE(f.logged("pause heard (text quiet").size(), 1);
        QCOMPARE(f.model().mode(), PillMode::asking("who owns the budget"));
    }

    void silenceAloneNeverSends()
    {
        Fixture f;
        QVERIFY(f.listen());
        f.play(0);
        // 30 s is far beyond both the voice limit of 3 s and the text limit of 5 s. No words were
        // heard, so neither one sends.
        f.clock->advance(30);
        QVERIFY(f.voice().isListening());
        QCOMPARE(f.model().mode(), PillMode::ask());
        QCOMPARE(f.agent->started(), 0);
    }

    void finishingWaitsForTheLastWords()
    {
        Fixture f;
        QVERIFY(f.listen());
        f.partial("who owns");
        // The last result is still partial here, so finishing closes the microphone but holds the
        // question back until the final words arrive.
        f.voice().finishAndSend();
        QVERIFY(f.voice().isFinishing());
        QTRY_VERIFY(f.server.liveStreams().isEmpty());  // closed on the sound work's threads
        f.clock->advance(0.5);
        QCOMPARE(f.model().mode(), PillMode::ask());  // still waiting for the final words
        f.final("who owns the budget");
        f.clock->advance(0.1);
        QCOMPARE(f.model().mode(), PillMode::asking("who owns the budget"));
        // The log gives the length of the draft and not its words: "who owns the budget" has 19
        // characters.
        QCOMPARE(f.logged("INFO [ask] send draft=19 chars").size(), 1);
    }

    void stopWhileFinishingSendsNothing()
    {
        Fixture f;
        QVERIFY(f.listen());
        f.partial("who owns");
        f.voice().finishAndSend();
        f.voice().stop();
        QVERIFY(!f.voice().isFinishing());
        // A final result that comes after the stop must not reach the draft, which keeps the last
        // partial words.
        f.final("who owns the budget");
        QCOMPARE(f.model().askDraft(), "who owns");
        // Time passes to show that the stop also dropped the send that was waiting.
        f.clock->advance(2);
        QCOMPARE(f.model().mode(), PillMode::ask());
    }

    void aNewListenDropsThePendingSend()
    {
        Fixture f;
        QVERIFY(f.listen());
        f.partial("who owns");
        f.voice().finishAndSend();
        // Starting again while finishing cancels the send but keeps the draft, so "who owns"
        // becomes the prefix of what is heard next.
        f.voice().start();
        QTRY_VERIFY(f.voice().isListening());
        QVERIFY(!f.voice().isFinishing());
        f.clock->advance(2);
        QCOMPARE(f.model().mode(), PillMode::ask());
        f.final("the budget");
        QCOMPARE(f.model().askDraft(), "who owns the budget");
    }

    void stopWhileStartingOpensNoMicrophone()
    {
        Fixture f;
        // Holds the engine's start back, so that Ask can be closed between the request to listen
        // and the engine being ready.
        f.speech->holdStarts = true;
        f.model().openAsk();
        QVERIFY(!f.voice().isListening());
        f.model().closeAsk();
        // The held start completes after Ask has closed. It must not go on to open the microphone,
        // which the count of open attempts shows.
        f.analyzer().started(QString());
        QCoreApplication::processEvents();
        QVERIFY(!f.voice().isListening());
        QCOMPARE(f.server.openAttempts(), 0);
        QVERIFY(f.logged("INFO [ask] listening").isEmpty());
    }

    // The home page's microphone: a pause or a second click sends what was
    // heard; leaving the page sends nothing and closes the microphone.
    void homePageVoice_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("sent");
        QTest::newRow("pause") << "pause" << true;
        QTest::newRow("mic button") << "button" << true;
        QTest::newRow("escape or a click outside") << "dismiss" << false;
        QTest::newRow("a message takes the pill") << "message" << false;
    }
    void homePageVoice()
    {
        QFETCH(QString, end);
        QFETCH(bool, sent);
        Fixture f;
        f.model().openHome();
        // The first toggle starts listening. In the "button" case a second one finishes and sends,
        // as a pause does.
        f.voice().toggle();
        QTRY_VERIFY(f.voice().isListening());
        QCOMPARE(f.server.liveStreams(), QStringList({"mic"}));
        f.play(0);
        f.play(0.5);
        f.final("who owns it");
        if (end == "pause")
            f.clock->advance(3.3);
        else if (end == "button")
            f.voice().toggle();
        else if (end == "dismiss")
            f.model().dismissPill();
        else
            f.model().showError("The agent failed.");
        f.clock->advance(0.1);
        QVERIFY(!f.voice().isListening() && !f.voice().isFinishing());
        QTRY_VERIFY(f.server.liveStreams().isEmpty());  // closed on the sound work's threads
        if (sent) {
            QCOMPARE(f.model().mode(), PillMode::asking("who owns it"));
            QTRY_COMPARE(f.agent->started(), 1);
        } else {
            // Dismissing and showing an error leave the pill in different modes, so the check is
            // just that it is not asking.
            QVERIFY(f.model().mode().kind != PillMode::Kind::asking);
            f.clock->advance(5);
            QCOMPARE(f.agent->started(), 0);
        }
    }

    void hotKeyPresses()
    {
        // The hot key calls openAsk each time, and what a press does depends on the state: it
        // opens Ask, closes it on a blank draft, sends when there are words, and does nothing
        // while finishing.
        Fixture f;
        QVERIFY(f.listen());
        // A second press with only blanks closes Ask.
        f.model().setAskDraft("  \t ");
        f.model().openAsk();
        QCOMPARE(f.model().mode(), PillMode::idle());
        QVERIFY(!f.voice().isListening());
        // With words while listening it sends them.
        QVERIFY(f.listen());
        f.final("who owns it");
        // Leaves a partial result open, so the next press has to wait in the finishing state. The
        // final "and when" then replaces "and".
        f.partial("and");
        f.model().openAsk();
        QVERIFY(f.voice().isFinishing());
        // While finishing, a press does nothing.
        f.model().openAsk();
        QCOMPARE(f.model().mode(), PillMode::ask());
        f.final("and when");
        f.clock->advance(0.1);
        QCOMPARE(f.model().mode(), PillMode::asking("who owns it and when"));
    }

    // Each refusal has its own block, so that one fixture has put the shared services back before
    // the next one replaces them.
    void refusals()
    {
        {
            Fixture f;
            f.dictating = true;
            f.model().openAsk();
            QCOMPARE(f.model().mode(), PillMode::message("Finish dictation before asking by voice.", true));
        }
        {
            Fixture f;
            // With no speech model installed the microphone is still fine, hence mic=true
            // speech=false in the log.
            f.speech->installed.clear();
            f.model().openAsk();
            QCOMPARE(f.model().mode(), PillMode::message(AskDictation::kCannotListen, true));
            QVERIFY(AskDictation::kCannotListen.contains("pocketsphinx-en-us"));
            QTRY_COMPARE(f.logged("ERROR [ask] can't listen mic=true speech=false").size(), 1);
        }
        {
            Fixture f;
            // Here the failure comes from opening the microphone, after the checks made up front,
            // so the message is waited for.
            f.server.failOpens(-1);
            f.model().openAsk();
            QVERIFY(!f.voice().isListening());
            QTRY_COMPARE(f.model().mode().kind, PillMode::Kind::message);
            QTRY_COMPARE(f.logged("ERROR [ask] start failed: ").size(), 1);
        }
    }
};

// Runs with a QCoreApplication and no GUI. The moc file is included below because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(AskDictationTest)
#include "test_ask_dictation.moc"
