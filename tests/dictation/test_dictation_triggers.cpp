// The dictation gestures from synthetic raw input: which callbacks each
// sequence of key and button events gives, and what is grabbed meanwhile.
#include "dictation/dictation_triggers.h"
#include "fake_dictation.h"

#include <QTest>

using Kind = TriggerEvent::Kind;
using Key = TriggerEvent::Key;

namespace {

// One entry in a scripted gesture. Rig::run either sends it to the fake input as an event or, when
// wait is set, pauses until the triggers report a hold. The defaults let the helpers below fill in
// just the fields their kind of event needs.
struct Step
{
    Kind kind;
    Key key = Key::other;
    bool repeat = false;
    int button = 0;
    bool wait = false;  // until the key's hold has begun
};

Step down(Key k, bool repeat = false)
{
    return {Kind::keyDown, k, repeat};
}
Step up(Key k)
{
    return {Kind::keyUp, k};
}
// The key stays down alone long enough to be a hold.
Step held()
{
    // Rig::run looks at wait first and sends nothing for such a step, so the keyDown and Key::hold
    // given here do not reach the input as a second press.
    return {Kind::keyDown, Key::hold, false, 0, true};
}
Step press(int button)
{
    return {Kind::buttonDown, Key::other, false, button};
}
Step release(int button)
{
    return {Kind::buttonUp, Key::other, false, button};
}

// The triggers under test on a fake input, with their callbacks written down as words in the order
// they come. Member order matters: triggers takes input by reference and its callbacks append to
// calls, so both are declared before it and outlive it.
struct Rig
{
    FakeTriggerInput input;
    QStringList calls;
    DictationTriggers triggers{input, [this](bool d) { calls << (d ? "hold" : "release"); }, [this] { calls << "toggle"; },
                               [this] { calls << "cancel"; }};
    void run(const QList<Step> &steps)
    {
        for (const Step &s : steps) {
            // The 5000 ms is a cap, not a delay: the wait returns as soon as holding() is true. A
            // failed QVERIFY leaves run() only, so the remaining steps are skipped and the calling
            // test goes on to its own checks.
            if (s.wait)
                QVERIFY(QTest::qWaitFor([&] { return triggers.holding(); }, 5000));
            else
                input.send(s.kind, s.key, s.repeat, s.button);
        }
        // Runs what is still queued on the event loop, so that a callback delivered through it is
        // in calls before the test compares.
        QCoreApplication::processEvents();
    }
};

} // namespace

// Lets a list of steps travel through QVariant, which addColumn and QFETCH need. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Step>)

