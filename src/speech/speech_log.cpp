#include "speech/speech_log.h"

#include <QByteArray>

#include <ctime>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace SpeechLog {

namespace {

std::mutex mutex;
std::function<void(Level, const QString &)> observer;
int logSocket = -1;

// The C library's syslog() keeps one ident for the whole process, and the
// app's own log holds it: the speech entries go to the log socket directly,
// in the same format, under their own ident.
void send(int priority, const QByteArray &text)
{
    if (logSocket < 0) {
        logSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (logSocket < 0)
            return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, "/dev/log", sizeof(address.sun_path));
        if (::connect(logSocket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(logSocket);
            logSocket = -1;
            return;
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%b %e %H:%M:%S", &local);
    const QByteArray entry = "<" + QByteArray::number(LOG_USER | priority) + ">" + stamp
        + " corvalint-bar-speech[" + QByteArray::number(::getpid()) + "]: " + text;
    if (::send(logSocket, entry.constData(), size_t(entry.size()), MSG_NOSIGNAL) < 0) {
        ::close(logSocket);  // the log daemon restarted: reconnect next time
        logSocket = -1;
    }
}

void write(Level level, const QString &message)
{
    std::lock_guard lock(mutex);
    if (observer)
        observer(level, message);
    if (!qEnvironmentVariableIsEmpty("PELKO_TEST_QUIET_SYSLOG"))
        return;
    send(level == Level::debug ? LOG_DEBUG : level == Level::info ? LOG_INFO : LOG_ERR, message.toUtf8());
}

} // namespace

void info(const QString &message)
{
    write(Level::info, message);
}

void debug(const QString &message)
{
    write(Level::debug, message);
}

void warning(const QString &message)
{
    write(Level::error, message);
}

void error(const QString &message)
{
    write(Level::error, message);
}

void setObserver(std::function<void(Level, const QString &)> fn)
{
    std::lock_guard lock(mutex);
    observer = std::move(fn);
}

} // namespace SpeechLog
