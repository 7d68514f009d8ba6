#include "library/app_log.h"
#include "library/media_file.h"
#include "library/text_utils.h"
#include "odd_entries.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

// Files that another program put where the app reads: each special kind is
// skipped at once, with one log line, and never read without bound.
class FileReadsTest : public QObject
{
    Q_OBJECT
private slots:
    void specialFilesAreSkipped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("failure");
        QTest::newRow("link to /dev/zero") << "zero" << int(TextUtils::ReadFailure::NotRegular);
        QTest::newRow("link to /dev/urandom") << "urandom" << int(TextUtils::ReadFailure::NotRegular);
        QTest::newRow("fifo") << "fifo" << int(TextUtils::ReadFailure::NotRegular);
        QTest::newRow("socket") << "socket" << int(TextUtils::ReadFailure::NotRegular);
        QTest::newRow("folder named like a file") << "folder" << int(TextUtils::ReadFailure::NotRegular);
        QTest::newRow("over the cap") << "large" << int(TextUtils::ReadFailure::TooLarge);
        QTest::newRow("missing") << "missing" << int(TextUtils::ReadFailure::Missing);
    }

    void specialFilesAreSkipped()
    {
        QFETCH(QString, kind);
        QFETCH(int, failure);
        TestSupport::TempHome home;
        const QString path = home.path() + "/item.ics";
        QLocalServer server;
        if (kind == "large")
            TestSupport::writeFile(path, QByteArray(4097, 'x'));
        else if (kind != "missing")
            QVERIFY(TestSupport::makeSpecialFile(kind, path, server));

        QElapsedTimer timer;
        timer.start();
        TextUtils::ReadFailure why = TextUtils::ReadFailure::None;
        QVERIFY(!TextUtils::readFile(path, 4096, &why));
        QCOMPARE(int(why), failure);
        QVERIFY(!TextUtils::readUtf8(path, 4096));
        // Images and tracks are opened by their own readers after this check.
        QVERIFY(!TextUtils::isRegularFile(path, 4096));
        QVERIFY(timer.elapsed() < 1000);

        AppLog::flush();
        const QStringList skips = home.logLines().filter("[files] skipped");
        QCOMPARE(skips.size(), kind == "missing" ? 0 : 1);
    }

    void filesUpToTheCapAndUnsizedFilesAreRead()
    {
        TestSupport::TempHome home;
        const QString path = home.path() + "/notes.md";
        TestSupport::writeFile(path, QByteArray(4096, 'x'));
        QCOMPARE(TextUtils::readFile(path, 4096).value_or(QByteArray()).size(), 4096);
        QVERIFY(TextUtils::isRegularFile(path, 4096));
        // A link to a regular file is followed.
        QVERIFY(QFile::link(path, home.path() + "/linked.md"));
        QCOMPARE(TextUtils::readFile(home.path() + "/linked.md", 4096).value_or(QByteArray()).size(), 4096);
        // /proc files report a size of 0 and are read to their end.
        QVERIFY(TextUtils::readUtf8("/proc/self/status").value_or(QString()).contains("Name:"));

        TestSupport::writeFile(path, "Ren\xe9");
        TextUtils::ReadFailure why = TextUtils::ReadFailure::None;
        QVERIFY(TextUtils::readFile(path));
        QVERIFY(!TextUtils::readUtf8(path, TextUtils::kDefaultReadCap, &why));
        QCOMPARE(why, TextUtils::ReadFailure::NotUtf8);
    }

    // A write that fails part-way (a full disk) reports why, not that the
    // writing was cancelled, and leaves the old file as it was.
    void failedWriteTellsWhy()
    {
        TestSupport::TempHome home;
        const QString path = home.path() + "/notes.md";
        QVERIFY(TextUtils::writeAtomically(path, "old"));
        struct rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto previous = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 16;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool written = TextUtils::writeAtomically(path, QByteArray(4096, 'x'), &error);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, previous);
        QVERIFY(!written);
        QVERIFY2(!error.isEmpty() && !error.contains("canceled"), qPrintable(error));
        QCOMPARE(TestSupport::readAll(path), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(FileReadsTest)
#include "test_file_reads.moc"
