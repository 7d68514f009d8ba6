// uses-x-display
// The Engines page in the real Library window on the test display: "New
// engine", a typed name, Ctrl+S (the file takes the name's slug and the page
// keeps its editor open), Escape with an edit (the discard question dims the
// window), and leaving the page with an untouched new engine (its file goes).
#include "library/settings.h"
#include "running_app.h"
#include "testsupport.h"
#include "x_desk.h"

#include <QtTest>

namespace {

int count(const TestSupport::TempHome &home, const QString &text)
{
    return int(home.logLines().filter(text).size());
}

bool clickAt(const QPoint &p)
{
    return TestSupport::xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

// Mean grey level of a small square of the screen.
int grey(const TestSupport::Desk &screen, const QPoint &spot)
{
    const QImage image = screen.grab(QRect(spot - QPoint(4, 4), QSize(8, 8)));
    if (image.isNull())
        return -1;
    int sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (image.width() * image.height());
}

} // namespace

class EnginesDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing({"xdotool"}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void newEngineSavedUnderItsName()
    {
        TestSupport::TempHome home;
        QDir().mkpath(QFileInfo(Settings::defaultPath()).path());
        QVERIFY(TestSupport::writeFile(Settings::defaultPath(), "[General]\nonboarded=true\n"));
        const QString engines = home.root() + "/engines/";
        TestSupport::xdotool({"mousemove", "5", "5"});

        TestSupport::RunningApp app(home);
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [app] ready") == 1, 20000);
        QCOMPARE(QProcess::execute(PELKO_APP_BINARY, {}), 0);  // a second start shows the Library
        TestSupport::Desk screen;
        QTRY_COMPARE_WITH_TIMEOUT(screen.windows("Corvalint Bar Library").size(), 1, 15000);
        const Window window = screen.windows("Corvalint Bar Library").first();
        QRect frame;
        QTRY_VERIFY_WITH_TIMEOUT((frame = screen.geometry(window)).width() > 900, 5000);

        // The sidebar's Engines tool, left of People, above the library footer.
        const QPoint enginesTool(frame.left() + 14 + 15, frame.bottom() + 1 - 57 - 20);
        const QPoint peopleTool = enginesTool + QPoint(32, 0);
        // "New engine" ends the page's header, at the right of its column.
        const int pageLeft = frame.left() + 232;
        const int pageWidth = frame.right() + 1 - pageLeft;
        const int column = std::min(860, pageWidth - 48);
        const QPoint newEngine(pageLeft + (pageWidth - column) / 2 + column - 8, frame.top() + 52 + 18 + 57 - 15);

        QVERIFY(clickAt(enginesTool));
        QTRY_VERIFY_WITH_TIMEOUT(grey(screen, newEngine) < 60, 10000);  // the black button is there
        QVERIFY(clickAt(newEngine));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(engines + "new-engine.md"), 10000);

        // The name field has the caret; the shortcut follows the name.
        QVERIFY(TestSupport::xdotool({"key", "ctrl+a"}));
        QVERIFY(TestSupport::xdotool({"type", "--delay", "30", "Weekly recap"}));
        QVERIFY(TestSupport::xdotool({"key", "ctrl+s"}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(engines + "weekly-recap.md"), 10000);
        QVERIFY(!QFile::exists(engines + "new-engine.md"));
        QVERIFY(TestSupport::readAll(engines + "weekly-recap.md").contains("name: Weekly recap\nshortcut: weekly-recap\n"));
        QTRY_VERIFY(count(home, "INFO [library] saved engine weekly-recap.md") == 1);

        // The page shows the editor of weekly-recap: an edit, then Escape asks
        // first (the question dims the window), Escape again keeps the edit.
        const QPoint shade(pageLeft + 40, frame.top() + 400);
        const int bright = grey(screen, shade);
        QVERIFY(TestSupport::xdotool({"key", "End"}));
        QVERIFY(TestSupport::xdotool({"type", "--delay", "30", " 2"}));
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(grey(screen, shade) < bright - 30, 10000);
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(grey(screen, shade) >= bright - 5, 10000);
        QVERIFY(TestSupport::xdotool({"key", "ctrl+s"}));
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readAll(engines + "weekly-recap.md").contains("name: Weekly recap 2\n"),
                                 10000);
        QVERIFY(!QFile::exists(engines + "weekly-recap-2.md"));

        // Saved: Escape closes at once. A new engine left untouched goes when
        // another page is chosen.
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(grey(screen, newEngine) < 60, 10000);
        QVERIFY(clickAt(newEngine));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(engines + "new-engine.md"), 10000);
        QVERIFY(clickAt(peopleTool));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(engines + "new-engine.md"), 10000);
        QVERIFY(QFile::exists(engines + "weekly-recap.md"));
        TestSupport::xdotool({"mousemove", "5", "5"});
    }
};

QTEST_GUILESS_MAIN(EnginesDesktopTest)
#include "test_engines_desktop.moc"
