// uses-x-display
// The Engines page in the real Library window on the test display: "New
// engine", a typed name, Ctrl+S (the file takes the name's slug and the page
// keeps its editor open), Escape with an edit (the discard question dims the
// window), and leaving the page with an untouched new engine (its file goes).
// A built-in card opens its editor; an edit saved with Ctrl+S keeps every
// other line of the file; the shade and the panel keep clicks from the
// gallery beneath; the More menu moves the engine to the Trash.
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

// The first row from y0 down (to y1) of a dark pixel at x, or -1.
int firstDark(const TestSupport::Desk &screen, int x, int y0, int y1)
{
    const QImage strip = screen.grab(QRect(x, y0, 1, y1 - y0));
    for (int y = 0; y < strip.height(); ++y)
        if (qGray(strip.pixel(0, y)) < 60)
            return y0 + y;
    return -1;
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

        // The name field has the caret and its template name selected, so
        // typing replaces it; the shortcut follows the name.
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

    void builtInEngineEditedAndTrashed()
    {
        TestSupport::TempHome home;
        QDir().mkpath(QFileInfo(Settings::defaultPath()).path());
        QVERIFY(TestSupport::writeFile(Settings::defaultPath(), "[General]\nonboarded=true\n"));
        const QString file = home.root() + "/engines/followup.md";
        TestSupport::xdotool({"mousemove", "5", "5"});

        TestSupport::RunningApp app(home);
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [app] ready") == 1, 20000);
        QCOMPARE(QProcess::execute(PELKO_APP_BINARY, {}), 0);
        TestSupport::Desk screen;
        QTRY_COMPARE_WITH_TIMEOUT(screen.windows("Corvalint Bar Library").size(), 1, 15000);
        const Window window = screen.windows("Corvalint Bar Library").first();
        QRect frame;
        QTRY_VERIFY_WITH_TIMEOUT((frame = screen.geometry(window)).width() > 900, 5000);
        const QString original = TestSupport::readAll(file);
        QVERIFY(original.contains("\nname: Follow-up email\n"));

        const QPoint enginesTool(frame.left() + 14 + 15, frame.bottom() + 1 - 57 - 20);
        const int pageLeft = frame.left() + 232;
        const int pageTop = frame.top() + 52;
        const int pageWidth = frame.right() + 1 - pageLeft;
        const int column = std::min(860, pageWidth - 48);
        const int columnLeft = pageLeft + (pageWidth - column) / 2;
        const int cell = (column - 24) / 3;
        const QPoint newEngine(columnLeft + column - 8, pageTop + 18 + 57 - 15);
        const QPoint sidebar(frame.left() + 100, frame.top() + 300);
        QTRY_VERIFY_WITH_TIMEOUT(grey(screen, sidebar) > 200, 10000);  // the window is drawn
        QVERIFY(clickAt(enginesTool));
        QTRY_VERIFY_WITH_TIMEOUT(grey(screen, newEngine) < 60, 10000);
        QVERIFY(screen.settled(QRect(pageLeft, pageTop, pageWidth, 500), 300, 10000));
        // The black "All" button starts the filter row under the explainer.
        const int filters = firstDark(screen, columnLeft + 17, pageTop + 200, pageTop + 420);
        QVERIFY(filters > 0);
        const QPoint all(columnLeft + 17, filters + 8);
        const QPoint mine(columnLeft + 133, filters + 8);
        // "Follow-up email" is the second card of "On one meeting"; "Meeting
        // prep" the second of "Across meetings", under the editor's status line.
        const QPoint followup(columnLeft + cell + 12 + cell / 2, filters + 130);
        const QPoint status(frame.right() + 1 - 470 + 111, frame.bottom() + 1 - 28);
        const QPoint save(frame.right() + 1 - 67, frame.bottom() + 1 - 28);  // left of its label
        const QPoint shade(pageLeft + 40, frame.top() + 400);
        auto editorShown = [&] { return grey(screen, save) < 60; };

        // The card opens its editor with the caret in the name; Ctrl+S writes
        // the new name and keeps every other line as it was.
        QVERIFY(clickAt(followup));
        QTRY_VERIFY_WITH_TIMEOUT(editorShown(), 10000);
        QVERIFY(TestSupport::xdotool({"key", "End"}));
        QVERIFY(TestSupport::xdotool({"type", "--delay", "30", " v2"}));
        QVERIFY(TestSupport::xdotool({"key", "ctrl+s"}));
        QString expected = original;
        expected.replace("\nname: Follow-up email\n", "\nname: Follow-up email v2\n");
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readAll(file), expected, 10000);
        QTRY_VERIFY(count(home, "INFO [library] saved engine followup.md") == 1);
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!editorShown(), 10000);

        // Reopened, it reads the saved file. With an unsaved edit a click on
        // the shade over "Mine" asks first and leaves the filter alone;
        // Escape keeps the edit.
        QVERIFY(clickAt(followup));
        QTRY_VERIFY_WITH_TIMEOUT(editorShown(), 10000);
        QVERIFY(TestSupport::xdotool({"key", "End"}));
        QVERIFY(TestSupport::xdotool({"type", "--delay", "30", " 3"}));
        const int bright = grey(screen, shade);
        QVERIFY(clickAt(mine));
        QTRY_VERIFY_WITH_TIMEOUT(grey(screen, shade) < bright - 30, 10000);
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(grey(screen, shade) >= bright - 5, 10000);
        // A click on the status line reaches no card beneath: this editor
        // stays and saves its edit.
        QVERIFY(clickAt(status));
        QVERIFY(TestSupport::xdotool({"key", "ctrl+s"}));
        expected = original;
        expected.replace("\nname: Follow-up email\n", "\nname: Follow-up email v2 3\n");
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readAll(file), expected, 10000);
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!editorShown(), 10000);
        QVERIFY(grey(screen, all) < 60);  // still "All"

        // More, "Move to Trash…", and the confirmation's "Move to Trash".
        const QPoint more(frame.right() + 1 - 60, pageTop + 25);
        const QPoint panelCentre(frame.right() + 1 - 235, pageTop + (frame.bottom() + 1 - pageTop) / 2);
        QVERIFY(clickAt(followup));
        QTRY_VERIFY_WITH_TIMEOUT(editorShown(), 10000);
        const QRect menu(more + QPoint(-135, 18), QSize(190, 76));
        const QImage before = screen.grab(menu);
        QVERIFY(clickAt(more));
        QTRY_VERIFY_WITH_TIMEOUT(screen.grab(menu) != before, 5000);  // the menu drops down
        QVERIFY(screen.settled(menu, 200, 5000));
        QVERIFY(clickAt(more + QPoint(-86, 82)));
        QTRY_VERIFY_WITH_TIMEOUT(grey(screen, shade) < bright - 30, 10000);  // the question dims the window
        QVERIFY(clickAt(panelCentre + QPoint(45, 45)));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 10000);
        const QString trashed = home.path() + "/.local/share/Trash/files/followup.md";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(trashed), 5000);
        QCOMPARE(TestSupport::readAll(trashed), expected);
        QTRY_VERIFY_WITH_TIMEOUT(!editorShown(), 10000);
        TestSupport::xdotool({"mousemove", "5", "5"});
    }
};

QTEST_GUILESS_MAIN(EnginesDesktopTest)
#include "test_engines_desktop.moc"
