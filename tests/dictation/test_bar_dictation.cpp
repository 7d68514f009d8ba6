// The dictation controller with its desktop faked: the road from a hold to a
// paste, the latch, the cancels, and every refusal and failure message.
#include "dictation/bar_dictation.h"
#include "fake_dictation.h"
#include "fake_speech.h"
#include "library/settings.h"
#include "memory_sound_server.h"
#include "testsupport.h"
#include "time_passing.h"

#include <QSignalSpy>
#include <QTest>

using Kind = TriggerEvent::Kind;
using Key = TriggerEvent::Key;
using Phase = BarDictation::Phase;

namespace {

const WindowInfo editor{11, 501, "gedit", "Gedit", "notes.txt"};
const WindowInfo browser{12, 502, "navigator", "Firefox", "Web"};

struct Rig
{
    TestSupport::TempHome home;
    MemorySoundServer server;
    ManualClock clock;
    std::shared_ptr<FakeEngine> speech = std::make_shared<FakeEngine>();
    DictationEngine engine{&server, &clock};
    BarDictation dictation{&engine, &clock};
    FakeTriggerInput input;
    FakeWindows windows;
    MemoryPasteBoard board;
    QStringList messages;
    QList<WindowInfo> pastedInto;
    bool recording = false;
    bool xtest = true;
    bool home_ = false;
    int dismissed = 0;

    Rig()
    {
        server.setSources({SoundSource{1, "mic", "Desk Mic", false, {16000, 1}}});
        server.setDefaultSource(QString("mic"));
        SpeechEngine::setShared(speech);
        windows.front = editor;
        board.items = {{{"text/plain", "the user's own clipboard"}}};
        auto &s = dictation.services;
        s.input = &input;
        s.windows = &windows;
        s.board = &board;
        s.canPostKeys = [this] { return xtest; };
        s.postPaste = [this](const WindowInfo &w) {
            pastedInto << w;
            return true;
        };
        s.otherCaptureRunning = [this] { return recording; };
        s.showMessage = [this](const QString &text) { messages << text; };
        s.pillIsHome = [this] { return home_; };
        s.dismissPill = [this] {
            ++dismissed;
            home_ = false;
        };
        dictation.install();
    }
    ~Rig() { SpeechEngine::setShared(nullptr); }

    void key(Kind kind, Key k)
    {
        input.send(kind, k);
        QCoreApplication::processEvents();
    }
    // The key down long enough to be a hold.
    void hold()
    {
        key(Kind::keyDown, Key::hold);
        QVERIFY(QTest::qWaitFor([&] { return dictation.triggers()->holding(); }, 5000));
        QCoreApplication::processEvents();
    }
    void letGo() { key(Kind::keyUp, Key::hold); }
    bool waitFor(Phase phase) { return QTest::qWaitFor([&] { return dictation.phase() == phase; }, 5000); }
    FakeAnalyzer &analyzer() { return speech->last(); }
    // The analyzer hears `text`, then ends once the microphone stops.
    void say(const QString &text)
    {
        server.play("mic", silence(0.2));
        analyzer().result(text, 0.0, true);
    }
    void finishAnalyzer()
    {
        QVERIFY(QTest::qWaitFor([&] { return analyzer().finalized; }, 5000));
        analyzer().end();
    }
};

} // namespace

class TestBarDictation : public QObject
{
    Q_OBJECT
private slots:
    void holdSpeakReleasePastes()
    {
        Rig rig;
        QVERIFY(rig.dictation.shortcutsReady());
        QVERIFY(rig.dictation.accessibilityReady());
        QCOMPARE(rig.dictation.levels(), QList<float>(9, 0.05f));
        rig.hold();
        QCOMPARE(rig.dictation.phase(), Phase::starting);
        QCOMPARE(rig.dictation.target(), std::optional<WindowInfo>(editor));
        QVERIFY(rig.dictation.triggers()->isRecording());
        QVERIFY(rig.waitFor(Phase::listening));
        QVERIFY(rig.dictation.showsHUD());
        rig.say("  hello world ");
        // Levels come in while listening: the newest last, nine at most.
        QTRY_COMPARE(rig.dictation.levels().last(), 0.0f);
        QCOMPARE(rig.dictation.levels().size(), 9);

        rig.letGo();
        QCOMPARE(rig.dictation.phase(), Phase::finishing);
        rig.finishAnalyzer();
        QTRY_COMPARE(rig.pastedInto.size(), 1);
        QCOMPARE(rig.pastedInto.first(), editor);
        QCOMPARE(rig.board.text(), QString("hello world"));
        QCOMPARE(rig.dictation.phase(), Phase::finishing);  // while the clipboard is held
        rig.clock.advance(0.6);
        QTRY_COMPARE(rig.dictation.phase(), Phase::idle);
        QCOMPARE(rig.board.text(), QString("the user's own clipboard"));
        QCOMPARE(rig.dictation.lastTranscript(), QString("hello world"));
        QVERIFY(!rig.dictation.triggers()->isRecording());
        QCOMPARE(rig.messages, QStringList());
        const QStringList log = rig.home.logLines().filter("[dictation]");
        QVERIFY2(!log.filter("INFO [dictation] insertion=posted(restored: true)").isEmpty(), qPrintable(log.join('\n')));
        QVERIFY(!log.filter("INFO [dictation] microphone started").isEmpty());

        rig.dictation.copyLastTranscript();
        QCOMPARE(rig.board.text(), QString("hello world"));
    }

