/*
 * Waits with events handled; where assertions are on, an empty reason stops the test.
 */
#include "time_passing.h"

#include <QtTest>

namespace TestSupport {

void absenceFor(int ms, const char *what)
{
    Q_ASSERT(what && *what);
    QTest::qWait(ms);
}

void letTimePass(int ms, const char *why)
{
    Q_ASSERT(why && *why);
    QTest::qWait(ms);
}

} // namespace TestSupport
