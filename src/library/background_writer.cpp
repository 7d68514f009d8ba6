/*
 * Runs file writes, updates, removals and folder changes away from the caller. Jobs for one path
 * queue up and drain() runs them in order, while different paths may run side by side. Trashing,
 * making or removing a folder goes to removals_: move() waits for the earlier writes under that
 * path, and enqueue() keeps later ones in heldBack_ until the change ends. mutex_ guards this
 * state and is released during the disk work; idle_ wakes waiters after each finished job. post()
 * sends results to a context's thread; without a context they run on the worker.
 */
#include "library/background_writer.h"

#include "library/library_writes.h"
#include "library/text_utils.h"
#include "library/workers.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <unordered_map>

// Writes wait on the disk (a sync per file), not on the processor.
BackgroundWriter::BackgroundWriter()
    : pool_(Workers::ownPool(2))
    , removals_(Workers::ownPool(1))
{
}

BackgroundWriter::~BackgroundWriter()
{
    waitForAll();
    // A report without a context runs after its job has left the queue, when waitForAll() may
    // already have returned, so the pools are waited for as well.
    pool_->waitForDone();
    removals_->waitForDone();
}

std::shared_ptr<BackgroundWriter::Context> BackgroundWriter::contextOf(QObject *object)
{
    if (!object)
        return {};
    // One per living context, whichever writer it was handed to.
    static QMutex mutex;
    static std::unordered_map<QObject *, std::weak_ptr<Context>> contexts;
    QMutexLocker lock(&mutex);
    // The connection made below holds the strong reference, so this entry stays lockable while the
    // object lives, and a second call reuses the context without connecting again.
    if (auto known = contexts[object].lock())
        return known;
    auto context = std::make_shared<Context>();
    context->object = object;
    contexts[object] = context;
    // Right as it begins to go (before its posted events are dropped), on
    // the thread that deletes it.
    QObject::connect(object, &QObject::destroyed, [context, object] {
        {
            QMutexLocker forget(&context->mutex);
            context->object = nullptr;
        }
        QMutexLocker forget(&mutex);
        contexts.erase(object);
    });
    return context;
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
    enqueue(path, Job{bytes, {}, contextOf(context), std::move(done)});
}

void BackgroundWriter::update(const QString &path, Update update, QObject *context, Done done)
{
    QMutexLocker lock(&mutex_);
    enqueue(path, Job{std::nullopt, std::move(update), contextOf(context), std::move(done)});
}

void BackgroundWriter::remove(const QString &path, QObject *context, Done done, Still still)
{
    QMutexLocker lock(&mutex_);
    enqueue(path, Job{std::nullopt, {}, contextOf(context), std::move(done), true, std::move(still)});
}

