// Precompiled once and shared by every test executable: the
// view set with the Qt Test headers (the QtTest module header also brings
// all of Qt Core, and the Gui and Widgets test helpers).
#include "gui.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// A wait in a test ends as soon as what it waits for is there; its cap only
// says how long a failing test takes to report. QtTest's own cap of 5 s is
// outrun by work that is merely slow on a machine running the whole suite on
// two busy cores, so the tests' waits without a cap of their own get 30 s
// (a failing wait reports after three times that: QtTest looks twice as long
// again to say what would have been enough).
#define PELKO_TEST_WAIT_CAP 30000
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, PELKO_TEST_WAIT_CAP)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, PELKO_TEST_WAIT_CAP)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, PELKO_TEST_WAIT_CAP)
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(left, right) QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, PELKO_TEST_WAIT_CAP)
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(left, right) QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, PELKO_TEST_WAIT_CAP)
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(left, right) QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, PELKO_TEST_WAIT_CAP)
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(left, right) QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, PELKO_TEST_WAIT_CAP)
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(left, right) QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, PELKO_TEST_WAIT_CAP)
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(left, right) QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, PELKO_TEST_WAIT_CAP)
