#pragma once
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <optional>

// Atomic file writes the caller need not wait for, taken off the main
// thread. Writes to one file run in the order they were queued, each after
// the one before it ended; writes to different files may run side by side.
// Each write is atomic (TextUtils::writeAtomically): a crash leaves the old
// file or the new one, never a broken one. Until a write has ended, pending()
// gives the bytes last queued for that file, so a reader in this process
// sees what it will hold. Moves to the Trash, and folders made or deleted,
// have a thread of their own, in the same order as the writes of the paths
// they take.
class BackgroundWriter
{
public:
    // Called on the thread of the context given to write() once the bytes are
    // on disk (ok) or could not be written (ok false, with the reason).
    using Done = std::function<void(bool ok, const QString &error)>;
    // What puts the bytes into the file; false with the reason when it could
    // not. TextUtils::writeAtomically unless another one is set.
    using Disk = std::function<bool(const QString &path, const QByteArray &bytes, QString *error)>;
    // Makes a file's new contents in its turn, from the file as it then is,
    // and puts them there with `write` (the disk in use); false with the
    // reason when that failed.
    using Update = std::function<bool(const Disk &write, QString *error)>;
    // What moves a file or folder to the Trash; false with the reason when
    // it could not. TextUtils::moveToTrash unless another one is set.
    using Trash = std::function<bool(const QString &path, QString *error)>;
    // What deletes a file; false with the reason when it could not (a file
    // already gone is deleted). A plain delete unless another one is set.
    using Removal = std::function<bool(const QString &path, QString *error)>;

    BackgroundWriter();
    ~BackgroundWriter();  // waits for every queued write
    BackgroundWriter(const BackgroundWriter &) = delete;
    BackgroundWriter &operator=(const BackgroundWriter &) = delete;

    static BackgroundWriter &shared();

    // Queues the bytes for the file. `done` (optional) runs on the context's
    // thread; it is dropped when the context is gone by then, so a context
    // may go while its writes are queued without waiting for them.
    void write(const QString &path, const QByteArray &bytes, QObject *context = nullptr, Done done = {});
    // Queues an update of the file, for a file that others change too: it
    // reads what the file holds when its turn comes, after every write
    // queued before it. `done` as for write().
    void update(const QString &path, Update update, QObject *context = nullptr, Done done = {});
    // Asked in a deletion's turn, with the file as it then is: false keeps
    // the file (the deletion then ends as done).
    using Still = std::function<bool(const QString &path)>;

    // Queues the file's deletion (not a move to the Trash: for a file the
    // app made of another, as a stored copy), in its turn after every write
    // queued for it so far; with `still`, only when it holds then (a file
    // the user may have changed meanwhile). `done` as for write().
    void remove(const QString &path, QObject *context = nullptr, Done done = {}, Still still = {});
    // Moves the file or folder to the Trash once every write queued so far
    // for it (or below it) has ended; writes queued for it (or below it)
    // after this wait until the move has ended. Moves run one at a time on
    // a thread of their own: a long one (a big folder, a slow disk) holds
    // no write of another file. `moved` (optional) runs on that thread
    // right after a move that succeeded; `done` as for write().
    void trash(const QString &path, QObject *context, Done done, std::function<void()> moved = {});
    // Makes the folder (and those above it) in the order of the moves to
    // the Trash, on their thread: writes queued for files below it after
    // this wait until it is there, and a move of it queued after this comes
    // after it. `done` as for write().
    void makeFolder(const QString &path, QObject *context = nullptr, Done done = {});
    // Deletes the folder and all below it (not a move to the Trash: for a
    // folder the app made and nothing was kept in), in the order of the
    // moves to the Trash as makeFolder() is: the writes queued below it so
    // far land first, those queued after it wait until it is gone. A folder
    // already gone is deleted. `done` as for write().
    void removeFolder(const QString &path, QObject *context = nullptr, Done done = {});
    // trash(), waited for: true once moved, else false with the reason. For
    // a caller that may wait (a worker); never on the writer's own threads.
    bool trashAndWait(const QString &path, QString *error = nullptr);
    // Runs `then` on the context's thread once every write queued so far for
    // the file has ended (in the next turn of its event loop when none is
    // queued); dropped when the context is gone by then. Without a context it
    // runs on the writer's thread, or at once when nothing is queued.
    void whenWritten(const QString &path, QObject *context, std::function<void()> then);
    // The bytes last queued for the file while a write of it has not ended;
    // nullopt also when an update() queued after them has not ended (what
    // it writes is made in its turn), nor a remove().
    std::optional<QByteArray> pending(const QString &path) const;
    // Blocks until every write and move queued so far for the file (or,
    // with a folder path, for any file below it) has ended.
    void waitFor(const QString &path);
    void waitForAll();
    // Replaces what writes the files (an empty one: the real disk again).
    // Writes already under way finish on the disk they began with.
    void setDisk(Disk disk);
    // Replaces what moves to the Trash (an empty one: the real Trash again).
    void setTrash(Trash trash);
    // Replaces what deletes files (an empty one: a plain delete again).
    void setRemoval(Removal removal);

private:
    // A context's life as the writer's threads see it: `object` is cleared
    // under `mutex` as the context begins to go, so a report is either
    // posted before (and goes with the context's posted events) or never.
    struct Context
    {
        QMutex mutex;
        QObject *object = nullptr;
    };
    struct Job
    {
        std::optional<QByteArray> bytes;  // none, no update, no removal: only a place in the order, for whenWritten()
        Update update;
        std::shared_ptr<Context> context;  // null: the report runs on the writer's thread
        Done done;
        bool removal = false;  // the file is deleted
        Still still;           // for a removal: whether it still goes
    };
    static std::shared_ptr<Context> contextOf(QObject *object);
    struct Queue
    {
        QList<Job> jobs;  // the first one is being written when `running`
        bool running = false;
    };
    void enqueue(const QString &path, Job job);  // mutex held
    void drain(const QString &path);
    // Runs a move to the Trash (no `action`: the Trash in use) or another
    // change of a folder, once the writes below it have landed.
    void move(const QString &path, const Job &job, Trash action, const std::function<void()> &moved);
    // Queues `change` of the folder on the moves' thread, in their order.
    void changeFolder(const QString &path, QObject *context, Done done, Trash change);
    bool writingUnder(const QString &path) const;  // mutex held
    bool busyUnder(const QString &path) const;     // mutex held
    bool beingChanged(const QString &path) const;  // mutex held: at or below one of pathChanges_
    static void post(Job &job, bool ok, const QString &error);  // mutex held

    mutable QMutex mutex_;
    QWaitCondition idle_;
    QHash<QString, Queue> queues_;
    // The paths whose change runs on the moves' thread and has not ended
    // yet, in order: moves to the Trash, folders made, folders deleted.
    QStringList pathChanges_;
    QList<QPair<QString, Job>> heldBack_;     // writes queued under one of them, in order
    Disk disk_;
    Trash trash_;
    Removal removal_;
    std::unique_ptr<QThreadPool> pool_;
    std::unique_ptr<QThreadPool> removals_;
};
