// uses-x-display
// The real app on a fresh home: the first-run setup opens, Return moves
// through its three steps, and Finish stores "onboarded" and opens the
// Library; quitting before Finish stores nothing.
#include "running_app.h"
#include "testsupport.h"

#include <QSettings>
#include <QtTest>

#include <csignal>

namespace {

QString xdotool(const QStringList &args)
{
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(15000);
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()).trimmed() : QString();
}

// The visible window of that title, or empty.
QString window(const QString &title)
{
    return xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).section('\n', 0, 0);
}

QVariant onboarded(const TestSupport::TempHome &home)
{
    QSettings settings(home.path() + "/.config/Pelko/settings.conf", QSettings::IniFormat);
    return settings.value("onboarded");
}

} // namespace

class OnboardingDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("no X display (run the tests through scripts/test.sh, which starts Xvfb)");
        if (QProcess::execute("xdotool", {"version"}) != 0)
            QSKIP("xdotool is missing");
    }

    void continueContinueFinish()
    {
        TestSupport::TempHome home;
        TestSupport::RunningApp app(home);
        QString setup;
        QTRY_VERIFY_WITH_TIMEOUT(!(setup = window("Set up Corvalint Bar")).isEmpty(), 30000);
        xdotool({"windowfocus", "--sync", setup});
        // Return presses the main button: Continue, Continue, Finish.
        for (int press = 0; press < 3; ++press) {
            QVERIFY(!window("Set up Corvalint Bar").isEmpty());
            xdotool({"key", "Return"});
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window("Corvalint Bar Library").isEmpty(), 15000);
        QVERIFY(window("Set up Corvalint Bar").isEmpty());
        QCOMPARE(onboarded(home), QVariant(true));
    }

    void quittingBeforeFinishStoresNothing()
    {
        TestSupport::TempHome home;
        TestSupport::RunningApp app(home);
        QString setup;
        QTRY_VERIFY_WITH_TIMEOUT(!(setup = window("Set up Corvalint Bar")).isEmpty(), 30000);
        xdotool({"windowfocus", "--sync", setup});
        xdotool({"key", "Return"});
        xdotool({"key", "Return"});
        ::kill(pid_t(app.process.processId()), SIGTERM);
        QVERIFY(app.process.waitForFinished(15000));
        QCOMPARE(onboarded(home).toBool(), false);
    }
};

QTEST_GUILESS_MAIN(OnboardingDesktopTest)
#include "test_onboarding_desktop.moc"
