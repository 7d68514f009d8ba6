// uses-x-display
// The real app on a fresh home: the first-run setup opens, Return presses its
// main button through the three steps, and Finish stores "onboarded" and opens
// the Library; quitting before Finish leaves it false. The mouse alone
// finishes it too, under two window managers, through the pill's panel; a
// claude installed while it shows is found when it comes back to the front.
// Every press waits for the step the app reports, never for a fixed time.
#include "desktop_fixture.h"
#include "library/app_log.h"
#include "qml_smoke.h"
#include "ui/settings/onboarding_model.h"
#include "ui/settings/setup_checks.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <X11/Xlib.h>

#include <csignal>
#include <future>

using namespace TestSupport;

namespace {

const QString setupTitle = "Set up Corvalint Bar";

QVariant onboarded(const TempHome &home)
{
    QSettings settings(home.path() + "/.config/Pelko/settings.conf", QSettings::IniFormat);
    return settings.value("onboarded");
}

bool logged(const TempHome &home, const QString &message, const QString &tag = "onboarding")
{
    return !home.logLines().filter(QRegularExpression("INFO \\[" + tag + "\\] " + message + "$")).isEmpty();
}

// A fake claude that answers "ok", in the test's fresh home.
void answerOk(DesktopFixture &fixture)
{
    QVERIFY(fixture.agentReplies(DesktopFixture::agentResult("ok")));
}

// Where the set-up window's controls lie: the same view laid out here at the
// window's size, on the app's step.
struct SetupPlaces
{
    QRect frame;
    QmlSmoke::LoadedView view;
    OnboardingModel *model = nullptr;

