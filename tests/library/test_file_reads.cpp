#include "assistants/chat_reader.h"
#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/settings.h"
#include "recording/audio_archive.h"
#include "recording/speech_corpus.h"
#include "library/media_file.h"
#include "library/text_utils.h"
#include "odd_entries.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QSemaphore>
#include <QtTest>

#include <csignal>
#include <memory>
#include <thread>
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
        // A link is followed once: a link to a link is not read.
        QTest::newRow("link to a link to a file") << "chain" << int(TextUtils::ReadFailure::NotRegular);
    }

    void specialFilesAreSkipped()
    {
        QFETCH(QString, kind);
        QFETCH(int, failure);
        TestSupport::TempHome home;
        const QString path = home.path() + "/item.ics";
        QLocalServer server;
        if (kind == "large") {
            TestSupport::writeFile(path, QByteArray(4097, 'x'));
        } else if (kind == "chain") {
            TestSupport::writeFile(home.path() + "/real.ics", "BEGIN:VCALENDAR");
            QVERIFY(QFile::link(home.path() + "/real.ics", home.path() + "/first.ics"));
            QVERIFY(QFile::link("first.ics", path));
        } else if (kind != "missing")
            QVERIFY(TestSupport::makeSpecialFile(kind, path, server));

        QElapsedTimer timer;
        timer.start();
        TextUtils::ReadFailure why = TextUtils::ReadFailure::None;
        QVERIFY(!TextUtils::readFile(path, 4096, &why));
        QCOMPARE(int(why), failure);
        QVERIFY(!TextUtils::readUtf8(path, 4096));
        // Images and tracks are opened by their own readers after this check.
        QVERIFY(!TextUtils::isRegularFile(path, 4096));
        QCOMPARE(TextUtils::openForReading(path, 4096), -1);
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
        // Said once, with where the text broke.
        QVERIFY(!TextUtils::readUtf8(path));
        AppLog::flush();
        QCOMPARE(home.logLines().filter("is not UTF-8: undecodable byte at offset 3").size(), 1);
    }

    // The readers that hand a file to a library (libsndfile, QSettings) or
    // read it whole (chat logs) skip a FIFO or a device at once. A reader
    // that would wait runs on a thread of its own, so a fault fails here
    // instead of hanging the test.
    void readersOfOutsideFilesNeverWait_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("kind");
        for (const char *reader : {"chat log", "leftover track", "settings", "speech sample"})
            for (const char *kind : {"fifo", "zero"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(reader, kind))) << reader << kind;
    }
    void readersOfOutsideFilesNeverWait()
    {
        QFETCH(QString, reader);
        QFETCH(QString, kind);
        TestSupport::TempHome home;
        const QString folder = home.path() + "/outside";
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + (reader == "leftover track" ? "/mic.caf" : reader == "settings" ? "/settings.conf"
                                                                              : "/file.jsonl");
        QLocalServer server;
        QVERIFY(TestSupport::makeSpecialFile(kind, path, server));

        auto done = std::make_shared<QSemaphore>();
        auto outcome = std::make_shared<QString>();
        std::thread([=] {
            if (reader == "chat log") {
                *outcome = QString::number(ClaudeChatReader::parse(path).size());
            } else if (reader == "leftover track") {
                AudioArchive::packAll(folder);
                *outcome = QFileInfo(folder + "/mic.m4a").exists() ? "packed" : "kept";
            } else if (reader == "settings") {
                Settings::shared().useFile(path);
                *outcome = Settings::shared().value("aiProvider").toString();
            } else {
                *outcome = SpeechCorpus::loadAudio(path) ? "read" : "skipped";
            }
            done->release();
        }).detach();
        QVERIFY2(done->tryAcquire(1, 5000), "the reader waits on the special file");
        const QString expected = reader == "chat log"         ? "0"
                                 : reader == "leftover track" ? "kept"
                                 : reader == "settings"       ? "claude"
                                                              : "skipped";
        QCOMPARE(*outcome, expected);
        AppLog::flush();
        QVERIFY2(!home.logLines().filter("[files] skipped " + path + ": not a regular file").isEmpty(),
                 qPrintable(home.logTail()));
        if (reader == "settings") {
            QVERIFY2(!home.logLines().filter("[settings] moved " + path + " aside").isEmpty(), qPrintable(home.logTail()));
            QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
            Settings::shared().setValue("onboarded", true);
            BackgroundWriter::shared().waitFor(path);
            QVERIFY(QFileInfo(path).isFile());
        }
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
