// The transcript view's and player bar's logic, without a window, over the
// in-memory sound server.
#include "audio_test_helpers.h"
#include "memory_sound_server.h"
#include "testsupport.h"

#include "library/context_library.h"
#include "ui/core/library_state.h"
#include "ui/capture/playback.h"
#include "ui/capture/player_bar_model.h"
#include "ui/capture/transcript_model.h"

#include <QSignalSpy>
#include <QtTest>

using TestSupport::segment;

namespace {

// Gives a test its own home, sound server, player and search state, and builds captures and the
// models that show them. A model gets pointers to the one player and the one state, so two views
// or bars made from the same fixture affect each other, as when one loads its capture and the
// other stops showing a playing line. The models must therefore not outlive the fixture; tests
// declare it first. A view made here has not read its transcript yet: a test calls appeared() and
// waits until reading() is false before it looks at saved lines.
struct Fixture
{
    // First member, so it is set up before the others and torn down after them.
    TestSupport::TempHome home;
    MemorySoundServer server;
    // Keeps to the server above, which has to be declared earlier so that it is destroyed later.
    Playback playback{&server};
    // Carries the sidebar's search and the requests to jump to a moment.
    LibraryState state;

    Fixture() { ContextLibrary::shared().bootstrap(); }

    // Creates a capture in the shared library; without lines it has no transcript, and with
    // audioSeconds at 0 it has no sound to play.
    CaptureRecord capture(CaptureKind kind, const QList<TranscriptSegment> &lines, double audioSeconds = 0)
    {
        // Shared by the tests of a run, so captures get different start times, 09:00, 09:01 and so
        // on, until the count wraps at 60.
        static int minute = 0;
        auto record = ContextLibrary::shared().createCapture(kind, "Test", {"mic"},
                                                            QDateTime(QDate(2025, 3, 4), QTime(9, minute++ % 60)));
        if (!lines.isEmpty())
            ContextLibrary::shared().writeTranscript(lines, record);
        if (audioSeconds > 0)
            AudioTest::writeToneTrack(record.folder, "me", audioSeconds, 440, false);
        return record;
    }

    // The folder is set last, when the model already has its player, state and flags. A compact
    // view filters its lines by the query, and one that does not scroll leaves jump requests
    // alone.
    std::unique_ptr<TranscriptModel> view(const CaptureRecord &record, bool compact = false, bool scrolls = true)
    {
        auto model = std::make_unique<TranscriptModel>();
        model->setPlayback(&playback);
        model->setState(&state);
        model->setCompact(compact);
        model->setScrolls(scrolls);
        model->setFolder(record.folder);
        return model;
    }

    std::unique_ptr<PlayerBarModel> bar(const CaptureRecord &record)
    {
        auto model = std::make_unique<PlayerBarModel>();
        model->setPlayback(&playback);
        model->setFolder(record.folder);
        return model;
    }

    // Keeps the event loop running while the player loads, and returns false if that takes more
    // than ten seconds.
    bool ready() { return QTest::qWaitFor([&] { return playback.isReady(); }, 10000); }
};

// Reduces lines to their words, so a comparison does not depend on ids or times.
QStringList texts(const QList<TranscriptSegment> &lines)
{
    QStringList out;
    for (const auto &l : lines)
        out << l.text;
    return out;
}

} // namespace

