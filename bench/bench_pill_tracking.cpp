// Measures the pill's pointer tracking, which runs 30 times a second for the
// life of the app: one tracking step (read the pointer, test it against the
// hit rectangle, change state only on a crossing) beside the bare pointer
// read it is built on, in the same run. Also counts what the steps announced
// while the pointer stayed on one side: it should be nothing.
//
// Run with a display (QT_QPA_PLATFORM=xcb under Xvfb reads the X pointer),
// or offscreen, where the pointer read is Qt's own.
#include "library/scheduler.h"
#include "ui/windows/pill_controller.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSteps = 3000;
constexpr int kRuns = 5;

// The best of several runs, in nanoseconds per call.
double perCall(const std::function<void()> &step)
{
    double best = 1e18;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kSteps; ++i)
            step();
        best = std::min(best, double(timer.nsecsElapsed()) / kSteps);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    PillController pill(std::make_unique<QtScheduler>());
    pill.show();
    int hover = 0, layout = 0;
    QObject::connect(&pill, &PillController::hoveringChanged, [&] { ++hover; });
    QObject::connect(&pill.view(), &PillViewModel::layoutChanged, [&] { ++layout; });

    volatile int sink = 0;
    const double bare = perCall([&] { sink = sink + QCursor::pos().x(); });
    const double tracking = perCall([&] { pill.trackMouse(); });

    std::printf("platform: %s, %d steps, best of %d runs\n", qPrintable(QGuiApplication::platformName()), kSteps,
                kRuns);
    std::printf("bare QCursor::pos():   %10.0f ns per call\n", bare);
    std::printf("pill tracking step:    %10.0f ns per call  (%.2fx the bare read)\n", tracking, tracking / bare);
    std::printf("per second at 30 Hz:   %10.1f us\n", tracking * 30 / 1000);
    std::printf("announced while still: %d hover, %d layout changes\n", hover, layout);
    return 0;
}
