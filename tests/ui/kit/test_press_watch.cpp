#include "ui/kit/press_watch.h"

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

// Synthetic presses against the watch: inside and outside its kept
// rectangles, on their edges, with either button, in another window.
class PressWatchTest : public QObject
{
    Q_OBJECT

    // Whether one press is told (once); the telling is queued, so pending events run first.
    static bool tells(QSignalSpy &spy, QWindow *window, Qt::MouseButton button, QPoint at)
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
        auto *watch = new PressWatch;
        watch->setParentItem(window.contentItem());
        watch->setPosition({10, 10});  // the keep rectangles are in the watch's coordinates
        watch->setSize({280, 180});
        watch->setKeep({QRectF(20, 20, 100, 50), QRectF(200, 150, 20, 20)});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(watch->installed());
        QSignalSpy spy(watch, &PressWatch::pressed);

        const struct
        {
            const char *name;
            Qt::MouseButton button;
            QPoint at;  // window coordinates
            bool tells;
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
            QVERIFY2(tells(spy, &window, c.button, c.at) == c.tells, c.name);
        // The watch takes nothing: every press reached the item below.
        QCOMPARE(target->presses, int(std::size(cases)));

        // A touch counts as a press, inside the kept rectangles too.
        QPointingDevice *touch = QTest::createTouchDevice();
        for (const auto &[at, told] : {std::pair{QPoint(60, 50), false}, std::pair{QPoint(250, 20), true}}) {
            spy.clear();
            QTest::touchEvent(&window, touch).press(0, at, &window);
            QTest::touchEvent(&window, touch).release(0, at, &window);
            QCoreApplication::processEvents();
            QCOMPARE(spy.count(), int(told));
        }

        // A press in another window of the application is told.
        QQuickWindow other;
        other.resize(100, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(tells(spy, &other, Qt::LeftButton, {60, 50}));

        // With nothing kept every press is told.
        watch->setKeep({});
        QVERIFY(tells(spy, &window, Qt::LeftButton, {60, 50}));

        // Out of its window it watches nothing.
        watch->setParentItem(nullptr);
        QVERIFY(!watch->installed());
        QVERIFY(!tells(spy, &window, Qt::LeftButton, {250, 20}));
        delete watch;
    }
};

QTEST_MAIN(PressWatchTest)
#include "test_press_watch.moc"
