// uses-x-display uses-audio-server
// Dictation in the real app on the test display: Right Ctrl held while a read
// recording plays into the virtual microphone, and on release the words land
// in a text field of this test, the clipboard holding what it held before.
// Right Ctrl+C pressed as a shortcut starts nothing, and during a hold pastes
// nothing; Escape cancels without a word.
#include "audio_test_helpers.h"
#include "desktop_fixture.h"
#include "platform/x11_active_windows.h"
#include "recording/speech_corpus.h"
#include "child_process.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using TestSupport::RunningApp;

const QString kTestData = QStringLiteral("/usr/share/pocketsphinx/test/data");

bool xdotool(const QStringList &args)
{
    return TestSupport::runFor("xdotool", args) == 0;
}

QString rightCtrl()
{
    Display *d = XOpenDisplay(nullptr);
    const int code = XKeysymToKeycode(d, XK_Control_R);
    XCloseDisplay(d);
    return QString::number(code);
}

int count(const TestSupport::TempHome &home, const QString &text)
{
    return int(home.logLines().filter(text).size());
}

} // namespace

class DictationDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("no X display (run the tests through scripts/test.sh, which starts Xvfb)");
        if (QProcess::execute("xdotool", {"version"}) != 0)
            QSKIP("xdotool is missing");
        QProcess pactl;
        pactl.start("pactl", {"info"});
        if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
            QSKIP("no sound server (run the tests through scripts/test.sh)");
        if (!QFileInfo::exists(kTestData + "/goforward.raw"))
            QSKIP("the test recordings are not installed (package pocketsphinx-testdata)");
    }

    void holdSpeakAndPaste()
    {
        TestSupport::DesktopFixture desk;
        const TestSupport::TempHome &home = desk.home;

        // The recording, with quiet around it, as the virtual microphone will hear it.
        std::vector<float> samples(8000, 0.0f);
        const auto recording = SpeechCorpus::loadAudio(kTestData + "/goforward.raw");
        QVERIFY(recording);
        samples.insert(samples.end(), recording->begin(), recording->end());
        samples.insert(samples.end(), 24000, 0.0f);
        const QString wav = home.path() + "/goforward.wav";
        QVERIFY(AudioTest::writeWav(wav, AudioBuffer{{16000, 1}, samples}));

        QLineEdit field;
        field.setWindowTitle("dictation target");
        field.resize(600, 40);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        X11ActiveWindows windows;
        QVERIFY(windows.activate(WindowInfo{quint64(field.winId()), 0, {}, {}, {}}));
        QTRY_VERIFY(field.hasFocus());
        QGuiApplication::clipboard()->setText("what the user had");

        // Started where the pointer is: the field keeps the keyboard.
        desk.app = std::make_unique<RunningApp>(home);
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "dictation key watch ready key=Control_R") == 1, 20000);
        const QString ctrl = rightCtrl();
        // A check that fails while the key is held must not leave it down on
        // the display for the tests after this one.
        const auto releaseCtrl = qScopeGuard([&] { xdotool({"keyup", ctrl}); });

        QVERIFY(xdotool({"keydown", ctrl}));
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "microphone started") == 1, 15000);
        QProcess play;
        play.start("paplay", {"-d", "pelko_micsink", wav});
        QVERIFY(play.waitForFinished(30000));
        QCOMPARE(play.exitCode(), 0);
        QVERIFY(xdotool({"keyup", ctrl}));

        QTRY_VERIFY2_WITH_TIMEOUT(!field.text().isEmpty(), qPrintable(home.logLines().filter("[dictation]").join('\n')), 20000);
        const QStringList heard = SpeechCorpus::words(field.text());
        int found = 0;
        for (const QString &word : {"go", "forward", "ten", "meters"})
            found += heard.contains(word);
        QVERIFY2(found >= 3, qPrintable(field.text()));
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "insertion=posted(restored: true)") == 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QString("what the user had"), 5000);
        const QString pasted = field.text();

        // A short hold: back up once the app has seen the hold begin. The key
        // goes up even when the app did not see it: a key left down would
        // make every later press a repeat that nobody answers.
        const auto shortHold = [&] {
            const int holds = count(home, "hold=true");
            if (!xdotool({"keydown", ctrl}))
                return false;
            const bool seen = QTest::qWaitFor([&] { return count(home, "hold=true") > holds; }, 15000);
            return xdotool({"keyup", ctrl}) && seen;
        };
        // Right Ctrl+C pressed as a shortcut is the front app's: no dictation
        // begins (the hold after it is the only one the app sees).
        const int holds = count(home, "hold=true");
        QVERIFY(xdotool({"keydown", ctrl, "key", "c", "keyup", ctrl}));
        QVERIFY(shortHold());
        QCOMPARE(count(home, "hold=true"), holds + 1);
        QTRY_COMPARE_WITH_TIMEOUT(count(home, "No speech was captured. Hold Right Ctrl while speaking."), 1, 20000);

        // A shortcut with the key during a dictation (Right Ctrl+C) and
        // Escape: each ends the dictation with nothing pasted and nothing
        // said. A short hold after each shows the dictation before it is
        // over: only then can a new one start, and its "nothing captured"
        // line appears.
        int taps = count(home, "No speech was captured. Hold Right Ctrl while speaking.");
        for (const QStringList &interrupt : {QStringList{"key", "c"}, QStringList{"key", "Escape"}}) {
            // The last tap's dictation may still be ending, and a hold then
            // starts nothing: let go and hold again until one starts. (On a
            // busy display a key press can also be seen by no one at all.)
            const QDeadlineTimer startedBy(60000);
            for (int tries = 0;; ++tries) {
                QVERIFY2(tries < 40 && !startedBy.hasExpired(), qPrintable(home.logTail()));
                const int started = count(home, "microphone started");
                const int ignored = count(home, "hold ignored");
                QVERIFY(xdotool({"keydown", ctrl}));
                const bool answered = QTest::qWaitFor(
                    [&] { return count(home, "microphone started") > started || count(home, "hold ignored") > ignored; },
                    tries < 2 ? 8000 : 15000);
                if (answered && count(home, "hold ignored") == ignored)
                    break;
                QVERIFY(xdotool({"keyup", ctrl}));
            }
            QVERIFY(xdotool(interrupt));
            QVERIFY(xdotool({"keyup", ctrl}));
            ++taps;
            // Each short hold may take a while to be seen: the time is counted
            // on the clock, not in tries.
            const QDeadlineTimer seenBy(40000);
            while (count(home, "No speech was captured. Hold Right Ctrl while speaking.") < taps) {
                QVERIFY2(!seenBy.hasExpired(), qPrintable(home.logTail()));
                shortHold();
                if (QTest::qWaitFor(
                        [&] { return count(home, "No speech was captured. Hold Right Ctrl while speaking.") >= taps; },
                        1000))
                    break;
            }
            taps = count(home, "No speech was captured. Hold Right Ctrl while speaking.");
            QCOMPARE(count(home, "insertion="), 1);
            QCOMPARE(field.text(), pasted);
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("what the user had"));
    }
};

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    DictationDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_dictation_desktop.moc"
