// uses-x-display
// The real app on the test display: its Library window's "New project" row,
// clicked with xdotool, opens the new project's page with its name field;
// typing a name and Return renames the project in its file and in the sidebar.
#include "desktop_fixture.h"
#include "qml_smoke.h"
#include "running_app.h"

#include "memory/memory_store.h"
#include "platform/tesseract_ocr.h"

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using TestSupport::Desk;
using TestSupport::xdotool;

class ProjectNamingDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void newProjectIsNamedInPlace()
    {
        TestSupport::DesktopFixture fixture;
        const TestSupport::TempHome &home = fixture.home;
        const Desk &desk = fixture.screen;
        // Starting the app again brings its Library window.
        QVERIFY2(fixture.startWithLibrary(), fixture.tail());
        const Window library = desk.windows("Corvalint Bar Library").first();
        const QRect frame = desk.geometry(library);

        // Where the row lies: the same window laid out here, over the same empty memory.
        MemoryStore::shared().bootstrap();
        auto measured = QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), frame.size());
        QQuickItem *row = QmlSmoke::findItem(measured.root(), "newProjectRow");
        QVERIFY(row);
        const QPointF spot = row->mapToScene(QPointF(40, row->height() / 2));
        // The measuring window is on the same display: gone, it takes no click.
        measured.window.reset();

        QVERIFY(xdotool({"mousemove", "--sync", QString::number(frame.x() + int(spot.x())),
                         QString::number(frame.y() + int(spot.y()))}));
        QVERIFY(xdotool({"click", "1"}));
        const QString page = home.root() + "/memory/projects/new-project.md";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(page), 10000);
        QVERIFY(TestSupport::readAll(page).contains("name: New project\n"));
        // The project's page, built a few frames later, holds the name field.
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::lastLibraryPage(home), QString("project new-project"), 10000);

        // The field took the keyboard and selected its text while the click
        // was handled; the window gets the X focus (there is no window manager).
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(library)}));
        QVERIFY(xdotool({"type", "--delay", "40", "Orion launch"}));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readAll(page).contains("name: Orion launch\n"), 10000);
        QVERIFY(TestSupport::readAll(page).contains("\n# Orion launch\n"));

        // The sidebar's row of the project, where the new-project row was, reads the new name.
        const auto sidebarReads = [&desk, frame, spot](const QString &text) {
            const QImage shot = desk.grab(QRect(frame.x(), frame.y() + int(spot.y()) - 20, 232, 40));
            return TesseractOcr::lines(shot.scaled(shot.size() * 2)).join('\n').contains(text);
        };
        QTRY_VERIFY_WITH_TIMEOUT(sidebarReads("Orion launch"), 60000);
    }
};

QTEST_MAIN(ProjectNamingDesktopTest)
#include "test_project_naming_desktop.moc"
