// uses-x-display
// The sheet of one work-app run in the real Library window on the test
// display, opened from the Activity of the Today page: Return is "Done"
// while the sheet alone shows, but not while "Try again" asks; Escape and
// "Cancel" take back only the question; "Run it again" queues a fresh run
// (its file in "actions" and its log line) and closes the sheet.
#include "agents/action_run.h"
#include "desktop_fixture.h"
#include "library/pelko_json.h"

#include <QtTest>

using TestSupport::clickAt;
using TestSupport::xdotool;

namespace {

// The first and last rows of white in a column of the screen, from y0 to y1.
std::pair<int, int> whiteRun(const TestSupport::Desk &screen, int x, int y0, int y1)
{
    const QImage strip = screen.grab(QRect(x, y0, 1, y1 - y0));
    int first = -1, last = -1;
    for (int y = 0; y < strip.height(); ++y) {
        if (qGray(strip.pixel(0, y)) >= 250) {
            if (first < 0)
                first = y0 + y;
            last = y0 + y;
        } else if (first >= 0) {
            break;
        }
    }
    return {first, last};
}

// Where a red mark is in an area of the screen (a failed run's dot).
QPoint redIn(const TestSupport::Desk &screen, const QRect &area)
{
    const QImage image = screen.grab(area);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 110 && c.blue() < 110)
                return area.topLeft() + QPoint(x, y);
        }
    return {};
}

QStringList runFiles(const QString &root)
{
    return QDir(root + "/actions").entryList({"*.json"}, QDir::Files, QDir::Name);
}

} // namespace

class RunDetailDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void retryAsksFirst()
    {
        TestSupport::DesktopFixture desk;
        const TestSupport::TempHome &home = desk.home;
        const TestSupport::Desk &screen = desk.screen;
        // The fake agent lists Linear among the connected apps, so that a
        // retry has a connector to run in.
        QVERIFY(!desk.useFakeAgent().isEmpty());
        desk.setEnv("FAKE_AGENT_STDOUT", TestSupport::fixture("actions/connectors-init.jsonl").toUtf8());
        desk.setEnv("FAKE_AGENT_EXIT", "0");
        ActionRun run;
        run.id = "linear-failed";
        run.app = "Linear";
        run.connectorID = "claude.ai Linear";
        run.icon = "checklist";
        run.instruction = "Create an issue for the pilot contract";
        run.content = "Pilot contract";
        run.about = "Weekly sync";
        run.key = ActionRun::keyOf(run.connectorID, run.content);
        run.status = ActionRun::Status::failed;
        run.started = QDateTime::currentDateTimeUtc().addSecs(-120);
        run.finished = run.started.addSecs(65);
        run.error = "Linear refused the issue.";
        QVERIFY(TestSupport::writeFile(home.root() + "/actions/linear-failed.json", PelkoJson::encode(run.toJson())));

        QVERIFY2(desk.startWithLibrary(), desk.tail());
        QTRY_VERIFY_WITH_TIMEOUT(desk.count("INFO [action] connectors: Linear (account)=connected") == 1,
                                 TestSupport::workWaitMs);
        QCOMPARE(desk.again({"--open", "today"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::lastLibraryPage(home), QString("today"), 10000);
        const QRect frame = desk.libraryFrame();
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(screen.windows("Corvalint Bar Library").first())}));
        // The run's row in Activity, found by its red mark.
        const QRect page(frame.left() + 232, frame.top() + 200, frame.width() - 232, frame.height() - 300);
        QPoint dot;
        QTRY_VERIFY_WITH_TIMEOUT(!(dot = redIn(screen, page)).isNull(), 10000);
        QVERIFY(screen.settled(page, 300, 10000));
        dot = redIn(screen, page);
        const QPoint row = dot + QPoint(80, 0);

        // The sheet is 560 wide in the middle of the window; opened, it dims
        // the window around it.
        const int sheetLeft = frame.left() + (frame.width() - 560) / 2;
        const QPoint outside(sheetLeft - 30, frame.top() + 150);
        const int bright = screen.grey(outside, 4);
        auto sheetOpen = [&] { return screen.grey(outside, 4) < bright - 8; };
        QVERIFY(clickAt(row));
        QTRY_VERIFY_WITH_TIMEOUT(sheetOpen(), 10000);
        QVERIFY(screen.settled(frame, 300, 10000));
        const auto [sheetTop, sheetBottom] = whiteRun(screen, sheetLeft + 6, frame.top(), frame.bottom());
        QVERIFY2(sheetTop > 0 && sheetBottom - sheetTop > 150, qPrintable(QString("%1..%2").arg(sheetTop).arg(sheetBottom)));
        const int sheetRight = sheetLeft + 560;
        const QPoint tryAgain(sheetRight - 135, sheetBottom - 39);
        const QPoint inside(sheetLeft + 10, sheetTop + 10);
        auto asking = [&] { return screen.grey(inside, 4) < 230; };
        // Opens the sheet (unless it is open) and clicks "Try again".
        auto ask = [&] {
            if (!sheetOpen() && !(clickAt(row) && QTest::qWaitFor(sheetOpen, 10000)))
                return false;
            return screen.settled(frame, 300, 10000) && clickAt(tryAgain) && QTest::qWaitFor(asking, 10000)
                   && screen.settled(frame, 300, 10000);
        };

        // Return alone is "Done".
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(), 10000);

        // While "Try again" asks, Return does nothing; Escape takes back the
        // question and leaves the sheet.
        QVERIFY(ask());
        const auto [askTop, askBottom] = whiteRun(screen, sheetLeft + 108, sheetTop, sheetBottom);
        QVERIFY(askTop > 0);
        const int askLeft = sheetLeft + 100;  // 360 wide in the middle of the sheet
        const QPoint cancel(askLeft + 55, askBottom - 34);
        const QPoint runAgain(askLeft + 220, askBottom - 72);
        QVERIFY(xdotool({"key", "Return"}));
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!asking(), 10000);
        QVERIFY(sheetOpen());

        // "Cancel" also takes back only the question; Escape then closes.
        QVERIFY(ask());
        QVERIFY(clickAt(cancel));
        QTRY_VERIFY_WITH_TIMEOUT(!asking(), 10000);
        QVERIFY(sheetOpen());
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(), 10000);
        QCOMPARE(desk.count("INFO [action] queued"), 0);
        QCOMPARE(runFiles(home.root()), QStringList{"linear-failed.json"});

        // "Run it again" queues a fresh run of the same request and closes.
        QVERIFY(ask());
        QVERIFY(clickAt(runAgain));
        QTRY_COMPARE_WITH_TIMEOUT(desk.count("INFO [action] queued"), 1, 10000);
        QVERIFY(desk.count("INFO [action] queued linear-failed") == 0);
        QTRY_COMPARE_WITH_TIMEOUT(runFiles(home.root()).size(), 2, 10000);
        QStringList files = runFiles(home.root());
        files.removeAll("linear-failed.json");
        const auto fresh = ActionRun::fromJson(PelkoJson::parse(TestSupport::readAll(home.root() + "/actions/" + files.first()))->toObject());
        QVERIFY(fresh);
        QCOMPARE(fresh->instruction, run.instruction);
        QCOMPARE(fresh->connectorID, run.connectorID);
        QTRY_VERIFY_WITH_TIMEOUT(!sheetOpen(), 10000);
    }
};

QTEST_GUILESS_MAIN(RunDetailDesktopTest)
#include "test_run_detail_desktop.moc"