// Tests build a fresh Fixture, so player and search state do not carry over. Reading, filtering
// and marking finish later than the call that asks for them, hence the QTRY checks; a plain
// QCOMPARE or QVERIFY right after a call means the effect has to be there at once.
class TranscriptModelTest : public QObject
{
    Q_OBJECT
private slots:
    void emptyTexts_data()
    {
        // The kind travels as an int and is cast back in the test, so the enum itself need not be
        // known to Qt's meta-type system.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("meeting") << int(CaptureKind::meeting) << "No transcript for this note.";
        QTest::newRow("thought") << int(CaptureKind::thought) << "No transcript for this note.";
        QTest::newRow("screenshot") << int(CaptureKind::screenshot) << "No transcript for this screenshot.";
        QTest::newRow("selection") << int(CaptureKind::selection) << "No transcript for this selection.";
        QTest::newRow("clipboard") << int(CaptureKind::clipboard) << "No transcript for this clipping.";
        QTest::newRow("prep") << int(CaptureKind::prep) << "No transcript for this brief.";
        QTest::newRow("session") << int(CaptureKind::session) << "No transcript for this Claude Code log.";
    }
    void emptyTexts()
    {
        QFETCH(int, kind);
        Fixture f;
        auto view = f.view(f.capture(CaptureKind(kind), {}));
        view->appeared();
        // Until the read is over the model can't know that there is no transcript.
        QTRY_VERIFY(!view->reading());
        QTEST(view->emptyText(), "text");
        QVERIFY(view->rows().isEmpty());
        // A recording without a line or partial text yet.
        view->setLive(TranscriptModel::LiveState{});
        QCOMPARE(view->emptyText(), QString("Listening… words appear here as people talk."));
    }

    void compactSearch()
    {
        Fixture f;
        // Speakers alternate, so the three lines stay three rows; the first has the accent and the
        // third does not.
        const auto record = f.capture(CaptureKind::meeting, {segment(Speaker::me, 0, "The café opens"),
                                                             segment(Speaker::them, 5, "BUDGET review"),
                                                             segment(Speaker::me, 60, "and the cafe closes")});
        auto compact = f.view(record, true);
        compact->appeared();
        QTRY_VERIFY(!compact->reading());
        compact->setQuery("budget");
        QTRY_COMPARE(texts(compact->shownLines()), QStringList{"BUDGET review"});
        // Filtering ignores case but not accents (the marking ignores both).
        compact->setQuery("cafe");
        // The first line says "café" and is filtered out, although marking would treat it as a
        // match.
        QTRY_COMPARE(texts(compact->shownLines()), QStringList{"and the cafe closes"});
        QVERIFY(compact->rows().first().toMap().value("html").toString().contains("<span"));
        // The message quotes the query as typed, with its outer spaces and capitals.
        compact->setQuery(" Nothing Here ");
        QTRY_COMPARE(compact->emptyText(), QString("No lines with “ Nothing Here ”."));
        // One-letter words are no terms: nothing is filtered, nothing marked.
        compact->setQuery("a b");
        QTRY_COMPARE(compact->shownLines().size(), 3);
        QVERIFY(compact->emptyText().isEmpty());
        // An empty card search marks the sidebar's.
        compact->setQuery("");
        // With the card's own query empty all three lines are shown, so row 1 is "BUDGET review",
        // which has the sidebar's term.
        f.state.setSearch("review");
        QTRY_VERIFY(compact->rows().at(1).toMap().value("html").toString().contains("<span"));

        // The full presentation never filters.
        auto full = f.view(record);
        // Set before the lines are read, so the first result already has to ignore it as a filter.
        full->setQuery("budget");
        full->appeared();
        QTRY_VERIFY(!full->reading());
        QCOMPARE(full->shownLines().size(), 3);

        // A search hides the partial lines of a live recording.
        TranscriptModel::LiveState live;
        live.segments = {segment(Speaker::me, 0, "hello budget")};
        // The second partial has no words and is left out, so one remains of the two.
        live.partial = {{Speaker::me, "still talking"}, {Speaker::them, ""}};
        compact->setLive(live);
        QCOMPARE(compact->partials().size(), 1);
        compact->setQuery("budget");
        QVERIFY(compact->partials().isEmpty());
        // This capture was made without audio.
        QVERIFY(!compact->canPlay());
    }

    // A live recording adds rows: a new final line is inserted at the end,
    // words that merge into the last line change that row in place, and the
    // rows already made are never reset; another search does reset them.
    void liveLinesAppend()
    {
        Fixture f;
        auto view = f.view(f.capture(CaptureKind::meeting, {}));
        view->appeared();
        QTRY_VERIFY(!view->reading());
        TranscriptModel::LiveState live;
        live.segments = {segment(Speaker::me, 0, "hello"), segment(Speaker::them, 3, "hi there")};
        view->setLive(live);
        TranscriptLines *rows = view->lineModel();
        QTRY_COMPARE(rows->rowCount(), 2);
        // The spies start when the first two rows are in, so their counts cover just the changes
        // below.
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);

