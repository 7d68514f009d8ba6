#include "library/background_writer.h"
#include "library/memory_clock.h"
#include "library/text_utils.h"
#include "memory/edited_bytes.h"
#include "memory/memory_store.h"
#include "file_size_limit.h"
#include "fixed_time.h"
#include "held_disk.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::at;
using TestSupport::fixture;
using TestSupport::readAll;
using TestSupport::writeFile;

namespace {
// Lines of a with their index where they differ from b (same line count).
QList<int> changedLines(const QByteArray &a, const QByteArray &b)
{
    const auto la = a.split('\n');
    const auto lb = b.split('\n');
    if (la.size() != lb.size())
        return {-1};
    QList<int> changed;
    for (int i = 0; i < la.size(); ++i) {
        if (la.at(i) != lb.at(i))
            changed << i;
    }
    return changed;
}

} // namespace

// Europe/Berlin, clock pinned to Wednesday 2025-03-05 10:30.
class PromisesTest : public QObject, TestSupport::MemoryFixture
{
    Q_OBJECT

    // The file once the edits made so far are written.
    QByteArray promisesBytes() const
    {
        BackgroundWriter::shared().waitFor(store->promisesPath());
        return readAll(store->promisesPath());
    }
    // And the store has heard how each ended.
    void settle() const
    {
        BackgroundWriter::shared().waitFor(store->promisesPath());
        QCoreApplication::processEvents();
    }
    void usePromises(const QByteArray &bytes)
    {
        QVERIFY(writeFile(store->promisesPath(), bytes));
        store->reload(true);
    }

private slots:
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Berlin"); }
    void init() { startMemory(at(2025, 3, 5, 10, 30)); }
    void cleanup() { stopMemory(); }

    void parseLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isPromise");
        QTest::addColumn<QString>("id");  // "fallback" for a p-line- identifier
        QTest::addColumn<bool>("done");
        QTest::addColumn<QStringList>("fields");  // text, owner, recipient, slug, due, source, date, snoozed

