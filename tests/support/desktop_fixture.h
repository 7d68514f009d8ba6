#pragma once
// The set-up the tests of the real app on the test display share: a fresh
// home with its settings, fake agents on PATH, the app started with the
// pointer out of the way, and the app's log printed when the test fails.
#include "running_app.h"
#include "testsupport.h"
#include "x_desk.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>

#include <memory>

namespace TestSupport {

class DesktopFixture
{
public:
    // The settings file gets "[General]", "onboarded=true" (unless
    // `onboarded` is false) and then the lines of `settings`, if any.
    explicit DesktopFixture(const QByteArray &settings = {}, bool onboarded = true);
    // Stops the app, prints the log's tail when the test failed, moves the
    // pointer away and puts back every variable the fixture changed.
    ~DesktopFixture();
    DesktopFixture(const DesktopFixture &) = delete;
    DesktopFixture &operator=(const DesktopFixture &) = delete;

    TempHome home;

    // Sets an environment variable for the test and the app it starts;
    // the old value comes back when the fixture goes.
    void setEnv(const char *name, const QByteArray &value);
    // Puts a program `name` ("claude", "codex") in ~/.local/bin, where the
    // app looks for the agents, and on PATH; it runs the fake
    // agent of tests/agents/fake. `before` are shell lines it runs first.
    // Answers the folder it is in.
    QString useFakeAgent(const QString &name = QStringLiteral("claude"), const QByteArray &before = {});

    // Moves the pointer to the screen's corner and starts the app; true once
    // it logged that it is ready.
    bool start();
    // Starts the app and waits for its pill on the screen.
    bool startWithPill();
    // Starts the app and shows its Library window (a second start); true
    // when the window is there, at full size.
    bool startWithLibrary();
    // Starts the app a second time with these arguments, which the running
    // one takes ("--open", "today"); the exit code, -1 when it did not end.
    int again(const QStringList &arguments = {}) const;
    // The Library window's frame on the screen (empty before it is shown).
    QRect libraryFrame() const;

    // How many log lines hold the text.
    int count(const QString &text) const;
    // The log's tail, for a failure message.
    QByteArray tail() const { return home.logTail().toUtf8(); }

    Desk screen;
    std::unique_ptr<RunningApp> app;

private:
    QList<QPair<QByteArray, QByteArray>> saved_;
};

bool clickAt(const QPoint &p);

} // namespace TestSupport
