// The transcript views and the player bar offscreen: every state draws
// without a QML warning, and the controls reach the shared player.
#include "audio_test_helpers.h"
#include "memory_sound_server.h"
#include "qml_smoke.h"
#include "testsupport.h"

#include "library/context_library.h"
#include "ui/capture/playback.h"
#include "ui/capture/transcript_model.h"

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using TestSupport::segment;

namespace {

// The server is built on the first call and never deleted, so the reference given to
// SoundServer::setShared stays valid for the whole process, static teardown included.
MemorySoundServer &server()
{
    static auto *s = new MemorySoundServer();
    return *s;
}

// Stands in for one line of a transcript as a row takes it: the time is already formatted text and
// the words are already markup. The row tests therefore need neither a model nor a capture.
QVariantMap rowSegment(const QString &speaker = "Me")
{
    return {{"id", "line-1"}, {"speaker", speaker}, {"time", "00:01:15"}, {"html", "We ship <b>on</b> Friday"}};
}

// Works through the property system because the colour is declared in QML. The item must not be
// null, so look it up by a name the view is known to have.
QColor colorOf(QQuickItem *item) { return item->property("color").value<QColor>(); }

} // namespace

// The slots share one temporary home, one sound server and the process-wide Playback. A slot that
// starts the player therefore pauses it before it ends, and each slot sets up its warning recorder
// before it loads its view, so that warnings raised during creation count as well.
class TranscriptViewsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestSupport::TempHome> home;

    // Makes a stored meeting for a view to open through its folder. With audioSeconds at 0 no
    // track is written, which gives a capture without a recording; an empty list of lines still
    // goes through writeTranscript.
    CaptureRecord capture(const QList<TranscriptSegment> &lines, double audioSeconds)
    {
        // Moves on with each call so that no two captures share a start time: 10:00, 10:01 and so
        // on. QTime takes minutes 0 to 59 only, so this is good for 60 calls in one run.
        static int minute = 0;
        auto record = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Views", {"mic"},
                                                            QDateTime(QDate(2025, 5, 6), QTime(10, minute++)));
        ContextLibrary::shared().writeTranscript(lines, record);
        if (audioSeconds > 0)
            AudioTest::writeToneTrack(record.folder, "them", audioSeconds, 660, false);
        return record;
    }

