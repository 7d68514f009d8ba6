#include "ui/notes/outside_click_monitor.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {
// Counts the presses that reach it, and takes them.
class PressTarget : public QQuickItem
{
public:
    PressTarget() { setAcceptedMouseButtons(Qt::AllButtons); }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};
} // namespace

// Synthetic presses against the monitor: inside and outside its kept
// rectangles, on their edges, with either button, in another window.
class OutsideClickMonitorTest : public QObject
{
    Q_OBJECT

    // Whether one press closes (once); the close is queued, so pending events run first.
    static bool closes(QSignalSpy &spy, QWindow *window, Qt::MouseButton button, QPoint at)
    {
        spy.clear();
        QTest::mousePress(window, button, {}, at);
        QTest::mouseRelease(window, button, {}, at);
        QCoreApplication::processEvents();
        return spy.count() == 1;
    }

private slots:
    void pressesInsideKeepOutsideClose()
    {
        QQuickWindow window;
        window.resize(300, 200);
        auto *target = new PressTarget;
        target->setParentItem(window.contentItem());
        target->setSize({300, 200});
        auto *monitor = new OutsideClickMonitor;
        monitor->setParentItem(window.contentItem());
        monitor->setPosition({10, 10});  // the keep rectangles are in the monitor's coordinates
        monitor->setSize({280, 180});
        monitor->setKeep({QRectF(20, 20, 100, 50), QRectF(200, 150, 20, 20)});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(monitor->installed());
        QSignalSpy spy(monitor, &OutsideClickMonitor::close);

        const struct
        {
            const char *name;
            Qt::MouseButton button;
            QPoint at;  // window coordinates
            bool closes;
        } cases[] = {
            {"inside the first", Qt::LeftButton, {60, 50}, false},
            {"inside the second, right button", Qt::RightButton, {215, 165}, false},
            {"left edge", Qt::LeftButton, {30, 50}, false},
            {"top edge", Qt::LeftButton, {60, 30}, false},
            {"right edge", Qt::LeftButton, {130, 50}, true},
            {"bottom edge", Qt::LeftButton, {60, 80}, true},
            {"elsewhere", Qt::LeftButton, {250, 20}, true},
            {"elsewhere, right button", Qt::RightButton, {250, 20}, true},
            {"middle button", Qt::MiddleButton, {250, 20}, false},
        };
        for (const auto &c : cases)
            QVERIFY2(closes(spy, &window, c.button, c.at) == c.closes, c.name);
        // The monitor takes nothing: every press reached the item below.
        QCOMPARE(target->presses, int(std::size(cases)));

        // A press in another window of the application closes.
        QQuickWindow other;
        other.resize(100, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(closes(spy, &other, Qt::LeftButton, {60, 50}));

        // With nothing kept every press closes.
        monitor->setKeep({});
        QVERIFY(closes(spy, &window, Qt::LeftButton, {60, 50}));

        // Out of its window it watches nothing.
        monitor->setParentItem(nullptr);
        QVERIFY(!monitor->installed());
        QVERIFY(!closes(spy, &window, Qt::LeftButton, {250, 20}));
        delete monitor;
    }
};

QTEST_MAIN(OutsideClickMonitorTest)
#include "test_outside_click_monitor.moc"
