#pragma once
#include "library/calendar_source.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>

class VdirCalendarWatcher;

// Keeps a vdir calendar tree read on a thread of its own, with the
// occurrences from half a day back to two weeks ahead worked out there too,
// so that the main thread only picks from them. A read starts on every
// change the watcher sees, on every rescan(), and on the clock: every minute
// while the watcher misses a folder, else every hour, for the window alone
// (it follows the clock and looks at no file). A newer read cancels one
// still running (it keeps the files it parsed). Only the files whose size,
// modification time or inode changed are read again, and the window is
// worked out again only when the tree changed or the clock left it.
class VdirCalendarReader : public QObject
{
    Q_OBJECT
public:
    explicit VdirCalendarReader(const QString &root, QObject *parent = nullptr);
    ~VdirCalendarReader() override;

    QString root() const { return root_; }

    // The occurrences of [from, to) as last read, repeats expanded. Never
    // reads a file; a window outside the prepared one (far ahead, or before
    // the first read after a long sleep) is worked out from the parsed files.
    // Any thread.
    QList<CalendarOccurrence> occurrences(const QDateTime &from, const QDateTime &to) const;
    // Starts a read in the background; without `files`, of the window alone
    // (the files as last read).
    void rescan(bool files = true);
    // Whether a read is queued or running (tests, benches).
    bool busy() const { return pending_.load() > 0; }

signals:
    // The tree read differs from the one last announced (the first read of a
    // tree counts as a change).
    void changed();

private:
    // The clock's reads: every minute while a folder goes unwatched, else
    // every hour.
    void followWatcher();

    QString root_;
    VdirCalendarWatcher *watcher_ = nullptr;
    QTimer again_{this};
    std::unique_ptr<QThreadPool> pool_;
    std::shared_ptr<std::atomic<quint64>> generation_ = std::make_shared<std::atomic<quint64>>(0);
    std::atomic<int> pending_{0};
    quint64 announced_ = 0;  // the tree's version last announced
    bool filesOwed_ = false;  // a read of the files was cancelled before it ended
};
