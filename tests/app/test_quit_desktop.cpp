// uses-x-display
// The real app on the test display, quit once every window it makes ahead at
// rest is made: it ends well and its views say nothing on the way out. A
// model a window's view binds to that went before the window would leave the
// view's bindings reading a null object at every quit ("TypeError: Cannot
// read property ... of null").
#include "desktop_fixture.h"

#include <QtTest>

#include <csignal>

using namespace TestSupport;

class TestQuitDesktop : public QObject
{
    Q_OBJECT

private slots:
    void quitsWithoutAWordFromItsViews()
    {
        DesktopFixture desk;
        desk.errorFile = desk.home.path() + "/errors.txt";
        QVERIFY2(desk.start(), desk.tail());
        // The windows are made ahead one after the other, the rewrite panel
        // last; every view of the app is made once it is.
        DESK_WAIT(desk.count(QStringLiteral("INFO [app] window made ahead: TextActionView.qml")) == 1, 60000);
        QProcess &app = desk.app->process;
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(desk.home.logLines().filter(QRegularExpression("INFO \\[app\\] quit$")).size(), 1);
        QVERIFY2(desk.qmlWarnings().isEmpty(), qPrintable(desk.qmlWarnings().join('\n')));
    }
};

QTEST_MAIN(TestQuitDesktop)
#include "test_quit_desktop.moc"
