#include "library/heap_trim.h"

#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

void *volatile kept = nullptr;

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// `count` blocks of `size` bytes, written to so that they are resident; with
// `pins`, each followed by a small block that keeps it from the pool's end.
std::vector<void *> resident(int count, std::size_t size, std::vector<void *> *pins = nullptr)
{
    std::vector<void *> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.push_back(std::malloc(size));
        std::memset(blocks.back(), 1, size);
        if (pins)
            pins->push_back(std::malloc(1000));
    }
    return blocks;
}

void freeAll(const std::vector<void *> &blocks)
{
    for (void *block : blocks)
        std::free(block);
}

} // namespace

class HeapTrimTest : public QObject
{
    Q_OBJECT
private slots:
    // First, on an untouched pool. Once set up, a big buffer goes back to the
    // system when freed, also after a bigger one was freed before it (which
    // would otherwise have raised the size from which blocks get a mapping of
    // their own).
    void bigBlocksGoBackWhenFreed()
    {
        HeapTrim::setUpAllocator();
        void *first = std::malloc(8 << 20);
        std::memset(first, 1, 8 << 20);
        kept = first;  // not left out by the compiler
        std::free(first);
        std::vector<void *> pins;
        const std::vector<void *> buffers = resident(20, 2 << 20, &pins);
        const double before = residentMB();
        freeAll(buffers);
        const double after = residentMB();
        freeAll(pins);
        QVERIFY2(before - after > 35, qPrintable(QStringLiteral("%1 MB before, %2 MB after").arg(before).arg(after)));
    }

    // Memory a load allocated in many small pieces and freed stays with the
    // program (a piece allocated after it keeps the pool from shrinking on
    // its own) until a trim gives it back.
    void givesFreedMemoryBack()
    {
        HeapTrim trim;
        trim.setDelay(10);
        QSignalSpy trimmed(&trim, &HeapTrim::trimmed);
        void *pin = nullptr;
        // On a worker, as the loads run.
        QThread *load = QThread::create([&] {
            const std::vector<void *> pieces = resident(200000, 1000);
            pin = std::malloc(1000);
            freeAll(pieces);
        });
        load->start();
        QVERIFY(load->wait(60000));
        delete load;
        const double before = residentMB();
        trim.request();
        QVERIFY(trimmed.wait(10000));
        const double after = residentMB();
        std::free(pin);
        QVERIFY2(before - after > 100, qPrintable(QStringLiteral("%1 MB before, %2 MB after").arg(before).arg(after)));
    }

    // A burst of requests, from the main thread and from workers, costs one
    // trim, once the requests have stopped for the delay.
    void aBurstCostsOneTrim()
    {
        HeapTrim trim;
        trim.setDelay(200);
        QSignalSpy trimmed(&trim, &HeapTrim::trimmed);
        QList<QThread *> workers;
        for (int i = 0; i < 4; ++i)
            workers << QThread::create([&trim] { trim.request(); });
        for (int i = 0; i < 5; ++i)
            trim.request();
        for (QThread *worker : workers)
            worker->start();
        for (QThread *worker : workers) {
            QVERIFY(worker->wait(10000));
            delete worker;
        }
        QCOMPARE(trim.trims(), 0);
        QVERIFY(trimmed.wait(10000));
        trim.waitForTrim();
        QCoreApplication::processEvents();
        QCOMPARE(trim.trims(), 1);
        QCOMPARE(trimmed.size(), 1);
        // A later request trims again.
        trim.request();
        QTRY_COMPARE(trimmed.size(), 2);
    }
};

QTEST_GUILESS_MAIN(HeapTrimTest)
#include "test_heap_trim.moc"
