// uses-x-display uses-audio-server
// The real app on the test display over a library with a meeting brief: the
// prep capture opens (with `--open`) on its brief, an attendee chip opens the
// person's page, and "Start recording" starts a meeting linked to the
// brief's calendar event.
#include "library/context_library.h"
#include "desktop_fixture.h"

#include <QtTest>

using TestSupport::xdotool;

namespace {

QString lastPage(const TestSupport::TempHome &home)
{
    QString shown;
    for (const QString &line : home.logLines()) {
        const qsizetype at = line.indexOf("INFO [library] page ");
        if (at >= 0)
            shown = line.mid(at + 20);
    }
    return shown;
}

QString meetingFolder(const QString &root)
{
    const QStringList found = QDir(root + "/captures").entryList({"*-meeting*"}, QDir::Dirs);
    return found.isEmpty() ? QString() : root + "/captures/" + found.first();
}

} // namespace

class PrepDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString missing = TestSupport::desktopMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void briefStartsItsMeeting()
    {
        TestSupport::DesktopFixture fixture("meetingPrepEnabled=false");
        const TestSupport::TempHome &home = fixture.home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        QVERIFY(TestSupport::writeFile(home.root() + "/memory/people/ana-lima.md",
                                       "---\nname: Ana Lima\n---\n# Ana Lima\n- ana@northwind.example\n"));
        const QDateTime start = QDateTime::currentDateTime().addSecs(10 * 60);
        CaptureRecord brief = lib.createCapture(CaptureKind::prep, "Prep · Pilot review", {"calendar"}, start);
        brief.meta.endedAt = start.addSecs(30 * 60);
        brief.meta.eventID = "pilot-review-event";
        brief.meta.attendees = QStringList{"ana@northwind.example", "Zed"};
        QVERIFY(lib.save(brief));
        QVERIFY(lib.writeHandoff("## Goals\n- Agree on the pilot scope\n", "prep", brief));

        QVERIFY2(fixture.start(), fixture.tail());
        const auto open = [&] {
            QCOMPARE(fixture.again({"--open", "capture/" + brief.id()}), 0);
            QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), "captureDetail " + brief.id(), 15000);
        };
        open();
        const TestSupport::Desk &desk = fixture.screen;
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar Library").size(), 1, 10000);
        const Window window = desk.windows("Corvalint Bar Library").first();
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(window)}));
        const QRect area = desk.geometry(window);
        const auto grabOnFailure = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                desk.grab(area).save(QStringLiteral(PELKO_TEST_BINARY_DIR) + "/grabs/prep-desktop-failed.png");
        });
        const auto click = [&](int x, int y) {
            QVERIFY(xdotool({"mousemove", QString::number(area.x() + x), QString::number(area.y() + y), "click", "1"}));
        };
        // A capture's page has no sidebar: under the top bar (52), 32 in. The
        // first chip sits under the three header lines; Ana is known by her
        // address.
        click(32 + 30, 52 + 32 + 99);
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("person ana-lima"), 10000);

        // Back on the brief, "Start recording" at the header's right end.
        open();
        QVERIFY(meetingFolder(home.root()).isEmpty());
        click(area.width() - 32 - 60, 52 + 32 + 18);
        QString folder;
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = meetingFolder(home.root())).isEmpty(), 15000);
        // The capture is made first, then linked to the event.
        const auto linked = [&] { return ContextLibrary::readMeta(folder).value_or(CaptureMeta{}).eventID; };
        QTRY_COMPARE_WITH_TIMEOUT(linked(), std::optional<QString>("pilot-review-event"), 10000);
        const CaptureMeta meta = *ContextLibrary::readMeta(folder);
        QCOMPARE(meta.kind, CaptureKind::meeting);
        QCOMPARE(meta.title, QStringLiteral("Pilot review"));
    }
};

QTEST_GUILESS_MAIN(PrepDesktopTest)
#include "test_prep_desktop.moc"
