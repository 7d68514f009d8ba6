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
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace TestSupport {

// The cap on a wait for work the app does before what a test waits for
// shows: an agent's run and what follows from it, a long text laid out, a
// window built over it. On a machine whose few cores are busy with other
// tests such work takes many times its usual length (a panel laying out a
// long rewrite took 16 s to act on a click); the wait ends when its event
// comes, so only a failing test waits the whole cap. It is also the floor of
// every desktop wait below.
inline constexpr int workWaitMs = 60000;

} // namespace TestSupport

// Waits for `expr` by the clock. A question to the running app (where,
// click, answer: a second start of it) takes most of a second, and QTRY_*
// count their own 50 ms steps, not the time gone: a 10 s QTRY on a control
// that never shows would run for minutes before it failed. Desktop tests ask
// the app through these; test_desktop_waits holds them to it.
// A wait ends as soon as its state is there; the time given is only how long
// the state may take on a quiet machine. On two busy cores running the suite
// the app's work and its answers take several times as long, so no wait gives
// up before a minute.
#define DESK_WAIT_CAP(ms) std::max(int(ms), TestSupport::workWaitMs)
#define DESK_WAIT(expr, ms) \
    QVERIFY2(QTest::qWaitFor([&]() -> bool { return bool(expr); }, DESK_WAIT_CAP(ms)), #expr " (waited " #ms " ms or a minute)")
#define DESK_WAIT2(expr, message, ms) \
    QVERIFY2(QTest::qWaitFor([&]() -> bool { return bool(expr); }, DESK_WAIT_CAP(ms)), message)
#define DESK_WAIT_COMPARE(actual, expected, ms)                                                    \
    do {                                                                                           \
        (void)QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, DESK_WAIT_CAP(ms)); \
        QCOMPARE(actual, expected);                                                                \
    } while (false)

namespace TestSupport {

class DesktopFixture
{
public:
    // The settings file gets "[General]", "onboarded=true" (unless
    // `onboarded` is false) and then the lines of `settings`, if any.
    explicit DesktopFixture(const QByteArray &settings = {}, bool onboarded = true);
    // Stops the app, prints the log's tail when the test failed, moves the
    // pointer away, lets go of any key left held and puts back every
    // variable the fixture changed.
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
    // Has the fake agent answer every run with `reply` (a JSON result
    // object) and end well.
    bool agentReplies(const QByteArray &reply);
    // The result object of a successful run that answers `text`.
    static QByteArray agentResult(const QString &text);
    // Puts an executable shell script `name` running `lines` in ~/.local/bin,
    // on PATH (a stand-in for a desktop tool such as xdg-open).
    bool addProgram(const QString &name, const QByteArray &lines);

    // Where the app started next writes its error output (QML warnings
    // among it); empty: into the test's own.
    QString errorFile;
    // The QML warnings the app wrote into `errorFile` so far.
    QStringList qmlWarnings() const;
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
    // Where a control of the app's shown windows is on screen and its text,
    // found by object name ("row/toggle": "toggle" inside "row"); the app
    // answers when it runs with PELKO_TEST_HOOKS=1 (setEnv before start).
    struct Shown
    {
        QRect rect;
        QString text;
    };
    std::optional<Shown> where(const QString &path) const;
    // What a second start with these arguments prints ("--controls",
    // "--pressed"): empty when it failed.
    QByteArray answer(const QStringList &arguments) const;
    // The same question put straight to the running app's socket
    // ("controls", "tips", "fields"), without a second start: it answers in
    // milliseconds, for a walk that asks at every step. Empty when it did
    // not answer whole (up to the line "end").
    QByteArray ask(const QByteArray &question) const;
    // Clicks the middle of that control; false when it is not shown.
    bool click(const QString &path) const;
    // Turns what lies under the pointer with the wheel (button 5 down, 4 up)
    // until the control `path` is shown (or `shown` holds), then waits until
    // the page has come to rest: wheel clicks still on their way move it on
    // after the control showed, and a click at a place read before then
    // lands on another. True once two answers running put it at one place.
    bool wheelTo(const QString &path, const std::function<bool()> &shown = {}, int button = 5) const;
    // The Library window's frame on the screen (empty before it is shown).
    QRect libraryFrame() const;
    // The Library window (0 before it is shown).
    Window libraryWindow() const;
    // Waits until the Library window shows at its full width with a page
    // built (the window shows first, its sidebar and page come in over the
    // next frames; a page is logged once both are there).
    bool waitForLibrary(int timeoutMs = 15000) const;

    // Where items of the app's view lie on the screen: the same view
    // (`source`, by default the Library's) laid out here at the size of
    // `frame`, over the same files and state, with these properties;
    // `ready`, when given, takes its root item first (to move it to the
    // state the app shows). Answers a screen rectangle for each of `names`
    // once the last one shows, an empty one for any hidden or missing.
    // From the first call on, this process logs apart from the app.
    QList<QRect> measure(const QRect &frame, const QStringList &names,
                         const std::function<void(QQuickItem *root)> &ready = {},
                         const QUrl &source = QUrl(QStringLiteral("qrc:/qml/LibraryView.qml")),
                         const QVariantMap &properties = {});
    QRect measure(const QRect &frame, const QString &name) { return measure(frame, QStringList{name}).value(0); }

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

// The visible pill inside its input shape.
QRect pillFrame(const Desk &screen, Window pill);
// Opens the pill's home page with a click on the resting pill, as a hand
// on the mouse does; true once the page is shown.
bool openHome(const DesktopFixture &desk, Window pill);

} // namespace TestSupport
