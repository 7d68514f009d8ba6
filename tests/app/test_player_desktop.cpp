// uses-x-display
// The player of a capture with audio, in the real app on the test display
// with its real sound server: a meeting's page (the bar in its transcript
// card) and a spoken note's page (the bar under its transcript), each over a
// 20-second "Them" track and a shorter "Me" track. The page opens and the
// app keeps answering while it shows; the Play button's help tip shows once
// the pointer rests on it, clear of the button; a press on Play takes the tip
// away and plays: a playback stream of the app is on the server and the
// elapsed time moves. A pause ends the stream and keeps the place, a second
// press plays on from it, the skips move it while playing, and the end of
// the recording ends playing and goes back to the start.
#include "audio_test_helpers.h"
#include "desktop_fixture.h"
#include "library/context_library.h"

#include <QtTest>

namespace {

using TestSupport::DesktopFixture;

// The help tips shown now, as the app lists them: "<text>\t<covers its
// control, or empty>"; "no answer" when the app did not answer.
QStringList tips(const DesktopFixture &desk)
{
    const QByteArray answer = desk.answer({"--controls"});
    if (!answer.endsWith("end\n"))
        return {QStringLiteral("no answer")};
    QStringList found;
    for (const QByteArray &line : answer.split('\n')) {
        const QStringList f = QString::fromUtf8(line).split('\t');
        if (f.size() == 5 && f[0] == "tip")
            found << f[2] + '\t' + f[4];
    }
    return found;
}

// The server's playback streams named "Playback" (the app's player).
int playbackStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000))
        return -1;
    return int(QString::fromUtf8(pactl.readAllStandardOutput()).count(QStringLiteral("media.name = \"Playback\"")));
}

} // namespace

class PlayerDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString missing = TestSupport::desktopMissing({"xdotool", "pactl"});
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void playFromTheCapturePage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("page");    // as the app logs it
        QTest::addColumn<QString>("opener");  // what shows the bar, if anything
        QTest::addColumn<QString>("bar");
        QTest::newRow("a meeting's transcript card")
            << int(CaptureKind::meeting) << "captureNote" << "audioToggle" << "cardPlayer";
        QTest::newRow("a spoken note's page") << int(CaptureKind::thought) << "captureDetail" << QString() << "playerBar";
    }

    void playFromTheCapturePage()
    {
        QFETCH(int, kind);
        QFETCH(QString, page);
        QFETCH(QString, opener);
        QFETCH(QString, bar);
        DesktopFixture fixture;
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        CaptureRecord capture = lib.createCapture(CaptureKind(kind), "Gravel delivery", {"mic", "system"},
                                                  QDateTime::currentDateTime().addSecs(-3600));
        capture.meta.endedAt = capture.meta.startedAt.addSecs(20);
        QVERIFY(lib.save(capture));
        lib.writeTranscript({TestSupport::segment(Speaker::me, 1, "When does the gravel come?"),
                             TestSupport::segment(Speaker::them, 6, "On Friday morning.")},
                            capture);
        QVERIFY(!AudioTest::writeToneTrack(capture.folder, "them", 20, 330, false).isEmpty());
        QVERIFY(!AudioTest::writeToneTrack(capture.folder, "me", 8, 550, false).isEmpty());

        QVERIFY2(fixture.start(), fixture.tail());
        QCOMPARE(fixture.again({"--open", "capture/" + capture.id()}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::lastLibraryPage(fixture.home), page + ' ' + capture.id(), 15000);
        QVERIFY(fixture.waitForLibrary());
        // Each look starts a process: the waits below count real time, as
        // QTRY's count of its own steps would leave the looks out.
        const auto shown = [&](const QString &path) { return fixture.where(path).has_value(); };
        const QString play = bar + "/playButton";
        if (!opener.isEmpty()) {
            QVERIFY2(QTest::qWaitFor([&] { return shown(opener); }, 10000), qPrintable(opener + " is not shown"));
            // A click may come before the page takes clicks on a busy machine.
            for (int attempt = 0; attempt < 5 && !shown(play); ++attempt) {
                QVERIFY(fixture.click(opener));
                (void)QTest::qWaitFor([&] { return shown(play); }, 3000);
            }
        }
        QVERIFY2(QTest::qWaitFor([&] { return shown(play); }, 10000), "the Play button is not shown");
        const QRect button = fixture.where(play)->rect;
        QVERIFY(!button.isEmpty());

        // Rested on, Play tells what it does, beside the button.
        QVERIFY(TestSupport::xdotool({"mousemove", QString::number(button.center().x()),
                                      QString::number(button.center().y())}));
        QVERIFY2(QTest::qWaitFor([&] { return tips(fixture).contains("Play the recording\t"); }, 10000),
                 qPrintable(tips(fixture).join(", ")));
        QCOMPARE(tips(fixture), QStringList{"Play the recording\t"});

        // A press plays and puts the tip away.
        QCOMPARE(playbackStreams(), 0);
        QVERIFY(TestSupport::xdotool({"click", "1"}));
        QVERIFY2(QTest::qWaitFor([] { return playbackStreams() == 1; }, 10000), "no playback stream on the server");
        QVERIFY2(QTest::qWaitFor([&] { return tips(fixture).isEmpty(); }, 10000), qPrintable(tips(fixture).join(", ")));
        const auto elapsed = [&] { return fixture.where(bar + "/elapsed").value_or(DesktopFixture::Shown{}).text; };
        QVERIFY2(QTest::qWaitFor([&] { return elapsed() >= QStringLiteral("00:02"); }, 10000), qPrintable(elapsed()));
        // The same button pauses: the stream goes.
        QVERIFY(TestSupport::xdotool({"click", "1"}));
        QVERIFY2(QTest::qWaitFor([] { return playbackStreams() == 0; }, 10000), "the playback stream stays");

        // Paused, it stays where the listener got to, and plays on from there.
        const QString pausedAt = elapsed();
        QVERIFY2(pausedAt >= QStringLiteral("00:02"), qPrintable(pausedAt));
        QVERIFY(fixture.click(play));
        QVERIFY2(QTest::qWaitFor([] { return playbackStreams() == 1; }, 10000), "no playback stream on the server");
        bool behind = false;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QString now = elapsed();
                         behind = behind || now < pausedAt;
                         return now > pausedAt;
                     },
                     10000),
                 qPrintable(elapsed()));
        QVERIFY2(!behind, qPrintable(pausedAt));

        // Back 15 seconds while playing starts again at the beginning and
        // plays on; forward 15 takes it near the end, where it stops by
        // itself and goes back to the start.
        QVERIFY(fixture.click(bar + "/backButton"));
        QVERIFY2(QTest::qWaitFor([&] { return elapsed() < pausedAt; }, 10000), qPrintable(elapsed()));
        QVERIFY2(QTest::qWaitFor([] { return playbackStreams() == 1; }, 10000), "no playback stream on the server");
        QVERIFY(fixture.click(bar + "/forwardButton"));
        QVERIFY2(QTest::qWaitFor([&] { return elapsed() >= QStringLiteral("00:15"); }, 10000), qPrintable(elapsed()));
        QVERIFY2(QTest::qWaitFor([&] { return playbackStreams() == 0 && elapsed() == QStringLiteral("00:00"); }, 15000),
                 qPrintable(elapsed()));
    }
};

QTEST_MAIN(PlayerDesktopTest)
#include "test_player_desktop.moc"
