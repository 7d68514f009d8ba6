#include "library/settings.h"
#include "qml_smoke.h"
#include "testsupport.h"
#include "ui/settings/file_chooser.h"
#include "ui/settings/onboarding_model.h"
#include "ui/settings/setup_checks.h"
#include "ui/windows/held_keys.h"

#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using namespace TestSupport;

namespace {

// Agents that answer at once; no sound server.
SetupProbes quietProbes(std::optional<QString> claude)
{
    SetupProbes p;
    p.claudeLocate = [claude] { return claude; };
    p.claudeRun = [](const AgentRequest &) { return AgentResult::success("ok"); };
    p.codexLocate = [] { return std::nullopt; };
    p.codexSignedIn = [] { return false; };
    p.codexRun = [](const AgentRequest &) { return AgentResult::success("ok"); };
    p.speechInstalled = [] { return false; };
    p.speechInstall = [](const std::function<void(double)> &) { return QString(); };
    return p;
}

// Records what it is asked and answers with the file the test sets.
struct RecordingChooser : FileChooser
{
    QList<FileChoice> asked;
    std::optional<QString> answer;
    void choose(const FileChoice &choice, std::function<void(std::optional<QString>)> done) override
    {
        asked << choice;
        done(answer);
    }
};

} // namespace

class TestOnboarding : public QObject
{
    Q_OBJECT
private slots:
    void stepsAndFinish()
    {
        TempHome home;
        SetupChecks checks(quietProbes(std::nullopt));
        OnboardingModel model(checks);
        int finishes = 0;
        OnboardingModel::onFinish = [&] { ++finishes; };
        QSignalSpy finished(&model, &OnboardingModel::finished);

        model.back();
        QCOMPARE(model.step(), 1);
        model.next();
        model.next();
        QCOMPARE(model.step(), 3);
        model.back();
        model.next();
        QVERIFY(!Settings::shared().flag("onboarded"));
        model.next();
        QCOMPARE(model.step(), 3);
        QVERIFY(Settings::shared().flag("onboarded"));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finishes, 1);
        OnboardingModel::onFinish = nullptr;
    }

    // The first visit turns the chat import on when nobody chose, and tests a
    // found program once; a stored choice stays.
    void agentStepFirstVisit()
    {
        TempHome home;
        SetupChecks checks(quietProbes(QString("/opt/claude")));
        OnboardingModel model(checks);
        QSignalSpy refreshed(&checks, &SetupChecks::refreshed);
        checks.refresh();
        QTRY_COMPARE(refreshed.size(), 1);

        model.agentStepShown();
        QVERIFY(Settings::shared().contains("claudeSessionsEnabled"));
        QVERIFY(model.sessionsEnabled());
        QVERIFY(checks.claude() != PermissionState::unknown());
        QTRY_COMPARE(checks.claude(), PermissionState::allowed());

        model.setSessionsEnabled(false);
        model.agentStepShown();  // no second test, the choice kept
        QCOMPARE(checks.claude(), PermissionState::allowed());
        QVERIFY(!model.sessionsEnabled());

        // Not found: nothing is tested.
        SetupChecks missing(quietProbes(std::nullopt));
        OnboardingModel other(missing);
        other.agentStepShown();
        QCOMPARE(missing.claude(), PermissionState::unknown());

        // A chosen program is remembered and tested.
        other.chooseClaude(QUrl::fromLocalFile("/usr/local/bin/claude"));
        QCOMPARE(Settings::shared().string("claudeExecutablePath"), QString("/usr/local/bin/claude"));
        QVERIFY(missing.claude() != PermissionState::unknown());
        other.chooseClaude(QUrl());  // a cancelled dialog changes nothing
        QCOMPARE(Settings::shared().string("claudeExecutablePath"), QString("/usr/local/bin/claude"));

        // The dialog starts where the program is usually installed.
        QCOMPARE(OnboardingModel::claudeFolder(), QUrl::fromLocalFile(QDir::homePath()));
        QVERIFY(QDir().mkpath(QDir::homePath() + "/.claude/local"));
        QCOMPARE(OnboardingModel::claudeFolder(), QUrl::fromLocalFile(QDir::homePath() + "/.claude/local"));
        QVERIFY(QDir().mkpath(QDir::homePath() + "/.local/bin"));
        QCOMPARE(OnboardingModel::claudeFolder(), QUrl::fromLocalFile(QDir::homePath() + "/.local/bin"));
    }

    // "Choose…" asks the app's chooser to start in ~/.local/bin (else
    // ~/.claude/local) with hidden folders listed; the pick is remembered and
    // tested, a cancel changes nothing.
    void choosingTheProgram()
    {
        TempHome home;
        // Like the real look-up, the chosen program is found where the
        // setting says: the test on the worker, which may end before or
        // after the pick returns, keeps it.
        SetupProbes probes = quietProbes(std::nullopt);
        probes.claudeLocate = []() -> std::optional<QString> {
            const QString chosen = Settings::shared().string("claudeExecutablePath");
            return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
        };
        SetupChecks checks(probes);
        OnboardingModel model(checks);
        RecordingChooser chooser;
        model.pickClaude();  // no chooser handed in: nothing happens
        OnboardingModel::chooser = &chooser;
        const auto reset = qScopeGuard([] { OnboardingModel::chooser = nullptr; });

        QVERIFY(QDir().mkpath(QDir::homePath() + "/.claude/local"));
        model.pickClaude();
        QCOMPARE(chooser.asked.size(), 1);
        QCOMPARE(chooser.asked.last().startFolder, QDir::homePath() + "/.claude/local");
        QVERIFY(chooser.asked.last().showHidden);
        QVERIFY(!Settings::shared().contains("claudeExecutablePath"));
        QCOMPARE(checks.claude(), PermissionState::unknown());

        QVERIFY(QDir().mkpath(QDir::homePath() + "/.local/bin"));
        chooser.answer = QDir::homePath() + "/.local/bin/.tools/claude";
        model.pickClaude();
        QCOMPARE(chooser.asked.last().startFolder, QDir::homePath() + "/.local/bin");
        QVERIFY(chooser.asked.last().showHidden);
        QCOMPARE(chooser.asked.last().title, QString("Choose the claude program"));
        QCOMPARE(Settings::shared().string("claudeExecutablePath"), *chooser.answer);
        QTRY_COMPARE(checks.claudePath(), chooser.answer);  // tested on a worker
        QVERIFY(checks.claude() != PermissionState::unknown());
    }

    // Every step and the permission row in each state load without a warning.
    void viewsLoad()
    {
        TempHome home;
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/OnboardingWindow.qml"), QSize(760, 720));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        auto *model = view.root()->findChild<OnboardingModel *>();
        QVERIFY(model);
        QVERIFY(QmlSmoke::findItem(view.root(), "permissionsStep")->isVisible());
        QVERIFY(!QmlSmoke::findItem(view.root(), "backButton")->isVisible());
        QCOMPARE(QmlSmoke::findItem(view.root(), "mainButton")->property("text").toString(), QString("Continue"));
        // Return moves on once per press: the repeats of a held key do not
        // (the app holds them back, as it does for every view).
        HeldKeys::install(qApp);
        const auto sendReturn = [&](bool repeat) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString("\r"), repeat);
            QCoreApplication::sendEvent(view.window.get(), &press);
        };
        // Each return to the window reads the checks again.
        QSignalSpy refreshed(&SetupChecks::shared(), &SetupChecks::refreshed);
        view.window->requestActivate();
        QTRY_VERIFY(view.window->activeFocusItem());
        QTRY_VERIFY(refreshed.size() >= 1);
        {
            QWindow other;
            other.resize(10, 10);
            other.show();
            other.requestActivate();
            QTRY_VERIFY(!view.window->isActive());
        }
        const qsizetype before = refreshed.size();
        view.window->requestActivate();
        QTRY_VERIFY(view.window->isActive());
        QTRY_VERIFY(refreshed.size() > before);
        sendReturn(false);
        QCOMPARE(model->property("step").toInt(), 2);
        sendReturn(true);
        sendReturn(true);
        QCOMPARE(model->property("step").toInt(), 2);
        QVERIFY(QmlSmoke::findItem(view.root(), "agentStep")->isVisible());
        // The test's outcome is the agent's own words: plain text, never markup.
        QCOMPARE(QmlSmoke::findItem(view.root(), "claudeOutcome")->property("textFormat").toInt(), 0);
        QVERIFY(QmlSmoke::findItem(view.root(), "backButton")->isVisible());
        model->next();
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "voiceSamples"));
        QCOMPARE(QmlSmoke::findItem(view.root(), "mainButton")->property("text").toString(), QString("Finish"));
        QVERIFY(!QmlSmoke::grab(*view.window, "onboarding-voice").isEmpty());

        for (const QString &state : {"working", "unknown", "allowed", "denied"}) {
            for (const double progress : {-1.0, 0.0}) {
                for (const bool retry : {false, true}) {
                    // The speech row has no settings to open: it only checks again.
                    const QString settings = retry && progress < 0 ? QString() : QString("Open Settings");
                    auto row = QmlSmoke::load(QUrl("qrc:/qml/PermissionRow.qml"), QSize(),
                                              {{"permission", state}, {"progress", progress}, {"title", "Microphone"},
                                               {"actionTitle", "Allow"}, {"retryDenied", retry},
                                               {"settingsTitle", settings}});
                    QVERIFY2(row.errors.isEmpty(), qPrintable(row.errors.join('\n')));
                    const bool working = state == "working";
                    QCOMPARE(QmlSmoke::findItem(row.root(), "permissionProgress")->isVisible(), working && progress >= 0);
                    QCOMPARE(QmlSmoke::findItem(row.root(), "permissionSpinner")->isVisible(), working && progress < 0);
                    QCOMPARE(QmlSmoke::findItem(row.root(), "permissionAction")->isVisible(),
                             state == "unknown" || (state == "denied" && retry));
                    QCOMPARE(QmlSmoke::findItem(row.root(), "permissionSettings")->isVisible(),
                             state == "denied" && !settings.isEmpty());
                }
            }
        }
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
};

QTEST_MAIN(TestOnboarding)
#include "test_onboarding.moc"
