#include "library/allocator.h"

#include <QFile>
#include <QtTest>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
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

} // namespace

class AllocatorTest : public QObject
{
    Q_OBJECT
private slots:
    // Once set up, a big buffer goes back to the system when freed, also
    // after a bigger one was freed before it (which would otherwise have
    // raised the size from which blocks get a mapping of their own) and
    // while blocks allocated after it keep the pool from shrinking.
    void bigBlocksGoBackWhenFreed()
    {
        Allocator::setUp();
        void *first = std::malloc(8 << 20);
        std::memset(first, 1, 8 << 20);
        kept = first;  // not left out by the compiler
        std::free(first);
        std::vector<void *> buffers, pins;
        for (int i = 0; i < 20; ++i) {
            buffers.push_back(std::malloc(2 << 20));
            std::memset(buffers.back(), 1, 2 << 20);
            pins.push_back(std::malloc(1000));
        }
        const double before = residentMB();
        for (void *buffer : buffers)
            std::free(buffer);
        const double after = residentMB();
        for (void *pin : pins)
            std::free(pin);
        QVERIFY2(before - after > 35, qPrintable(QStringLiteral("%1 MB before, %2 MB after").arg(before).arg(after)));
    }
};

QTEST_GUILESS_MAIN(AllocatorTest)
#include "test_allocator.moc"
