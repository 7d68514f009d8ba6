// uses-x-display: the app grabs its hot keys on the test display
#include "child_process.h"
#include "testsupport.h"

#include <QtTest>

#include <csignal>

// Starts the real app binary on an empty library and stops it with SIGTERM.
class AppLaunchTest : public QObject
{
    Q_OBJECT
private slots:
    void bootstrapsAndQuitsOnSigterm()
    {
        TestSupport::TempHome home;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        TestSupport::endWithTest(app);
        app.start(PELKO_APP_BINARY, {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home.root() + "/voices").isDir(), 10000);
        QVERIFY(QFileInfo(home.root() + "/captures").isDir());
        QVERIFY(QFileInfo(home.root() + "/engines").isDir());
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).size() == 1, 30000);
        QCOMPARE(app.state(), QProcess::Running);
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(home.logLines().filter(QRegularExpression("INFO \\[app\\] quit$")).size(), 1);
    }

    // A second start with the same library hands off to the running app and
    // exits; a start with another library runs on its own.
    void oneInstancePerLibrary()
    {
        TestSupport::TempHome first;
        auto start = [](QProcess &app) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            app.setProcessEnvironment(env);
            app.setProcessChannelMode(QProcess::ForwardedChannels);
            TestSupport::endWithTest(app);
            app.start(PELKO_APP_BINARY, {});
            return app.waitForStarted();
        };
        QProcess a, b, again;
        QVERIFY(start(a));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(first.root() + "/voices").isDir(), 10000);
        {
            TestSupport::TempHome second;
            QVERIFY(start(b));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(second.root() + "/voices").isDir(), 10000);
            QCOMPARE(b.state(), QProcess::Running);
            ::kill(pid_t(b.processId()), SIGTERM);
            QVERIFY(b.waitForFinished(10000));
        }
        QVERIFY(start(again));
        QVERIFY(again.waitForFinished(10000));
        QCOMPARE(again.exitCode(), 0);
        QCOMPARE(a.state(), QProcess::Running);
        QCOMPARE(first.logLines().filter(QRegularExpression("INFO \\[app\\] launch$")).size(), 1);
        ::kill(pid_t(a.processId()), SIGTERM);
        QVERIFY(a.waitForFinished(10000));
    }

    // Without a desktop: one line naming what is missing and a failure
    // status, not Qt's platform-plugin abort.
    void withoutDisplaySaysWhatItNeeds()
    {
        TestSupport::TempHome home;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        app.setProcessEnvironment(env);
        TestSupport::endWithTest(app);
        app.start(PELKO_APP_BINARY, {});
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY(app.exitCode() != 0);
        const QString err = QString::fromUtf8(app.readAllStandardError()).trimmed();
        QVERIFY2(err.contains("X11 session") && err.contains("DISPLAY") && !err.contains('\n'), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(AppLaunchTest)
#include "test_app_launch.moc"