void BackgroundWriter::whenWritten(const QString &path, QObject *context, std::function<void()> then)
{
    QMutexLocker lock(&mutex_);
    if (queues_.contains(path) || beingChanged(path)) {
        // An empty job: it touches no file and reports after the jobs queued before it, whether
        // they succeeded or not.
        enqueue(path, Job{std::nullopt, {}, contextOf(context),
                          [then = std::move(then)](bool, const QString &) { then(); }});
        return;
    }
    // Released first because `then` may run right here and call the writer again, and mutex_ is
    // not recursive.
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

void BackgroundWriter::setTrash(Trash trash)
{
    QMutexLocker lock(&mutex_);
    trash_ = std::move(trash);
}

void BackgroundWriter::setRemoval(Removal removal)
{
    QMutexLocker lock(&mutex_);
    removal_ = std::move(removal);
}

void BackgroundWriter::trash(const QString &path, QObject *context, Done done, std::function<void()> moved)
{
    QMutexLocker lock(&mutex_);
    // Listed before the lock is released, so a write queued under this path from here on is held
    // back and can't slip in ahead of the move.
    pathChanges_.append(path);
    Job job{std::nullopt, {}, contextOf(context), std::move(done)};
    removals_->start([this, path, job = std::move(job), moved = std::move(moved)] { move(path, job, {}, moved); });
}

namespace {

// The folder changes themselves, run on the moves' thread in their turn.
bool folderMade(const QString &folder, QString *error)
{
    if (LibraryWrites::makeFolder(folder) && QFileInfo(folder).isDir())
        return true;
    if (error)
        *error = QStringLiteral("couldn't make the folder");
    return false;
}

bool folderRemoved(const QString &folder, QString *error)
{
    if (QDir(folder).removeRecursively())
        return true;
    if (error)
        *error = QStringLiteral("couldn't remove the folder");
    return false;
}

} // namespace

void BackgroundWriter::makeFolder(const QString &path, QObject *context, Done done)
{
    changeFolder(path, context, std::move(done), folderMade);
}

void BackgroundWriter::removeFolder(const QString &path, QObject *context, Done done)
{
    changeFolder(path, context, std::move(done), folderRemoved);
}

void BackgroundWriter::changeFolder(const QString &path, QObject *context, Done done, Trash change)
{
    QMutexLocker lock(&mutex_);
    pathChanges_.append(path);
    Job job{std::nullopt, {}, contextOf(context), std::move(done)};
    removals_->start([this, path, job = std::move(job), change = std::move(change)] { move(path, job, change, {}); });
}

bool BackgroundWriter::trashAndWait(const QString &path, QString *error)
{
    QMutex lock;
    QWaitCondition ended;
    std::optional<std::pair<bool, QString>> result;
    // With no context the report runs on the moves' thread; one posted to the blocked calling
    // thread would not arrive. For the same reason this must not be called from the moves' thread
    // itself, which would wait for its own next job.
    trash(path, nullptr, [&](bool ok, const QString &reason) {
        QMutexLocker locked(&lock);
        result = {ok, reason};
        ended.wakeAll();
    });
    QMutexLocker locked(&lock);
    while (!result)
        ended.wait(&lock);
    if (error)
        *error = result->second;
    return result->first;
}

void BackgroundWriter::move(const QString &path, const Job &queued, Trash action, const std::function<void()> &moved)
{
    Trash trash = std::move(action);
    {
        // The writes queued before the move land first, or it would leave
        // them behind; those queued after it are held back meanwhile.
        QMutexLocker lock(&mutex_);
        // This ends because enqueue() already holds back new work under the path, so only earlier
        // jobs are left to drain.
        while (writingUnder(path))
            idle_.wait(&mutex_);
        if (!trash)
            trash = trash_;
    }
    if (!trash)
        trash = [](const QString &file, QString *error) { return TextUtils::moveToTrash(file, error); };
    QString error;
    const bool ok = trash(path, &error);
    // Runs while the path is still listed, so it finishes before the writes held back under that
    // path can start.
    if (ok && moved)
        moved();
    Job job = queued;
    {
        QMutexLocker lock(&mutex_);
        post(job, ok, error);
        pathChanges_.removeOne(path);
        // Emptied before the loop because enqueue() may hold a job back again: when the change of
        // /a ends, a write to /a/b/c stays held if /a/b is still listed.
        const QList<QPair<QString, Job>> held = std::exchange(heldBack_, {});
        for (const auto &[file, next] : held)
            enqueue(file, next);
        idle_.wakeAll();
    }
    if (job.done && !job.context)
        job.done(ok, error);
}

void BackgroundWriter::post(Job &job, bool ok, const QString &error)
{
    // A report to a context is posted while the work still counts as
    // queued (waitFor() returns after it), and while the context cannot
    // begin to go: once it has, the report is dropped.
    if (job.done && job.context) {
        QMutexLocker alive(&job.context->mutex);
        if (QObject *context = job.context->object)
            QMetaObject::invokeMethod(
                context, [done = std::move(job.done), ok, error] { done(ok, error); }, Qt::QueuedConnection);
    }
}

bool BackgroundWriter::beingChanged(const QString &path) const
{
    for (const QString &folder : pathChanges_) {
        // The added slash keeps neighbours apart: a change of /a/b covers /a/b and /a/b/c but not
        // /a/bc.
        if (path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

void BackgroundWriter::enqueue(const QString &path, Job job)
{
    if (beingChanged(path)) {
        heldBack_.append({path, std::move(job)});
        return;
    }
    Queue &queue = queues_[path];
    queue.jobs.append(std::move(job));
    // One drain() per path keeps its jobs in order; a running one picks up the new job itself.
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
        bool removal = false;
        Still still;
        Disk disk;
        Removal remover;
        {
            QMutexLocker lock(&mutex_);
            // The job stays first in its queue while it runs, so pending() and waitFor() still
            // count it. Its parts are copied because the disk work happens without the lock.
            const Job &first = queues_[path].jobs.first();
            bytes = first.bytes;
            update = first.update;
            removal = first.removal;
            still = first.still;
            disk = disk_;
            remover = removal_;
        }
        if (!disk)
            disk = TextUtils::writeAtomically;
        if (!remover)
            remover = TextUtils::removeFile;
        QString error;
        bool ok = true;
        // An update is handed the disk function to write with. A removal whose `still` says no,
        // like the empty job of whenWritten(), does nothing and reports success.
        if (update)
            ok = update(disk, &error);
        else if (removal && (!still || still(path)))
            ok = remover(path, &error);
        else if (bytes)
            ok = disk(path, *bytes, &error);
        Job job;
        bool more = false;
        {
            QMutexLocker lock(&mutex_);
            Queue &queue = queues_[path];
            job = queue.jobs.first();
            post(job, ok, error);
            queue.jobs.removeFirst();
            // Decided under the lock enqueue() needs, so a new job is either seen here or finds no
            // queue and starts a new drain().
            more = !queue.jobs.isEmpty();
            if (!more)
                queues_.remove(path);
            idle_.wakeAll();
        }
        // A job keeps its context even when the object is gone, so a dropped report isn't run here
        // instead.
        if (job.done && !job.context)
            job.done(ok, error);
        if (!more)
            return;
    }
}

// Gives the bytes the file will hold once its jobs have run, newest job first; held-back jobs come
// before queued ones because they were added later. With A then B queued the answer is B; with A
// then an update it is nullopt, since the result isn't known yet. Nullopt also stands for nothing
// pending, and empty jobs are passed over.
std::optional<QByteArray> BackgroundWriter::pending(const QString &path) const
{
    QMutexLocker lock(&mutex_);
    // Held back behind a move, the newest.
    for (auto held = heldBack_.crbegin(); held != heldBack_.crend(); ++held) {
        if (held->first != path)
            continue;
        if (held->second.update || held->second.removal)
            return std::nullopt;
        if (held->second.bytes)
            return held->second.bytes;
    }
    const auto found = queues_.constFind(path);
    if (found == queues_.cend())
        return std::nullopt;
    for (auto job = found->jobs.crbegin(); job != found->jobs.crend(); ++job) {
        if (job->update || job->removal)
            return std::nullopt;
        if (job->bytes)
            return job->bytes;
    }
    return std::nullopt;
}

bool BackgroundWriter::busyUnder(const QString &path) const
{
    // For /a/b, busy means a write at or below it, a change of it or of a parent such as /a, or,
    // in the loop, a change of something below such as /a/b/c.
    if (writingUnder(path) || beingChanged(path))
        return true;
    const QString folder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    for (const QString &trashed : pathChanges_) {
        if (trashed.startsWith(folder))
            return true;
    }
    return false;
}

bool BackgroundWriter::writingUnder(const QString &path) const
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
    // Held-back jobs need no check of their own: each waits on a listed path, and move() requeues
    // it under the same lock that takes the path off the list.
    while (!queues_.isEmpty() || !pathChanges_.isEmpty())
        idle_.wait(&mutex_);
}
