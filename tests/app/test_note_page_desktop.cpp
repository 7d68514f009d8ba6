// uses-x-display
// The real app on the test display over a library with one finished meeting:
// the meeting's note page opens from the sidebar's search, a click on the
// audio capsule opens the transcript card and a click elsewhere closes it,
// the Share menu's "Copy transcript" puts the transcript on the clipboard,
// and a title typed into the page is stored in meta.json, but never through
// a meta.json that links out of the library.
#include "desktop_fixture.h"
#include "library/context_library.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

using TestSupport::lastLibraryPage;
using TestSupport::xdotool;

class NotePageDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("needs the test display: run scripts/test-services.sh");
        const QString missing = TestSupport::desktopMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void cardOpensClosesAndTheTranscriptIsCopied()
    {
        TestSupport::DesktopFixture fixture;
        const TestSupport::TempHome &home = fixture.home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        CaptureRecord meeting = lib.createCapture(CaptureKind::meeting, "Walrus pricing review", {"mic", "system"},
                                                  QDateTime::currentDateTime().addSecs(-3600));
        meeting.meta.endedAt = meeting.meta.startedAt.addSecs(20 * 60);
        QVERIFY(lib.save(meeting));
        lib.writeTranscript({TestSupport::segment(Speaker::me, 4, "Shall we raise the price?"),
                             TestSupport::segment(Speaker::them, 3725.9, "Only in May.")},
                            meeting);
        const QString transcript = "[00:00:04] Me: Shall we raise the price?\n[01:02:05] Them: Only in May.";

        QVERIFY2(fixture.start(), fixture.tail());
        QCOMPARE(fixture.again(), 0);  // shows the Library
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("today"), 15000);
        const TestSupport::Desk &desk = fixture.screen;
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar Library").size(), 1, 10000);
        const Window window = desk.windows("Corvalint Bar Library").first();
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(window)}));
        const QRect area = desk.geometry(window);
        const auto at = [&](int x, int y) {
            return QStringList{"mousemove", QString::number(area.x() + x), QString::number(area.y() + y)};
        };
        const auto click = [&](int x, int y) { return xdotool(at(x, y) << "click" << "1"); };

        // The sidebar's search finds the meeting; its result opens the note page.
        // Typing may start before the field has opened on a busy machine: again until it shows results.
        for (int attempt = 0; attempt < 5 && lastLibraryPage(home) != "results"; ++attempt) {
            QVERIFY(click(80, 54 + 15));  // Home
            QVERIFY(xdotool({"key", "ctrl+k"}));
            QVERIFY(xdotool({"key", "ctrl+a"}));
            QVERIFY(xdotool({"type", "--delay", "40", "walrus"}));
            QTest::qWaitFor([&] { return lastLibraryPage(home) == "results"; }, 3000);
        }
        QCOMPARE(lastLibraryPage(home), QStringLiteral("results"));
        // The first note's title row: under the page's title, the ask row and
        // the group's caption. Near there until it opens, as fonts may shift it.
        const QString notePage = "captureNote " + meeting.id();
        for (int attempt = 0; attempt < 12 && lastLibraryPage(home) != notePage; ++attempt) {
            QVERIFY(click(232 + 32 + 18 + 60, 52 + 258 + (attempt % 4 - 1) * 8));
            QTest::qWaitFor([&] { return lastLibraryPage(home) == notePage; }, 1500);
        }
        QCOMPARE(lastLibraryPage(home), notePage);

        // Where the page puts its pieces, from the window's size: a capture's
        // page has no sidebar, and sits under the 52-point top bar and the
        // 30-point bar back to the results.
        const int pageTop = 52 + 30;
        const int rowX = (area.width() - (qMin(760, area.width()) - 48)) / 2;
        const QPoint capsule(rowX + 30, area.height() - 14 - 26);
        const QPoint elsewhere(area.width() - 40, area.height() / 2);
        // The card's left edge: a line down the strip while the card is open,
        // bare paper while it is closed.
        const auto cardShown = [&] {
            const QImage strip = desk.grab(QRect(area.x() + rowX - 1, area.y() + area.height() - 400, 4, 250));
            int marked = 0;
            for (int y = 0; y < strip.height(); ++y)
                for (int x = 0; x < strip.width(); ++x)
                    marked += strip.pixelColor(x, y).lightness() < 250;
            return marked > 200;
        };
        const auto sidebarGone = [&] {
            return desk.grab(QRect(area.x() + 100, area.y() + 400, 1, 1)).pixelColor(0, 0).lightness() > 250;
        };
        QTRY_VERIFY_WITH_TIMEOUT(sidebarGone(), 10000);
        QVERIFY(!cardShown());
        // A click may come before the page takes clicks on a busy machine:
        // again while the card stays closed.
        for (int attempt = 0; attempt < 5 && !cardShown(); ++attempt) {
            QVERIFY(click(capsule.x(), capsule.y()));
            QTest::qWaitFor(cardShown, 4000);
        }
        QVERIFY(cardShown());
        QVERIFY(click(elsewhere.x(), elsewhere.y()));
        QTRY_VERIFY_WITH_TIMEOUT(!cardShown(), 10000);

        // Share, then "Copy transcript", the third row of the menu under it.
        QGuiApplication::clipboard()->clear();
        QVERIFY(click(area.width() - 14 - 30, 26));
        QVERIFY(click(area.width() - 14 - 100, 26 - 14 + 28 + 4 + 4 + 2 * 28 + 14));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), transcript, 10000);

        // A new title, typed and confirmed with Return, is stored.
        const int columnX = (area.width() - qMin(612, area.width() - 48)) / 2;
        QVERIFY(click(columnX + 40, pageTop + 8 + 6 + 19));
        QVERIFY(xdotool({"key", "ctrl+a"}));
        QVERIFY(xdotool({"type", "--delay", "40", "Price plan"}));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(ContextLibrary::readMeta(meeting.folder)->title, QStringLiteral("Price plan"), 10000);

        // meta.json now links to a file outside the library: a title typed
        // then leaves that file as it was, and the log says why.
        const QString outside = home.path() + "/outside-meta.json";
        QVERIFY(QFile::rename(meeting.folder + "/meta.json", outside));
        QVERIFY(QFile::link(outside, meeting.folder + "/meta.json"));
        const QByteArray before = TestSupport::readAll(outside);
        QVERIFY(click(columnX + 40, pageTop + 8 + 6 + 19));
        QVERIFY(xdotool({"key", "ctrl+a"}));
        QVERIFY(xdotool({"type", "--delay", "40", "Linked plan"}));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(
            !home.logLines()
                 .filter(QRegularExpression("ERROR \\[notes\\] could not rename " + meeting.id()
                                            + ": .*meta.json is a link to a place outside the library$"))
                 .isEmpty(),
            10000);
        QCOMPARE(TestSupport::readAll(outside), before);
        QVERIFY(QFileInfo(meeting.folder + "/meta.json").isSymLink());
    }
};

int main(int argc, char **argv)
{
    // The clipboard is read through the test display.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    NotePageDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_note_page_desktop.moc"
