#include "agents/agent_process.h"

#include "library/library_writes.h"
#include "library/settings.h"
#include "library/text_utils.h"
#include "library/workers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QMutex>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace AgentProcess {

namespace {

using Clock = std::chrono::steady_clock;

Clock::duration seconds(double s)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// Writing into a pipe whose reader has gone must give EPIPE, not kill the app.
void ignoreSigpipe()
{
    static const bool done = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    Q_UNUSED(done);
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// NUL-terminated copies of a list of texts, kept alive for posix_spawn.
struct CStrings
{
    explicit CStrings(const QStringList &list)
    {
        for (const QString &s : list)
            storage.push_back(s.toUtf8());
        for (QByteArray &b : storage)
            pointers.push_back(b.data());
        pointers.push_back(nullptr);
    }
    char **data() { return pointers.data(); }
    std::vector<QByteArray> storage;
    std::vector<char *> pointers;
};

// Reads what is available; answers false at end of file or on an error.
bool drain(int fd, const std::function<void(const char *, qsizetype)> &sink)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            sink(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        return false;
    }
}

// One started child: its process id, our ends of its pipes (-1 once
// closed) and how much of its input was written.
struct Running
{
    pid_t pid = 0;
    int inFd = -1;
    int outFd = -1;
    int errFd = -1;
    int pidfd = -1;
    qsizetype written = 0;