    SetupPlaces(DesktopFixture &fixture, const QRect &frame)
        : frame(frame)
        , view((apart(fixture), QmlSmoke::load(QUrl("qrc:/qml/OnboardingWindow.qml"), frame.size())))
        , model(view.root() ? view.root()->findChild<OnboardingModel *>() : nullptr)
    {
    }
    // The view laid out here logs apart from the app.
    static bool apart(DesktopFixture &fixture)
    {
        fixture.setEnv("XDG_STATE_HOME", (fixture.home.path() + "/measuring").toUtf8());
        return true;
    }
    // The centre of the named control on the screen; a null point while it
    // is not shown.
    QPoint centre(const QString &name)
    {
        QQuickItem *item = QmlSmoke::findItem(view.root(), name);
        if (!item || !item->isVisible())
            return {};
        view.window->grabWindow();
        return frame.topLeft() + item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
};

// Clicks at `at` until the app logs `message` (a click that came while the
// window was still being drawn is made again).
bool clickUntil(const TempHome &home, const QPoint &at, const QString &message, const QString &tag = "onboarding")
{
    for (int attempt = 0; attempt < 3 && !logged(home, message, tag); ++attempt) {
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        QTest::qWaitFor([&] { return logged(home, message, tag); }, 10000);
    }
    return logged(home, message, tag);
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

bool returnHeld(const Desk &desk)
{
    char keys[32] = {};
    XQueryKeymap(desk.d, keys);
    const int code = XKeysymToKeycode(desk.d, XStringToKeysym("Return"));
    return keys[code / 8] & (1 << (code % 8));
}

} // namespace

class OnboardingDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    // The set-up views this test lays out itself look for the agents too:
    // what they found for the last test is written before the next one's
    // home is made, not into its log.
    void cleanup()
    {
        SetupChecks::waitForProbes(10000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        AppLog::flush();
    }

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
        QVERIFY(!fixture.useFakeAgent().isEmpty());
        answerOk(fixture);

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

    // The set-up finished with the mouse alone, under the desk's window
    // manager and another one: the pill's panel, which covers the window's
    // lower part, lets the clicks through to its buttons.
    void finishedWithClicks_data()
    {
        QTest::addColumn<QString>("manager");
        QTest::newRow("openbox") << "openbox";
        QTest::newRow("jwm") << "jwm";
    }
    void finishedWithClicks()
    {
        QFETCH(QString, manager);
        SwappedWindowManager swapped(manager);
        QVERIFY2(swapped.started(), qPrintable(manager));
        DesktopFixture fixture({}, false);
        const TempHome &home = fixture.home;
        QVERIFY(!fixture.useFakeAgent().isEmpty());
        answerOk(fixture);
        const Desk &desk = fixture.screen;
        QVERIFY2(fixture.start(), fixture.tail());
        QTRY_VERIFY_WITH_TIMEOUT(!desk.windows(setupTitle).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(desk.pills().size() == 1, 15000);
        const Window setup = desk.windows(setupTitle).first();
        QVERIFY(desk.settled(desk.geometry(setup), 200, 15000));
        SetupPlaces places(fixture, desk.geometry(setup));
        QVERIFY(places.model);

        const QPoint allow = places.centre("permissionAction");  // the microphone's
        QVERIFY(clickUntil(home, allow, "microphone allowed", "setup"));
        const QPoint next = places.centre("mainButton");
        // The main button lies under the pill's panel, as on this screen it does.
        QVERIFY(desk.geometry(desk.pills().first()).contains(next));
        QVERIFY(clickUntil(home, next, "step 2"));
        places.model->next();
        QVERIFY(clickUntil(home, places.centre("testClaude"), "claude allowed", "setup"));
        QVERIFY(clickUntil(home, next, "step 3"));
        QVERIFY(clickUntil(home, next, "finished"));
        QTRY_VERIFY_WITH_TIMEOUT(!desk.windows("Corvalint Bar Library").isEmpty(), 15000);
        QCOMPARE(onboarded(home), QVariant(true));
    }

    // A claude only on the session's PATH is found; one installed there
    // while the set-up shows is found once the set-up window is back in
    // front, and can be tested.
    void agentFoundOnThePath()
    {
        DesktopFixture fixture({}, false);
        const TempHome &home = fixture.home;
        const QString tools = home.path() + "/tools";
        QVERIFY(QDir().mkpath(tools));
        fixture.setEnv("PATH", tools.toUtf8() + ':' + qgetenv("PATH"));
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        answerOk(fixture);
        const Desk &desk = fixture.screen;
        QVERIFY2(fixture.start(), fixture.tail());
        QTRY_VERIFY_WITH_TIMEOUT(!desk.windows(setupTitle).isEmpty(), 30000);
        const Window setup = desk.windows(setupTitle).first();
        QVERIFY(desk.settled(desk.geometry(setup), 200, 15000));
        SetupPlaces places(fixture, desk.geometry(setup));
        QVERIFY(places.model);
        QVERIFY(clickUntil(home, places.centre("mainButton"), "step 2"));
        QVERIFY(!logged(home, "claude found at .*", "setup"));

        // Installed from a terminal meanwhile, then back to the set-up.
        const Window terminal = desk.openWindow(QRect(40, 40, 300, 200));
        QVERIFY(xdotool({"windowactivate", "--sync", QString::number(terminal)}));
        // The app has seen the set-up leave the front: Qt takes a focus
        // change back within 400 ms for no change at all.
        DESK_WAIT(!fixture.where("@focus"), 15000);
        const QString fake = QDir::cleanPath(QStringLiteral(PELKO_TEST_FIXTURES) + "/../agents/fake/claude");
        QVERIFY(writeFile(tools + "/claude", ("#!/bin/sh\nexec '" + fake + "' \"$@\"\n").toUtf8()));
        QVERIFY(QFile::setPermissions(tools + "/claude", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(xdotool({"windowactivate", "--sync", QString::number(setup)}));
        QTRY_VERIFY_WITH_TIMEOUT(logged(home, "claude found at " + QRegularExpression::escape(tools + "/claude"), "setup"),
                                 15000);
        places.model->next();
        QVERIFY(clickUntil(home, places.centre("testClaude"), "claude allowed", "setup"));
        XDestroyWindow(desk.d, terminal);
        XSync(desk.d, False);
    }

    // Return that finishes the set-up takes the focus from its window before
    // the key comes up: the desk must not go on holding it, or it repeats
    // into the next app's set-up and runs through its steps.
    void returnMovingTheFocusIsLetGo()
    {
        const Desk desk;
        const Window pressed = desk.openWindow(QRect(40, 40, 300, 200));
        const Window next = desk.openWindow(QRect(400, 40, 300, 200));
        const auto cleanup = qScopeGuard([&] {
            XDestroyWindow(desk.d, pressed);
            XDestroyWindow(desk.d, next);
            XSync(desk.d, False);
        });
        const QString id = QString::number(pressed);
        QVERIFY(xdotool({"windowactivate", "--sync", id}));
        QVERIFY(!returnHeld(desk));
        // Down now, up two seconds on, after the focus has moved.
        auto sent = std::async(std::launch::async, [id] { return xdotool({"key", "--delay", "4000", "--window", id, "Return"}); });
        QTRY_VERIFY_WITH_TIMEOUT(returnHeld(desk), 10000);
        QVERIFY(xdotool({"windowactivate", "--sync", QString::number(next)}));
        QVERIFY(sent.get());
        QVERIFY(!returnHeld(desk));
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

QTEST_MAIN(OnboardingDesktopTest)
#include "test_onboarding_desktop.moc"