class TestDictationTriggers : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the steps, whether the middle button is a trigger, whether a recording is on,
    // and the exact callbacks expected, in order. An empty list means that no callback may come.
    void sequences_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<bool>("middleButton");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("hold key alone") << QList<Step>{down(Key::hold), held(), up(Key::hold)} << false << false
                                        << QStringList{"hold", "release"};
        // Without a held() step the key goes up at once, before the hold is proven, so not even a
        // "release" comes.
        QTest::newRow("a tap is no hold") << QList<Step>{down(Key::hold), up(Key::hold)} << false << false
                                          << QStringList{};
        QTest::newRow("the key's own repeats change nothing")
            << QList<Step>{down(Key::hold), held(), down(Key::hold, true), down(Key::hold, true), up(Key::hold)} << false
            << false << QStringList{"hold", "release"};
        // There is no held() step here: space pressed while the key is down begins the hold by
        // itself, which is why "hold" comes before "toggle".
        QTest::newRow("space latches once; its repeats are swallowed")
            << QList<Step>{down(Key::hold), down(Key::space), down(Key::space, true), down(Key::space, true), up(Key::space), up(Key::hold)}
            << false << false << QStringList{"hold", "toggle", "release"};
        QTest::newRow("space without the key is just typing") << QList<Step>{down(Key::space), up(Key::space)} << false
                                                              << false << QStringList{};
        QTest::newRow("escape while not recording") << QList<Step>{down(Key::escape)} << false << false << QStringList{};
        QTest::newRow("escape while recording cancels") << QList<Step>{down(Key::escape)} << false << true
                                                        << QStringList{"cancel"};
        // Recording is on, yet no "cancel" comes: the other key arrived before the hold had begun.
        // In the next row the same keys after held() do cancel.
        QTest::newRow("key + C is a shortcut: nothing begins")
            << QList<Step>{down(Key::hold), down(Key::other), up(Key::other), up(Key::hold)} << false << true
            << QStringList{};
        // The key going up still gives "release" after "cancel", so a receiver has to accept a
        // release for a hold that was already cancelled.
        QTest::newRow("a key during a hold cancels it")
            << QList<Step>{down(Key::hold), held(), down(Key::other), up(Key::other), up(Key::hold)} << false << false
            << QStringList{"hold", "cancel", "release"};
        QTest::newRow("other keys alone do nothing") << QList<Step>{down(Key::other), up(Key::other)} << false << true
                                                     << QStringList{};
        // The button needs no proof of a hold: press and release follow each other directly and
        // still give both calls.
        QTest::newRow("middle button, when a trigger") << QList<Step>{press(2), release(2)} << true << false
                                                       << QStringList{"hold", "release"};
        QTest::newRow("middle button, when not") << QList<Step>{press(2), release(2)} << false << false << QStringList{};
        QTest::newRow("other buttons") << QList<Step>{press(1), release(1), press(3), release(3)} << true << false
                                       << QStringList{};
        // Two triggers that overlap share one hold: key and button both go down and up, but the
        // list has a single "hold" and a single "release".
        QTest::newRow("key, button, key up, button up: the button ends it")
            << QList<Step>{down(Key::hold), press(2), up(Key::hold), release(2)} << true << false
            << QStringList{"hold", "release"};
        QTest::newRow("button, key, button up, key up: the key ends it")
            << QList<Step>{press(2), down(Key::hold), release(2), up(Key::hold)} << true << false
            << QStringList{"hold", "release"};
    }
    void sequences()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(bool, middleButton);
        QFETCH(bool, recording);
        QFETCH(QStringList, calls);
        Rig rig;
        rig.triggers.setMiddleButton(middleButton);
        QVERIFY(rig.triggers.start());
        rig.triggers.setRecording(recording);
        rig.run(steps);
        QCOMPARE(rig.calls, calls);
    }

    // A shortcut made with the key never turns into a hold, however long the
    // key then stays down.
    void aShortcutStaysAShortcut()
    {
        Rig rig;
        QVERIFY(rig.triggers.start());
        rig.run({down(Key::hold), down(Key::other), up(Key::other)});
        // An inverted wait: the event loop runs for three times holdProof, and the check passes
        // only if calls stays empty for all of it.
        QVERIFY(!QTest::qWaitFor([&] { return !rig.calls.isEmpty(); }, 3 * DictationTriggers::holdProof));
        // The shortcut ends with the key going up, and the next press can be a hold again. The
        // list then has one "hold" and no "release", because the key is still down.
        rig.run({up(Key::hold), down(Key::hold), held()});
        QCOMPARE(rig.calls, QStringList{"hold"});
    }

    // Keys pressed with the dictation key while latched hands-free are no
    // shortcut.
    void handsFreeKeysAreNoShortcut()
    {
        Rig rig;
        QVERIFY(rig.triggers.start());
        rig.triggers.setHandsFree(true);
        // The same key during a hold gives "cancel" in the sequences table; with hands-free set,
        // the hold ends with a plain "release".
        rig.run({down(Key::hold), held(), down(Key::other), up(Key::hold)});
        QCOMPARE(rig.calls, (QStringList{"hold", "release"}));
    }

    // Each grab has its own condition: the button follows setMiddleButton, space follows the
    // dictation key, and escape follows the recording. Space is grabbed from key down, before the
    // hold is proven, because it may be pressed that early.
    void grabsFollowTheHoldAndTheRecording()
    {
        Rig rig;
        rig.triggers.setMiddleButton(true);
        QVERIFY(rig.triggers.start());
        QVERIFY(rig.input.button && !rig.input.space && !rig.input.escape);
        rig.run({down(Key::hold)});
        QVERIFY(rig.input.space);
        rig.run({up(Key::hold)});
        QVERIFY(!rig.input.space);
        rig.triggers.setRecording(true);
        QVERIFY(rig.input.escape);
        rig.triggers.setRecording(false);
        QVERIFY(!rig.input.escape);
        rig.triggers.setMiddleButton(false);
        QVERIFY(!rig.input.button);
    }

    // Losing the input in the middle of a hold gives "cancel" and not "release", and the triggers
    // start the input again by themselves.
    void losingTheInputCancelsAndWatchesAgain()
    {
        Rig rig;
        QVERIFY(rig.triggers.start());
        rig.run({down(Key::hold), held()});
        rig.input.lose();
        QCoreApplication::processEvents();
        QCOMPARE(rig.calls, (QStringList{"hold", "cancel"}));
        // One start from start() above and one made after the loss.
        QCOMPARE(rig.input.starts, 2);
        // No key up was sent, so the pressed key has to be forgotten here; the next down then
        // counts as a new press.
        QVERIFY(!rig.triggers.hold().key);
        rig.run({down(Key::hold), held()});  // a fresh hold
        QCOMPARE(rig.calls.last(), QString("hold"));

        // No display to watch: start() is false until one is there.
        FakeTriggerInput none;
        none.available = false;
        DictationTriggers triggers(none, [](bool) {}, [] {}, [] {});
        QVERIFY(!triggers.start());
        none.available = true;
        QVERIFY(triggers.start());
    }
};

// A QCoreApplication is enough, since the input is a fake and no display is opened.
QTEST_GUILESS_MAIN(TestDictationTriggers)
#include "test_dictation_triggers.moc"
