// uses-x-display
// The real app on a fresh home whose claude program lives in a hidden folder
// of ~/.local/bin: on the setup's second step "Choose…" opens a file dialog
// in ~/.local/bin; the keyboard finds the hidden folder among the listed
// files, enters it and picks the program, which the app then remembers. A
// dialog that hid dot folders, or started elsewhere, would find nothing.
#include "qml_smoke.h"
#include "running_app.h"
#include "testsupport.h"
#include "ui/settings/onboarding_model.h"
#include "x_desk.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

using namespace TestSupport;

namespace {

const QString setupTitle = "Set up Corvalint Bar";
const QString chooserTitle = "Choose the claude program";

bool logged(const TempHome &home, const QString &message)
{
    return !home.logLines().filter(QRegularExpression("INFO \\[onboarding\\] " + message + "$")).isEmpty();
}

QString chosenProgram(const TempHome &home)
{
    QSettings settings(home.path() + "/.config/Pelko/settings.conf", QSettings::IniFormat);
    return settings.value("claudeExecutablePath").toString();
}

} // namespace

class ClaudeChooserDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void picksTheProgramInAHiddenFolder()
    {
        TempHome home;
        // The program, a fake that answers "ok", only in a dot folder.
        const QString hidden = home.path() + "/.local/bin/.tools";
        const QString fake = QDir::cleanPath(QStringLiteral(PELKO_TEST_FIXTURES) + "/../agents/fake/claude");
        QVERIFY(writeFile(hidden + "/claude", ("#!/bin/sh\nexec '" + fake + "' \"$@\"\n").toUtf8()));
        QFile::setPermissions(hidden + "/claude", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(writeFile(home.path() + "/reply.json",
                          R"({"type":"result","subtype":"success","is_error":false,"result":"ok"})"));
        qputenv("FAKE_AGENT_STDOUT", (home.path() + "/reply.json").toUtf8());
        qputenv("FAKE_AGENT_EXIT", "0");
        const auto restore = qScopeGuard([] {
            for (const char *name : {"FAKE_AGENT_STDOUT", "FAKE_AGENT_EXIT"})
                qunsetenv(name);
        });
        const auto tellLog = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                qWarning().noquote() << home.logLines().join('\n');
        });

        Desk desk;
        xdotool({"mousemove", "5", "5"});
        RunningApp app(home);
        QTRY_VERIFY_WITH_TIMEOUT(!desk.windows(setupTitle).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).size() == 1, 30000);
        const Window setup = desk.windows(setupTitle).first();
        const QString setupId = QString::number(setup);

        // Continue to the Claude Code step; a key that reached a window not
        // yet focused is pressed again.
        for (int attempt = 0; attempt < 4 && !logged(home, "step 2"); ++attempt) {
            xdotool({"windowfocus", "--sync", setupId});
            xdotool({"key", "--window", setupId, "Return"});
            QTest::qWaitFor([&] { return logged(home, "step 2"); }, 10000);
        }
        QVERIFY(logged(home, "step 2"));

        // Where "Choose…" lies: the same window laid out here on that step.
        const QRect frame = desk.geometry(setup);
        auto measured = QmlSmoke::load(QUrl("qrc:/qml/OnboardingWindow.qml"), frame.size());
        QVERIFY2(measured.errors.isEmpty(), qPrintable(measured.errors.join('\n')));
        auto *model = measured.root()->findChild<OnboardingModel *>();
        QVERIFY(model);
        model->next();
        QQuickItem *choose = QmlSmoke::findItem(measured.root(), "chooseClaude");
        QVERIFY(choose);
        QTRY_VERIFY(choose->isVisible());
        measured.window->grabWindow();
        const QPoint at = frame.topLeft() + choose->mapToScene(QPointF(choose->width() / 2, choose->height() / 2)).toPoint();
        QVERIFY(desk.settled(frame, 200, 15000));

        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            QVERIFY(xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
            opened = QTest::qWaitFor([&] { return !desk.windows(chooserTitle).isEmpty(); }, 10000);
        }
        QVERIFY(opened);
        const Window dialog = desk.windows(chooserTitle).first();
        const QString dialogId = QString::number(dialog);
        QVERIFY(desk.settled(desk.geometry(dialog), 200, 15000));
        QVERIFY(xdotool({"windowfocus", "--sync", dialogId}));
        // From the file name field back to the list; typing finds ".tools"
        // there, Return enters it; then the name of the program in the field.
        QVERIFY(xdotool({"key", "--window", dialogId, "shift+Tab"}));
        QVERIFY(xdotool({"type", "--window", dialogId, ".tools"}));
        QVERIFY(xdotool({"key", "--window", dialogId, "Return"}));
        QVERIFY(xdotool({"key", "--window", dialogId, "Tab"}));
        QVERIFY(xdotool({"type", "--window", dialogId, "claude"}));
        // The dialog closes on the press: a release aimed at its window would
        // be sent to no one and leave Return held down on the display for the
        // tests after this one. Both go through the server's own keyboard.
        const auto releaseReturn = qScopeGuard([] { xdotool({"keyup", "Return"}); });
        QVERIFY(xdotool({"key", "Return"}));

        QTRY_COMPARE_WITH_TIMEOUT(chosenProgram(home), hidden + "/claude", 15000);
        QTRY_VERIFY_WITH_TIMEOUT(desk.windows(chooserTitle).isEmpty(), 15000);
    }
};

QTEST_MAIN(ClaudeChooserDesktopTest)
#include "test_claude_chooser_desktop.moc"
