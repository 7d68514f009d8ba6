// A test waits for the event or the state itself: a fixed wait long enough
// on a quiet machine is too short on a busy one. A fixed time goes by only
// through the helpers of time_passing.h, whose callers say whether it is an
// absence check or time under test, and what for. This reads every source of
// the tests and their support and names each fixed wait made any other way.
#include "source_files.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

namespace {

// The one file allowed to let a fixed time go by itself.
const QString kHelper = QStringLiteral("support/time_passing.cpp");

// "file:line: call" for each fixed wait in the code of `text`.
QStringList fixedWaits(const QString &file, const QString &text)
{
    static const QRegularExpression waiting(QStringLiteral(
        "\\b(?:qWait|qSleep|sleep|msleep|usleep|nanosleep|sleep_for|sleep_until)\\s*\\("));
    QStringList found;
    const QString code = SourceFiles::codeOf(text);
    for (auto it = waiting.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        found << QStringLiteral("%1:%2: %3").arg(file).arg(SourceFiles::lineAt(code, match.capturedStart()))
                     .arg(match.captured(0));
    }
    return found;
}

} // namespace

class TestFixedWaits : public QObject
{
    Q_OBJECT
private slots:
    void theReaderFindsEachKind_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");
        QTest::newRow("qWait") << "QTest::qWait(300);" << 1;
        QTest::newRow("qWait, spaced and unqualified") << "using namespace QTest;\nqWait (20);" << 1;
        QTest::newRow("a thread's sleeps") << "QThread::msleep(20); QThread::usleep(5); QThread::sleep(1);" << 3;
        QTest::newRow("the C library's") << "::usleep(1000); sleep(1); nanosleep(&t, nullptr);" << 3;
        QTest::newRow("the standard library's")
            << "std::this_thread::sleep_for(10ms); std::this_thread::sleep_until(t);" << 2;
        QTest::newRow("qSleep") << "QTest::qSleep(5);" << 1;
        QTest::newRow("a wait for a state") << "QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));" << 0;
        QTest::newRow("QTRY and a spy") << "QTRY_COMPARE(spy.size(), 1); QVERIFY(spy.wait());" << 0;
        QTest::newRow("the helpers") << "TestSupport::absenceFor(300, \"a retry\"); letTimePass(5, \"a pace\");" << 0;
        QTest::newRow("in comments and strings")
            << "// QTest::qWait(5) would do\nconst char *s = \"usleep(3)\"; /* sleep(1) */" << 0;
    }

    void theReaderFindsEachKind()
    {
        QFETCH(QString, text);
        QFETCH(int, found);
        QCOMPARE(fixedWaits("a", text).size(), found);
    }

    void noFixedWaitOutsideTheHelpers()
    {
        const QList<SourceFiles::File> files = SourceFiles::files(SourceFiles::testsRoot(), {".cpp", ".h"});
        QVERIFY2(std::any_of(files.cbegin(), files.cend(), [](const SourceFiles::File &file) { return file.name == kHelper; }),
                 qPrintable(SourceFiles::testsRoot()));
        QStringList found;
        for (const SourceFiles::File &file : files)
            if (file.name != kHelper)
                found << fixedWaits(file.name, file.text);
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("fixed waits; wait for the event or state itself, or say "
                                                            "why through time_passing.h:\n")
                                             + found.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestFixedWaits)
#include "test_fixed_waits.moc"
