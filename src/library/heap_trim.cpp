#include "library/heap_trim.h"

#include <QCoreApplication>
#include <QThread>

#include <malloc.h>

HeapTrim::HeapTrim(QObject *parent)
    : QObject(parent)
    , quiet_(this)
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(3000);
    connect(&quiet_, &QTimer::timeout, this, &HeapTrim::start);
    worker_.setMaxThreadCount(1);
    worker_.setExpiryTimeout(1000);
}

HeapTrim::~HeapTrim() { worker_.waitForDone(); }

HeapTrim &HeapTrim::shared()
{
    static HeapTrim *const trim = [] {
        auto *made = new HeapTrim;
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *trim;
}

void HeapTrim::request()
{
    // The timer belongs to this object's thread: restarted there.
    QMetaObject::invokeMethod(this, [this] { quiet_.start(); }, Qt::QueuedConnection);
}

void HeapTrim::setDelay(int ms) { quiet_.setInterval(ms); }

void HeapTrim::start()
{
    // One trim waiting for the worker covers every request made before it runs.
    if (queued_.exchange(true))
        return;
    worker_.start([this] {
        queued_ = false;
        ::malloc_trim(0);
        ++done_;
        QMetaObject::invokeMethod(this, &HeapTrim::trimmed, Qt::QueuedConnection);
    });
}

void HeapTrim::waitForTrim() { worker_.waitForDone(); }

void HeapTrim::setUpAllocator()
{
    ::mallopt(M_ARENA_MAX, 4);
    // Setting the bound also keeps it from moving.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
}
