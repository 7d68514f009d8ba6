/*
 * Drives the real app from outside: it prepares settings, environment and programs in a fresh
 * home, launches the app, acts on it through xdotool and reads the outcome from its log, its X
 * windows and its answers to a second start or a socket question. Preparation comes before
 * start(), since a running process does not see later changes to the test's environment. setEnv()
 * keeps each old value in a shared list, which the destructor plays back once the app has stopped.
 * Clicking and scrolling both rest on where(), which asks the app afresh each time.
 */
#include "desktop_fixture.h"

#include "app/application.h"
#include "library/settings.h"
#include "qml_smoke.h"
#include "ui/library_window/library_view_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace TestSupport {

namespace {
const QString libraryTitle = QStringLiteral("Corvalint Bar Library");
}

bool clickAt(const QPoint &p)
{
    return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

// The visible pill inside its input shape (the shape adds 6 and 4 points of margin).
QRect pillFrame(const Desk &screen, Window pill)
{
    // A shape 248 wide gives a pill of 236. With no shape, value(0) is a null rectangle and the
    // width comes out as -12, so a missing pill shows as an invalid frame.
    return screen.inputShape(pill).value(0).adjusted(6, 4, -6, -4);
}

// A click on the resting pill opens the home page: the pointer rests on the
// pill until it grows, clicks it and stays until the page shows (as a hand
// on the mouse does). A busy app may take a click in seconds late, so
// another click is made only once the app has shown it took the first: the
// pointer leaves, and X events come in order, so when the band has shrunk
// back the click before was handled and missed. (A click made again on time
// alone could land on the page the first one opened.) True once the page is
// shown.
bool openHome(const DesktopFixture &desk, Window pill)
{
    const Desk &screen = desk.screen;
    // Measured before the pointer moves: this width is what both "grown" and "shrunk back" are
    // judged against below.
    const QRect rest = pillFrame(screen, pill);
    const auto width = [&] { return pillFrame(screen, pill).width(); };
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        xdotool({"mousemove", QString::number(rest.center().x()), QString::number(rest.center().y())});
        // The band under the pointer is 236 wide; the home page grows past it.
        const auto hovered = [&] { return width() > rest.width() && width() <= 236; };
        // The page's 560 counts as well, since a late click from the attempt before may open it
        // while the pointer is on its way back.
        if (!QTest::qWaitFor([&] { return hovered() || width() == 560; }, 10000))
            break;
        // With the page already open the click is skipped, as it would land on the page. Otherwise
        // the frame is read again, because the band has grown since `rest` was taken.
        if (width() == 560 || (clickAt(pillFrame(screen, pill).center()) && QTest::qWaitFor([&] { return width() == 560; }, 15000))) {
            opened = true;
            break;
        }
        xdotool({"mousemove", "5", "5"});
        // Ends either way: at 560 the late click did work, at the resting width it was missed and
        // the next attempt may click. The next line tells the two apart.
        QTest::qWaitFor([&] { return width() == 560 || width() <= rest.width(); }, 20000);
        opened = width() == 560;
    }
    // The pointer is moved first in the condition, so it leaves the pill after a failure too.
    return xdotool({"mousemove", "5", "5"}) && opened;
}

DesktopFixture::DesktopFixture(const QByteArray &settings, bool onboarded)
{
    QByteArray text = "[General]\n";
    if (onboarded)
        text += "onboarded=true\n";
    text += settings;
    if (!settings.isEmpty() && !settings.endsWith('\n'))
        text += '\n';
    // Without onboarding and without settings no file is written at all, so the app meets a home
    // that has none.
    if (onboarded || !settings.isEmpty()) {
        QDir().mkpath(QFileInfo(Settings::defaultPath()).path());
        if (!writeFile(Settings::defaultPath(), text))
            qWarning("could not write the settings file %s", qPrintable(Settings::defaultPath()));
    }
}

DesktopFixture::~DesktopFixture()
{
    // The app goes first, so the log tail below also holds what it wrote while stopping, and the
    // variables change back only after it is gone.
    app.reset();
    if (QTest::currentTestFailed())
        qWarning().noquote() << "The app's log ended with:\n" + home.logTail(30);
    xdotool({"mousemove", "5", "5"});
    releaseHeldKeys();
    // Backwards, because a variable may be saved more than once: set from A to B to C, the list
    // holds A then B, and undoing B first ends at A. A null value marks a variable that was not
    // set before.
    for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
        if (it->second.isNull())
            qunsetenv(it->first.constData());
        else
            qputenv(it->first.constData(), it->second);
    }
}

