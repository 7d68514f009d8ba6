#include "library/background_writer.h"
#include "library/context_library.h"
#include "held_disk.h"
#include "testsupport.h"
#include "ui/notes/note_draft.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace TestSupport;

// A draft's notes against the file on disk, on a clock the test moves.
class NoteDraftTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> home;
    CaptureRecord record;
    QDateTime now;
    QString notesPath() const { return record.folder + "/notes.md"; }
    void after(double seconds) { now = now.addMSecs(qint64(seconds * 1000)); }

private slots:
    void init()
    {
        home = std::make_unique<TempHome>();
        record = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Sync", {}, QDateTime::currentDateTime());
        now = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        NoteDraft::setClock([this] { return now; });
    }
    void cleanup()
    {
        NoteDraft::forgetAll();
        NoteDraft::setClock({});
        home.reset();
    }

    void savesExactlyAsTypedAndNoFileBefore()
    {
        NoteDraft *draft = NoteDraft::of(record);
        QCOMPARE(draft->text(), QString());
        QVERIFY(!QFile::exists(notesPath()));
        draft->setText(QString());  // the same text: nothing written, not saved
        QVERIFY(!QFile::exists(notesPath()));
        QVERIFY(!draft->saved());

        QSignalSpy saved(draft, &NoteDraft::savedChanged);
        const QString typed = QStringLiteral("# Plan\r\nship beta friday  \n– café ✓");
        draft->setText(typed);
        QVERIFY(!draft->saved());  // queued, not yet on disk
        QVERIFY(saved.wait());
        QCOMPARE(readAll(notesPath()), typed.toUtf8());  // no BOM, no newline, no conversion
        QVERIFY(draft->saved());
        draft->setText("x");
        draft->setText(QString());
        BackgroundWriter::shared().waitFor(notesPath());
        QCOMPARE(QFileInfo(notesPath()).size(), 0);  // type and delete: an empty file
        QCOMPARE(saved.count(), 1);
    }

    void oneDraftPerFolderWhateverTheRecord()
    {
        NoteDraft *draft = NoteDraft::of(record);
        draft->setText("first");
        CaptureRecord renamed = record;
        renamed.meta.title = "Renamed";
        QCOMPARE(NoteDraft::of(renamed), draft);
        QCOMPARE(NoteDraft::of(renamed)->record().meta.title, QStringLiteral("Sync"));
        QCOMPARE(NoteDraft::of(renamed)->text(), QStringLiteral("first"));
    }

    void aTrashedCapturesNotesNeverReachTheNextOneInItsFolder()
    {
        auto &library = ContextLibrary::shared();
        const QDateTime at(QDate(2026, 3, 5), QTime(10, 0, 5));
        const CaptureRecord first = library.createCapture(CaptureKind::meeting, "Sync", {}, at);
        NoteDraft *draft = NoteDraft::of(first);
        draft->setText("old notes");
        QTRY_VERIFY(draft->saved());
        library.deleteCapture(first);
        QVERIFY(!QFileInfo::exists(first.folder));

        const CaptureRecord next = library.createCapture(CaptureKind::meeting, "Meeting", {}, at.addSecs(40));
        QCOMPARE(next.folder, first.folder);
        QSignalSpy textChanged(draft, &NoteDraft::textChanged);
        NoteDraft *nextDraft = NoteDraft::of(next);
        QCOMPARE(nextDraft->text(), QString());
        QCOMPARE(textChanged.count(), 1);  // a view still holding the draft shows the new capture's notes
        QVERIFY(!nextDraft->saved());
        QVERIFY(!QFile::exists(next.folder + "/notes.md"));
        nextDraft->setText("n");
        QTRY_COMPARE(readAll(next.folder + "/notes.md"), QByteArray("n"));
        QCOMPARE(nextDraft->record().meta.title, QStringLiteral("Meeting"));
    }

    void refreshTakesOtherWritersAfterTwoSeconds()
    {
        QVERIFY(writeFile(notesPath(), "from the file"));
        NoteDraft *draft = NoteDraft::of(record);
        QCOMPARE(draft->text(), QStringLiteral("from the file"));
        QVERIFY(writeFile(notesPath(), "changed elsewhere"));
        draft->refresh();  // never typed in: always reads
        QCOMPARE(draft->text(), QStringLiteral("changed elsewhere"));
        QVERIFY(!draft->saved());  // a refresh writes nothing

        draft->setText("typed here");
        QTRY_VERIFY(draft->saved());
        QVERIFY(writeFile(notesPath(), "other editor"));
        after(2.0);
        draft->refresh();
        QCOMPARE(draft->text(), QStringLiteral("typed here"));
        after(0.1);
        draft->refresh();
        QCOMPARE(draft->text(), QStringLiteral("other editor"));
        QCOMPARE(readAll(notesPath()), QByteArray("other editor"));
    }

    void fileDeletedKeepsTheText()
    {
        NoteDraft *draft = NoteDraft::of(record);
        draft->setText("keep me");
        QTRY_VERIFY(draft->saved());
        QVERIFY(QFile::remove(notesPath()));
        after(5);
        draft->refresh();
        QCOMPARE(draft->text(), QStringLiteral("keep me"));
        QVERIFY(!QFile::exists(notesPath()));  // not written back by a refresh
        draft->setText("keep me!");
        QTRY_COMPARE(readAll(notesPath()), QByteArray("keep me!"));
    }

    void fileNotUtf8IsKeptAside()
    {
        const QByteArray bytes("caf\xe9 notes \xff", 11);
        QVERIFY(writeFile(notesPath(), bytes));
        NoteDraft *draft = NoteDraft::of(record);
        QCOMPARE(draft->text(), QString());
        // The views say why the notes look empty, and that nothing is lost.
        QVERIFY2(draft->notice().contains("not UTF-8") && draft->notice().contains("kept"), qPrintable(draft->notice()));
        draft->refresh();
        QCOMPARE(readAll(notesPath()), bytes);  // reading changes nothing
        QVERIFY(!draft->notice().isEmpty());

        QSignalSpy notice(draft, &NoteDraft::noticeChanged);
        draft->setText("new");
        draft->setText("newer");  // queued behind the move aside: never moved aside itself
        QTRY_VERIFY(draft->saved());
        QVERIFY(notice.size() >= 1);
        QVERIFY2(draft->notice().contains("notes.md.bad-20260305-100000"), qPrintable(draft->notice()));
        QCOMPARE(readAll(notesPath()), QByteArray("newer"));
        const QStringList aside = QDir(record.folder).entryList({"notes.md.bad-*"});
        QCOMPARE(aside, QStringList{"notes.md.bad-20260305-100000"});
        QCOMPARE(readAll(record.folder + "/" + aside.first()), bytes);
        QVERIFY(home->logLines().join('\n').contains("kept its bytes"));
    }

    // A keystroke returns before the disk has the text; until it has,
    // nothing says saved, and neither a refresh nor a reader of the notes
    // goes back to what the file held before.
    void aSaveWaitsForTheDiskNotTheTyping()
    {
        QVERIFY(writeFile(notesPath(), "before"));
        NoteDraft *draft = NoteDraft::of(record);
        BackgroundWriter::shared().waitForAll();  // the capture's own files
        {
            HeldDisk disk;
            draft->setText("typed");
            draft->setText("typed on");
            QCoreApplication::processEvents();
            QVERIFY(!draft->saved());
            QCOMPARE(readAll(notesPath()), QByteArray("before"));
            after(10);
            draft->refresh();
            QCOMPARE(draft->text(), QStringLiteral("typed on"));
            QCOMPARE(ContextLibrary::readNotes(record.folder), QStringLiteral("typed on"));
            QVERIFY(disk.letOneThrough());
            QTRY_COMPARE(readAll(notesPath()), QByteArray("typed"));
            after(10);
            draft->refresh();  // the second save is still on its way
            QCOMPARE(draft->text(), QStringLiteral("typed on"));
        }
        QTRY_VERIFY(draft->saved());
        QCOMPARE(readAll(notesPath()), QByteArray("typed on"));
    }

    void failedWriteIsNotSavedAndKeepsTheText()
    {
        NoteDraft *draft = NoteDraft::of(record);
        // The folder is gone and a file stands in its place: nothing can be written.
        QVERIFY(QDir(record.folder).removeRecursively());
        QVERIFY(writeFile(record.folder, "not a folder"));
        draft->setText("a");
        draft->setText("ab");
        QTRY_VERIFY(draft->saveFailed());
        QVERIFY(!draft->saved());
        QVERIFY(!QFileInfo(notesPath()).isFile());
        after(10);
        draft->refresh();  // never over text the disk does not hold
        QCOMPARE(draft->text(), QStringLiteral("ab"));
        const QStringList errors = home->logLines().filter(" ERROR [notes]");
        QCOMPARE(errors.size(), 1);  // one line per failing run of writes

        QVERIFY(QFile::remove(record.folder));
        QVERIFY(QDir().mkpath(record.folder));
        draft->setText("abc");
        QTRY_VERIFY(draft->saved());
        QVERIFY(!draft->saveFailed());
        QCOMPARE(readAll(notesPath()), QByteArray("abc"));
    }
};

QTEST_GUILESS_MAIN(NoteDraftTest)
#include "test_note_draft.moc"