        QTest::newRow("everything, indented, capital X")
            << "  - [X] Send the deck · Me → [[people/ana-lima|Ana]] · due next week · snoozed 2025-03-09"
               " · [[captures/c1/transcript|Sync]] · 2025-03-03 ^p-a1b2c3"
            << true << "p-a1b2c3" << true
            << QStringList{"Send the deck", "Me", "[[people/ana-lima|Ana]]", "ana-lima", "next week",
                           "captures/c1/transcript", "2025-03-03", "2025-03-09"};
        QTest::newRow("no box blank") << "- [ ]x" << false << "" << false << QStringList{};
        QTest::newRow("other bullet") << "* [ ] x" << false << "" << false << QStringList{};
        QTest::newRow("no blank after dash") << "-[ ] x" << false << "" << false << QStringList{};
        QTest::newRow("box only") << "- [ ] " << false << "" << false << QStringList{};
        QTest::newRow("no identifier") << "- [ ] Call Bob" << true << "fallback" << false
                                       << QStringList{"Call Bob", "", "", "", "", "", "", ""};
        QTest::newRow("text after identifier") << "- [ ] a · 2025-03-01 ^p-1 later" << true << "fallback" << false
                                               << QStringList{"a", "", "", "", "", "", "", ""};
        QTest::newRow("tab before identifier") << "- [ ] a\t^p-9" << true << "p-9" << false
                                               << QStringList{"a", "", "", "", "", "", "", ""};
        QTest::newRow("arrow beats due") << "- [ ] a · due Bob → Me ^p-2" << true << "p-2" << false
                                         << QStringList{"a", "due Bob", "Me", "", "", "", "", ""};
        QTest::newRow("later due wins, non-person link") << "- [ ] a · Me → [[projects/x|X]] · due mon · due fri ^p-3"
                                                         << true << "p-3" << false
                                                         << QStringList{"a", "Me", "[[projects/x|X]]", "", "fri", "", "", ""};
        QTest::newRow("text kept untrimmed") << "- [ ]  spaced  · 2025-3-01 ^p-4" << true << "p-4" << false
                                             << QStringList{" spaced ", "", "", "", "", "", "", ""};
    }
    void parseLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, isPromise);
        QFETCH(QString, id);
        QFETCH(bool, done);
        QFETCH(QStringList, fields);
        const auto p = MemoryStore::parsePromise(line);
        QCOMPARE(p.has_value(), isPromise);
        if (!p)
            return;
        if (id == "fallback")
            QVERIFY2(p->id.startsWith("p-line-"), qPrintable(p->id));
        else
            QCOMPARE(p->id, id);
        QCOMPARE(p->done, done);
        const QStringList got{p->text, p->owner, p->recipient, p->recipientSlug.value_or(""), p->due,
                              p->source ? p->source->target : "", p->date, p->snoozedUntil};
        QCOMPARE(got, fields);
    }

    void mixedFileLoadsOnlyPromises()
    {
        usePromises(readAll(fixture("memory/promises-mixed.md")));
        QStringList ids;
        for (const auto &p : store->promises())
            ids << (p.id.startsWith("p-line-") ? "fallback" : p.id);
        QCOMPARE(ids, QStringList({"p-a1b2c3", "p-d4e5f6", "p-0a0b0c", "fallback", "p-777777"}));
    }

    void tickAndSnoozeChangeOnlyTheirLine()
    {
        const QByteArray original = readAll(fixture("memory/promises-mixed.md"));
        usePromises(original);

        store->setPromise("p-a1b2c3", true);
        QCOMPARE(changedLines(promisesBytes(), original), QList<int>{5});
        QVERIFY(promisesBytes().contains("\n- [x] Send the deck ·"));
        QVERIFY(store->promises().first().done);  // reloaded at once
        store->setPromise("p-a1b2c3", true);      // ticking twice changes nothing more
        store->setPromise("p-a1b2c3", false);
        QCOMPARE(promisesBytes(), original);

        store->setPromise("p-0a0b0c", false);  // capital X unticks too
        QVERIFY(promisesBytes().contains("\n  - [ ] Indented hand-written one ^p-0a0b0c\n"));
        store->setPromise("p-0a0b0c", true);
        QVERIFY(promisesBytes().contains("\n  - [x] Indented"));

        // A fallback identifier is on no line: nothing changes.
        const QByteArray before = promisesBytes();
        store->setPromise(store->promises().at(3).id, true);
        store->snooze(store->promises().at(3).id, 2);
        QCOMPARE(promisesBytes(), before);

        store->snooze("p-777777", 2);
        store->snooze("p-777777", 5);
        QCOMPARE(changedLines(promisesBytes(), before), QList<int>{10});
        QVERIFY(promisesBytes().contains(
            "- [ ] Review contract · [[people/bob|Bob]] → Me · due 2025-03-10 · 2025-03-01 · snoozed 2025-03-10 ^p-777777\n"));
        QCOMPARE(store->promises().at(4).snoozedUntil, "2025-03-10");
    }

    // Edited lines kept beside the bytes as read: put together, and
    // compared with a file, as if the bytes had been edited in place.
    void editedBytesMatchTheirWhole_data()
    {
        using Lines = QList<std::pair<QByteArray, QByteArray>>;  // a line as read → as now, in edit order
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<Lines>("edits");
        QTest::addColumn<QByteArray>("whole");
        const QByteArray file = "# P\n- [ ] a ^p-1\n- [ ] b ^p-2\n- [ ] c ^p-3";
        QTest::newRow("none") << file << Lines{} << file;
        QTest::newRow("longer, in the middle") << file << Lines{{"- [ ] b ^p-2", "- [ ] b · snoozed 2025-03-07 ^p-2"}}
                                               << QByteArray("# P\n- [ ] a ^p-1\n- [ ] b · snoozed 2025-03-07 ^p-2\n- [ ] c ^p-3");
        QTest::newRow("shorter, first and last") << file << Lines{{"- [ ] c ^p-3", "c"}, {"# P", ""}}
                                                 << QByteArray("\n- [ ] a ^p-1\n- [ ] b ^p-2\nc");
        QTest::newRow("one line twice") << file << Lines{{"- [ ] a ^p-1", "- [x] a ^p-1"}, {"- [ ] a ^p-1", "- [ ] a ^p-1"}}
                                        << file;
    }
    void editedBytesMatchTheirWhole()
    {
        using Lines = QList<std::pair<QByteArray, QByteArray>>;
        QFETCH(QByteArray, read);
        QFETCH(Lines, edits);
        QFETCH(QByteArray, whole);
        EditedBytes bytes(read);
        for (const auto &[was, now] : edits) {
            const qsizetype start = read.indexOf(was);
            bytes.replaceLine(start, start + was.size(), now);
            QCOMPARE(bytes.line(start, start + was.size()), now);
        }
        // The bytes as read stay, uncopied.
        QCOMPARE(static_cast<const void *>(bytes.read().constData()), static_cast<const void *>(read.constData()));
        QCOMPARE(bytes.whole(), whole);
        QVERIFY(bytes.sameAs(whole));
        QVERIFY(!bytes.sameAs(whole + "x"));
        QVERIFY(!bytes.sameAs(whole.chopped(1)));
        QVERIFY(!bytes.sameAs(QByteArray(whole).replace('-', '+')));
    }

    // Hand-edited files: CRLF line ends and blanks after the id are read and
    // written; the file keeps its own line ends.
    void handEditedLinesAreWritten_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("after");
        const QByteArray crlf = "# Promises\r\n\r\n- [ ] a ^p-abc123\r\n- [ ] b ^p-def456\r\n";
        QTest::newRow("CRLF tick") << crlf << "tick"
                                   << QByteArray("# Promises\r\n\r\n- [x] a ^p-abc123\r\n- [ ] b ^p-def456\r\n");
        QTest::newRow("CRLF snooze") << crlf << "snooze"
                                     << QByteArray("# Promises\r\n\r\n- [ ] a · snoozed 2025-03-07 ^p-abc123\r\n"
                                                   "- [ ] b ^p-def456\r\n");
        QTest::newRow("trailing blanks") << QByteArray("- [ ] a ^p-abc123  \n") << "tick"
                                         << QByteArray("- [x] a ^p-abc123\n");
        QTest::newRow("trailing blank and CR") << QByteArray("- [ ] a ^p-abc123 \r\n") << "tick"
                                               << QByteArray("- [x] a ^p-abc123\r\n");
        QTest::newRow("CR alone") << QByteArray("# Promises\r\r- [ ] a ^p-abc123\r- [ ] b ^p-def456\r") << "tick"
                                  << QByteArray("# Promises\r\r- [x] a ^p-abc123\r- [ ] b ^p-def456\r");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF- [ ] a ^p-abc123\n") << "tick"
                                         << QByteArray("\xEF\xBB\xBF- [x] a ^p-abc123\n");
    }
    void handEditedLinesAreWritten()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, operation);
        QFETCH(QByteArray, after);
        usePromises(before);
        QCOMPARE(store->promises().first().id, "p-abc123");
        if (operation == "tick")
            store->setPromise("p-abc123", true);
        else
            store->snooze("p-abc123", 2);
        QCOMPARE(promisesBytes(), after);
    }

    // The file on disk is the truth: what a text editor changed since the
    // last read is taken in by the poll and survives the next tick, also
    // when the change left the file's inode, size and modification time as
    // they were, and when the store had proven the file unchanged before.
    void editsBehindOurBackSurviveATick()
    {
        usePromises("# Promises\n\n- [ ] Alpha ^p-aaaaaa\n- [ ] Bravo ^p-bbbbbb\n- [ ] Charlie ^p-cccccc\n");
        const QString path = store->promisesPath();
        const QByteArray native = QFile::encodeName(path);
        // An edit within the same tick of the file system's clock as the
        // last write: same inode and size, the modification time put back.
        struct stat changed;
        const auto editInPlace = [&](const QByteArray &from, const QByteArray &to) {
            settle();  // after our own write
            struct stat before;
            QCOMPARE(::stat(native.constData(), &before), 0);
            QVERIFY(writeFile(path, promisesBytes().replace(from, to)));
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
            QCOMPARE(::stat(native.constData(), &changed), 0);
            QCOMPARE(changed.st_ino, before.st_ino);
            QCOMPARE(changed.st_size, before.st_size);
            QCOMPARE(changed.st_mtim.tv_sec, before.st_mtim.tv_sec);
            QCOMPARE(changed.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        };
        QSignalSpy spy(store, &MemoryStore::promisesChanged);
        QVERIFY(store->setPromise("p-aaaaaa", true));
        editInPlace("Bravo", "Brava");
        // Once that tick has passed, the poll reads the file again.
        const qint64 settled = qint64(changed.st_ctim.tv_sec) * 1000 + changed.st_ctim.tv_nsec / 1000000 + 2100;
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() > settled, 10000);
        const QFuture<void> polled = store->poll();
        QTRY_VERIFY_WITH_TIMEOUT(polled.isFinished(), 20000);
        QCOMPARE(store->promises().at(1).text, "Brava");
        QCOMPARE(spy.count(), 2);

        // That read proves the file unchanged while it looks the same; an
        // edit that keeps the look is still not overwritten. The tick shows
        // at once; the edit made there shows once the file was written.
        editInPlace("Alpha", "Alpho");
        QVERIFY(store->setPromise("p-cccccc", true));
        QVERIFY(store->promises().at(2).done);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(promisesBytes(), "# Promises\n\n- [x] Alpho ^p-aaaaaa\n- [ ] Brava ^p-bbbbbb\n- [x] Charlie ^p-cccccc\n");
        QTRY_COMPARE(store->promises().at(0).text, "Alpho");
        QVERIFY(store->promises().at(2).done);
        QCOMPARE(spy.count(), 4);
        QVERIFY(store->setPromise("p-cccccc", true));  // already done: no change, no signal
        settle();
        QCOMPARE(spy.count(), 4);

        // Saved by an editor as a new file, right after our own write.
        QVERIFY(writeFile(path + ".new", promisesBytes().replace("Alpho", "Alphabet")));
        QCOMPARE(::rename(QFile::encodeName(path + ".new").constData(), native.constData()), 0);
        QVERIFY(store->setPromise("p-aaaaaa", false));
        QCOMPARE(promisesBytes(),
                 "# Promises\n\n- [ ] Alphabet ^p-aaaaaa\n- [ ] Brava ^p-bbbbbb\n- [x] Charlie ^p-cccccc\n");
        QTRY_COMPARE(store->promises().at(0).text, "Alphabet");
        QVERIFY(!store->promises().at(0).done);
        QCOMPARE(spy.count(), 6);
    }

    // A tick is in the list at once and on the disk later: the call does
    // not wait for the disk. Edits in a row land in their order, each on
    // the file as the one before left it, and a poll that reads the file
    // between two of them does not take the older file in.
    void ticksDoNotWaitForTheDisk()
    {
        usePromises("# Promises\n\n- [ ] Alpha ^p-aaaaaa\n- [ ] Bravo ^p-bbbbbb\n");
        const QString path = store->promisesPath();
        const QByteArray original = readAll(path);
        QSignalSpy changed(store, &MemoryStore::promisesChanged);
        {
            TestSupport::HeldDisk disk;
            QVERIFY(store->setPromise("p-aaaaaa", true));
            QVERIFY(store->promises().at(0).done);
            QCOMPARE(changed.count(), 1);
            QVERIFY(store->setPromise("p-aaaaaa", false));
            store->snooze("p-bbbbbb", 2);
            QVERIFY(!store->promises().at(0).done);
            QCOMPARE(store->promises().at(1).snoozedUntil, "2025-03-07");
            QCOMPARE(changed.count(), 3);
            QCOMPARE(readAll(path), original);

            QVERIFY(disk.letOneThrough());  // the tick lands, the untick and the snooze wait
            QTRY_COMPARE(readAll(path), QByteArray("# Promises\n\n- [x] Alpha ^p-aaaaaa\n- [ ] Bravo ^p-bbbbbb\n"));
            const QFuture<void> polled = store->poll();
            QTRY_VERIFY(polled.isFinished());
            QVERIFY(!store->promises().at(0).done);
            QCOMPARE(store->promises().at(1).snoozedUntil, "2025-03-07");
        }
        settle();
        QCOMPARE(readAll(path), "# Promises\n\n- [ ] Alpha ^p-aaaaaa\n- [ ] Bravo \u00B7 snoozed 2025-03-07 ^p-bbbbbb\n");
        QVERIFY(!store->promises().at(0).done);
        QCOMPARE(store->promises().at(1).snoozedUntil, "2025-03-07");
        QCOMPARE(changed.count(), 3);
    }

    // Views hand the list to their workers: a tick or a snooze made while
    // they hold it leaves their copy as it was and copies only the part of
    // the list around the promise, not the thousands of others.
    void editsWhileTheListIsHeldCopyLittle()
    {
        QByteArray text = "# Promises\n\n";
        for (int i = 0; i < 2000; ++i)
            text += QStringLiteral("- [ ] Promise %1 ^p-%2\n").arg(i).arg(i, 6, 16, QLatin1Char('0')).toUtf8();
        usePromises(text);
        QCOMPARE(store->promises().size(), 2000);
        const PromiseList held = store->promises();
        for (const auto &[edit, at] : {std::pair{"tick", 10}, {"snooze", 1500}, {"untick", 10}}) {
            const QString id = store->promises().at(at).id;
            const PromiseList before = store->promises();
            if (QByteArray(edit) == "snooze")
                store->snooze(id, 2);
            else
                QVERIFY(store->setPromise(id, QByteArray(edit) == "tick"));
            const PromiseList &now = store->promises();
            QVERIFY2(now.at(at) != before.at(at), edit);
            QVERIFY(!held.at(10).done && held.at(1500).snoozedUntil.isEmpty());
            // A promise far from the edited one is the very same item, still
            // shared, and so is one that no edit came near.
            const qsizetype far = at < 1000 ? 1999 : 0;
            QCOMPARE(&now.at(far), &before.at(far));
            QCOMPARE(&now.at(1000), &held.at(1000));
        }
        settle();
        QVERIFY(!store->promises().at(10).done);
        QCOMPARE(store->promises().at(1500).snoozedUntil, "2025-03-07");
    }

    // Whatever follows the list (every view of the promises) hears of a
    // tick, an untick or a snooze only once its write is on its way: a view
    // slow to follow, or the app killed meanwhile, never keeps it from the
    // disk.
    void editsAreOnTheirWayBeforeTheListChanges()
    {
        usePromises("# Promises\n\n- [ ] Alpha ^p-aaaaaa\n- [ ] Bravo ^p-bbbbbb\n");
        const QString path = store->promisesPath();
        QByteArray seen;
        connect(store, &MemoryStore::promisesChanged, this, [&] {
            BackgroundWriter::shared().waitFor(path);
            seen = readAll(path);
        });
        const struct
        {
            std::function<void()> edit;
            QByteArray line;
        } edits[] = {
            {[this] { store->setPromise("p-aaaaaa", true); }, "- [x] Alpha ^p-aaaaaa"},
            {[this] { store->setPromise("p-aaaaaa", false); }, "- [ ] Alpha ^p-aaaaaa"},
            {[this] { store->snooze("p-bbbbbb", 2); }, "- [ ] Bravo \u00B7 snoozed 2025-03-07 ^p-bbbbbb"},
        };
        for (const auto &edit : edits) {
            seen.clear();
            edit.edit();
            QVERIFY2(seen.contains(edit.line), seen.constData());
        }
        disconnect(store, &MemoryStore::promisesChanged, this, nullptr);
    }

    // A file changed by another program after one of our writes and before
    // the next: the next edit is made on what it holds, and the list reads
    // it back.
    void changeBetweenTwoWritesIsKept()
    {
        usePromises("# Promises\n\n- [ ] Alpha ^p-aaaaaa\n- [ ] Bravo ^p-bbbbbb\n");
        const QString path = store->promisesPath();
        {
            TestSupport::HeldDisk disk([path](int write) {
                if (write == 0)  // an editor saves a new file right after
                    TextUtils::writeAtomically(path, readAll(path).replace("Bravo", "Brava"));
            });
            QVERIFY(store->setPromise("p-aaaaaa", true));
            store->snooze("p-bbbbbb", 2);
            QCOMPARE(store->promises().at(1).text, "Bravo");
        }
        QCOMPARE(readAll(path), "# Promises\n\n- [x] Alpha ^p-aaaaaa\n- [ ] Brava \u00B7 snoozed 2025-03-07 ^p-bbbbbb\n");
        QTRY_COMPARE(store->promises().at(1).text, "Brava");
        QVERIFY(store->promises().at(0).done);
        QCOMPARE(store->promises().at(1).snoozedUntil, "2025-03-07");
    }

    // A tick that cannot be written is logged; the file keeps what it held
    // and the list goes back to it.
    void failedTickIsReported()
    {
        // Larger than the file size limit below, which stands in for a full
        // disk (root ignores a read-only folder).
        const QByteArray original = "# Promises\n\n" + QByteArray(20 * 1024, 'x') + "\n- [ ] Alpha ^p-aaaaaa\n";
        usePromises(original);
        QSignalSpy changed(store, &MemoryStore::promisesChanged);
        QSignalSpy told(store, &MemoryStore::promiseNotSaved);
        TestSupport::FileSizeLimit full(16 * 1024);
        QVERIFY(store->setPromise("p-aaaaaa", true));  // taken by the list
        QVERIFY(store->promises().first().done);
        BackgroundWriter::shared().waitFor(store->promisesPath());
        full.lift();
        QCOMPARE(readAll(store->promisesPath()), original);
        QTRY_VERIFY(!store->promises().first().done);
        QCOMPARE(changed.count(), 2);
        // The user is told why the row went back.
        QCOMPARE(told.count(), 1);
        QVERIFY2(told.first().first().toString().startsWith("Couldn't save the change to promises.md"),
                 qPrintable(told.first().first().toString()));
        QVERIFY2(home->logLines().filter(" ERROR [memory] could not write " + store->promisesPath()).size() == 1,
                 qPrintable(home->logTail()));
        QVERIFY(store->setPromise("p-aaaaaa", true));
        QVERIFY(store->promises().first().done);
        QVERIFY(promisesBytes().endsWith("\n- [x] Alpha ^p-aaaaaa\n"));
        settle();
        QVERIFY(store->promises().first().done);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(told.count(), 1);
    }

    void unreadableFileIsNeverRewritten_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("tick") << "tick";
        QTest::newRow("snooze") << "snooze";
        QTest::newRow("insert idea") << "idea";
    }
    void unreadableFileIsNeverRewritten()
    {
        QFETCH(QString, operation);
        const QByteArray broken("# Promises\n\n- [ ] caf\xe9 \xff ^p-1\n");
        const QString path = operation == "idea" ? store->ideasPath() : store->promisesPath();
        QVERIFY(writeFile(path, broken));
        if (operation == "tick")
            store->setPromise("p-1", true);
        else if (operation == "snooze")
            store->snooze("p-1", 1);
        else
            QVERIFY(!store->addIdeas({{"A hook", "", std::nullopt}}));
        settle();
        QCOMPARE(readAll(path), broken);
        const QStringList log = home->logLines();
        QVERIFY(!log.isEmpty());
        QVERIFY2(log.last().contains(" ERROR [memory] cannot read ") && log.last().contains("as UTF-8"),
                 qPrintable(log.last()));
    }

    void urgencyAndLabels_data()
    {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("urgency");
        QTest::addColumn<QString>("dueText");
        QTest::addColumn<QString>("ageText");
        using U = PromiseItem::Urgency;
        QTest::newRow("2 days late") << "2025-03-03" << "" << int(U::overdue) << "2 days late" << "";
        QTest::newRow("1 day late") << "2025-03-04" << "2025-03-04" << int(U::overdue) << "1 day late" << "yesterday";
        QTest::newRow("today") << "today" << "2025-03-05" << int(U::today) << "Due today" << "today";
        QTest::newRow("tomorrow") << "2025-03-06" << "" << int(U::soon) << "Due tomorrow" << "";
        QTest::newRow("three days") << "2025-03-08" << "" << int(U::soon) << "Due Sat" << "";
        QTest::newRow("four days") << "2025-03-09" << "" << int(U::open) << "Due Sun" << "";
        QTest::newRow("six days") << "2025-03-11" << "" << int(U::open) << "Due Tue" << "";
        QTest::newRow("a week") << "2025-03-12" << "" << int(U::open) << "Due Mar 12" << "";
        QTest::newRow("phrase from made-on day") << "friday" << "2025-02-26" << int(U::overdue) << "5 days late"
                                                 << "7 days ago";
        QTest::newRow("no due, two days old") << "" << "2025-03-03" << int(U::open) << "" << "2 days ago";
        QTest::newRow("no due, three days old") << "" << "2025-03-02" << int(U::waiting) << "" << "3 days ago";
        QTest::newRow("unresolved phrase ranks by age") << "someday" << "2025-03-01" << int(U::waiting)
                                                        << "Due someday" << "4 days ago";
        QTest::newRow("made in the future") << "" << "2025-03-09" << int(U::open) << "" << "today";
        QTest::newRow("nothing") << "" << "" << int(U::open) << "" << "";
    }
    void urgencyAndLabels()
    {
        QFETCH(QString, due);
        QFETCH(QString, date);
        QFETCH(int, urgency);
        QFETCH(QString, dueText);
        QFETCH(QString, ageText);
        PromiseItem p;
        p.due = due;
        p.date = date;
        QCOMPARE(int(p.urgency(MemoryClock::now())), urgency);
        QCOMPARE(p.dueText(), dueText);
        QCOMPARE(p.ageText(), ageText);
        QCOMPARE(PromiseItem::urgencyFromRaw(urgency), std::optional(PromiseItem::Urgency(urgency)));
        QCOMPARE(PromiseItem::urgencyFromRaw(5), std::nullopt);
    }

    void sidesOfAPromise()
    {
        const auto mine = *MemoryStore::parsePromise("- [ ] a · [[people/me|Me]] → [[people/ana|Ana L]] [[people/bo|Bo]] ^p-1");
        QVERIFY(mine.isMine());
        QCOMPARE(mine.otherName(), "Ana L Bo");
        QCOMPARE(mine.otherSlug(), std::optional<QString>("ana"));
        QCOMPARE(mine.involvesSlugs(), QStringList({"me", "ana", "bo"}));
        const auto theirs = *MemoryStore::parsePromise("- [ ] a · [[people/bo|Bo]] → Me ^p-2");
        QVERIFY(!theirs.isMine());
        QCOMPARE(theirs.otherName(), "Bo");
        QCOMPARE(theirs.otherSlug(), std::optional<QString>("bo"));
        QVERIFY(MemoryStore::parsePromise("- [ ] no arrow")->isMine());
    }

    void duePromisesAreFilteredAndSorted()
    {
        usePromises("# Promises\n\n"
                    "- [ ] later overdue · Me → Bo · due 2025-03-04 ^p-late\n"
                    "- [ ] today · Me → Bo · due today · 2025-03-05 ^p-today\n"
                    "- [ ] earlier overdue · Me → Bo · due 2025-03-01 ^p-early\n"
                    "- [ ] same moment as early · → Bo · due 2025-03-01 ^p-early2\n"
                    "- [ ] theirs · [[people/bo|Bo]] → Me · due 2025-03-01 ^p-theirs\n"
                    "- [x] done · Me → Bo · due 2025-03-01 ^p-done\n"
                    "- [ ] snoozed · Me → Bo · due 2025-03-01 · snoozed 2025-03-06 ^p-snoozed\n"
                    "- [ ] snoozed until today · Me → Bo · due 2025-03-02 · snoozed 2025-03-05 ^p-snoozedtoday\n"
                    "- [ ] soon · Me → Bo · due 2025-03-07 ^p-soon\n"
                    "- [ ] waiting · Me → Bo · 2025-02-20 ^p-waiting\n"
                    "- [ ] open · Me → Bo · due 2025-03-20 ^p-open\n");
        const auto ids = [](const QList<PromiseItem> &list) {
            QStringList out;
            for (const auto &p : list)
                out << p.id;
            return out;
        };
        // The count is had before any list is made, and follows the day.
        QCOMPARE(store->dueCount(false), 5);
        QCOMPARE(store->dueCount(true), 7);
        QCOMPARE(ids(store->duePromises(false)),
                 QStringList({"p-early", "p-early2", "p-snoozedtoday", "p-late", "p-today"}));
        QCOMPARE(ids(store->duePromises(true)), QStringList({"p-early", "p-early2", "p-snoozedtoday", "p-late",
                                                             "p-today", "p-soon", "p-waiting"}));
        MemoryClock::setFixed(at(2025, 3, 6, 8));
        QCOMPARE(store->dueCount(false), int(store->duePromises(false).size()));
        QVERIFY(ids(store->duePromises(false)).contains("p-snoozed"));
        QVERIFY(store->setPromise("p-early", true));
        QCOMPARE(store->dueCount(false), int(store->duePromises(false).size()));
    }

    void promisesInvolvingAPerson()
    {
        usePromises("- [ ] a · [[people/ana|Ana]] → [[people/bo|Bo]] ^p-1\n"
                    "- [x] b · Me → [[people/ana|Ana]] ^p-2\n"
                    "- [ ] c · Me → Ana ^p-3\n");
        QStringList ids;
        for (const auto &p : store->promises("ana"))
            ids << p.id;
        QCOMPARE(ids, QStringList({"p-1", "p-2"}));
    }
};

QTEST_GUILESS_MAIN(PromisesTest)
#include "test_promises.moc"
