// Overhead of one agent run through ClaudeRunner (executable search, argument
// list, own process group, pipes, JSON reading) over a fake agent that
// answers at once, beside starting the same fake agent directly with
// posix_spawn, a pipe for its input and one for its output.
#include "agents/claude_runner.h"
#include "library/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Times two loops of equal length that give the same fake agent the same context, first through
// posix_spawn and bare pipes, then through ClaudeRunner::run, and prints the mean of each with
// their difference and ratio. The environment, the reply file and the executable setting have to
// be in place before the first run, as the baseline's child is started with this process's
// environ. The exit status is 0 only when both warm-up runs and every timed ClaudeRunner run
// succeeded.
extern char **environ;

namespace {

QString fakeAgent()
{
    // __FILE__ is fixed at build time, so the source tree must still be there when the bench runs;
    // cleanPath folds bench/../tests into tests.
    return QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../tests/agents/fake/claude"));
}

// The baseline: spawn, write the context, read the output to its end, reap.
bool runDirectly(const QByteArray &executable, const QByteArray &context)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // If the child kept this write end, its own copy would keep its standard input from ever
    // reaching the end.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char *argv[] = {const_cast<char *>(executable.constData()), const_cast<char *>("-p"), const_cast<char *>("hi"), nullptr};
    pid_t pid;
    const int rc = posix_spawn(&pid, executable.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // The read loop below ends only once no write end is open, so the parent gives up its own
    // here.
    close(out[1]);
    // The whole context is written before any output is read; 8 KiB fits a Linux pipe's default 64
    // KiB buffer, so this does not wait for the child.
    if (rc == 0 && write(in[1], context.constData(), size_t(context.size())) < 0)
        perror("write");
    close(in[1]);
    char buffer[4096];
    qsizetype total = 0;
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        total += n;
    close(out[0]);
    int status = 0;
    // After a failed spawn pid holds no child to wait for.
    if (rc == 0)
        waitpid(pid, &status, 0);
    return rc == 0 && total > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, home.path().toUtf8());
    qunsetenv("PELKO_SETTINGS");
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 200;

    const QString reply = home.path() + QStringLiteral("/reply.json");
    QFile file(reply);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"type":"result","subtype":"success","is_error":false,"result":"Hello"})");
    // Closing flushes QFile's buffer, so the reply is on disk before the first agent starts.
    file.close();
    qputenv("FAKE_AGENT_STDOUT", reply.toUtf8());
    qputenv("FAKE_AGENT_EXIT", "0");
    Settings::shared().setValue(QStringLiteral("claudeExecutablePath"), fakeAgent());

    const QByteArray context(8 * 1024, 'c');
    const AgentRequest request{QStringLiteral("You are terse."), QStringLiteral("hi"), QString::fromLatin1(context),
                               QStringLiteral("sonnet")};

    // Warm both paths once (file caches, the shell binary).
    if (!runDirectly(QFile::encodeName(fakeAgent()), context) || !ClaudeRunner::run(request).ok()) {
        std::fprintf(stderr, "the fake agent did not answer\n");
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
        runDirectly(QFile::encodeName(fakeAgent()), context);
    // Nanoseconds to milliseconds, then per run: 1,000,000,000 ns over 200 runs gives 5 ms.
    const double direct = double(timer.nsecsElapsed()) / 1e6 / runs;

    timer.restart();
    int failures = 0;
    // A failed run still counts in the mean, so the printed failure count tells whether the figure
    // holds.
    for (int i = 0; i < runs; ++i)
        failures += ClaudeRunner::run(request).ok() ? 0 : 1;
    const double runner = double(timer.nsecsElapsed()) / 1e6 / runs;

    std::printf("agent run, %d runs each, 8 KiB context\n", runs);
    std::printf("  baseline: fake agent started directly   %8.3f ms/run\n", direct);
    std::printf("  ClaudeRunner::run over the fake agent    %8.3f ms/run\n", runner);
    // With means of 5 and 6 ms this prints +1.000 ms/run and 1.20x.
    std::printf("  overhead %+.3f ms/run, ratio %.2fx, failed runs %d\n", runner - direct, runner / direct, failures);
    return failures == 0 ? 0 : 1;
}