void DesktopFixture::setEnv(const char *name, const QByteArray &value)
{
    saved_.append({QByteArray(name), qgetenv(name)});
    qputenv(name, value);
}

QString DesktopFixture::useFakeAgent(const QString &name, const QByteArray &before)
{
    const QString fake = QDir::cleanPath(fixture("../agents/fake/" + name));
    // The exec puts the fake agent in the shell's place, so signals and the exit code pass
    // straight between it and the app. The arguments go on unchanged through "$@".
    const QByteArray lines = before + (before.endsWith('\n') || before.isEmpty() ? "" : "\n") + "exec '"
                             + fake.toUtf8() + "' \"$@\"\n";
    return addProgram(name, lines) ? home.path() + "/.local/bin" : QString();
}

bool DesktopFixture::addProgram(const QString &name, const QByteArray &lines)
{
    const QString bin = home.path() + "/.local/bin";
    const QString program = bin + '/' + name;
    if (!writeFile(program, "#!/bin/sh\n" + lines + (lines.endsWith('\n') ? "" : "\n"))
        || !QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    const QByteArray path = qgetenv("PATH");
    if (!path.startsWith(bin.toUtf8() + ':'))
        setEnv("PATH", bin.toUtf8() + ':' + path);
    return true;
}

bool DesktopFixture::agentReplies(const QByteArray &reply)
{
    const QString file = home.path() + "/reply.json";
    // The agent is given a path, not the text: a later call overwrites the same file, and the
    // variable an app already inherited still names the current reply.
    if (!writeFile(file, reply))
        return false;
    setEnv("FAKE_AGENT_STDOUT", file.toUtf8());
    setEnv("FAKE_AGENT_EXIT", "0");
    return true;
}

QByteArray DesktopFixture::agentResult(const QString &text)
{
    const QJsonObject result{{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", text}};
    return QJsonDocument(result).toJson(QJsonDocument::Compact);
}

QStringList DesktopFixture::qmlWarnings() const
{
    QStringList warnings;
    // An empty list here means that nothing was captured, not that the app gave no warnings.
    if (errorFile.isEmpty())
        return warnings;
    for (const QString &line : QString::fromUtf8(readAll(errorFile)).split('\n'))
        if (line.contains("qrc:/") || line.contains("QML"))
            warnings << line;
    return warnings;
}

bool DesktopFixture::start()
{
    xdotool({"mousemove", "5", "5"});
    // The value of errorFile is taken here, so setting it later has no effect on this run.
    app = std::make_unique<RunningApp>(home, errorFile);
    return QTest::qWaitFor([this] { return count(QStringLiteral("INFO [app] ready")) == 1; }, 30000);
}

bool DesktopFixture::startWithPill()
{
    return start() && QTest::qWaitFor([this] { return screen.pills().size() == 1; }, 15000);
}

bool DesktopFixture::startWithLibrary()
{
    return start() && again() == 0 && waitForLibrary();  // a second start shows the Library
}

namespace {

// Starts the app a second time with these arguments and waits for it to end
// (it hands them to the running one); its exit code, -1 when it did not end.
int secondStart(QProcess &process, const QStringList &arguments, QProcess::ProcessChannelMode channels)
{
    // The platform is set in a copy for the child alone; the test's own process keeps the one it
    // runs on.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(channels);
    endWithTest(process);
    process.start(PELKO_APP_BINARY, arguments);
    // This also returns false when the program could not be started, so -1 covers that case too.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

int DesktopFixture::again(const QStringList &arguments) const
{
    QProcess process;
    return secondStart(process, arguments, QProcess::ForwardedChannels);
}

std::optional<DesktopFixture::Shown> DesktopFixture::where(const QString &path) const
{
    QProcess process;
    // Only the error channel is forwarded: standard output stays in the process object, to be read
    // below.
    if (secondStart(process, {"--where", path}, QProcess::ForwardedErrorChannel) != 0)
        return std::nullopt;
    QByteArray line = process.readAllStandardOutput();
    if (line.endsWith('\n'))
        line.chop(1);
    // The answer is "x y width height", a tab, then the text: "10 20 300 40", tab, "Save" gives
    // QRect(10, 20, 300, 40) and "Save". Only the first tab divides, so the text may hold more. An
    // empty answer splits into one part and is refused.
    const QList<QByteArray> box = line.left(line.indexOf('\t')).split(' ');
    if (box.size() != 4)
        return std::nullopt;
    return Shown{QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt()),
                 QString::fromUtf8(line.mid(line.indexOf('\t') + 1))};
}

QByteArray DesktopFixture::answer(const QStringList &arguments) const
{
    QProcess process;
    if (secondStart(process, arguments, QProcess::ForwardedErrorChannel) != 0)
        return {};
    return process.readAllStandardOutput();
}

QByteArray DesktopFixture::ask(const QByteArray &question) const
{
    QLocalSocket socket;
    socket.connectToServer(Application::instanceName());
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(question + '\n');
    QByteArray answer;
    // The answer can arrive in pieces, even with "end" cut in two, so the test is on all that was
    // gathered. The 5 s limit each silence between pieces, not the whole answer.
    while (!answer.endsWith("end\n") && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return answer.endsWith("end\n") ? answer : QByteArray();
}

bool DesktopFixture::click(const QString &path) const
{
    const auto shown = where(path);
    return shown && clickAt(shown->rect.center());
}

bool DesktopFixture::wheelTo(const QString &path, const std::function<bool()> &shown, int button) const
{
    const auto there = [&] { return shown ? shown() : where(path).has_value(); };
    const QString wheel = QString::number(button);
    // Each poll that does not find the control turns the wheel three clicks. A failing xdotool
    // makes the condition true and ends the wait at once; there() is then asked again to tell that
    // from success.
    if (!QTest::qWaitFor([&] { return there() || !xdotool({"click", "--repeat", "3", wheel}); }, DESK_WAIT_CAP(15000))
        || !there())
        return false;
    std::optional<QRect> last;
    return QTest::qWaitFor(
        [&] {
            // Rest is judged by `path` even when `shown` was given. If the control drops out of
            // sight, `last` is cleared, and two equal answers in a row are needed again.
            const auto now = where(path);
            const bool still = now && last && now->rect == *last;
            last = now ? std::optional<QRect>(now->rect) : std::nullopt;
            return still;
        },
        DESK_WAIT_CAP(15000));
}

QRect DesktopFixture::libraryFrame() const
{
    const Window window = libraryWindow();
    return window ? screen.geometry(window) : QRect();
}

Window DesktopFixture::libraryWindow() const
{
    const QList<Window> windows = screen.windows(libraryTitle);
    // Two windows with this title give 0 as well, rather than a guess at which one is meant.
    return windows.size() == 1 ? windows.first() : 0;
}

bool DesktopFixture::waitForLibrary(int timeoutMs) const
{
    return QTest::qWaitFor(
        [this] {
            return libraryFrame().width() >= LibraryViewModel::minimumWidth && count(QStringLiteral("[library] page ")) > 0;
        },
        timeoutMs);
}

QList<QRect> DesktopFixture::measure(const QRect &frame, const QStringList &names,
                                     const std::function<void(QQuickItem *)> &ready, const QUrl &source,
                                     const QVariantMap &properties)
{
    // The windows laid out here would otherwise log as if they were the app's.
    const QByteArray apart = (home.path() + "/measuring").toUtf8();
    if (qgetenv("XDG_STATE_HOME") != apart)
        setEnv("XDG_STATE_HOME", apart);
    QList<QRect> found;
    auto measured = QmlSmoke::load(source, frame.size(), properties);
    if (!measured.errors.isEmpty()) {
        qWarning().noquote() << measured.errors.join('\n');
        // One empty rectangle for each name, so callers can index the result by name even after a
        // failure.
        return QList<QRect>(names.size());
    }
    if (ready)
        ready(measured.root());
    const auto area = [&](const QString &name) {
        QQuickItem *item = QmlSmoke::findItem(measured.root(), name);
        if (!item || !item->isVisible())
            return QRect();
        // The view has the size of `frame`, so scene positions only need its corner added: an item
        // at (24, 80) in a frame at (100, 50) lies at (124, 130) on the screen.
        return QRect(frame.topLeft() + item->mapToScene(QPointF(0, 0)).toPoint(),
                     QSize(int(item->width()), int(item->height())));
    };
    // `names` must not be empty, and the item that shows last belongs at its end: the others are
    // not waited for.
    if (!QTest::qWaitFor([&] { return !area(names.last()).isEmpty(); }, 10000))
        return QList<QRect>(names.size());
    measured.window->grabWindow();  // laid out and drawn once
    for (const QString &name : names)
        found << area(name);
    return found;
}

int DesktopFixture::count(const QString &text) const
{
    // Counts lines, not occurrences: a line that holds the text twice counts once.
    return int(home.logLines().filter(text).size());
}

} // namespace TestSupport
