// Measures what the real app costs at rest: it starts the app on the current
// X display (and sound server) in a fresh home, once with an empty library,
// once with a big generated one (10,000 captures, 2,000 people pages,
// 10,000 promises, 1,000 Ask conversations, 5,000 calendar events) and once
// more with the same library never memorised and the agent installed but
// signed out (the fake claude, counted); it waits for "ready" and for
// start-up work to settle (today's promise reminder counts as given), then
// samples /proc over a window: CPU time of the whole process (and of the
// agents it ran and waited for), and context switches (each one a wake-up)
// of the main thread and of all threads, and how often the agent was run.
// Last, it hovers the pill and times how long the pill takes to grow under
// the pointer.
//
//   bench_at_rest [seconds [app [measures]]]    (default 60 s, the app of
//   this build, every measure)
//
// Another build of the app (say, one from before a change) is measured by
// naming its binary; `measures` names those to make, separated by commas
// ("empty,big,signed out").
//
// Run it under the test display and sound server (scripts/test-services.sh).
#include "big_library.h"
#include "library/settings.h"
#include "child_process.h"
#include "testsupport.h"
#include "x_desk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

struct Sample
{
    double cpuSeconds = 0;     // utime + stime of the whole process
    double childSeconds = 0;   // the same of the children it waited for
    qint64 mainSwitches = 0;   // voluntary + involuntary, main thread
    QHash<QString, qint64> threadSwitches;  // the same for each thread, by id
};

qint64 switchesOf(const QString &statusPath)
{
    QFile f(statusPath);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    qint64 total = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

Sample sample(qint64 pid)
{
    Sample s;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // Fields after the command name, which is in parentheses and may hold spaces.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // utime and stime are fields 14 and 15 of the line, 12 and 13 here.
        if (fields.size() > 15) {
            s.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
            s.childSeconds = double(fields[13].toLongLong() + fields[14].toLongLong()) / double(sysconf(_SC_CLK_TCK));
        }
    }
    s.mainSwitches = switchesOf(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tasks)
        s.threadSwitches.insert(tid, switchesOf(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(tid)));
    return s;
}

// Wake-ups of every thread between two samples: a thread that ended in
// between took its count with it and is left out (a worker of a pool ends
// after a while at rest), one started in between counts from zero.
qint64 switchesBetween(const Sample &before, const Sample &after)
{
    qint64 total = 0;
    for (auto it = after.threadSwitches.cbegin(); it != after.threadSwitches.cend(); ++it)
        total += it.value() - before.threadSwitches.value(it.key(), 0);
    return total;
}

void markMemorized(const QString &captures)
{
    for (const QString &folder : QDir(captures).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = captures + QLatin1Char('/') + folder + QStringLiteral("/meta.json");
        auto meta = CaptureMeta::decode(TestSupport::readAll(path));
        if (!meta || meta->memorizedAt || !meta->endedAt)
            continue;
        meta->memorizedAt = meta->endedAt->addSecs(60);
        if (!TestSupport::writeFile(path, meta->encode()))
            qFatal("cannot write %s", qPrintable(path));
    }
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitForReady(const TestSupport::TempHome &home, QProcess &app, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs && (app.state() != QProcess::NotRunning || clock.elapsed() < 1000)) {
        if (!home.logLines().filter(QRegularExpression(QStringLiteral("INFO \\[app\\] ready$"))).isEmpty())
            return true;
        waitMs(100);
    }
    return false;
}

