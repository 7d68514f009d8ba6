// uses-x-display
// The real app on the test display over a small memory: every memory page
// opens from outside (`--open`), and on the Promises page a promise of the
// user's own is snoozed until tomorrow from its row's menu, which adds the
// snoozed day to its one line of "promises.md". Over a memory of thousands
// of promises, the Promises page ("Needs you") and Today's "Needs you"
// follow promises.md as another program edits it, a tick reaches the file
// while the app runs and stays there when it is killed, and the scroll bar's
// handle of 6,000 open promises is dragged to the end of the list.
#include "../../bench/big_library.h"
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
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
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

        const QString promises = home.root() + "/memory/promises.md";
        const QByteArray before = TestSupport::readAll(promises);
        const QByteArray tomorrow = QDate::currentDate().addDays(1).toString("yyyy-MM-dd").toUtf8();
        const QByteArray after = QByteArray(before).replace(
            "due 2025-03-05 · 2025-03-01 ^p-3", "due 2025-03-05 · 2025-03-01 · snoozed " + tomorrow + " ^p-3");
        QVERIFY(after != before);
        // Hovering the row shows its snooze button; its menu opens at the
        // pointer with "Tomorrow" first.
        std::optional<TestSupport::DesktopFixture::Shown> row;
        DESK_WAIT(row = fixture.where("promise-p-3"), 20000);
        QVERIFY(xdotool({"mousemove", QString::number(row->rect.center().x()), QString::number(row->rect.center().y())}));
        DESK_WAIT(fixture.where("promise-p-3/snoozeButton"), 10000);
        QVERIFY(fixture.click("promise-p-3/snoozeButton"));
        DESK_WAIT(fixture.where("snoozeTomorrow"), 10000);
        QVERIFY(fixture.click("snoozeTomorrow"));
        DESK_WAIT(TestSupport::readAll(promises) == after, 10000);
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

    // The Promises page of 6,000 open promises: the handle of its scroll bar
    // is long enough for a pointer to take, and dragged to the bottom it
    // brings the end of the list (the "Done" line under the last open
    // promise) into view in one drag, though the rows differ in height and
    // the list learns its length only as it goes.
    void theHandleOfABigListIsTakenToItsEnd()
    {
        TestSupport::DesktopFixture fixture;
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        const TestSupport::TempHome &home = fixture.home;
        BigLibrary::makeMemory(home.root() + "/memory", 10000, 300);  // 6,000 of them open
        QVERIFY2(fixture.start(), fixture.tail());
        QCOMPARE(fixture.again({"--open", "promises"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), QStringLiteral("promises"), 20000);
        QVERIFY(QTest::qWaitFor([&] { return fixture.where("promiseText").has_value(); }, 20000));
        QVERIFY(!fixture.where("doneLine"));

        const auto bar = fixture.where("pageScrollBar");
        QVERIFY(bar);
        const auto move = [](const QPoint &to) {
            return xdotool({"mousemove", QString::number(to.x()), QString::number(to.y())});
        };
        // Over the bar its handle shows.
        const auto handle = [&] {
            move(bar->rect.center());
            std::optional<TestSupport::DesktopFixture::Shown> shown;
            (void)QTest::qWaitFor([&] { return (shown = fixture.where("pageScrollBar/scrollHandle")).has_value(); }, 5000);
            return shown;
        };
        auto taken = handle();
        QVERIFY(taken);
        QVERIFY2(taken->rect.height() >= 24, qPrintable(QString("a handle %1 px long").arg(taken->rect.height())));
        QVERIFY(taken->rect.top() < bar->rect.top() + 8);

        // Taken by its middle and dragged past the bar's bottom end, once:
        // the rows take their heights as they come in, and the list stays
        // at its end.
        const QPoint from = taken->rect.center();
        const int to = bar->rect.bottom() + 40;
        QVERIFY(move(from) && xdotool({"mousedown", "1"}));
        for (int i = 1; i <= 8; ++i)
            QVERIFY(move(QPoint(from.x(), from.y() + (to - from.y()) * i / 8)));
        QVERIFY(xdotool({"mouseup", "1"}));
        QVERIFY2(QTest::qWaitFor([&] { return fixture.where("doneLine").has_value(); }, 30000),
                 "the end not shown after one drag");
        QVERIFY(!fixture.where("sideSwitch"));  // the top of the list went by
        taken = handle();
        QVERIFY(taken);
        QVERIFY2(taken->rect.bottom() > bar->rect.bottom() - 8,
                 qPrintable(QString("the handle ends at %1, the bar at %2").arg(taken->rect.bottom()).arg(bar->rect.bottom())));
        xdotool({"mousemove", "5", "5"});
    }

    void needsYouFollowsItsFileAndKeepsATick()
    {
        TestSupport::DesktopFixture fixture;
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        const TestSupport::TempHome &home = fixture.home;
        const QString memory = home.root() + "/memory";
        BigLibrary::makeMemory(memory, 6000, 300);
        // The most overdue promise: first on both pages.
        const QString promises = memory + "/promises.md";
        const auto withFirst = [&](const QByteArray &line) {
            QByteArray text = TestSupport::readAll(promises);
            const qsizetype at = text.indexOf("\n- [");
            QByteArray out = text.left(at + 1) + line + "\n" + text.mid(at + 1);
            if (text.contains("^p-first"))  // replace the line written before
                out = text.left(at + 1) + line + "\n" + text.mid(text.indexOf('\n', at + 1) + 1);
            return TestSupport::writeFile(promises, out);
        };
        QVERIFY(withFirst("- [ ] Pay the invoice · Me → [[people/person-1|Person 1]] · due 2001-01-01 · 2001-01-01 ^p-first"));
        QVERIFY2(fixture.start(), fixture.tail());

        // Today's "Needs you", then the Promises page, each following an
        // edit another program makes while it shows.
        for (const QString &place : {QString("today"), QString("promises")}) {
            QCOMPARE(fixture.again({"--open", place}), 0);
            QTRY_COMPARE_WITH_TIMEOUT(lastPage(home), place, 20000);
            const QString text = place == "today" ? "needs-p-first/needText" : "promise-p-first/promiseText";
            DESK_WAIT_COMPARE(fixture.where(text).value_or(TestSupport::DesktopFixture::Shown{}).text, QString("Pay the invoice"), 20000);
            const QString edited = "Pay the invoice on " + place;
            QVERIFY(withFirst("- [ ] " + edited.toUtf8()
                              + " · Me → [[people/person-1|Person 1]] · due 2001-01-01 · 2001-01-01 ^p-first"));
            DESK_WAIT_COMPARE(fixture.where(text).value_or(TestSupport::DesktopFixture::Shown{}).text, edited, 10000);
            QVERIFY(withFirst("- [ ] Pay the invoice · Me → [[people/person-1|Person 1]] · due 2001-01-01 · 2001-01-01 ^p-first"));
            DESK_WAIT_COMPARE(fixture.where(text).value_or(TestSupport::DesktopFixture::Shown{}).text, QString("Pay the invoice"), 10000);
        }

        // A tick is in the file while the app runs, not only once it quits:
        // killed then, the app leaves it there.
        QVERIFY(fixture.click("promise-p-first/toggle"));
        DESK_WAIT(TestSupport::readAll(promises).contains("- [x] Pay the invoice · Me"), 10000);
        fixture.app->process.kill();
        QVERIFY(fixture.app->process.waitForFinished(10000));
        QVERIFY(TestSupport::readAll(promises).contains("- [x] Pay the invoice · Me"));
    }
};

QTEST_MAIN(MemoryPagesDesktopTest)
#include "test_memory_pages_desktop.moc"