private slots:
    // Qt Test runs this once, before the other slots. The temporary home has to exist before
    // bootstrap sets the library up, and the in-memory server has to be in place before a view
    // makes the player open a stream.
    void initTestCase()
    {
        home = std::make_unique<TestSupport::TempHome>();
        ContextLibrary::shared().bootstrap();
        SoundServer::setShared(&server());
    }

    void playerBarRestingThenReady()
    {
        // The 20 seconds of tone come back below as the length "00:20".
        const auto record = capture({}, 20);
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/PlayerBar.qml"), QSize(560, 56), {{"folder", record.folder}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join("\n")));
        auto *scrubber = QmlSmoke::findItem(view.root(), "scrubber");
        auto *play = QmlSmoke::findItem(view.root(), "playButton");
        QVERIFY(scrubber && play);
        // Loading: resting on the capture's own times.
        QCOMPARE(QmlSmoke::findItem(view.root(), "elapsed")->property("text").toString(), QString("00:00"));
        QCOMPARE(play->property("tip").toString(), QString("Play the recording"));
        // An enabled scrubber is the sign that the recording has loaded. Loading goes on after the
        // view is up, so the length is read only after this wait, which is longer than the usual
        // five seconds of QTRY_VERIFY.
        QTRY_VERIFY_WITH_TIMEOUT(scrubber->isEnabled(), 10000);
        QCOMPARE(QmlSmoke::findItem(view.root(), "length")->property("text").toString(), QString("00:20"));
        QCOMPARE(QmlSmoke::findItem(view.root(), "backButton")->property("tip").toString(), QString("Back 15 seconds"));
        QCOMPARE(QmlSmoke::findItem(view.root(), "speedButton")->property("tip").toString(), QString("Playback speed"));
        // mouseClick takes window coordinates, so the point inside the button is mapped to the
        // scene first.
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, play->mapToScene(QPointF(10, 10)).toPoint());
        // Asks the shared player rather than the bar, which shows that the click went all the way
        // through. The tip on the next line then shows that the bar follows the player back.
        QTRY_VERIFY(Playback::shared().isPlaying());
        QCOMPARE(play->property("tip").toString(), QString("Pause"));
        QVERIFY(!QmlSmoke::grab(*view.window, "player-bar-playing").isEmpty());
        // The player outlives this view; left running, it would carry its playing state into the
        // next slot.
        Playback::shared().pause();
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join("\n")));
    }

    // Plays the same recording twice from one button: first with the server refusing streams,
    // which must bring up the message, then with the server accepting them, which must take it
    // away.
    void playerBarTellsWhyItCannotPlay()
    {
        const auto record = capture({}, 5);
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/PlayerBar.qml"), QSize(560, 80), {{"folder", record.folder}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join("\n")));
        auto *play = QmlSmoke::findItem(view.root(), "playButton");
        auto *failure = QmlSmoke::findItem(view.root(), "playFailure");
        QVERIFY(play && failure);
        QVERIFY(!failure->isVisible());
        // The click waits for the recording to load, so that the failure seen below comes from the
        // refused stream and not from a recording that isn't there yet.
        QTRY_VERIFY_WITH_TIMEOUT(QmlSmoke::valueOf(view.root(), "scrubber", "enabled").toBool(), 10000);
        // Worked out once and used for both clicks, so the second click relies on the button
        // staying under this point while the message is showing.
        const QPoint playAt = play->mapToScene(QPointF(10, 10)).toPoint();
        // Refusal is switched on before the click and off only once the message is visible. As the
        // stream is opened on another thread, switching it off right after the click could let
        // that open succeed.
        server().failPlaybackOpens(true);
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, playAt);
        QTRY_VERIFY(failure->isVisible());  // the stream is refused off the main thread
        server().failPlaybackOpens(false);
        QCOMPARE(failure->property("text").toString(),
                 QString("Couldn't play the recording: the sound server refused it (Connection refused)."));
        QVERIFY(!Playback::shared().isPlaying());
        QVERIFY(!QmlSmoke::grab(*view.window, "player-bar-refused").isEmpty());
        // Once the server takes the stream, the message goes.
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, playAt);
        QTRY_VERIFY(Playback::shared().isPlaying());
        QTRY_VERIFY(!failure->isVisible());
        // Asked again after the message has gone: it must have gone because playback goes on, not
        // because the player stopped once more.
        QVERIFY(Playback::shared().isPlaying());
        Playback::shared().pause();
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join("\n")));
    }

    // One table serves both kinds of row, and the file column picks the QML file to load. The
    // glyph columns are read for full rows only and timeShown for compact rows only; in the other
    // kind they are just filled in.
    void rows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("canPlay");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("flashed");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<QString>("glyph");     // full rows: the capsule's glyph, empty: no capsule
        QTest::addColumn<bool>("glyphShown");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("timeShown");    // compact rows: the time at the end
        const QColor clear(Qt::transparent);
        // QColor compares 16-bit channels, so the expected colour is built from fractions. An
        // alpha of 0.18 is stored as 11796, while the nearest 8-bit alpha, 46, would be stored as
        // 11822 and compare unequal.
        const QColor flash = QColor::fromRgbF(1, 0.8, 0, 0.18);
        QTest::newRow("full, no audio") << "SegmentRow" << false << false << false << true << "" << false << clear << false;
        // At rest the capsule is visible and already has its glyph's name, but the glyph isn't at
        // full opacity. That is why the name and the showing of the glyph have separate columns.
        QTest::newRow("full, resting") << "SegmentRow" << true << false << false << false << "play.fill" << false << clear << false;
        QTest::newRow("full, hovered") << "SegmentRow" << true << false << false << true << "play.fill" << true << clear << false;
        // An invalid QColor means that no exact shade is expected: rows() then checks only that
        // the background isn't fully transparent.
        QTest::newRow("full, playing") << "SegmentRow" << true << true << false << false << "speaker.wave.2.fill" << true
                                       << QColor() << false;
        // Flashing wins over playing for the background, while the glyph still tells that the line
        // is playing.
        QTest::newRow("full, flashed and playing") << "SegmentRow" << true << true << true << false
                                                   << "speaker.wave.2.fill" << true << flash << false;
        // Hovering tints a compact row only if it can play; without audio the background stays
        // clear and the time stays hidden.
        QTest::newRow("compact, no audio, hovered") << "CompactSegmentRow" << false << false << false << true << ""
                                                    << false << clear << false;
        QTest::newRow("compact, hovered") << "CompactSegmentRow" << true << false << false << true << "" << false
                                          << QColor::fromRgbF(0, 0, 0, 0.03) << true;
        QTest::newRow("compact, playing") << "CompactSegmentRow" << true << true << false << false << "" << false
                                          << QColor::fromRgbF(0, 0, 0, 0.05) << true;
        QTest::newRow("compact, flashed") << "CompactSegmentRow" << true << false << true << false << "" << false << flash
                                          << false;
    }
    void rows()
    {
        QFETCH(QString, file);
        QFETCH(bool, canPlay);
        QFETCH(bool, playing);
        QFETCH(bool, flashed);
        QFETCH(bool, hover);
        QFETCH(QString, glyph);
        QFETCH(bool, glyphShown);
        QFETCH(QColor, background);
        QFETCH(bool, timeShown);
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/" + file + ".qml"), QSize(480, 60),
                                   {{"segment", rowSegment()}, {"canPlay", canPlay}, {"isPlaying", playing},
                                    {"isFlashed", flashed}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join("\n")));
        // The signal is declared in QML and has no C++ member to point to, hence the string form
        // of the spy.
        QSignalSpy played(view.root(), SIGNAL(play()));
        // The pointer over the row, or away from the window.
        QTest::mouseMove(view.window.get(), hover ? QPoint(400, 30) : QPoint(-40, -40));
        // Later checks of the glyph, the background and the time depend on the hover state, so the
        // row must have taken in the pointer move first.
        QTRY_COMPARE(view.root()->property("hover").toBool(), hover);
        const bool full = file == "SegmentRow";
        if (full) {
            auto *capsule = QmlSmoke::findItem(view.root(), "playCapsule");
            // A full row shows either the capsule or the plain time, never both: an empty glyph in
            // the table stands for a row without a capsule.
            QCOMPARE(capsule->isVisible(), !glyph.isEmpty());
            QCOMPARE(QmlSmoke::findItem(view.root(), "plainTime")->isVisible(), glyph.isEmpty());
            if (!glyph.isEmpty()) {
                auto *symbol = QmlSmoke::findItem(view.root(), "playGlyph");
                QCOMPARE(symbol->property("name").toString(), glyph);
                // Compares two truth values, so a glyph that should not show passes at any opacity
                // below 1.
                QCOMPARE(symbol->opacity() == 1.0, glyphShown);
            }
            QCOMPARE(QmlSmoke::findItem(view.root(), "playingBar")->property("color").value<QColor>().alpha() > 0, playing);
            auto *back = QmlSmoke::findItem(view.root(), "rowBackground");
            if (background.isValid())
                QTRY_COMPARE(colorOf(back), background);
            else
                QVERIFY(colorOf(back).alpha() > 0);  // the pale accent
            // A click beside the capsule plays nothing.
            QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, QPoint(400, 30));
            // Counted before the capsule is clicked, so that the count of 1 below can only come
            // from the capsule.
            QCOMPARE(played.count(), 0);
            if (canPlay) {
                QTest::mouseClick(view.window.get(), Qt::LeftButton, {},
                                  capsule->mapToScene(QPointF(capsule->width() / 2, capsule->height() / 2)).toPoint());
                QCOMPARE(played.count(), 1);
            }
        } else {
            // A compact row has no separate background item; the root's own colour is the
            // background. It is polled until it reaches the expected shade.
            QTRY_COMPARE(colorOf(view.root()), background);
            QCOMPARE(QmlSmoke::findItem(view.root(), "lineTime")->isVisible(), timeShown);
            QCOMPARE(view.root()->property("tip").toString(), canPlay ? QString("Play from here") : QString());
            // Unlike a full row, a compact one takes a click on the line itself as a request to
            // play, provided it has audio.
            QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, QPoint(200, 10));
            QCOMPARE(played.count(), canPlay ? 1 : 0);
            // A drag over the words selects them, and plays nothing.
            auto *text = QmlSmoke::findItem(view.root(), "lineText");
            QTest::mousePress(view.window.get(), Qt::LeftButton, {}, QPoint(58, 10));
            QTest::mouseMove(view.window.get(), QPoint(100, 12));
            QTest::mouseMove(view.window.get(), QPoint(150, 12));
            QTest::mouseRelease(view.window.get(), Qt::LeftButton, {}, QPoint(150, 12));
            QVERIFY(!text->property("selectedText").toString().isEmpty());
            // The spy still holds the earlier click, so the count must stay at 1, or at 0 without
            // audio; a higher one would mean that the drag played the line.
            QCOMPARE(played.count(), canPlay ? 1 : 0);
        }
        // The picture is named after the data row with its blanks replaced: "full, no audio" gives
        // "row-full,-no-audio".
        QVERIFY(!QmlSmoke::grab(*view.window, "row-" + QString(QTest::currentDataTag()).replace(' ', '-')).isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join("\n")));
    }

    void liveCompactTranscript()
    {
        const auto record = capture({}, 0);
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/TranscriptView.qml"), QSize(360, 300),
                                   {{"folder", record.folder}, {"compact", true}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join("\n")));
        auto *model = view.root()->property("model").value<TranscriptModel *>();
        QVERIFY(model);
        auto *empty = QmlSmoke::findItem(view.root(), "emptyText");
        // The empty text has to be up before the live lines go in, so that its hiding further down
        // is a change they caused.
        QTRY_COMPARE(empty->property("text").toString(), QString("No transcript for this note."));
        TranscriptModel::LiveState live;
        // Two finished lines and one still being spoken: they are kept apart, so the model must
        // report two rows and one partial, not three rows.
        live.segments = {segment(Speaker::them, 1, "Shall we start"), segment(Speaker::me, 3, "Yes, go ahead")};
        live.partial = {{Speaker::them, "first the budget"}};
        model->setLive(live);
        QTRY_VERIFY(!empty->isVisible());
        QTRY_COMPARE(model->rows().size(), 2);
        QCOMPARE(model->partials().size(), 1);
        // The item must be missing from the view altogether, not merely hidden; the full view
        // below waits for this same item to appear.
        QVERIFY(!QmlSmoke::findItem(view.root(), "playerBar"));
        QVERIFY(!QmlSmoke::grab(*view.window, "transcript-live-compact").isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join("\n")));
    }

    void fullTranscriptPlaysFromALine()
    {
        const auto lines = QList<TranscriptSegment>{segment(Speaker::me, 0, "Hello there"),
                                                    segment(Speaker::them, 6, "Hi, the budget is ready")};
        const auto record = capture(lines, 12);
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/TranscriptView.qml"), QSize(600, 400), {{"folder", record.folder}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join("\n")));
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "playerBar"));
        QQuickItem *row = nullptr;  // the lines are read on a worker
        // The lookup and the assignment are repeated on each poll, so the row is the item found by
        // the try that succeeded. Rows are named after the segment's id without braces.
        QTRY_VERIFY((row = QmlSmoke::findItem(view.root(), "row-" + lines[1].id.toString(QUuid::WithoutBraces))));
        // Searched from the row and not from the root, because the other line has a capsule of the
        // same name.
        auto *capsule = QmlSmoke::findItem(row, "playCapsule");
        // The two checks after the click don't wait, so the player must be ready before it.
        QTRY_VERIFY(Playback::shared().isReady());
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {},
                          capsule->mapToScene(QPointF(capsule->width() / 2, capsule->height() / 2)).toPoint());
        QVERIFY(Playback::shared().isPlaying());
        // The line begins at 6 seconds and playback starts 0.6 seconds ahead of it, at 5.4. The
        // tolerance leaves room for the little that may have played since the click.
        QVERIFY(qAbs(Playback::shared().currentTime() - 5.4) < 0.01);
        QTRY_VERIFY(row->property("isPlaying").toBool());
        QVERIFY(!QmlSmoke::grab(*view.window, "transcript-full-playing").isEmpty());
        Playback::shared().pause();
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join("\n")));
    }
};

// This form of main sets up a GUI application, which the views' windows need.
QTEST_MAIN(TranscriptViewsTest)
#include "test_transcript_views.moc"
