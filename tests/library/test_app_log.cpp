/*
 * Checks the application log through files in a temporary home: the form of the entries, a log
 * folder that cannot be made, and writes from several threads at once. Each test sets up its home
 * before the first write, then reads the files back.
 */
#include "library/app_log.h"
#include "testsupport.h"

#include <QtTest>

class AppLogTest : public QObject
{
    Q_OBJECT
private slots:
    void records()
    {
        TestSupport::TempHome home;
        QVERIFY(!QFile::exists(home.logPath()));
        AppLog::write("INFO", "library", "first");
        AppLog::write("ERROR", "", "");
        AppLog::write("INFO", "memory", "two\nlines");
        const QStringList lines = home.logLines();
        // Three writes give four lines: the line break in the last message is kept, and its second
        // line has no stamp.
        QCOMPARE(lines.size(), 4);
        static const QRegularExpression stamp("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} ");
        QVERIFY(stamp.match(lines[0]).hasMatch());
        // The stamp takes 24 characters: 10 for the date, 12 for the time and a space after each.
        QCOMPARE(lines[0].mid(24), QString("INFO [library] first"));
        QCOMPARE(lines[1].mid(24), QString("ERROR [] "));
        QCOMPARE(lines[2].mid(24), QString("INFO [memory] two"));
        QCOMPARE(lines[3], QString("lines"));
    }

    void unwritableFolderDoesNotFail()
    {
        TestSupport::TempHome home;
        // A file where the log folder should be: appends fail silently.
        TestSupport::writeFile(home.path() + "/.local/state/Pelko", "not a folder");
        AppLog::write("INFO", "library", "lost");
        AppLog::flush();
        QCOMPARE(TestSupport::readAll(home.path() + "/.local/state/Pelko"), QByteArray("not a folder"));
    }

    void manyThreadsNeverInterleave()
    {
        TestSupport::TempHome home;
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            threads << QThread::create([t] {
                for (int i = 0; i < 200; ++i)
                    AppLog::write("INFO", "t" + QString::number(t), QString("message %1").arg(i));
            });
            threads.last()->start();
        }
        // A QThread must have finished before it is deleted, and the log is read only after the
        // last has.
        for (auto *t : threads) {
            t->wait();
            delete t;
        }
        const QStringList lines = home.logLines();
        QCOMPARE(lines.size(), 800);
        // Anchored at both ends, so a line mixing two messages fails; the order between threads is
        // not checked.
        static const QRegularExpression shape("^\\S+ \\S+ INFO \\[t\\d\\] message \\d+$");
        for (const auto &l : lines)
            QVERIFY2(shape.match(l).hasMatch(), qPrintable(l));
    }
};

QTEST_GUILESS_MAIN(AppLogTest)
#include "test_app_log.moc"
