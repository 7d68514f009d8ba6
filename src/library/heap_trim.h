#pragma once
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

// Gives freed memory back to the system. The C library keeps what a program
// frees for its next allocations, in one pool per thread that allocated in
// parallel; after a one-off load that allocated and freed a lot on workers
// (the library and the memory, the calendars, the search index), most of it
// stays resident for nothing. A trim is asked for after such a load, from any
// thread; it runs on a worker of its own once no request came for a short
// while, so a burst of loads costs one trim and the main thread never waits
// for it.
class HeapTrim : public QObject
{
    Q_OBJECT
public:
    explicit HeapTrim(QObject *parent = nullptr);
    ~HeapTrim() override;  // waits for a trim under way

    // Lives on the main thread.
    static HeapTrim &shared();

    // Any thread: a trim after `delay` without another request.
    void request();
    // How long a trim waits for quiet (ms); 3 s unless set.
    void setDelay(int ms);
    // Trims finished so far.
    int trims() const { return done_.load(); }
    // Blocks until no trim is queued or running (tests).
    void waitForTrim();

    // Sets the allocator up for a program that loads on many workers: at
    // most four allocation pools whatever the number of threads (freed
    // memory is shared between threads rather than kept by each), and every
    // block of 1 MB or more mapped on its own, so that it goes back to the
    // system as soon as it is freed (the allocator otherwise raises that
    // bound, up to 32 MB, each time a big block is freed, and keeps the big
    // buffers of a load afterwards). Call before the threads start.
    static void setUpAllocator();

signals:
    // After each trim, on this object's thread.
    void trimmed();

private:
    void start();

    QTimer quiet_;
    QThreadPool worker_;
    std::atomic<bool> queued_{false};
    std::atomic<int> done_{0};
};
