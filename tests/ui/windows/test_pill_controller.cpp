#include "testsupport.h"

#include "manual_scheduler.h"
#include "source_files.h"
#include "ui/pill/pill_view_model.h"
#include "ui/windows/pill_controller.h"
#include "ui/windows/qml_runtime.h"

#include <QQuickView>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

namespace {

// A pill panel on a manual clock, with a pointer and a desktop the test controls.
struct Rig
{
    TestSupport::TempHome home;
    ManualScheduler *clock = new ManualScheduler;
    PillController pill{std::unique_ptr<Scheduler>(clock)};
    QPoint pointer{0, 0};
    QList<QRect> inputRegions;
    bool compositor = true;
    // The windows in front as the test sets them.
    struct Windows : ActiveWindows
    {
        std::optional<WindowInfo> front{WindowInfo{0x4400007, 42, "xterm", "XTerm", "shell"}};
        QList<quint64> activated;
        bool alive = true;
        std::optional<WindowInfo> active() override { return front; }
        bool isAlive(const WindowInfo &) override { return alive; }
        bool activate(const WindowInfo &window) override
        {
            activated << window.id;
            return true;
        }
    } windows;

    explicit Rig(bool motionReported = false)
    {
        PillDesktop desktop;
        desktop.motionReported = motionReported;
        desktop.cursor = [this] { return pointer; };
        desktop.setInputRegion = [this](QWindow *, const QRect &rect) { inputRegions << rect; };
        desktop.compositing = [this] { return compositor; };
        desktop.windows = &windows;
        pill.setDesktop(desktop);
    }
    QPoint centreOfHit() const { return pill.hitRect().center().toPoint(); }
    void step(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            pill.trackMouse();
    }
};

} // namespace

