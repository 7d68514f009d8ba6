// Where the meeting-notes window comes back: its remembered place while that
// is still on a screen, else the default place.
#include "app/meeting_notes_window.h"

#include <QtTest>

// Checks, as pure rectangle arithmetic with no window shown, when a saved place is kept: each data
// row pairs a saved rectangle with whether it should come back unchanged or give way to the
// default built from the first screen.
class MeetingNotesPlaceTest : public QObject
{
    Q_OBJECT
private slots:
    void restoredPlace_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<bool>("kept");
        QTest::newRow("on the first screen") << QRect(100, 100, 440, 620) << true;
        QTest::newRow("on the second screen") << QRect(2000, 50, 440, 620) << true;
        // 140 of its 440 px stay on the first screen, enough to keep it.
        QTest::newRow("hanging off the left edge") << QRect(-300, 100, 440, 620) << true;
        QTest::newRow("on a screen since unplugged") << QRect(4000, 100, 440, 620) << false;
        QTest::newRow("above every screen") << QRect(100, -700, 440, 620) << false;
        // Touching a screen isn't enough: only a corner 10 px wide and 150 px high is left on the
        // first one.
        QTest::newRow("only its bottom left on a screen") << QRect(-430, 900, 440, 620) << false;
        QTest::newRow("nothing remembered") << QRect() << false;
    }
    void restoredPlace()
    {
        QFETCH(QRect, saved);
        QFETCH(bool, kept);
        const QList<QRect> screens{QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 1024)};
        const QRect fallback = MeetingNotesWindow::defaultGeometry(screens.first());
        const QRect placed = MeetingNotesWindow::restoredGeometry(saved, screens, fallback);
        QCOMPARE(placed, kept ? saved : fallback);
    }

    void smallPlaceGrowsToTheMinimum()
    {
        // The empty fallback can't pass for the expected result, so the saved corner must be kept
        // while the size grows.
        const QRect placed = MeetingNotesWindow::restoredGeometry(QRect(50, 60, 100, 100), {QRect(0, 0, 800, 600)}, QRect());
        QCOMPARE(placed, QRect(QPoint(50, 60), MeetingNotesWindow::minimumSize));
    }
};

QTEST_GUILESS_MAIN(MeetingNotesPlaceTest)
#include "test_meeting_notes_place.moc"