        // The line before it is the other speaker's, so this one can't merge and becomes row 2.
        live.segments << segment(Speaker::me, 6, "how are you");
        view->setLive(live);
        QTRY_COMPARE(rows->rowCount(), 3);
        QCOMPARE(inserted.count(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last new row: here both 2, a single
        // row at the end.
        QCOMPARE(inserted.at(0).at(1).toInt(), 2);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
        QCOMPARE(changed.count(), 0);

        // The same speaker within 45 s merges into the last row.
        live.segments << segment(Speaker::me, 9, "today");
        view->setLive(live);
        // The new segment starts 3 seconds after the previous one by the same speaker. It
        // therefore alters row 2, and the row count stays at 3.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(rows->rowCount(), 3);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 2);
        QCOMPARE(rows->row(2).value("html").toString(), QString("how are you today"));
        // Rows are found by the segment's id written without braces, the same form that playFrom
        // takes.
        QCOMPARE(rows->indexOf(live.segments[1].id.toString(QUuid::WithoutBraces)), 1);

        // Partial text changes no row.
        live.partial = {{Speaker::them, "I am"}};
        QSignalSpy told(view.get(), &TranscriptModel::rowsChanged);
        view->setLive(live);
        QTRY_COMPARE(told.count(), 2);  // as asked, and as worked out
        // Still the one insertion and the one merge from above, so the partial text touched no
        // row.
        QCOMPARE(inserted.count() + changed.count(), 2);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removed.count(), 0);

        // Rows follow the model's list of maps.
        QCOMPARE(view->rows().size(), 3);
        QCOMPARE(view->rows().at(1).toMap(), rows->row(1));

        // Another search marks the lines that have its terms, in place.
        f.state.setSearch("today");
        QTRY_VERIFY(rows->row(2).value("html").toString().contains("<span"));
        QCOMPARE(resets.count(), 0);
        // One more than after the merge: "today" stands in row 2 alone, and rows whose markup
        // stays the same send no signal.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).value<QModelIndex>().row(), 2);
    }

    // On a long transcript the lines are merged, marked and compared on a
    // worker: a search or a new line changes nothing while the call that
    // asked for it runs, and then only the rows it touches.
    void longTranscriptChangesOnlyItsRows()
    {
        Fixture f;
        QList<TranscriptSegment> lines;
        // Speakers take turns, so no lines merge and 3000 segments give 3000 rows. The remainder 7
        // puts "budget" in rows 7, 1007 and 2007.
        for (int i = 0; i < 3000; ++i)
            lines << segment(i % 2 ? Speaker::them : Speaker::me, i * 5.0,
                             i % 1000 == 7 ? QStringLiteral("the budget %1").arg(i) : QStringLiteral("line %1").arg(i));
        auto view = f.view(f.capture(CaptureKind::meeting, {}));
        view->appeared();
        QTRY_VERIFY(!view->reading());
        TranscriptModel::LiveState live;
        live.segments = lines;
        view->setLive(live);
        TranscriptLines *rows = view->lineModel();
        QTRY_COMPARE(rows->rowCount(), 3000);
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);

        f.state.setSearch("budget");
        // No event loop has run since the search was set, so a finished result can't have been
        // delivered yet.
        QCOMPARE(changed.count(), 0);  // not worked out here
        // Three signals for three matching rows; the other 2997 are left untouched.
        QTRY_COMPARE(changed.count(), 3);
        for (const int row : {7, 1007, 2007}) {
            QVERIFY(std::any_of(changed.cbegin(), changed.cend(),
                                [row](const QList<QVariant> &c) { return c.at(0).value<QModelIndex>().row() == row; }));
            QVERIFY(rows->row(row).value("html").toString().contains("<span"));
        }

