#include "library/background_writer.h"

#include "library/text_utils.h"
#include "library/workers.h"

#include <QMetaObject>

// Writes wait on the disk (a sync per file), not on the processor.
BackgroundWriter::BackgroundWriter()
    : pool_(Workers::ownPool(2))
{
}

BackgroundWriter::~BackgroundWriter()
{
    waitForAll();
    pool_->waitForDone();
}

BackgroundWriter &BackgroundWriter::shared()
{
    // Never destroyed: other statics (the library among them) wait for its
    // queue from their own destructors, which may run after this one's.
    // The app waits for it explicitly before it quits.
    static BackgroundWriter *writer = new BackgroundWriter;
    return *writer;
}

void BackgroundWriter::write(const QString &path, const QByteArray &bytes, QObject *context, Done done)
{
    QMutexLocker lock(&mutex_);
    enqueue(path, Job{bytes, {}, QPointer<QObject>(context), context != nullptr, std::move(done)});
}

void BackgroundWriter::update(const QString &path, Update update, QObject *context, Done done)
{
    QMutexLocker lock(&mutex_);
    enqueue(path, Job{std::nullopt, std::move(update), QPointer<QObject>(context), context != nullptr, std::move(done)});
}

void BackgroundWriter::whenWritten(const QString &path, QObject *context, std::function<void()> then)
{
    QMutexLocker lock(&mutex_);
    if (queues_.contains(path)) {
        enqueue(path, Job{std::nullopt, {}, QPointer<QObject>(context), context != nullptr,
                          [then = std::move(then)](bool, const QString &) { then(); }});
        return;
    }
    lock.unlock();
    if (context)
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
    else
        then();
}

void BackgroundWriter::setDisk(Disk disk)
{
    QMutexLocker lock(&mutex_);
    disk_ = std::move(disk);
}

void BackgroundWriter::enqueue(const QString &path, Job job)
{
    Queue &queue = queues_[path];
    queue.jobs.append(std::move(job));
    if (queue.running)
        return;
    queue.running = true;
    pool_->start([this, path] { drain(path); });
}

void BackgroundWriter::drain(const QString &path)
{
    for (;;) {
        std::optional<QByteArray> bytes;
        Update update;
        Disk disk;
        {
            QMutexLocker lock(&mutex_);
            const Job &first = queues_[path].jobs.first();
            bytes = first.bytes;
            update = first.update;
            disk = disk_;
        }
        if (!disk)
            disk = [](const QString &file, const QByteArray &data, QString *error) {
                return TextUtils::writeAtomically(file, data, error);
            };
        QString error;
        bool ok = true;
        if (update)
            ok = update(disk, &error);
        else if (bytes)
            ok = disk(path, *bytes, &error);
        Job job;
        bool more = false;
        {
            QMutexLocker lock(&mutex_);
            Queue &queue = queues_[path];
            job = queue.jobs.first();
            // A report to a context is posted while the write still counts as
            // queued: a context that waits for its writes before it goes (its
            // destructor) is then never reached once gone.
            if (job.done && job.hasContext) {
                if (QObject *context = job.context.data())
                    QMetaObject::invokeMethod(
                        context, [done = std::move(job.done), ok, error] { done(ok, error); },
                        Qt::QueuedConnection);
            }
            queue.jobs.removeFirst();
            more = !queue.jobs.isEmpty();
            if (!more)
                queues_.remove(path);
            idle_.wakeAll();
        }
        if (job.done && !job.hasContext)
            job.done(ok, error);
        if (!more)
            return;
    }
}

std::optional<QByteArray> BackgroundWriter::pending(const QString &path) const
{
    QMutexLocker lock(&mutex_);
    const auto found = queues_.constFind(path);
    if (found == queues_.cend())
        return std::nullopt;
    for (auto job = found->jobs.crbegin(); job != found->jobs.crend(); ++job) {
        if (job->update)
            return std::nullopt;
        if (job->bytes)
            return job->bytes;
    }
    return std::nullopt;
}

bool BackgroundWriter::busyUnder(const QString &path) const
{
    if (queues_.contains(path))
        return true;
    const QString folder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    for (auto it = queues_.cbegin(); it != queues_.cend(); ++it)
        if (it.key().startsWith(folder))
            return true;
    return false;
}

void BackgroundWriter::waitFor(const QString &path)
{
    QMutexLocker lock(&mutex_);
    while (busyUnder(path))
        idle_.wait(&mutex_);
}

void BackgroundWriter::waitForAll()
{
    QMutexLocker lock(&mutex_);
    while (!queues_.isEmpty())
        idle_.wait(&mutex_);
}
