#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using TestSupport::TempHome;

namespace {

// What each write reported, in the order the reports came.
struct Reports
{
    QStringList seen;  // "<label> ok" or "<label> failed: <reason>"
    BackgroundWriter::Done note(const QString &label)
    {
        return [this, label](bool ok, const QString &error) {
            seen << (ok ? label + " ok" : label + " failed: " + error);
        };
    }
};

} // namespace

class BackgroundWriterTest : public QObject
{
    Q_OBJECT
private slots:
    // Writes to one file land in the order they were queued, whatever their
    // sizes; a reader meanwhile sees the bytes last queued; a failure is
    // reported to its own caller and leaves what was there.
    void orderAndFailures_data()
    {
        QTest::addColumn<QString>("where");  // the file, relative to a fresh folder
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("writable");
        QTest::newRow("a new file") << "meta.json" << QByteArray() << true;
        QTest::newRow("over an old file") << "meta.json" << QByteArray("old") << true;
        QTest::newRow("in a folder that is not there") << "gone/meta.json" << QByteArray() << false;
        QTest::newRow("under a plain file") << "file/meta.json" << QByteArray() << false;
    }
    void orderAndFailures()
    {
        QFETCH(QString, where);
        QFETCH(QByteArray, before);
        QFETCH(bool, writable);
        QTemporaryDir dir;
        QVERIFY(TestSupport::writeFile(dir.path() + "/file", "a file where a folder should be"));
        const QString path = dir.path() + '/' + where;
        if (!before.isEmpty())
            QVERIFY(TestSupport::writeFile(path, before));

        BackgroundWriter writer;
        QObject context;
        Reports reports;
        // A large write first: were the writes not ordered, the small ones
        // behind it would land before it ends.
        const QByteArray large(8 << 20, 'x');
        writer.write(path, large, &context, reports.note("large"));
        writer.write(path, "second", &context, reports.note("second"));
        writer.write(path, "third", &context, reports.note("third"));
        QCOMPARE(writer.pending(path), std::optional<QByteArray>("third"));
        writer.waitFor(path);
        QCOMPARE(writer.pending(path), std::nullopt);

        // The reports come on the context's thread, in order.
        QTRY_COMPARE(reports.seen.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString label = QStringList{"large", "second", "third"}.at(i);
            if (writable)
                QCOMPARE(reports.seen.at(i), label + " ok");
            else
                QVERIFY2(reports.seen.at(i).startsWith(label + " failed: ") && reports.seen.at(i).size() > label.size() + 9,
                         qPrintable(reports.seen.at(i)));
        }
        QCOMPARE(TestSupport::readAll(path), writable ? QByteArray("third") : before);
    }

    // whenWritten() waits its turn behind the writes queued before it, also
    // failed ones, without taking a place a reader would see; with nothing
    // queued it runs in the next turn of the loop.
    void whenWrittenFollowsTheQueue()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/transcript.json";
        BackgroundWriter writer;
        QSemaphore gate;
        writer.setDisk([&gate](const QString &file, const QByteArray &bytes, QString *error) {
            gate.acquire();
            if (bytes == "refused") {
                *error = "disk refused";
                return false;
            }
            return TextUtils::writeAtomically(file, bytes, error);
        });
        QObject context;
        Reports reports;
        QStringList seen;
        writer.write(path, "first", &context, reports.note("first"));
        writer.write(path, "refused", &context, reports.note("refused"));
        writer.whenWritten(path, &context, [&] { seen << "written: " + TestSupport::readAll(path); });
        QCOMPARE(writer.pending(path), std::optional<QByteArray>("refused"));
        QCoreApplication::processEvents();
        QVERIFY(seen.isEmpty());

        gate.release(2);
        QTRY_COMPARE(seen, QStringList{"written: first"});
        QCOMPARE(reports.seen, (QStringList{"first ok", "refused failed: disk refused"}));
        QCOMPARE(writer.pending(path), std::nullopt);