// The pill's panel: where it stands, where the pointer counts as over it,
// hover with its delayed exit, click-through shapes, clicks elsewhere and
// the keyboard focus.
class PillControllerTest : public QObject
{
    Q_OBJECT
private slots:
    void placement_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("whole screen free") << QRect(0, 0, 1280, 800) << QRect(0, 0, 1280, 800)
                                           << QRect(280, 80, 720, 720);
        QTest::newRow("panel at the bottom") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1040)
                                             << QRect(600, 320, 720, 720);
        QTest::newRow("panel at the top") << QRect(0, 0, 1920, 1080) << QRect(0, 32, 1920, 1048)
                                          << QRect(600, 360, 720, 720);
        QTest::newRow("dock on the left: centred on the whole screen")
            << QRect(0, 0, 1920, 1080) << QRect(64, 0, 1856, 1080) << QRect(600, 360, 720, 720);
        QTest::newRow("screen right of another") << QRect(1920, 0, 2560, 1440) << QRect(1920, 0, 2560, 1400)
                                                 << QRect(2840, 680, 720, 720);
        QTest::newRow("screen above another") << QRect(0, -900, 1440, 900) << QRect(0, -900, 1440, 900)
                                              << QRect(360, -720, 720, 720);
    }
    void placement()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QRect, frame);
        QCOMPARE(PillController::placement(screen, available), frame);
    }

    void hitRectangle_data()
    {
        QTest::addColumn<QSizeF>("visible");
        QTest::addColumn<QRectF>("hit");
        // Panel at 280,80 (1280 × 800): its bottom edge is y = 800, the pill's 792.
        QTest::newRow("before the first report") << QSizeF(46, 10) << QRectF(611, 778, 58, 18);
        QTest::newRow("hovered idle band") << QSizeF(236, 34) << QRectF(516, 754, 248, 42);
        QTest::newRow("home page") << QSizeF(560, 300) << QRectF(354, 488, 572, 308);
    }
    void hitRectangle()
    {
        QFETCH(QSizeF, visible);
        QFETCH(QRectF, hit);
        QCOMPARE(PillController::hitRect(QRect(280, 80, 720, 720), visible), hit);
    }

    // First of the tests that load the pill: its views are not compiled yet.
    void preparedPillShowsOnceCompiled()
    {
        Rig rig;
        QSignalSpy shown(&rig.pill, &PillController::panelShown);
        rig.pill.prepare();
        rig.pill.show();
        // The main thread does not wait for the loader thread: the panel
        // comes once the views are compiled.
        QVERIFY(!rig.pill.panel());
        QVERIFY(shown.wait(10000));
        QVERIFY(rig.pill.panel() && rig.pill.panel()->rootObject());
        QVERIFY(rig.pill.panel()->isVisible());
        rig.pill.show();
        QCOMPARE(shown.count(), 1);

        // What it shows later, and the ring around what has the keyboard,
        // compile on the loader thread once it shows: the first message or
        // page it makes does not have the main thread wait for a compile.
        QList<QUrl> later{QUrl("qrc:/qml/FocusRing.qml")};
        for (const QString &view : PillViewModel::bandViews())
            later << QUrl("qrc:/qml/" + view + ".qml");
        for (const QUrl &view : later) {
            QVERIFY2(QmlRuntime::prepared(view), qPrintable(view.toString()));
            QTRY_VERIFY2(!QmlRuntime::component(view)->isLoading(), qPrintable(view.toString()));
            QVERIFY2(QmlRuntime::component(view)->isReady(), qPrintable(QmlRuntime::component(view)->errorString()));
        }
    }

    // Every view a band of the pill names is among those compiled ahead.
    void everyBandViewIsCompiledAhead()
    {
        static const QRegularExpression named(QStringLiteral(R"re(band\[QStringLiteral\("view"\)\]\s*=\s*QStringLiteral\("(\w+)"\))re"));
        const QString code = SourceFiles::read(SourceFiles::srcRoot() + "/ui/pill/pill_view_model.cpp");
        QStringList missing;
        int found = 0;
        for (auto it = named.globalMatch(code); it.hasNext(); ++found) {
            const QString view = it.next().captured(1);
            if (!PillViewModel::bandViews().contains(view))
                missing << view;
        }
        QVERIFY2(found >= 10, "the bands were not read");
        QVERIFY2(missing.isEmpty(), qPrintable("not compiled ahead: " + missing.join(", ")));
    }

    void showsOnceAtTheBottomCentre()
    {
        Rig rig;
        QVERIFY(!rig.pill.panel());
        rig.pill.trackMouse();  // nothing to track yet
        rig.pill.show();
        QQuickView *panel = rig.pill.panel();
        QVERIFY(panel);
        QVERIFY(panel->rootObject());
        const QRect screen = panel->screen()->geometry();
        QCOMPARE(panel->geometry(), PillController::placement(screen, panel->screen()->availableGeometry()));
        const auto flags = panel->flags();
        QVERIFY(flags.testFlag(Qt::Tool) && flags.testFlag(Qt::FramelessWindowHint)
                && flags.testFlag(Qt::WindowStaysOnTopHint) && flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        // Clicks reach it only over the pill.
        QCOMPARE(rig.inputRegions, QList<QRect>{QRect(331, 698, 58, 18)});
        rig.pill.show();
        QCOMPARE(rig.pill.panel(), panel);
        QCOMPARE(rig.inputRegions.size(), 1);
    }

    void shapesFollowTheReportedSize()
    {
        Rig rig;
        rig.compositor = false;
        rig.pill.show();
        QVERIFY(!rig.pill.panel()->mask().isEmpty());
        QVERIFY(rig.pill.panel()->mask().boundingRect().width() <= 46);
        rig.pill.report(QSizeF(236, 34));
        rig.pill.report(QSizeF(236, 34));  // unchanged: nothing set again
        QCOMPARE(rig.inputRegions.size(), 2);
        QCOMPARE(rig.inputRegions.last(), QRect(236, 674, 248, 42));
        const QRegion mask = rig.pill.panel()->mask();
        QCOMPARE(mask.boundingRect(), QRect(242, 678, 236, 34));
        QVERIFY(!mask.contains(QPoint(242, 678)));  // a rounded corner
        QVERIFY(mask.contains(QPoint(360, 690)));

        Rig composited;
        composited.pill.show();
        QVERIFY(composited.pill.panel()->mask().isEmpty());
    }

    void hoverLeavesOnlyAfterTheDelay()
    {
        Rig rig;
        rig.pill.show();
        QSignalSpy hover(&rig.pill, &PillController::hoveringChanged);
        rig.pointer = rig.centreOfHit();
        rig.step();
        QVERIFY(rig.pill.isHovering());
        QVERIFY(rig.pill.view().hovering());

        // Out and back within 0.22 s: hovering throughout.
        rig.pointer = QPoint(10, 10);
        rig.step(3);
        rig.clock->advance(0.2);
        QVERIFY(rig.pill.isHovering());
        rig.pointer = rig.centreOfHit();
        rig.step();
        rig.clock->advance(1);
        QVERIFY(rig.pill.isHovering());
        QCOMPARE(hover.count(), 1);

        // Staying out: it drops once.
        rig.pointer = QPoint(10, 10);
        rig.step();
        rig.clock->advance(0.1);
        rig.step(5);
        rig.clock->advance(0.12);
        QVERIFY(!rig.pill.isHovering());
        rig.step(5);
        rig.clock->advance(1);
        QCOMPARE(hover.count(), 2);
        QCOMPARE(rig.clock->pending(), 0);
    }

    void stillPointerAnnouncesNothing()
    {
        Rig rig;
        rig.pill.show();
        rig.pointer = rig.centreOfHit();
        rig.step();
        QSignalSpy hover(&rig.pill, &PillController::hoveringChanged);
        QSignalSpy layout(&rig.pill.view(), &PillViewModel::layoutChanged);
        QSignalSpy band(&rig.pill.view(), &PillViewModel::bandChanged);
        QSignalSpy sizes(&rig.pill.view(), &PillViewModel::sizeReported);
        const int regions = rig.inputRegions.size();
        rig.step(60);
        rig.pointer = QPoint(5, 5);
        rig.clock->advance(1);
        rig.step();
        rig.clock->advance(1);
        hover.clear();
        layout.clear();
        band.clear();
        sizes.clear();
        rig.step(60);
        QCOMPARE(hover.count() + layout.count() + band.count() + sizes.count(), 0);
        QCOMPARE(rig.inputRegions.size(), regions + 1);  // once for the collapse, none while still
    }

    // Where the desktop reports motion the pointer is followed only from a
    // move until it rests; a resting pointer costs no timer, and the pill
    // growing under it is still noticed.
    void followsOnlyAMovingPointer()
    {
        Rig rig(true);
        rig.pointer = QPoint(5, 5);
        rig.pill.show();
        QVERIFY(!rig.pill.isTracking());
        QVERIFY(!rig.pill.isHovering());

        rig.pointer = rig.centreOfHit();
        rig.pill.pointerMoved();
        QVERIFY(rig.pill.isHovering());  // at the move, not a tick later
        QVERIFY(rig.pill.isTracking());
        rig.step(PillController::restingSteps);
        QVERIFY(!rig.pill.isTracking());

        rig.pointer = QPoint(5, 5);
        rig.pill.pointerMoved();
        rig.clock->advance(1);
        QVERIFY(!rig.pill.isHovering());
        rig.step(PillController::restingSteps);
        QVERIFY(!rig.pill.isTracking());

        // A pointer moved without motion events (a warp) crosses into or out
        // of the pill's clickable part, and is followed again from there. A
        // crossing on another window starts nothing.
        rig.pointer = rig.centreOfHit();
        QWindow elsewhere;
        QEnterEvent enterElsewhere(QPointF(), QPointF(), QPointF(rig.pointer));
        QCoreApplication::sendEvent(&elsewhere, &enterElsewhere);
        QVERIFY(!rig.pill.isTracking());
        QVERIFY(!rig.pill.isHovering());
        QEnterEvent enter(QPointF(), QPointF(), QPointF(rig.pointer));
        QCoreApplication::sendEvent(rig.pill.panel(), &enter);
        QVERIFY(rig.pill.isHovering());
        QVERIFY(rig.pill.isTracking());
        rig.step(PillController::restingSteps);
        QVERIFY(!rig.pill.isTracking());
        rig.pointer = QPoint(5, 5);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(rig.pill.panel(), &leave);
        QVERIFY(rig.pill.isTracking());
        rig.clock->advance(1);
        QVERIFY(!rig.pill.isHovering());
        rig.step(PillController::restingSteps);
        QVERIFY(!rig.pill.isTracking());

        // The pill grows under the resting pointer.
        rig.pointer = rig.centreOfHit() + QPoint(0, -40);
        QVERIFY(!rig.pill.hitRect().contains(rig.pointer));
        rig.pill.report(QSizeF(300, 120));
        QVERIFY(rig.pill.isHovering());
    }

    void clicksElsewhere()
    {
        Rig rig;
        rig.pill.show();
        QSignalSpy outside(&rig.pill, &PillController::clickedOutside);
        rig.pill.pressed(rig.centreOfHit());
        QCOMPARE(outside.count(), 0);
        const QPoint transparentPart = rig.pill.panel()->geometry().topLeft() + QPoint(20, 20);
        rig.pill.pressed(transparentPart);
        QCOMPARE(outside.count(), 1);

        // Another window of this app is not "elsewhere".
        QWindow other;
        other.setGeometry(QRect(transparentPart - QPoint(5, 5), QSize(100, 100)));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        rig.pill.pressed(transparentPart);
        QCOMPARE(outside.count(), 1);
    }

    // A press the pill itself received is not one elsewhere, even when the
    // pointer has left by the time the press is looked at.
    void aPressOnThePillLookedAtLate()
    {
        Rig rig;
        rig.pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.pill.panel()));
        QSignalSpy outside(&rig.pill, &PillController::clickedOutside);
        const QPointF local(rig.pill.hitRect().center() - rig.pill.panel()->geometry().topLeft());
        QMouseEvent press(QEvent::MouseButtonPress, local, local, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        press.setTimestamp(4242);
        QCoreApplication::sendEvent(rig.pill.panel(), &press);
        const QPoint elsewhere = rig.pill.panel()->geometry().topLeft() + QPoint(20, 20);
        rig.pill.pressed(elsewhere, 4242);
        QCOMPARE(outside.count(), 0);
        rig.pill.pressed(elsewhere, 4243);
        QCOMPARE(outside.count(), 1);
    }

    void keyFocusIsHandedBack()
    {
        Rig rig;
        rig.pill.resignKey();  // nothing to hand back
        rig.pill.show();
        rig.pill.resignKey();
        QVERIFY(rig.windows.activated.isEmpty());

        rig.pill.becomeKey();
        QVERIFY(rig.pill.isKey());
        QVERIFY(!rig.pill.panel()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        rig.windows.front = WindowInfo{0x999};  // the pill's own focus is not remembered again
        rig.pill.becomeKey();
        rig.pill.resignKey();
        QVERIFY(rig.pill.panel()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QCOMPARE(rig.windows.activated, QList<quint64>{0x4400007});
        rig.pill.resignKey();
        QCOMPARE(rig.windows.activated.size(), 1);

        // A window that closed meanwhile is left alone.
        rig.pill.becomeKey();
        rig.windows.alive = false;
        rig.pill.resignKey();
        QCOMPARE(rig.windows.activated.size(), 1);
    }
};

QTEST_MAIN(PillControllerTest)
#include "test_pill_controller.moc"