// From a pointer move onto the resting pill until its input region grows.
QString hoverDelay()
{
    TestSupport::Desk screen;
    const QList<Window> pills = screen.pills();
    if (pills.size() != 1)
        return QStringLiteral("(no pill window)");
    const QList<QRect> resting = screen.inputShape(pills.first());
    if (resting.size() != 1)
        return QStringLiteral("(no resting input region)");
    const QPoint on = resting.first().center();
    QElapsedTimer clock;
    clock.start();
    TestSupport::xdotool({QStringLiteral("mousemove"), QString::number(on.x()), QString::number(on.y())});
    QString result = QStringLiteral("(did not grow within 5 s)");
    while (clock.elapsed() < 5000) {
        if (screen.inputShape(pills.first()) != resting) {
            result = QStringLiteral("%1 ms").arg(clock.elapsed());
            break;
        }
        QThread::msleep(2);
    }
    TestSupport::xdotool({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")});
    return result;
}

// How many times the agent was started: a wrapper in front of the fake
// claude counts each start in a file.
qsizetype agentRuns(const QString &counter)
{
    return TestSupport::readAll(counter).count('\n');
}

void measure(const char *label, int seconds, const QString &binary, const std::function<void(const QString &root)> &fill,
             bool signedOut = false)
{
    TestSupport::TempHome home;
    QDir().mkpath(QFileInfo(Settings::defaultPath()).path());
    // Today's promise reminder counts as given: from 9:00 on it would show
    // the big library's due promises in the pill 20 s after the start, and
    // put the pill back 30 s later, in the window measured.
    TestSupport::writeFile(Settings::defaultPath(),
                           "[General]\nonboarded=true\npromiseRemindersLastDay="
                               + QDate::currentDate().toString(Qt::ISODate).toUtf8() + "\n");
    fill(home.root());
    TestSupport::xdotool({"mousemove", "5", "5"});
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PELKO_CALENDARS"), home.path() + QStringLiteral("/calendars"));
    const QString counter = home.path() + QStringLiteral("/agent-runs.txt");
    if (signedOut) {
        // The fake claude answers every run as the real one does when signed out.
        const QString bin = home.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        TestSupport::writeFile(bin + QStringLiteral("/claude"),
                               "#!/bin/sh\necho run >> '" + counter.toUtf8() + "'\nexec '" PELKO_FAKE_AGENTS "/claude' \"$@\"\n");
        QFile::setPermissions(bin + QStringLiteral("/claude"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    }
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    TestSupport::endWithTest(app);
    app.start(binary, {});
    const auto stop = qScopeGuard([&] {
        app.kill();
        app.waitForFinished(5000);
    });
    if (!waitForReady(home, app, 120000)) {
        std::printf("%-8s the app did not say it was ready\n%s\n", label, qPrintable(home.logTail()));
        return;
    }
    // Start-up work (loading, indexing, the first looks at folders, the
    // assistants' first looks 20 s after the library is in) ends first: 45 s
    // after "ready", then a 5 s stretch under 1 % of a core, or two minutes
    // at most.
    const qint64 pid = app.processId();
    waitMs(45000);
    for (int tries = 0; tries < 24; ++tries) {
        const Sample start = sample(pid);
        waitMs(5000);
        if (sample(pid).cpuSeconds - start.cpuSeconds < 0.05)
            break;
    }
    const Sample before = sample(pid);
    const qsizetype runsBefore = agentRuns(counter);
    QElapsedTimer clock;
    clock.start();
    waitMs(seconds * 1000);
    const Sample after = sample(pid);
    const double elapsed = double(clock.elapsed()) / 1000.0;
    std::printf("%-8s %5.1f s  cpu %6.3f %% (with its agents %6.3f %%)  main thread %6.2f wake-ups/s  all %2d threads "
                "%7.2f wake-ups/s\n",
                label, elapsed, 100.0 * (after.cpuSeconds - before.cpuSeconds) / elapsed,
                100.0 * (after.cpuSeconds + after.childSeconds - before.cpuSeconds - before.childSeconds) / elapsed,
                double(after.mainSwitches - before.mainSwitches) / elapsed, int(after.threadSwitches.size()),
                double(switchesBetween(before, after)) / elapsed);
    if (signedOut)
        std::printf("%-8s agent runs: %lld in the window (%.2f a minute), %lld since the start\n", label,
                    qint64(agentRuns(counter) - runsBefore), (agentRuns(counter) - runsBefore) * 60.0 / elapsed,
                    qint64(agentRuns(counter)));
    std::printf("%-8s pill grew under the pointer in %s\n", label, qPrintable(hoverDelay()));
    std::fflush(stdout);
}

} // namespace

// Longer than a measure takes, start-up and settling included.
constexpr int kQuietHours = 1;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 60;
    if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty()) {
        std::printf("cannot run: %s\n", qPrintable(missing));
        return 1;
    }
    const QString binary = argc > 2 && argv[2][0] ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(PELKO_APP_BINARY);
    const QStringList only = argc > 3 ? QString::fromLocal8Bit(argv[3]).split(QLatin1Char(','), Qt::SkipEmptyParts)
                                      : QStringList();
    const auto wanted = [&only](const char *label) { return only.isEmpty() || only.contains(QLatin1String(label)); };
    std::printf("%s\n", qPrintable(binary));
    std::printf("the big library's calendar holds no meeting from an hour before each start to %d hours after it "
                "(its 20 repeating meetings come daily, later): the window measures the app at rest, not its "
                "meeting offers\n",
                kQuietHours + 1);
    const auto big = [](const QString &root, bool memorized) {
        if (!BigLibrary::buildLibrary(root, 10000))
            qFatal("cannot write the big library");
        // A library at rest is caught up: nothing is left for the librarian.
        if (memorized)
            markMemorized(root + QStringLiteral("/captures"));
        BigLibrary::makeMemory(root + QStringLiteral("/memory"));
        if (!BigLibrary::buildCalendars(QFileInfo(root).path() + QStringLiteral("/calendars"), 20, 4980, kQuietHours))
            qFatal("cannot write the calendars");
        QDir().mkpath(root + QStringLiteral("/asks"));
        for (int i = 0; i < 1000; ++i)
            TestSupport::writeFile(root + QStringLiteral("/asks/chat-%1.md").arg(i),
                                   "---\ncreated: 2024-01-01T09:00:00Z\n---\n\n# Question\n\n### Me · 2024-01-01T09:00:00Z\n"
                                   "What did we agree?\n\n### Corvalint Bar\nTo ship it on Friday.\n");
    };
    if (wanted("empty"))
        measure("empty", seconds, binary, [](const QString &) {});
    if (wanted("big"))
        measure("big", seconds, binary, [&](const QString &root) { big(root, true); });
    // Ten thousand captures waiting for the librarian, whose agent is signed out.
    if (wanted("signed out"))
        measure("signed out", seconds, binary, [&](const QString &root) { big(root, false); }, true);
    return 0;
}
