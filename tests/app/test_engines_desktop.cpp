// uses-x-display
// The Engines page in the real Library window on the test display: "New
// engine", a typed name, Ctrl+S (the file takes the name's slug and the page
// keeps its editor open), Escape with an edit (the discard question dims the
// window), and leaving the page with an untouched new engine (its file goes).
// A built-in card opens its editor; an edit saved with Ctrl+S keeps every
// other line of the file; the shade and the panel keep clicks from the
// gallery beneath; the More menu moves the engine to the Trash. An engine
// file with CR LF line ends, saved from its editor, keeps every field and
// its line ends, and goes to the Trash from its question answered with the
// keyboard.
#include "desktop_fixture.h"

#include <QtTest>

namespace {

using TestSupport::clickAt;

int count(const TestSupport::TempHome &home, const QString &text)
{
    return int(home.logLines().filter(text).size());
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

// Where the Engines page puts its parts in the Library window's frame; the
// filter row is found on the screen once the page shows.
struct Gallery
{
    const TestSupport::Desk &screen;
    const TestSupport::TempHome &home;
    QRect frame;
    QPoint enginesTool{frame.left() + 14 + 15, frame.bottom() + 1 - 57 - 20};
    int pageLeft = frame.left() + 232;
    int pageTop = frame.top() + 52;
    int pageWidth = frame.right() + 1 - pageLeft;
    int column = std::min(860, pageWidth - 48);
    int columnLeft = pageLeft + (pageWidth - column) / 2;
    int cell = (column - 24) / 3;
    QPoint newEngine{columnLeft + column - 8, pageTop + 18 + 57 - 15};
    QPoint save{frame.right() + 1 - 67, frame.bottom() + 1 - 28};  // left of its label
    int filters = -1;

    // Clicks the Engines tool once the window is drawn and waits for the
    // page to settle; false when it did not show.
    bool show()
    {
        const QPoint sidebar(frame.left() + 100, frame.top() + 300);
        // The page before it stays on screen until this one is built.
        if (!QTest::qWaitFor([&] { return screen.grey(sidebar, 8) > 200; }, 10000) || !clickAt(enginesTool)
            || !QTest::qWaitFor([&] { return TestSupport::lastLibraryPage(home) == "engines"; }, 10000)
            || !QTest::qWaitFor([&] { return screen.grey(newEngine, 8) < 60; }, 10000)
            || !screen.settled(QRect(pageLeft, pageTop, pageWidth, 500), 300, 10000))
            return false;
        // The black "All" button starts the filter row under the explainer.
        filters = firstDark(screen, columnLeft + 17, pageTop + 200, pageTop + 420);
        return filters > 0;
    }
    // The centre of a card of the first row under the filters.
    QPoint card(int index) const { return {columnLeft + index * (cell + 12) + cell / 2, filters + 130}; }
    bool editorShown() const { return screen.grey(save, 8) < 60; }
};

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
        TestSupport::DesktopFixture desk;
        const TestSupport::TempHome &home = desk.home;
        const TestSupport::Desk &screen = desk.screen;
        const QString engines = home.root() + "/engines/";
        QVERIFY2(desk.startWithLibrary(), desk.tail());
        const QRect frame = desk.libraryFrame();

        // The sidebar's Engines tool, left of People, above the library footer.
        const QPoint enginesTool(frame.left() + 14 + 15, frame.bottom() + 1 - 57 - 20);
        const QPoint peopleTool = enginesTool + QPoint(32, 0);
        // "New engine" ends the page's header, at the right of its column.
        const int pageLeft = frame.left() + 232;
        const int pageWidth = frame.right() + 1 - pageLeft;
        const int column = std::min(860, pageWidth - 48);
        const QPoint newEngine(pageLeft + (pageWidth - column) / 2 + column - 8, frame.top() + 52 + 18 + 57 - 15);

        QVERIFY(clickAt(enginesTool));
        // The page before it stays on screen until this one is built.
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::lastLibraryPage(home), QStringLiteral("engines"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(screen.grey(newEngine, 8) < 60, 10000);  // the black button is there
        QVERIFY(clickAt(newEngine));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(engines + "new-engine.md"), 10000);
        // The editor shows a few frames later: the black badge before its
        // title (its upper left, clear of the glyph).
        const QPoint badge(frame.right() + 1 - 449, frame.top() + 72);
        QTRY_VERIFY_WITH_TIMEOUT(screen.grey(badge, 6) < 60, 10000);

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
        const int bright = screen.grey(shade, 8);
        QVERIFY(TestSupport::xdotool({"key", "End"}));
        QVERIFY(TestSupport::xdotool({"type", "--delay", "30", " 2"}));
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(screen.grey(shade, 8) < bright - 30, 10000);
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(screen.grey(shade, 8) >= bright - 5, 10000);
        QVERIFY(TestSupport::xdotool({"key", "ctrl+s"}));
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readAll(engines + "weekly-recap.md").contains("name: Weekly recap 2\n"),
                                 10000);
        QVERIFY(!QFile::exists(engines + "weekly-recap-2.md"));