        live.segments << segment(Speaker::me, 3000 * 5.0, "the last word");
        view->setLive(live);
        QCOMPARE(inserted.count(), 0);
        QTRY_COMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 3000);
        // The count is the same as after the search, so adding a line did not mark the earlier
        // rows again.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(view->lines().size(), 3001);
        QCOMPARE(rows->indexOf(live.segments.last().id.toString(QUuid::WithoutBraces)), 3000);
    }

    // The lines start at 0, 5 and 12 seconds. A line counts as playing slightly before its start:
    // 4.4 is 0.6 seconds ahead of the second line and picks it, while 4.2 is 0.8 ahead and stays
    // with the first. At 0 it matters whether the player runs: paused there, no line is marked.
    void playingLine_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<bool>("play");
        QTest::addColumn<int>("line");  // index, -1: none
        QTest::newRow("playing at 4.4") << 4.4 << true << 1;
        QTest::newRow("at 4.2") << 4.2 << false << 0;
        QTest::newRow("paused at 0") << 0.0 << false << -1;
        QTest::newRow("playing at 0") << 0.0 << true << 0;
        QTest::newRow("paused at 3") << 3.0 << false << 0;
        QTest::newRow("at 11.4") << 11.4 << false << 2;
    }
    void playingLine()
    {
        QFETCH(double, at);
        QFETCH(bool, play);
        QFETCH(int, line);
        Fixture f;
        const QList<TranscriptSegment> lines = {segment(Speaker::me, 0, "one"), segment(Speaker::them, 5, "two"),
                                                segment(Speaker::me, 12, "three")};
        // Fifteen seconds of sound reach past the last line at 12, so the positions in the table
        // all exist.
        const auto record = f.capture(CaptureKind::meeting, lines, 15);
        auto view = f.view(record);
        view->appeared();
        QTRY_VERIFY(!view->reading());
        QVERIFY(f.ready());
        f.playback.seek(at);
        if (play)
            f.playback.play();
        QCOMPARE(view->playingID(), line < 0 ? std::nullopt : std::optional(lines[line].id));
        f.playback.pause();

        // Another capture loaded: no line here plays.
        auto other = f.view(f.capture(CaptureKind::meeting, {}, 1));
        // The player is shared, so the other view's appearing loads its capture there and takes
        // the first view's playing line away.
        other->appeared();
        QTRY_VERIFY(!other->reading());
        QVERIFY(!view->playingID());
    }

    // The lines start at 1, 5 and 12 seconds. A moment 0.4 seconds before a line still goes to
    // that line, so 11.6 gives the third; 11.4 is 0.6 early and falls to the second. A moment
    // before the first line goes to the first.
    void jumpToAMoment_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("line");
        QTest::newRow("just before a line") << 11.6 << 2;
        QTest::newRow("too early for it") << 11.4 << 1;
        QTest::newRow("before the first line") << 0.2 << 0;
    }
    void jumpToAMoment()
    {
        QFETCH(double, time);
        QFETCH(int, line);
        Fixture f;
        const QList<TranscriptSegment> lines = {segment(Speaker::me, 1, "one"), segment(Speaker::them, 5, "two"),
                                                segment(Speaker::me, 12, "three")};
        const auto record = f.capture(CaptureKind::meeting, lines, 15);
        auto view = f.view(record);
        view->appeared();
        QTRY_VERIFY(!view->reading());
        QSignalSpy scrolled(view.get(), &TranscriptModel::scrollToLine);
        f.state.setFocus(TranscriptFocus{record.id(), time});
        // The view clears the request once it has taken it, so the same jump is not made twice.
        QVERIFY(!f.state.focus());
        QCOMPARE(view->flashedID(), std::optional(lines[line].id));
        QCOMPARE(scrolled.count(), 1);
        // The player stands at the line once ready, without playing.
        QVERIFY(f.ready());
        // The player goes to the start of the line, not to the moment asked for: a request for
        // 11.6 puts it at 12.
        QCOMPARE(f.playback.currentTime(), lines[line].start);
        QVERIFY(!f.playback.isPlaying());
    }

    void focusWaitsForItsCaptureAndLines()
    {
        Fixture f;
        const auto record = f.capture(CaptureKind::thought, {});
        auto view = f.view(record);
        // Shows the same capture as the view above but has no scroll area of its own.
        auto still = f.view(record, true, false);
        view->appeared();
        QTRY_VERIFY(!view->reading());
        still->appeared();
        QTRY_VERIFY(!still->reading());
        f.state.setFocus(TranscriptFocus{"someone-else", 3});
        QVERIFY(f.state.focus());  // another capture's request stays
        // Replaces the request for the other capture, which was still waiting.
        f.state.setFocus(TranscriptFocus{record.id(), 3});
        QVERIFY(f.state.focus());  // no lines yet
        const auto line = segment(Speaker::me, 2, "late words");
        // Both views have already read an empty transcript, so neither knows of this line until
        // readSaved is called.
        ContextLibrary::shared().writeTranscript({line}, record);
        // The view without scrolling reads first, while the request is still open, so it would
        // show here if it took it.
        still->readSaved();
        QTRY_VERIFY(!still->reading());
        QVERIFY(f.state.focus());  // a view without a scroll area never takes it
        view->readSaved();
        QTRY_VERIFY(!view->reading());
        QVERIFY(!f.state.focus());
        // The request was for 3 seconds, and the line that starts at 2 is the one that gets it.
        QCOMPARE(view->flashedID(), std::optional(line.id));
        QVERIFY(view->canPlay() == false);  // no audio: the player is left alone
        QVERIFY(!f.playback.captureID());
        // The flash ends by itself; no call here clears it.
        QTRY_VERIFY_WITH_TIMEOUT(!view->flashedID(), 5000);
    }

    void playFromALine()
    {
        Fixture f;
        const QList<TranscriptSegment> lines = {segment(Speaker::me, 0.4, "early"), segment(Speaker::them, 10, "later")};
        const auto record = f.capture(CaptureKind::meeting, lines, 15);
        auto view = f.view(record);
        view->appeared();
        QTRY_VERIFY(!view->reading());
        QVERIFY(f.ready());
        view->playFrom(lines[1].id.toString(QUuid::WithoutBraces));
        QVERIFY(f.playback.isPlaying());
        // Playing from a line starts 0.6 seconds early, so that its first word is not cut: 10 -
        // 0.6 = 9.4. The tolerance allows for rounding in the subtraction.
        QVERIFY(qAbs(f.playback.currentTime() - 9.4) < 1e-9);
        view->playFrom(lines[0].id.toString(QUuid::WithoutBraces));
        // Here 0.4 - 0.6 would be negative, so the position stops at 0.
        QCOMPARE(f.playback.currentTime(), 0.0);
        f.playback.pause();
    }

    void playerBarResting()
    {
        Fixture f;
        auto record = f.capture(CaptureKind::meeting, {});
        auto bar = f.bar(record);
        QCOMPARE(bar->lengthText(), QString("00:00"));  // never ended
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds, which brings the hour into the label.
        record.meta.endedAt = record.meta.startedAt.addSecs(3725);
        ContextLibrary::shared().save(record);
        // A new bar is made after the save, so that it starts from the stored end time.
        bar = f.bar(record);
        // Setting the folder does not load the player; the length shown comes from the capture's
        // own times.
        QVERIFY(!bar->readyHere());
        QCOMPARE(bar->playGlyph(), QString("play.fill"));
        QCOMPARE(bar->playTooltip(), QString("Play the recording"));
        QCOMPARE(bar->elapsedText(), QString("00:00"));
        QCOMPARE(bar->lengthText(), QString("1:02:05"));
        // With nothing loaded the scrubber still needs a range that isn't empty.
        QCOMPARE(bar->scrubberEnd(), 1.0);
        QCOMPARE(bar->speedLabels(), QStringList({"1×", "1.25×", "1.5×", "2×"}));
        // The speed menu works while resting; the next play uses it.
        bar->chooseSpeed(2);
        // Index 2 counts from zero in the labels above, so it is the third one.
        QCOMPARE(bar->speedLabel(), QString("1.5×"));
        QCOMPARE(bar->speedIndex(), 2);
        QCOMPARE(f.playback.speed(), 1.5f);
    }

    void playerBarDrivesThePlayer()
    {
        Fixture f;
        const auto other = f.capture(CaptureKind::meeting, {}, 2);
        const auto record = f.capture(CaptureKind::meeting, {}, 20);
        // Loads the other capture first, so the bar starts out facing a player that is busy with
        // something else.
        f.playback.load(other);
        QVERIFY(f.ready());
        auto bar = f.bar(record);
        // Play while another capture is loaded: this one loads, then plays.
        bar->togglePlay();
        // The player switches captures at once, but playing has to wait for the load, hence the
        // QTRY below.
        QCOMPARE(f.playback.captureID(), std::optional(record.id()));
        QTRY_VERIFY(bar->playing());
        QCOMPARE(bar->playGlyph(), QString("pause.fill"));
        QCOMPARE(bar->playTooltip(), QString("Pause"));
        // The length comes from the loaded sound, which need not be 20 seconds to the last digit.
        QVERIFY(qAbs(bar->scrubberEnd() - 20) < 0.1);
        QCOMPARE(bar->lengthText(), QString("00:20"));

        // Dragging shows the drag's place; the player moves on release.
        bar->scrub(12.7);
        // 12.7 seconds show as 00:12: the clock text drops the fraction and does not round.
        QCOMPARE(bar->elapsedText(), QString("00:12"));
        // The player runs on from the beginning during the drag, so a position under one second
        // shows that it has not followed.
        QVERIFY(f.playback.currentTime() < 1);
        bar->endScrub();
        QCOMPARE(f.playback.currentTime(), 12.7);
        QVERIFY(!bar->scrubbing());
        bar->scrub(500);
        bar->endScrub();
        // Places past the end stop 0.1 seconds short of it, so 500 lands near 19.9.
        QCOMPARE(f.playback.currentTime(), f.playback.duration() - 0.1);

        bar->togglePlay();
        QVERIFY(!f.playback.isPlaying());
        f.playback.seek(f.playback.duration() - 10);
        // From ten seconds before the end, a skip of 15 overshoots and is held at the same limit
        // as a drag.
        bar->skip(15);
        QCOMPARE(f.playback.currentTime(), f.playback.duration() - 0.1);
        f.playback.seek(7);
        bar->skip(-15);
        // 7 - 15 would be -8, so the position is held at 0.
        QCOMPARE(f.playback.currentTime(), 0.0);

        // A tiny capture's scrubber still runs to 1.
        const auto tiny = f.capture(CaptureKind::meeting, {}, 0.4);
        auto tinyBar = f.bar(tiny);
        // Appearing is enough to load the capture, without a press on play.
        tinyBar->appeared();
        QTRY_VERIFY(tinyBar->readyHere());
        // The sound lasts 0.4 seconds, and the range does not shrink below 1.
        QCOMPARE(tinyBar->scrubberEnd(), 1.0);
    }

    void speedLabels_data()
    {
        QTest::addColumn<float>("speed");
        QTest::addColumn<QString>("label");
        QTest::newRow("1") << 1.0f << "1×";
        QTest::newRow("1.25") << 1.25f << "1.25×";
        // As a double, 0.1f is about 0.10000000149, so a label made from all its digits would show
        // that tail.
        QTest::newRow("0.1 as a float") << 0.1f << "0.1×";
        QTest::newRow("2") << 2.0f << "2×";
    }
    void speedLabels()
    {
        QFETCH(float, speed);
        QTEST(PlayerBarModel::labelOf(speed), "label");
    }
};

QTEST_MAIN(TranscriptModelTest)
#include "test_transcript_model.moc"
