// uses-x-display
// The real app on the test display over a small memory: every memory page
// opens from outside (`--open`), and on the Promises page a promise of the
// user's own is snoozed until tomorrow from its row's menu, which adds the
// snoozed day to its one line of "promises.md".
#include "desktop_fixture.h"
#include "qml_smoke.h"

#include "memory/memory_store.h"
#include "ui/library_window/library_state.h"

#include <QQuickItem>
#include <QQuickView>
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

} // namespace

class MemoryPagesDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void pagesOpenAndAPromiseIsSnoozed()
    {
        TestSupport::DesktopFixture fixture;
        const TestSupport::TempHome &home = fixture.home;
        QVERIFY(TestSupport::copyTree(TestSupport::fixture("pages/memory"), home.root() + "/memory"));
        QVERIFY2(fixture.start(), fixture.tail());

        const auto open = [&fixture](const QString &place) { return fixture.again({"--open", place}); };
        const QStringList places{"person/ana-lima", "company/acme.co.uk", "project/atlas", "people",
                                 "companies", "ideas", "promises"};
        for (const QString &place : places) {
            QCOMPARE(open(place), 0);
            QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QString(place).replace('/', ' '), 15000);
        }

        const TestSupport::Desk &desk = fixture.screen;
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar Library").size(), 1, 15000);
        const Window library = desk.windows("Corvalint Bar Library").first();
        QTRY_VERIFY_WITH_TIMEOUT(desk.geometry(library).width() > 600, 5000);
        const QRect frame = desk.geometry(library);

        // Where the snooze button of "Call the bank" lies: the same window laid
        // out here on the same page, over the same memory.
        MemoryStore::shared().bootstrap();
        LibraryState::shared().selection = [] { return SidebarItem::page(SidebarItem::Kind::promises); };
        auto measured = QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), frame.size());
        QQuickItem *row = QmlSmoke::findItem(measured.root(), "promise-p-3");
        QVERIFY(row);
        QQuickItem *snooze = QmlSmoke::findItem(row, "snoozeButton");
        QVERIFY(snooze);
        const QPointF rowSpot = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        const QPointF button = snooze->mapToScene(QPointF(snooze->width() / 2, snooze->height() / 2));
        // The measuring window is on the same display: gone, it takes no click.
        measured.window.reset();
        const auto move = [&frame](const QPointF &spot) {
            // No --sync: it waits forever when the pointer is already there.
            return xdotool({"mousemove", QString::number(frame.x() + int(spot.x())),
                            QString::number(frame.y() + int(spot.y()))});
        };

        const QString promises = home.root() + "/memory/promises.md";
        const QByteArray before = TestSupport::readAll(promises);
        const QByteArray tomorrow = QDate::currentDate().addDays(1).toString("yyyy-MM-dd").toUtf8();
        const QByteArray after = QByteArray(before).replace(
            "due 2025-03-05 · 2025-03-01 ^p-3", "due 2025-03-05 · 2025-03-01 · snoozed " + tomorrow + " ^p-3");
        QVERIFY(after != before);
        // Hovering the row shows its snooze button; its menu opens at the
        // pointer with "Tomorrow" first. The app needs a moment to see the
        // pointer arrive and the menu open, and the page may still be fading
        // in: try again, a little slower each time, until the line is written.
        QElapsedTimer waited;
        waited.start();
        for (int pause = 150; TestSupport::readAll(promises) != after && waited.elapsed() < 40000; pause += 150) {
            QVERIFY(move(rowSpot) && move(button));
            QTest::qWait(pause);
            QVERIFY(xdotool({"click", "1"}));
            QTest::qWait(pause);
            QVERIFY(move(button + QPointF(36, 13)) && xdotool({"click", "1"}));
            (void)QTest::qWaitFor([&] { return TestSupport::readAll(promises) == after; }, pause * 4);
        }
        const auto lineOfP3 = [](const QByteArray &text) {
            for (const QByteArray &line : text.split('\n')) {
                if (line.endsWith("^p-3"))
                    return QString::fromUtf8(line);
            }
            return QString();
        };
        QCOMPARE(lineOfP3(TestSupport::readAll(promises)), lineOfP3(after));
        QCOMPARE(TestSupport::readAll(promises), after);  // and nothing else changed
    }
};

QTEST_MAIN(MemoryPagesDesktopTest)
#include "test_memory_pages_desktop.moc"
