/*
 * Sends each event to the system log on the calling thread and hands it, with a time, to one
 * writer thread that appends it to the log file. write() formats and enqueues; Writer::run() takes
 * records off the queue in order, and append() opens and closes the file for each. The queue, the
 * counters and the stop flag are shared under one mutex, and flush() compares the counters to
 * learn when the earlier records have been dealt with.
 */
#include "library/app_log.h"

#include "library/library_writes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringConverter>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <syslog.h>

namespace {

QString logFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value counts as unset: "state" gives ~/.local/state/Pelko, while "/tmp/s" gives
    // /tmp/s/Pelko.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Pelko");
}

// One serial writer thread; records are appended strictly in queue order.
class Writer
{
public:
    Writer() : thread_([this] { run(); }) {}
    ~Writer()
    {
        {
            // run() returns only when stopping and out of records, so the join below also waits
            // for what was queued before.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void enqueue(QByteArray bytes)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(bytes));
            ++queued_;
        }
        wake_.notify_all();
    }

    void flush()
    {
        std::unique_lock lock(mutex_);
        // Waits only for records queued so far: with queued_ at 5 and written_ at 3 it returns
        // once 5 is reached, even if a sixth arrives meanwhile.
        const quint64 target = queued_;
        done_.wait(lock, [&] { return written_ >= target; });
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty() && stopping_)
                return;
            QByteArray bytes = std::move(queue_.front());
            queue_.pop_front();
            // Released during the append so that callers of enqueue() don't wait on the disk.
            lock.unlock();
            append(bytes);
            lock.lock();
            // Counted even when the append was refused or failed, or flush() would wait forever.
            ++written_;
            done_.notify_all();
        }
    }

    static void append(const QByteArray &bytes)
    {
        const QString path = AppLog::url();
        QFile file(path); // writes: the app's own log
        // Opened, appended and closed once per record; no handle stays open.
        // A FIFO in the log's place would block the writer for good.
        if (!LibraryWrites::refusal(path, LibraryWrites::Way::InPlace) && file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(bytes);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<QByteArray> queue_;
    quint64 queued_ = 0;
    quint64 written_ = 0;
    bool stopping_ = false;
    // Declared last: the thread starts in the constructor and uses the members above at once.
    std::thread thread_;
};

Writer &writer()
{
    static Writer instance;
    return instance;
}

void openSystemLog()
{
    static std::once_flag once;
    std::call_once(once, [] { openlog("corvalint-bar", LOG_PID, LOG_USER); });
}

} // namespace

namespace AppLog {

QString name(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

QString record(const QDateTime &time, const QString &level, const QString &tag, const QString &message)
{
    return QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ') + level
        + QStringLiteral(" [") + tag + QStringLiteral("] ") + message;
}

void write(const QString &level, const QString &tag, const QString &message)
{
    // The time is taken before queueing, so records from two threads can land slightly out of time
    // order.
    const QString line = record(QDateTime::currentDateTime(), level, tag, message);
    if (qEnvironmentVariableIsEmpty("PELKO_TEST_QUIET_SYSLOG")) {
        openSystemLog();
        const QByteArray entry = (level + QStringLiteral(" [") + tag + QStringLiteral("] ") + message).toUtf8();
        // Passed as an argument, so a % in the message isn't read as a format.
        syslog(LOG_NOTICE, "%s", entry.constData());
    }
    writer().enqueue((line + QLatin1Char('\n')).toUtf8());
}

QString url()
{
    const QString folder = logFolder();
    LibraryWrites::makeFolder(folder);
    return folder + QStringLiteral("/handoff.log");
}

void flush()
{
    writer().flush();
}

} // namespace AppLog