    void spaceLatchesHandsFree()
    {
        Rig rig;
        rig.hold();
        rig.key(Kind::keyDown, Key::space);
        QVERIFY(rig.dictation.handsFree());
        rig.letGo();
        QVERIFY(rig.waitFor(Phase::listening));
        rig.say("latched");
        rig.hold();  // begin ignores a dictation under way
        rig.key(Kind::keyDown, Key::space);
        QCOMPARE(rig.dictation.phase(), Phase::finishing);
        QVERIFY(!rig.dictation.handsFree());
        rig.finishAnalyzer();
        QTRY_COMPARE(rig.board.text(), QString("latched"));
        rig.letGo();
        rig.clock.advance(1);
        QTRY_COMPARE(rig.dictation.phase(), Phase::idle);
        QCOMPARE(rig.pastedInto.size(), 1);
    }

    void cancelsAreSilent_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Key::escape);
        QTest::newRow("a shortcut such as Right Ctrl+C") << int(Key::other);
    }
    void cancelsAreSilent()
    {
        QFETCH(int, key);
        Rig rig;
        rig.hold();
        QVERIFY(rig.waitFor(Phase::listening));
        rig.say("never pasted");
        rig.key(Kind::keyDown, Key(key));
        QCOMPARE(rig.dictation.phase(), Phase::finishing);
        rig.finishAnalyzer();
        QTRY_COMPARE(rig.dictation.phase(), Phase::idle);
        rig.letGo();
        TestSupport::absenceFor(20, "the release after a cancel starting anything");
        QCOMPARE(rig.dictation.phase(), Phase::idle);
        QVERIFY(rig.pastedInto.isEmpty());
        QCOMPARE(rig.messages, QStringList());
        QCOMPARE(rig.board.text(), QString("the user's own clipboard"));
        QCOMPARE(rig.dictation.lastTranscript(), QString());
    }

    // With the Ask band up the key speaks the question into it: no dictation
    // begins, nothing is refused, and Space latches nothing.
    void theAskBandTakesTheHold()
    {
        Rig rig;
        rig.recording = true;  // voice asking already listens
        QList<bool> asked;
        rig.dictation.services.pillAsks = [] { return true; };
        rig.dictation.services.askHold = [&](bool down) { asked << down; };
        rig.hold();
        rig.key(Kind::keyDown, Key::space);
        rig.letGo();
        QTRY_COMPARE(asked, (QList<bool>{true, false}));
        QCOMPARE(rig.dictation.phase(), Phase::idle);
        QVERIFY(!rig.dictation.handsFree());
        QCOMPARE(rig.messages, QStringList());
        QCOMPARE(rig.server.openAttempts(), 0);
    }

    void aQuickTapCapturesNothing()
    {
        Rig rig;
        rig.hold();
        rig.letGo();
        QTRY_COMPARE(rig.dictation.phase(), Phase::idle);
        QCOMPARE(rig.messages, QStringList{"No speech was captured. Hold Right Ctrl while speaking."});
        Settings::shared().setValue("dictationMiddleButton", true);
        Settings::shared().setValue("dictationHoldKey", "Alt_R");
        rig.hold();
        rig.letGo();
        QTRY_COMPARE(rig.messages.size(), 2);
        QCOMPARE(rig.messages.last(), QString("No speech was captured. Hold Right Alt or the middle mouse button while speaking."));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("message");
        QTest::newRow("a recording runs") << "recording" << "Finish the current recording before dictating.";
        QTest::newRow("no XTest") << "xtest" << "Dictation can't paste here: this display doesn't let apps type into other apps.";
        QTest::newRow("no speech model")
            << "model" << "Speech recognition needs the model-en-US package.";
        QTest::newRow("no microphone") << "microphone" << "Couldn’t start dictation: No microphone is available.";
    }
    void refusals()
    {
        QFETCH(QString, why);
        QFETCH(QString, message);
        Rig rig;
        rig.recording = why == "recording";
        rig.xtest = why != "xtest";
        if (why == "model")
            rig.speech->installed.clear();
        if (why == "microphone")
            rig.server.setSources({});
        rig.hold();
        QTRY_COMPARE(rig.messages, QStringList{message});
        QCOMPARE(rig.dictation.phase(), Phase::idle);
        QVERIFY(!rig.dictation.triggers()->isRecording());
        rig.letGo();
        TestSupport::absenceFor(20, "the release after a refusal saying anything");
        QCOMPARE(rig.messages.size(), 1);  // the release that follows does nothing
        if (why == "model" || why == "microphone")
            return;  // refused later, once the start has run
        // Space with the key while refused: the refusal again, not latched.
        rig.hold();
        rig.key(Kind::keyDown, Key::space);
        QTRY_COMPARE(rig.messages.size(), 3);
        QVERIFY(!rig.dictation.handsFree());
    }

    void pastingWhereTheFocusWent_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("another window in front") << "front" << "Focus changed. Copy your dictation from Settings → Dictation.";
        QTest::newRow("the target closed") << "gone" << "Dictation is ready. Copy it from Settings → Dictation.";
        QTest::newRow("the pill has the keyboard") << "pill" << "Focus changed. Copy your dictation from Settings → Dictation.";
    }
    void pastingWhereTheFocusWent()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        Rig rig;
        rig.dictation.services.pillIsKey = [&] { return change == "pill"; };
        rig.hold();
        QVERIFY(rig.waitFor(Phase::listening));
        rig.say("kept for later");
        if (change == "front")
            rig.windows.front = browser;
        if (change == "gone")
            rig.windows.gone.insert(editor.id);
        rig.letGo();
        rig.finishAnalyzer();
        QTRY_COMPARE(rig.dictation.phase(), Phase::idle);
        QCOMPARE(rig.messages, QStringList{message});
        QVERIFY(rig.pastedInto.isEmpty());
        QCOMPARE(rig.board.text(), QString("the user's own clipboard"));
        QCOMPARE(rig.dictation.lastTranscript(), QString("kept for later"));
    }

    void startingFromThePillsHomePageClosesIt()
    {
        Rig rig;
        rig.home_ = true;
        QVERIFY(!rig.dictation.showsHUD());
        QSignalSpy hud(&rig.dictation, &BarDictation::showsHUDChanged);
        rig.hold();
        QCOMPARE(rig.dismissed, 1);
        QVERIFY(rig.dictation.showsHUD());
        QVERIFY(hud.count() >= 1);
    }

    void theKeyWatchIsRetriedUntilItRuns()
    {
        TestSupport::TempHome home;
        MemorySoundServer server;
        ManualClock clock;
        DictationEngine engine(&server, &clock);
        BarDictation dictation(&engine, &clock);
        FakeTriggerInput input;
        input.available = false;
        dictation.services.input = &input;
        dictation.install();
        dictation.install();  // a second install does nothing
        QCOMPARE(input.starts, 1);
        QVERIFY(!dictation.shortcutsReady());
        input.available = true;
        QTRY_VERIFY_WITH_TIMEOUT(dictation.shortcutsReady(), 5000);  // the 2 s timer
        QCOMPARE(input.starts, 2);

        // Once the watch runs nothing is looked at any more: no timer wakes
        // the app at rest.
        const auto ticking = [&] {
            const QList<QTimer *> timers = dictation.findChildren<QTimer *>();
            return std::count_if(timers.cbegin(), timers.cend(), [](const QTimer *t) { return t->isActive(); });
        };
        QCOMPARE(ticking(), 0);

        // A lost watch that cannot start again is retried until it can.
        input.available = false;
        input.lose();
        QTRY_VERIFY(!dictation.shortcutsReady());
        QCOMPARE(ticking(), 1);
        input.available = true;
        QTRY_VERIFY_WITH_TIMEOUT(dictation.shortcutsReady(), 5000);
        QCOMPARE(ticking(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBarDictation)
#include "test_bar_dictation.moc"
