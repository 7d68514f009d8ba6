// uses-x-display uses-audio-server
// The real Library window on the test display over a small library: places
// opened from the sidebar and with `--open`, Ctrl+[ and Ctrl+] through them,
// Ctrl+Shift+H home, Ctrl+K then typing a search, a transcript hit opening
// the note at its line, typing in a spoken note's notes column, and "New
// note" greyed while Ctrl+Alt+N records.
#include "desktop_fixture.h"
#include "library/context_library.h"

#include <QtTest>

using TestSupport::lastLibraryPage;
using TestSupport::xdotool;

class LibraryDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString missing = TestSupport::desktopMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void shortcutsMoveThroughPlaces()
    {
        TestSupport::DesktopFixture fixture;
        const TestSupport::TempHome &home = fixture.home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        // A finished spoken note with one line, which the app keeps as it is.
        CaptureRecord thought =
            lib.createCapture(CaptureKind::thought, "Pricing idea", {"mic"}, QDateTime::currentDateTime().addDays(-2));
        thought.meta.endedAt = thought.meta.startedAt.addSecs(40);
        QVERIFY(lib.save(thought));
        lib.writeTranscript({TestSupport::segment(Speaker::me, 1, "Raise the price in May.")}, thought);
        const auto open = [&fixture](const QString &place) { return fixture.again({"--open", place}); };

        QVERIFY2(fixture.start(), fixture.tail());
        // A second start opens the Library of the running one, on Today.
        QCOMPARE(fixture.again(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("today"), 15000);
        const TestSupport::Desk &desk = fixture.screen;
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar Library").size(), 1, 10000);
        const Window window = desk.windows("Corvalint Bar Library").first();
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(window)}));
        const QRect area = desk.geometry(window);
        const auto click = [&](int x, int y) {
            QVERIFY(xdotool({"mousemove", QString::number(area.x() + x), QString::number(area.y() + y), "click", "1"}));
        };

        // Ask, then Needs you, from the sidebar rows.
        click(80, 54 + 31 + 15);
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("ask"), 10000);
        click(80, 54 + 62 + 15);
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("promises"), 10000);

        // Then a spoken note, opened from outside.
        QCOMPARE(open("capture/" + thought.id()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), "captureDetail " + thought.id(), 10000);

        QVERIFY(xdotool({"key", "ctrl+bracketleft"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("promises"), 10000);
        QVERIFY(xdotool({"key", "ctrl+bracketleft"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("ask"), 10000);
        QVERIFY(xdotool({"key", "ctrl+bracketleft"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("today"), 10000);
        QVERIFY(xdotool({"key", "ctrl+bracketright"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("ask"), 10000);
        QVERIFY(xdotool({"key", "ctrl+shift+h"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("today"), 10000);

        // Ctrl+K puts the caret in the search field: typing shows the results.
        QVERIFY(xdotool({"key", "ctrl+k"}));
        QVERIFY(xdotool({"type", "--delay", "40", "pricing"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("results"), 10000);
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("today"), 10000);

        // A word said in the note: its transcript hit opens the note with that
        // line flashed. The hit is the lowest thing in the results, so clicks
        // from the bottom of the page upwards reach it first.
        QVERIFY(xdotool({"key", "ctrl+k"}));
        QVERIFY(xdotool({"type", "--delay", "40", "may"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("results"), 10000);
        const QString noteShown = "captureDetail " + thought.id();
        for (int y = area.height() - 40; y > 120 && lastLibraryPage(home) != noteShown; y -= 12) {
            click(520, y);
            QTest::qWaitFor([&] { return lastLibraryPage(home) == noteShown; }, 400);
        }
        QCOMPARE(lastLibraryPage(home), noteShown);
        QTRY_VERIFY_WITH_TIMEOUT(
            home.logLines().filter("[library] transcript of " + thought.id() + " flashes the line at 1 s").size() == 1,
            10000);

        // Typing in the spoken note's notes column writes "notes.md" as typed.
        QCOMPARE(open("capture/" + thought.id()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), "captureDetail " + thought.id(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar Library").size(), 1, 10000);
        const Window again = desk.windows("Corvalint Bar Library").first();
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(again)}));
        const QRect now = desk.geometry(again);
        QVERIFY(xdotool({"mousemove", QString::number(now.right() - 160), QString::number(now.y() + 200), "click", "1"}));
        QVERIFY(xdotool({"type", "--delay", "40", "call Ana"}));
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readAll(thought.folder + "/notes.md"), QByteArray("call Ana"), 10000);

        // A spoken note started with the hot key greys "New note" until it stops.
        const auto logged = [&](const QString &pattern) {
            return home.logLines().filter(QRegularExpression(pattern)).size();
        };
        QCOMPARE(logged("INFO \\[library\\] new note available$"), 1);
        QVERIFY(xdotool({"key", "ctrl+alt+n"}));
        QTRY_COMPARE_WITH_TIMEOUT(logged("INFO \\[library\\] new note greyed \\(recording\\)$"), 1, 10000);
        // The microphone may take a while under load: stop once it records.
        QTRY_COMPARE_WITH_TIMEOUT(logged("INFO \\[capture\\] started "), 1, 60000);
        QVERIFY(xdotool({"key", "ctrl+alt+n"}));
        QTRY_COMPARE_WITH_TIMEOUT(logged("INFO \\[library\\] new note available$"), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(logged("INFO \\[capture\\] stopped "), 1, 30000);
    }
};

QTEST_GUILESS_MAIN(LibraryDesktopTest)
#include "test_library_desktop.moc"