        bool idle = false;
        writer.whenWritten(dir.path() + "/other.json", &context, [&] { idle = true; });
        QVERIFY(!idle);
        QTRY_VERIFY(idle);
    }

    // An update makes its bytes in its turn, from what the writes before it
    // left, and writes them through the disk in use; what it will write is
    // not known before, so no reader is shown older bytes; its failure is
    // reported like a write's.
    void updatesReadTheFileInTheirTurn()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/promises.md";
        BackgroundWriter writer;
        QSemaphore gate;
        QStringList disk;
        writer.setDisk([&](const QString &file, const QByteArray &bytes, QString *error) {
            gate.acquire();
            disk << QString::fromUtf8(bytes);
            return TextUtils::writeAtomically(file, bytes, error);
        });
        const auto appending = [path](const QByteArray &tail) {
            return [path, tail](const BackgroundWriter::Disk &write, QString *error) {
                return write(path, TestSupport::readAll(path) + tail, error);
            };
        };
        QObject context;
        Reports reports;
        writer.write(path, "first", &context, reports.note("first"));
        writer.update(path, appending("+u"), &context, reports.note("update"));
        QCOMPARE(writer.pending(path), std::nullopt);
        writer.update(path, [](const BackgroundWriter::Disk &, QString *error) {
            *error = "not UTF-8";
            return false;
        }, &context, reports.note("refused"));
        writer.write(path, "last", &context, reports.note("last"));
        QCOMPARE(writer.pending(path), std::optional<QByteArray>("last"));
        gate.release(3);
        writer.waitFor(path);
        QCOMPARE(disk, (QStringList{"first", "first+u", "last"}));
        QTRY_COMPARE(reports.seen, (QStringList{"first ok", "update ok", "refused failed: not UTF-8", "last ok"}));
        QCOMPARE(TestSupport::readAll(path), QByteArray("last"));
    }

    // A removal takes its turn among the writes of its file, through the
    // deletion in use (held here); no reader is shown bytes queued before
    // it; one that finds no file has removed it; its failure is reported
    // like a write's.
    void removalsTakeTheirTurn()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/photo.png";
        BackgroundWriter writer;
        QSemaphore gate;
        QStringList removed;
        writer.setRemoval([&](const QString &file, QString *error) {
            gate.acquire();
            removed << QFileInfo(file).fileName();
            return TextUtils::removeFile(file, error);
        });
        QObject context;
        Reports reports;
        writer.write(path, "first", &context, reports.note("first"));
        writer.remove(path, &context, reports.note("removed"));
        QCOMPARE(writer.pending(path), std::nullopt);
        writer.remove(path, &context, reports.note("none left"));
        writer.write(path, "last", &context, reports.note("last"));
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(path); }));
        QCOMPARE(TestSupport::readAll(path), QByteArray("first"));
        gate.release(2);
        writer.waitFor(path);
        QCOMPARE(removed, (QStringList{"photo.png", "photo.png"}));
        QTRY_COMPARE(reports.seen, (QStringList{"first ok", "removed ok", "none left ok", "last ok"}));
        QCOMPARE(TestSupport::readAll(path), QByteArray("last"));

        // A folder in its place is no file to remove.
        writer.setRemoval({});
        QVERIFY(QDir().mkpath(dir.path() + "/folder/inside"));
        writer.remove(dir.path() + "/folder", &context, reports.note("folder"));
        QTRY_COMPARE(reports.seen.size(), 5);
        QVERIFY2(reports.seen.last().startsWith("folder failed: "), qPrintable(reports.seen.last()));
        QVERIFY(QFileInfo::exists(dir.path() + "/folder/inside"));
    }

    // A move to the Trash that takes long (a big folder, a slow disk; held
    // on a pipe here) holds no write of another file. The writes below the
    // moved path keep their order with it: those queued before it land
    // first and go with it, those queued after it wait for it (a reader
    // meanwhile sees their bytes), and waiting for the folder waits for the
    // move.
    void aMoveHoldsNoOtherWrite()
    {
        TempHome home;
        const QString folder = home.root() + "/captures/call";
        const QString other = home.root() + "/captures/other.json";
        QVERIFY(TestSupport::writeFile(folder + "/meta.json", "old"));
        BackgroundWriter writer;
        int gate[2];
        QCOMPARE(::pipe(gate), 0);
        const auto closeGate = qScopeGuard([&] {
            ::close(gate[1]);
            writer.waitForAll();
            ::close(gate[0]);
        });
        writer.setTrash([in = gate[0]](const QString &path, QString *error) {
            char c;
            [[maybe_unused]] const auto got = ::read(in, &c, 1);
            return TextUtils::moveToTrash(path, error);
        });
        QObject context;
        Reports reports;
        writer.write(folder + "/meta.json", "before", &context, reports.note("before"));
        writer.trash(folder, &context, reports.note("moved"));
        writer.write(folder + "/meta.json", "after", &context, reports.note("after"));
        writer.write(other, "other", &context, reports.note("other"));
        QTRY_COMPARE(reports.seen.size(), 2);
        QVERIFY2(reports.seen.contains("before ok") && reports.seen.contains("other ok"),
                 qPrintable(reports.seen.join(", ")));
        QCOMPARE(TestSupport::readAll(other), QByteArray("other"));
        QCOMPARE(writer.pending(folder + "/meta.json"), std::optional<QByteArray>("after"));
        QCOMPARE(TestSupport::readAll(folder + "/meta.json"), QByteArray("before"));

        bool waited = false;
        writer.whenWritten(folder + "/meta.json", &context, [&] { waited = true; });
        QCoreApplication::processEvents();
        QVERIFY(!waited);

        QCOMPARE(::write(gate[1], "x", 1), 1);
        QTRY_VERIFY(waited);
        QCOMPARE(reports.seen.size(), 4);
        QCOMPARE(reports.seen.at(2), QStringLiteral("moved ok"));
        // The folder went: the write queued after the move finds no folder.
        QVERIFY2(reports.seen.at(3).startsWith("after failed: "), qPrintable(reports.seen.at(3)));
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(TestSupport::readAll(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/call/meta.json"),
                 QByteArray("before"));
    }

    // A report whose context is gone is dropped, not delivered to it.
    void reportOutlivingItsContext()
    {
        QTemporaryDir dir;
        BackgroundWriter writer;
        bool called = false;
        {
            QObject context;
            writer.write(dir.path() + "/a.json", "a", &context, [&](bool, const QString &) { called = true; });
            writer.waitForAll();
        }
        QCoreApplication::processEvents();
        QVERIFY(!called);
        QCOMPARE(TestSupport::readAll(dir.path() + "/a.json"), QByteArray("a"));
    }

    // Once a wait for a file returns, its reports are already posted to their
    // context: a context that waits for its writes in its destructor is never
    // reached by the writer once gone.
    void reportsArePostedBeforeTheWaitEnds()
    {
        BackgroundWriter writer;
        writer.setDisk([](const QString &, const QByteArray &, QString *) { return true; });
        for (int round = 0; round < 10000; ++round) {
            QObject context;
            bool called = false;
            writer.write("/nowhere/a.json", "a", &context, [&](bool, const QString &) { called = true; });
            writer.waitFor("/nowhere/a.json");
            QCoreApplication::sendPostedEvents(&context);
            QVERIFY2(called, qPrintable(QString("round %1").arg(round)));
        }
    }

    // Saves of a capture that need no waiting: the library and readers of
    // meta.json see the new record at once; the file follows; a save that
    // cannot be written is logged and the record goes back to the file's.
    void libraryBackgroundSaves()
    {
        TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        CaptureRecord record =
            lib.createCapture(CaptureKind::thought, "Draft", {"mic"}, QDateTime(QDate(2025, 3, 4), QTime(9, 0)));
        QCOMPARE(ContextLibrary::readMeta(record.folder)->title, QString("Draft"));
        record.meta.endedAt = record.meta.startedAt.addSecs(30);
        record.meta.memorizedAt = record.meta.endedAt;
        lib.saveInBackground(record);
        QCOMPARE(lib.record(record.id()), std::optional<CaptureRecord>(record));
        QCOMPARE(ContextLibrary::readMeta(record.folder), std::optional<CaptureMeta>(record.meta));
        BackgroundWriter::shared().waitFor(record.folder + "/meta.json");
        QCOMPARE(CaptureMeta::decode(TestSupport::readAll(record.folder + "/meta.json")),
                 std::optional<CaptureMeta>(record.meta));

        // A synchronous save after queued ones lands last.
        CaptureRecord later = record;
        later.meta.title = "Queued";
        lib.saveInBackground(later);
        later.meta.title = "Saved now";
        QVERIFY(lib.save(later));
        BackgroundWriter::shared().waitForAll();
        QCOMPARE(CaptureMeta::decode(TestSupport::readAll(record.folder + "/meta.json"))->title, QString("Saved now"));

        // meta.json replaced by a folder: the write fails, is logged, and
        // the loaded record goes back to what it was.
        QVERIFY(QFile::remove(record.folder + "/meta.json"));
        QVERIFY(QDir().mkpath(record.folder + "/meta.json/inside"));
        CaptureRecord failing = later;
        failing.meta.title = "Never written";
        lib.saveInBackground(failing);
        QCOMPARE(lib.record(record.id())->meta.title, QString("Never written"));
        QTRY_VERIFY(home.logLines().filter("ERROR [library] Cannot save " + record.folder + ": ").size() == 1);
        QTRY_COMPARE(lib.record(record.id())->meta.title, QString("Saved now"));

        // Saved twice before the failures came back: the record goes back to
        // what the file holds, not to the first try.
        CaptureRecord first = later;
        first.meta.title = "First try";
        lib.saveInBackground(first);
        CaptureRecord newer = later;
        newer.meta.title = "Newer";
        lib.saveInBackground(newer);
        QTRY_VERIFY(home.logLines().filter("ERROR [library] Cannot save " + record.folder + ": ").size() == 3);
        QTRY_COMPARE(lib.record(record.id())->meta.title, QString("Saved now"));
    }
};

QTEST_GUILESS_MAIN(BackgroundWriterTest)
#include "test_background_writer.moc"
