#pragma once
#include "agents/cancellation_handle.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QThreadPool;

// What the Claude Code and Codex runners share: finding an agent's
// executable, its scratch folder and environment, and running it as a child
// process. A child is started without a shell (argv only), in a session and
// process group of its own, with the context on its standard input; its
// standard output and standard error are drained together while it runs.
// On time-out or cancel the whole group gets SIGTERM, and SIGKILL after
// killGrace seconds.
namespace AgentProcess {

inline constexpr double defaultTimeout = 180.0;
inline constexpr double killGrace = 2.0;
// Linux refuses any single argument of 128 KiB or more (MAX_ARG_STRLEN).
inline constexpr qsizetype maxArgumentBytes = 128 * 1024;

// The index of the first argument Linux would refuse, if any.
std::optional<qsizetype> overlongArgument(const QStringList &arguments);
// "<what> is longer than 128 KiB", the failure text for such an argument.
QString overlongText(const QString &what);

struct Child
{
    QString executable;
    QStringList arguments;
    QString workingDirectory;  // empty: the application's current folder
    QStringList environment;   // "NAME=value" entries, the child's whole environment
    QByteArray input;          // written to standard input, which is then closed
    bool inputFromNull = false;  // standard input from /dev/null instead of a pipe
    double timeout = defaultTimeout;
    CancellationHandlePtr cancel;
    // Sees each piece of standard output as it arrives. Answering false stops
    // the child at once, stops reading and drops the output read so far.
    std::function<bool(const QByteArray &chunk)> watchOutput;
};

struct Outcome
{
    bool started = false;
    QString startError;         // the system's description when starting failed
    int status = 0;             // exit status, or the signal number when ended by a signal
    bool endedBySignal = false;
    bool timedOut = false;      // the time limit fired while the child ran
    bool stoppedByWatcher = false;
    QByteArray standardOutput;
    QByteArray standardError;

    // Standard error as UTF-8 (empty when it is not valid UTF-8), trimmed.
    QString diagnostic() const;
};

// Runs the child to its end on the calling thread. Never call it on the UI thread.
Outcome run(const Child &child);

// The bytes as UTF-8; empty when they are not valid UTF-8.
QString utf8OrEmpty(const QByteArray &bytes);
// The bytes as UTF-8; nullopt when they are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray &bytes);

// The application's environment with PATH replaced by the executable's folder,
// the usual system folders, and the inherited PATH (an empty element when
// there is none), plus the given extra variables.
QStringList environment(const QString &executable, const QStringList &extra = {});

// The per-user folder that holds scratch folders: $XDG_RUNTIME_DIR when it is
// set, else the user's cache folder. Never the shared /tmp, where another user
// could create the name first.
QString userFolder();
// userFolder()/name, created with mode 0700 when missing and set to 0700 when
// it exists. Failure to create it is ignored; the path is answered anyway.
QString scratch(const QString &name);

// The home folder without a closing "/".
QString home();

// Regular file the user may execute.
bool isExecutableFile(const QString &path);

struct Search
{
    QString settingsKey;          // the path found last
    QStringList candidates;       // fixed candidates, in order
    QString versionManagerEnding; // e.g. "/bin/claude", after each ~/.nvm/versions/node entry
    QStringList lastCandidates;   // tried after the version-manager folders
    QString shellCommand;         // asked of the login shell when nothing else matched
    QString program;              // its name, looked for on the session's PATH before the login shell
};

// How a search treats a login shell that found nothing a short while ago:
// `remembered` does not start it again for the same question (a catch-up of
// many runs); `fresh` asks it anyway (the user came back to a window that
// shows whether the program is there, perhaps after installing it).
enum class Lookup { remembered, fresh };

// The executable search: the saved path, the candidates, the folders of the
// session's PATH (where a terminal opened in this session looks), the login
// shell. May block up to the login shell's time limit.
std::optional<QString> locate(const Search &search, Lookup lookup = Lookup::remembered);

// The first executable file `program` in the folders of `path` (a PATH
// value, folders separated by ':'); relative folders are skipped.
std::optional<QString> onPath(const QString &program, const QString &path);

// Runs one fixed command in the user's login shell (from the password
// database, else /bin/sh) with a 10 s limit, and answers the last non-empty
// line of its output, trimmed of spaces and tabs.
std::optional<QString> loginShell(const QString &command);
inline constexpr double loginShellTimeout = 10.0;

// Tests: use this executable as the login shell (empty restores the default).
void setLoginShellForTesting(const QString &path);

// The pool that agent runs execute on. Runs block their thread for minutes,
// so they get a pool of their own instead of starving the global one.
QThreadPool &pool();

} // namespace AgentProcess
