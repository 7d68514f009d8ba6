// uses-x-display
// The active-window service on the test display: which window is in front,
// bringing one to the front, and noticing that a window or its process went.
#include "platform/x11_active_windows.h"

#include <QLineEdit>
#include <QApplication>
#include <QtTest>

#include <unistd.h>

// Drives X11ActiveWindows with real Qt windows on an X display. It activates two windows in turn
// and waits for active() to report each, then checks that isAlive() turns false once the process
// or the window is gone. main() picks the xcb platform before the application starts, and
// initTestCase() skips the tests on any other.
class X11ActiveWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("no X display (run the tests through scripts/test.sh, which starts Xvfb)");
    }

    void activeWindowFollowsActivation()
    {
        X11ActiveWindows windows;
        QLineEdit first, second;
        first.setWindowTitle("first field");
        second.setWindowTitle("second field");
        first.show();
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QVERIFY(QTest::qWaitForWindowExposed(&second));

        // Only the window id is filled in, so activate() has to manage without pid or title.
        const WindowInfo firstInfo{quint64(first.winId()), 0, {}, {}, {}};
        QVERIFY(windows.activate(firstInfo));
        // Activation takes effect asynchronously, so this polls; while no window is active, the
        // comparison sees an empty WindowInfo.
        QTRY_COMPARE(windows.active().value_or(WindowInfo{}).id, quint64(first.winId()));
        const WindowInfo front = *windows.active();
        QCOMPARE(front.pid, qint64(::getpid()));
        QCOMPARE(front.title, QString("first field"));
        QVERIFY(!front.appName().isEmpty());
        QVERIFY(windows.isAlive(front));

        QVERIFY(windows.activate(WindowInfo{quint64(second.winId()), 0, {}, {}, {}}));
        QTRY_COMPARE(windows.active().value_or(WindowInfo{}).id, quint64(second.winId()));
    }

    void goneWindowsAndProcessesAreNotAlive()
    {
        X11ActiveWindows windows;
        auto *field = new QLineEdit;
        field->show();
        QVERIFY(QTest::qWaitForWindowExposed(field));
        WindowInfo info{quint64(field->winId()), qint64(::getpid()), {}, {}, {}};
        QVERIFY(windows.isAlive(info));

        // The same window claimed by a process that has ended.
        QProcess done;
        done.start("true");
        // Read before waiting, because QProcess reports 0 once the process has finished.
        const qint64 pid = done.processId();
        QVERIFY(pid > 0);
        QVERIFY(done.waitForFinished());
        // The window still exists, so only the ended process can make this false.
        WindowInfo ended = info;
        ended.pid = pid;
        QVERIFY(!windows.isAlive(ended));

        delete field;
        // The X server handles the removal asynchronously, hence the retry.
        QTRY_VERIFY(!windows.isAlive(info));
        QVERIFY(!windows.isAlive(WindowInfo{}));
    }
};

int main(int argc, char **argv)
{
    // Must come before QApplication, which reads the variable when it is constructed.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    X11ActiveWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_x11_active_windows.moc"