        // Saved: Escape closes at once. A new engine left untouched goes when
        // another page is chosen.
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(screen.grey(newEngine, 8) < 60, 10000);
        QVERIFY(clickAt(newEngine));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(engines + "new-engine.md"), 10000);
        QVERIFY(clickAt(peopleTool));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(engines + "new-engine.md"), 10000);
        QVERIFY(QFile::exists(engines + "weekly-recap.md"));
    }

    void builtInEngineEditedAndTrashed()
    {
        TestSupport::DesktopFixture desk;
        const TestSupport::TempHome &home = desk.home;
        const TestSupport::Desk &screen = desk.screen;
        const QString file = home.root() + "/engines/followup.md";
        QVERIFY2(desk.startWithLibrary(), desk.tail());
        const QRect frame = desk.libraryFrame();
        const QString original = TestSupport::readAll(file);
        QVERIFY(original.contains("\nname: Follow-up email\n"));

        Gallery gallery{screen, home, frame};
        QVERIFY(gallery.show());
        const int pageLeft = gallery.pageLeft;
        const int pageTop = gallery.pageTop;
        const QPoint all(gallery.columnLeft + 17, gallery.filters + 8);
        const QPoint mine(gallery.columnLeft + 133, gallery.filters + 8);
        // "Follow-up email" is the second card of "On one meeting"; "Meeting
        // prep" the second of "Across meetings", under the editor's status line.
        const QPoint followup = gallery.card(1);
        const QPoint status(frame.right() + 1 - 470 + 111, frame.bottom() + 1 - 28);
        const QPoint shade(pageLeft + 40, frame.top() + 400);
        auto editorShown = [&] { return gallery.editorShown(); };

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
        const int bright = screen.grey(shade, 8);
        QVERIFY(clickAt(mine));
        QTRY_VERIFY_WITH_TIMEOUT(screen.grey(shade, 8) < bright - 30, 10000);
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(screen.grey(shade, 8) >= bright - 5, 10000);
        // A click on the status line reaches no card beneath: this editor
        // stays and saves its edit.
        QVERIFY(clickAt(status));
        QVERIFY(TestSupport::xdotool({"key", "ctrl+s"}));
        expected = original;
        expected.replace("\nname: Follow-up email\n", "\nname: Follow-up email v2 3\n");
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readAll(file), expected, 10000);
        QVERIFY(TestSupport::xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!editorShown(), 10000);
        QVERIFY(screen.grey(all, 8) < 60);  // still "All"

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
        QTRY_VERIFY_WITH_TIMEOUT(screen.grey(shade, 8) < bright - 30, 10000);  // the question dims the window
        QVERIFY(clickAt(panelCentre + QPoint(45, 45)));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 10000);
        const QString trashed = home.path() + "/.local/share/Trash/files/followup.md";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(trashed), 5000);
        QCOMPARE(TestSupport::readAll(trashed), expected);
        QTRY_VERIFY_WITH_TIMEOUT(!editorShown(), 10000);
    }

    void crlfEngineKeepsItsFields()
    {
        TestSupport::DesktopFixture desk;
        const TestSupport::TempHome &home = desk.home;
        const TestSupport::Desk &screen = desk.screen;
        // The user's own copy of a built-in, written with CR LF line ends and
        // watching a folder: it stays as it is at start, a hidden engine that
        // ends its group, the third card of "On one meeting".
        const QString file = home.root() + "/engines/followup.md";
        QVERIFY(QDir().mkpath(home.path() + "/Drop"));
        const QByteArray original =
            "---\r\nname: Follow-up email\r\nshortcut: followup\r\nicon: envelope\r\n"
            "description: A ready-to-send follow-up email\r\nscope: meeting\r\nresult: handoff\r\n"
            "suggest: [notes, ask]\r\norder: 20\r\nmodel: sonnet\r\ninputs: [transcript, notes]\r\n"
            "version: 1\r\nwatch: ~/Drop\r\n---\r\nWrite the follow-up email.\r\n\r\nKeep it short.\r\n";
        QVERIFY(TestSupport::writeFile(file, original));
        QVERIFY2(desk.startWithLibrary(), desk.tail());
        QCOMPARE(TestSupport::readAll(file), original);
        Gallery gallery{screen, desk.home, desk.libraryFrame()};
        QVERIFY(gallery.show());
        const QPoint followup = gallery.card(2);

        // Saved twice from the editor, reopened in between: only the name
        // line changes, every line keeps its CR LF end.
        for (const QByteArray &typed : {QByteArray(" v2"), QByteArray(" 3")}) {
            QVERIFY(clickAt(followup));
            QTRY_VERIFY_WITH_TIMEOUT(gallery.editorShown(), 10000);
            QVERIFY(TestSupport::xdotool({"key", "End"}));
            QVERIFY(TestSupport::xdotool({"type", "--delay", "30", QString::fromUtf8(typed)}));
            const int saves = count(home, "INFO [library] saved engine followup.md");
            QVERIFY(TestSupport::xdotool({"key", "ctrl+s"}));
            QTRY_COMPARE_WITH_TIMEOUT(count(home, "INFO [library] saved engine followup.md"), saves + 1, 10000);
            QVERIFY(TestSupport::xdotool({"key", "Escape"}));
            QTRY_VERIFY_WITH_TIMEOUT(!gallery.editorShown(), 10000);
        }
        QByteArray expected = original;
        expected.replace("\r\nname: Follow-up email\r\n", "\r\nname: Follow-up email v2 3\r\n");
        QCOMPARE(TestSupport::readAll(file), expected);

        // The trash question answered with the keyboard alone: Tab to its
        // "Move to Trash" (after Cancel), Return.
        const QPoint more(gallery.frame.right() + 1 - 60, gallery.pageTop + 25);
        const QPoint shade(gallery.pageLeft + 40, gallery.frame.top() + 400);
        const int bright = screen.grey(shade, 8);
        QVERIFY(clickAt(followup));
        QTRY_VERIFY_WITH_TIMEOUT(gallery.editorShown(), 10000);
        const QRect menu(more + QPoint(-135, 18), QSize(190, 76));
        const QImage before = screen.grab(menu);
        QVERIFY(clickAt(more));
        QTRY_VERIFY_WITH_TIMEOUT(screen.grab(menu) != before, 5000);
        QVERIFY(screen.settled(menu, 200, 5000));
        QVERIFY(clickAt(more + QPoint(-86, 82)));
        QTRY_VERIFY_WITH_TIMEOUT(screen.grey(shade, 8) < bright - 30, 10000);
        QVERIFY(TestSupport::xdotool({"key", "Tab", "Tab", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!gallery.editorShown(), 10000);
    }
};

QTEST_GUILESS_MAIN(EnginesDesktopTest)
#include "test_engines_desktop.moc"
