// uses-x-display uses-audio-server
// The real app on the test display and sound server: a call app taking the
// microphone is offered in the pill, and "Take notes" records the meeting; a
// screenshot capture offers the engine chooser, whose "Keep it in your
// Library" opens the Library window.
#include "desktop_fixture.h"
#include "library/capture_record.h"

#include <QtTest>

namespace {

using TestSupport::Desk;
using TestSupport::xdotool;

QString folderOf(const QString &root, const QString &kind)
{
    const QStringList found = QDir(root + "/captures").entryList({"*-" + kind + "*"}, QDir::Dirs);
    return found.isEmpty() ? QString() : root + "/captures/" + found.first();
}

// The visible pill inside its input shape (the shape adds 6 and 4 points of margin).
bool clickAt(const QPoint &p)
{
    return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

// A pill page drawn and settled: its pixels at `spot` stop changing and are
// not all the pill's black.
bool settledAt(const Desk &screen, const QPoint &spot, QImage &last)
{
    const QImage now = screen.grab(QRect(spot - QPoint(6, 6), QSize(12, 12)));
    bool lit = false;
    for (int y = 0; y < now.height() && !lit; ++y)
        for (int x = 0; x < now.width() && !lit; ++x)
            lit = qGray(now.pixel(x, y)) > 100;
    const bool same = lit && now == last;
    last = now;
    return same;
}

} // namespace

class PillOffersDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing({"xdotool", "maim", "pacat"}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void init()
    {
        desk = std::make_unique<TestSupport::DesktopFixture>();  // no set-up window in the way
        home = &desk->home;
    }
    void cleanup()
    {
        if (caller.state() != QProcess::NotRunning) {
            caller.kill();
            caller.waitForFinished(5000);
        }
        home = nullptr;
        desk.reset();
    }

    void detectedCallTakesNotes()
    {
        const Desk &screen = desk->screen;
        QVERIFY2(desk->startWithPill(), desk->tail());
        const Window pill = screen.pills().first();

        // A recorder named like a call app takes the microphone.
        const QString bin = home->path() + "/bin";
        QDir().mkpath(bin);
        QVERIFY(QFile::copy(QStandardPaths::findExecutable("pacat"), bin + "/zoom"));
        caller.setStandardOutputFile(QProcess::nullDevice());
        caller.start(bin + "/zoom", {"--record", "--raw"});
        QVERIFY(caller.waitForStarted());

        // "Meeting detected": the offer's 420-point form.
        QTRY_VERIFY_WITH_TIMEOUT(home->logLines().filter("INFO [calls] Zoom is using the mic recording=false").size()
                                     == 1,
                                 15000);
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 420, 5000);
        const QRect form = pillFrame(screen, pill);
        // "Take notes" ends the button row: 14 in from the right, 12 up from the bottom, 30 high.
        const QPoint takeNotes(form.right() + 1 - 14 - 30, form.bottom() + 1 - 12 - 15);
        QImage last;
        bool settled = false;
        QTRY_VERIFY_WITH_TIMEOUT(settled = settled || settledAt(screen, takeNotes, last), 10000);
        QVERIFY(clickAt(takeNotes));

        QString folder;
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = folderOf(home->root(), "meeting")).isEmpty(), 10000);
        // The log is written on its own thread: the line may land after the folder.
        QTRY_COMPARE_WITH_TIMEOUT(
            home->logLines().filter(QRegularExpression("INFO \\[capture\\] start pressed \\(meeting\\)")).size(),
            1, 5000);
        // The folder may show before its metadata is written.
        std::optional<CaptureMeta> meta;
        QTRY_VERIFY_WITH_TIMEOUT((meta = CaptureMeta::decode(TestSupport::readAll(folder + "/meta.json"))).has_value(),
                                 5000);
        QVERIFY(!meta->endedAt);
        // The pill now shows the recording.
        xdotool({"mousemove", "5", "5"});
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 236, 30000);  // after the consent line
    }

    void screenshotOffersTheChooser()
    {
        const Desk &screen = desk->screen;
        QVERIFY2(desk->startWithPill(), desk->tail());
        const Window pill = screen.pills().first();

        // Ctrl+Alt+S starts the region selection (hot keys are grabbed by the
        // time the pill shows). A drag picks the region once the selection
        // holds the pointer; until then the drags land on the empty desktop.
        // The selection tool gives up when it cannot take the pointer (on a
        // busy machine it may start while the hot key still holds the
        // keyboard); the app then logs a cancel, and the key is pressed again,
        // as a user would.
        int presses = 0;
        auto press = [&presses] {
            ++presses;
            return xdotool({"key", "ctrl+alt+s"});
        };
        QVERIFY(press());
        auto step = [&] {
            const qsizetype cancels = home->logLines().filter("INFO [screenshot] cancelled").size();
            if (cancels >= presses && presses < 5)
                return press();
            return xdotool({"mousemove", "100", "100", "mousedown", "1", "mousemove", "300", "250", "mousemove", "320",
                            "260", "mouseup", "1"});
        };
        QString folder;
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = folderOf(home->root(), "screenshot")).isEmpty() || (step() && false),
                                 30000);
        // The chooser: 440 wide; its last row is "Keep it in your Library".
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 440, 20000);
        const QRect page = pillFrame(screen, pill);
        const QPoint keep(page.left() + 16 + 8, page.bottom() + 1 - 6 - 19);
        QImage last;
        bool settled = false;
        QTRY_VERIFY_WITH_TIMEOUT(settled = settled || settledAt(screen, keep, last), 10000);
        QVERIFY(clickAt(keep));

        QTRY_COMPARE_WITH_TIMEOUT(screen.windows("Corvalint Bar Library").size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 46, 5000);
        xdotool({"mousemove", "5", "5"});
    }

private:
    std::unique_ptr<TestSupport::DesktopFixture> desk;
    const TestSupport::TempHome *home = nullptr;
    QProcess caller;
};

QTEST_GUILESS_MAIN(PillOffersDesktopTest)
#include "test_pill_offers_desktop.moc"
