// uses-x-display
// The real Library window on the test display over a small library: places
// opened from the sidebar and with `--open`, Ctrl+[ and Ctrl+] through them,
// Ctrl+Shift+H home, Ctrl+K then typing a search, a transcript hit opening
// the note at its line, and typing in a spoken note's notes column.
#include "library/context_library.h"
#include "library/settings.h"
#include "running_app.h"
#include "testsupport.h"
#include "x_desk.h"

#include <QtTest>

using TestSupport::xdotool;

namespace {

// The pages the window logged, in order.
QStringList pages(const TestSupport::TempHome &home)
{
    QStringList shown;
    for (const QString &line : home.logLines()) {
        const qsizetype at = line.indexOf("INFO [library] page ");
        if (at >= 0)
            shown << line.mid(at + 20);
    }
    return shown;
}

QString lastPage(const TestSupport::TempHome &home)
{
    const QStringList shown = pages(home);
    return shown.isEmpty() ? QString() : shown.last();
}

} // namespace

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
        TestSupport::TempHome home;
        QDir().mkpath(QFileInfo(Settings::defaultPath()).path());
        QVERIFY(TestSupport::writeFile(Settings::defaultPath(), "[General]\nonboarded=true\n"));
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        // A finished spoken note with one line, which the app keeps as it is.
        CaptureRecord thought =
            lib.createCapture(CaptureKind::thought, "Pricing idea", {"mic"}, QDateTime::currentDateTime().addDays(-2));
        thought.meta.endedAt = thought.meta.startedAt.addSecs(40);
        QVERIFY(lib.save(thought));
        lib.writeTranscript({TestSupport::segment(Speaker::me, 1, "Raise the price in May.")}, thought);
        const auto open = [](const QString &place) { return QProcess::execute(PELKO_APP_BINARY, {"--open", place}); };

        const auto tellLog = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                qWarning().noquote() << home.logLines().join('\n');
        });
        TestSupport::RunningApp app(home);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).size() == 1, 30000);
        // A second start opens the Library of the running one, on Today.
        QCOMPARE(QProcess::execute(PELKO_APP_BINARY, {}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("today"), 15000);
        TestSupport::Desk desk;
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar Library").size(), 1, 10000);
        const Window window = desk.windows("Corvalint Bar Library").first();
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(window)}));
        const QRect area = desk.geometry(window);
        const auto click = [&](int x, int y) {
            QVERIFY(xdotool({"mousemove", QString::number(area.x() + x), QString::number(area.y() + y), "click", "1"}));
        };

        // Ask, then Needs you, from the sidebar rows.
        click(80, 54 + 31 + 15);
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("ask"), 10000);
        click(80, 54 + 62 + 15);
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("promises"), 10000);

        // Then a spoken note, opened from outside.
        QCOMPARE(open("capture/" + thought.id()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), "captureDetail " + thought.id(), 10000);

        QVERIFY(xdotool({"key", "ctrl+bracketleft"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("promises"), 10000);
        QVERIFY(xdotool({"key", "ctrl+bracketleft"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("ask"), 10000);
        QVERIFY(xdotool({"key", "ctrl+bracketleft"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("today"), 10000);
        QVERIFY(xdotool({"key", "ctrl+bracketright"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("ask"), 10000);
        QVERIFY(xdotool({"key", "ctrl+shift+h"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("today"), 10000);

        // Ctrl+K puts the caret in the search field: typing shows the results.
        QVERIFY(xdotool({"key", "ctrl+k"}));
        QVERIFY(xdotool({"type", "--delay", "40", "pricing"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("results"), 10000);
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("today"), 10000);

        // A word said in the note: its transcript hit opens the note with that
        // line flashed. The hit is the lowest thing in the results, so clicks
        // from the bottom of the page upwards reach it first.
        QVERIFY(xdotool({"key", "ctrl+k"}));
        QVERIFY(xdotool({"type", "--delay", "40", "may"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("results"), 10000);
        const QString noteShown = "captureDetail " + thought.id();
        for (int y = area.height() - 40; y > 120 && lastPage(home) != noteShown; y -= 12) {
            click(520, y);
            QTest::qWaitFor([&] { return lastPage(home) == noteShown; }, 400);
        }
        QCOMPARE(lastPage(home), noteShown);
        QTRY_VERIFY_WITH_TIMEOUT(
            home.logLines().filter("[library] transcript of " + thought.id() + " flashes the line at 1 s").size() == 1,
            10000);

        // Typing in the spoken note's notes column writes "notes.md" as typed.
        QCOMPARE(open("capture/" + thought.id()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), "captureDetail " + thought.id(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar Library").size(), 1, 10000);
        const Window again = desk.windows("Corvalint Bar Library").first();
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(again)}));
        const QRect now = desk.geometry(again);
        QVERIFY(xdotool({"mousemove", QString::number(now.right() - 160), QString::number(now.y() + 200), "click", "1"}));
        QVERIFY(xdotool({"type", "--delay", "40", "call Ana"}));
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readAll(thought.folder + "/notes.md"), QByteArray("call Ana"), 10000);
    }
};

QTEST_GUILESS_MAIN(LibraryDesktopTest)
#include "test_library_desktop.moc"
