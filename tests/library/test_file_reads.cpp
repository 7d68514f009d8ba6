#include "library/app_log.h"
#include "library/text_utils.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QtTest>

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
        if (kind == "zero" || kind == "urandom")
            QVERIFY(QFile::link("/dev/" + kind, path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "socket")
            QVERIFY(server.listen(path));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "large")
            TestSupport::writeFile(path, QByteArray(4097, 'x'));

        QElapsedTimer timer;
        timer.start();
        TextUtils::ReadFailure why = TextUtils::ReadFailure::None;
        QVERIFY(!TextUtils::readFile(path, 4096, &why));
        QCOMPARE(int(why), failure);
        QVERIFY(!TextUtils::readUtf8(path, 4096));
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
};

QTEST_GUILESS_MAIN(FileReadsTest)
#include "test_file_reads.moc"
