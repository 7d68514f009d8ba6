// uses-x-display
// The real app on a fresh home: the first-run setup opens, Return presses its
// main button through the three steps, and Finish stores "onboarded" and opens
// the Library; quitting before Finish leaves it false. Every press waits for
// the step the app reports, never for a fixed time.
#include "desktop_fixture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <csignal>

using namespace TestSupport;

namespace {

const QString setupTitle = "Set up Corvalint Bar";

QVariant onboarded(const TempHome &home)
{
    QSettings settings(home.path() + "/.config/Pelko/settings.conf", QSettings::IniFormat);
    return settings.value("onboarded");
}

bool logged(const TempHome &home, const QString &message)
{
    return !home.logLines().filter(QRegularExpression("INFO \\[onboarding\\] " + message + "$")).isEmpty();
}

// Presses Return in the setup window until the app reports `message`. A key
// that reached a window not yet focused is pressed again; one that arrives
// late only moves the app ahead, which the next wait sees.
bool pressUntil(const TempHome &home, const Desk &desk, const QString &message)
{
    for (int attempt = 0; attempt < 4 && !logged(home, message); ++attempt) {
        const auto windows = desk.windows(setupTitle);
        if (windows.isEmpty())
            return false;
        const QString id = QString::number(windows.first());
        xdotool({"windowfocus", "--sync", id});
        xdotool({"key", "--window", id, "Return"});
        QTest::qWaitFor([&] { return logged(home, message); }, 10000);
    }
    return logged(home, message);
}

} // namespace

class OnboardingDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString missing = desktopMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void continueContinueFinish()
    {
        DesktopFixture fixture({}, false);
        const TempHome &home = fixture.home;
        // The agent step tests the program it finds: a fake one that says "ok".
        QVERIFY(writeFile(home.path() + "/reply.json",
                          R"({"type":"result","subtype":"success","is_error":false,"result":"ok"})"));
        QVERIFY(!fixture.useFakeAgent().isEmpty());
        fixture.setEnv("FAKE_AGENT_STDOUT", (home.path() + "/reply.json").toUtf8());
        fixture.setEnv("FAKE_AGENT_EXIT", "0");

        const Desk &desk = fixture.screen;
        QVERIFY2(fixture.start(), fixture.tail());
        QTRY_VERIFY_WITH_TIMEOUT(!desk.windows(setupTitle).isEmpty(), 30000);
        QVERIFY(desk.windows("Corvalint Bar Library").isEmpty());

        QVERIFY(pressUntil(home, desk, "step 2"));  // Continue
        QVERIFY(pressUntil(home, desk, "step 3"));  // Continue
        QVERIFY(pressUntil(home, desk, "finished"));  // Finish
        QTRY_VERIFY_WITH_TIMEOUT(!desk.windows("Corvalint Bar Library").isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(desk.windows(setupTitle).isEmpty(), 15000);
        QCOMPARE(onboarded(home), QVariant(true));
    }

    void quittingBeforeFinishStoresNothing()
    {
        DesktopFixture fixture({}, false);
        const TempHome &home = fixture.home;
        fixture.setEnv("PATH", home.path().toUtf8() + "/bin:" + qgetenv("PATH"));
        const Desk &desk = fixture.screen;
        QVERIFY2(fixture.start(), fixture.tail());
        QTRY_VERIFY_WITH_TIMEOUT(!desk.windows(setupTitle).isEmpty(), 30000);
        QVERIFY(pressUntil(home, desk, "step 2"));
        QVERIFY(pressUntil(home, desk, "step 3"));
        ::kill(pid_t(fixture.app->process.processId()), SIGTERM);
        QVERIFY(fixture.app->process.waitForFinished(15000));
        QCOMPARE(onboarded(home).toBool(), false);
    }
};

QTEST_GUILESS_MAIN(OnboardingDesktopTest)
#include "test_onboarding_desktop.moc"