    void closeAll()
    {
        closeFd(inFd);
        closeFd(outFd);
        closeFd(errFd);
        closeFd(pidfd);
    }
};

// Starts the child without a shell, in a session of its own, with its
// standard streams on pipes (standard input from /dev/null when asked).
// Nothing, with the system's reason in `error`, when it could not start.
std::optional<Running> spawn(const Child &child, QString *error)
{
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    auto closePipes = [&] {
        for (int *p : {inPipe, outPipe, errPipe}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
    };
    if ((!child.inputFromNull && ::pipe2(inPipe, O_CLOEXEC) != 0) || ::pipe2(outPipe, O_CLOEXEC) != 0
        || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        closePipes();
        return std::nullopt;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (child.inputFromNull)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    const QByteArray workingDirectory = QFile::encodeName(child.workingDirectory);
    if (!workingDirectory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.constData());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // A new session makes the child the leader of its own process group (so
    // the group can be signalled as one) and detaches it from any terminal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    CStrings argv(QStringList{child.executable} + child.arguments);
    CStrings envp(child.environment);
    const QByteArray executable = QFile::encodeName(child.executable);
    pid_t pid = 0;
    const int spawnError = ::posix_spawn(&pid, executable.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0) {
        *error = QString::fromLocal8Bit(std::strerror(spawnError));
        closePipes();
        return std::nullopt;
    }
    closeFd(inPipe[0]);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    Running running;
    running.pid = pid;
    running.inFd = inPipe[1];
    running.outFd = outPipe[0];
    running.errFd = errPipe[0];
    for (int fd : {running.inFd, running.outFd, running.errFd})
        if (fd >= 0)
            setNonBlocking(fd);
    running.pidfd = openPidfd(pid);
    return running;
}

// The time limit, the cancel and the grace before SIGKILL of one child,
// counted from the moment it started.
class TimeLimit
{
public:
    TimeLimit(const Child &child, pid_t pid)
        : child_(child)
        , pid_(pid)
        , deadline_(Clock::now() + seconds(std::max(0.0, child.timeout)))
    {
    }

    // SIGTERM to the whole group now, SIGKILL once the grace is over.
    void stopGroup()
    {
        ::kill(-pid_, SIGTERM);
        stopped_ = true;
        if (!killAt_)
            killAt_ = Clock::now() + seconds(killGrace);
    }

    // While the child runs: fires the time limit, notices a cancel (which
    // has sent SIGTERM already) and sends SIGKILL when the grace is over.
    void check(Clock::time_point now, Outcome &outcome)
    {
        if (!outcome.timedOut && now >= deadline_) {
            outcome.timedOut = true;
            stopGroup();
        }
        if (child_.cancel && child_.cancel->isCancelled() && !killAt_) {
            stopped_ = true;
            killAt_ = now + seconds(killGrace);
        }
        if (killAt_ && !killed_ && now >= *killAt_) {
            ::kill(-pid_, SIGKILL);
            killed_ = true;
        }
    }

    // How long the next wait for the child may last while it runs.
    Clock::duration wait(Clock::time_point now, bool timedOut) const
    {
        Clock::duration wait = std::chrono::milliseconds(100);
        if (!timedOut)
            wait = std::min(wait, deadline_ - now);
        if (killAt_ && !killed_)
            wait = std::min(wait, *killAt_ - now);
        return wait;
    }

    // Time-out, cancel or watcher: the group is swept at the end.
    bool stopped() const { return stopped_; }

private:
    const Child &child_;
    pid_t pid_;
    Clock::time_point deadline_;
    std::optional<Clock::time_point> killAt_;
    bool killed_ = false;
    bool stopped_ = false;
};

// One wait on the child's pipes (and on its pidfd while it runs), then
// writes what the input pipe takes, and reads standard output (through the
// watcher) and standard error. False when the wait itself failed.
bool drainOnce(const Child &child, Running &running, Outcome &outcome, bool exited, Clock::duration wait,
               TimeLimit &limit)
{
    const int waitMs = std::max<int>(0, int(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    pollfd fds[4];
    int count = 0;
    int inIndex = -1, outIndex = -1, errIndex = -1;
    if (running.inFd >= 0) {
        inIndex = count;
        fds[count++] = {running.inFd, POLLOUT, 0};
    }
    if (running.outFd >= 0) {
        outIndex = count;
        fds[count++] = {running.outFd, POLLIN, 0};
    }
    if (running.errFd >= 0) {
        errIndex = count;
        fds[count++] = {running.errFd, POLLIN, 0};
    }
    if (!exited && running.pidfd >= 0)
        fds[count++] = {running.pidfd, POLLIN, 0};
    const int ready = ::poll(fds, count, waitMs);
    if (ready < 0 && errno != EINTR)
        return false;
    if (ready <= 0)
        return true;

    const QByteArray &input = child.input;
    if (inIndex >= 0 && fds[inIndex].revents) {
        while (running.written < input.size()) {
            const qsizetype chunk = std::min<qsizetype>(input.size() - running.written, 65536);
            const ssize_t n = ::write(running.inFd, input.constData() + running.written, size_t(chunk));
            if (n > 0) {
                running.written += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                break;
            running.written = input.size();  // the child closed its input: give up quietly
        }
        if (running.written >= input.size())
            closeFd(running.inFd);
    }
    if (outIndex >= 0 && fds[outIndex].revents) {
        bool stop = false;
        const bool open = drain(running.outFd, [&](const char *data, qsizetype n) {
            if (stop)
                return;
            const QByteArray chunk(data, n);
            if (child.watchOutput && !child.watchOutput(chunk)) {
                stop = true;
                return;
            }
            outcome.standardOutput.append(chunk);
        });
        if (stop) {
            outcome.stoppedByWatcher = true;
            outcome.standardOutput.clear();
            closeFd(running.outFd);
            if (!exited)
                limit.stopGroup();
        } else if (!open) {
            closeFd(running.outFd);
        }
    }
    if (errIndex >= 0 && fds[errIndex].revents) {
        if (!drain(running.errFd, [&](const char *data, qsizetype n) { outcome.standardError.append(data, n); }))
            closeFd(running.errFd);
    }
    return true;
}

// After the run: ends a child that still runs (only when waiting failed),
// takes the helpers of a stopped agent with it, closes what is left and
// reads how the child ended.
void reap(const Child &child, Running &running, bool exited, bool stopped, int waitStatus, Outcome &outcome)
{
    if (!exited) {
        ::kill(-running.pid, SIGKILL);
        ::waitpid(running.pid, &waitStatus, 0);
        if (child.cancel)
            child.cancel->clearProcess();
    }
    if (stopped)
        ::kill(-running.pid, SIGKILL);
    running.closeAll();

    if (WIFSIGNALED(waitStatus)) {
        outcome.endedBySignal = true;
        outcome.status = WTERMSIG(waitStatus);
    } else {
        outcome.status = WEXITSTATUS(waitStatus);
    }
}

QMutex shellMutex;
QString shellOverride;

// Login shells that found nothing, by what they were asked and with what
// (shell, command, environment): each agent run of a catch-up with no agent
// installed would otherwise start one. The same question is asked again only
// once the environment or the shell changed, or after a while (something may
// have been installed where only the login shell's PATH leads).
// Never destroyed: an agent run on a worker may still note a miss while
// the program exits.
constexpr auto kShellMissKept = std::chrono::minutes(10);
QMutex &missMutex()
{
    static auto *mutex = new QMutex;
    return *mutex;
}
QHash<QByteArray, Clock::time_point> &shellMisses()
{
    static auto *misses = new QHash<QByteArray, Clock::time_point>;
    return *misses;
}

QString userShell()
{
    {
        QMutexLocker lock(&shellMutex);
        if (!shellOverride.isEmpty())
            return shellOverride;
    }
    QString shell;
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_shell && *entry->pw_shell)
        shell = QFile::decodeName(entry->pw_shell);
    if (!isExecutableFile(shell))
        shell = QStringLiteral("/bin/sh");
    return shell;
}

QByteArray missKey(const QString &command)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &part : QStringList{userShell(), command} + QProcessEnvironment::systemEnvironment().toStringList()) {
        hash.addData(part.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
    }
    return hash.result();
}

bool missedLately(const QByteArray &key)
{
    QMutexLocker lock(&missMutex());
    const auto found = shellMisses().constFind(key);
    return found != shellMisses().cend() && Clock::now() - *found < kShellMissKept;
}

void noteMiss(const QByteArray &key)
{
    QMutexLocker lock(&missMutex());
    shellMisses().insert(key, Clock::now());
}

} // namespace

std::optional<qsizetype> overlongArgument(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i)
        if (arguments[i].toUtf8().size() + 1 > maxArgumentBytes)  // counted with its closing NUL
            return i;
    return std::nullopt;
}

QString overlongText(const QString &what)
{
    return what + QStringLiteral(" is longer than 128 KiB");
}

QString utf8OrEmpty(const QByteArray &bytes)
{
    return strictUtf8(bytes).value_or(QString());
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString Outcome::diagnostic() const
{
    return utf8OrEmpty(standardError).trimmed();
}

Outcome run(const Child &child)
{
    ignoreSigpipe();
    Outcome outcome;
    std::optional<Running> started = spawn(child, &outcome.startError);
    if (!started)
        return outcome;
    outcome.started = true;
    Running &running = *started;
    TimeLimit limit(child, running.pid);

    if (child.cancel && child.cancel->setProcess(running.pid))
        limit.stopGroup();
    if (running.inFd >= 0 && child.input.isEmpty())
        closeFd(running.inFd);

    bool exited = false;
    int waitStatus = 0;
    std::optional<Clock::time_point> drainUntil;  // after the end: how long helpers may hold the pipes
    for (;;) {
        if (!exited && ::waitpid(running.pid, &waitStatus, WNOHANG) == running.pid) {
            exited = true;
            if (child.cancel)
                child.cancel->clearProcess();
            drainUntil = Clock::now() + seconds(killGrace);
        }
        if (exited && running.outFd < 0 && running.errFd < 0)
            break;

        const Clock::time_point now = Clock::now();
        Clock::duration wait;
        if (!exited) {
            limit.check(now, outcome);
            wait = limit.wait(now, outcome.timedOut);
        } else if (now >= *drainUntil) {
            // The agent is gone but something it started still holds its
            // output open: end the group rather than wait for it forever.
            ::kill(-running.pid, SIGKILL);
            break;
        } else {
            wait = std::min<Clock::duration>(std::chrono::milliseconds(100), *drainUntil - now);
        }
        if (!drainOnce(child, running, outcome, exited, wait, limit))
            break;
    }
    reap(child, running, exited, limit.stopped(), waitStatus, outcome);
    return outcome;
}

QStringList environment(const QString &executable, const QStringList &extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString inherited = env.value(QStringLiteral("PATH"));
    const QStringList path = {QFileInfo(executable).absolutePath(), QStringLiteral("/opt/homebrew/bin"),
                              QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
                              inherited};
    env.insert(QStringLiteral("PATH"), path.join(':'));
    for (const QString &entry : extra) {
        const qsizetype eq = entry.indexOf('=');
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return env.toStringList();
}

QString userFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir::cleanPath(runtime);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

QString scratch(const QString &name)
{
    const QString base = userFolder();
    const QString path = base + '/' + name;
    LibraryWrites::makeFolder(base);
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0) {
        struct stat info;
        if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
            && (info.st_mode & 0777) != 0700)
            ::chmod(native.constData(), 0700);
    }
    return path;
}

QString home()
{
    QString path = QDir::homePath();
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

bool isExecutableFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(native.constData(), X_OK) == 0;
}

std::optional<QString> onPath(const QString &program, const QString &path)
{
    if (program.isEmpty() || program.contains('/'))
        return std::nullopt;
    for (const QString &folder : path.split(':', Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QString candidate = QDir::cleanPath(folder + '/' + program);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> locate(const Search &search, Lookup lookup)
{
    Settings &settings = Settings::shared();
    const QString saved = settings.string(search.settingsKey);
    if (isExecutableFile(saved))
        return saved;

    QStringList candidates = search.candidates;
    const QString nvm = home() + QStringLiteral("/.nvm/versions/node");
    QStringList versions = QDir(nvm).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return b < a; });
    for (const QString &version : versions)
        candidates << nvm + '/' + version + search.versionManagerEnding;
    candidates << search.lastCandidates;

    for (const QString &candidate : candidates) {
        if (isExecutableFile(candidate)) {
            settings.setValue(search.settingsKey, candidate);
            return candidate;
        }
    }
    if (const auto found = onPath(search.program, qEnvironmentVariable("PATH"))) {
        settings.setValue(search.settingsKey, *found);
        return found;
    }
    const QByteArray key = missKey(search.shellCommand);
    if (lookup == Lookup::remembered && missedLately(key))
        return std::nullopt;
    if (const std::optional<QString> found = loginShell(search.shellCommand); found && isExecutableFile(*found)) {
        settings.setValue(search.settingsKey, *found);
        return found;
    }
    noteMiss(key);
    return std::nullopt;
}

std::optional<QString> loginShell(const QString &command)
{
    Child child;
    child.executable = userShell();
    child.arguments = {QStringLiteral("-lic"), command};
    child.environment = QProcessEnvironment::systemEnvironment().toStringList();
    child.inputFromNull = true;
    child.timeout = loginShellTimeout;
    const Outcome outcome = run(child);
    if (!outcome.started || outcome.timedOut)
        return std::nullopt;
    const std::optional<QString> text = strictUtf8(outcome.standardOutput);
    if (!text)
        return std::nullopt;
    const QStringList lines = text->split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    const QString last = TextUtils::trimSpacesAndTabs(lines.last());
    if (last.isEmpty())
        return std::nullopt;
    return last;
}

void setLoginShellForTesting(const QString &path)
{
    QMutexLocker lock(&shellMutex);
    shellOverride = path;
}

QThreadPool &pool()
{
    static QThreadPool *instance = [] {
        QThreadPool *p = &Workers::lastingPool(64);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *instance;
}

} // namespace AgentProcess
