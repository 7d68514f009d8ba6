// Ask thread files: the layout round trip, hand-written and older files,
// lines that look like markup, names of new threads, delete, reload and
// files that cannot be read or written.
#include "library/background_writer.h"
#include "library/context_library.h"
#include "testsupport.h"
#include "ui/core/ask_service.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Newest whole moment the tests know: the fixture's clock returns it on each call, so names of new
// threads start with 2025-03-04-0915 and can be spelled out in full.
const QDateTime kNow(QDate(2025, 3, 4), QTime(9, 15, 30), Qt::UTC);

// Gives a test its own home folder and a fresh shared service. The home is a member, so it exists
// before the constructor body runs and is destroyed after the destructor body has reset the
// service. The clock is set after resetShared(), since it belongs to the service that shared()
// returns from then on.
struct Fixture
{
    TestSupport::TempHome home;
    Fixture()
    {
        TestSupport::useTimeZoneAndEnglish("UTC");
        ContextLibrary::shared().bootstrap();
        AskService::resetShared();
        service().clock = [] { return kNow; };
    }
    ~Fixture() { AskService::resetShared(); }
    AskService &service() { return AskService::shared(); }
    QString asks() const { return home.root() + "/asks"; }
    QString write(const QString &name, const QByteArray &text)
    {
        TestSupport::writeFile(asks() + "/" + name, text);
        return asks() + "/" + name;
    }
    // chat-0000.md ... chat-0999.md, an hour apart, the first the newest.
    void writeThousand()
    {
        for (int i = 0; i < 1000; ++i) {
            // Counting from i + 1 puts chat-0000 at 08:15:30, an hour before the clock, and
            // chat-0999 a thousand hours before it. A thread with a turn from this morning after
            // nine therefore sorts ahead of them.
            const QByteArray date = kNow.addSecs(-3600LL * (i + 1)).toString(Qt::ISODate).toUtf8();
            write(QString("chat-%1.md").arg(i, 4, 10, QChar('0')),
                  "---\ncreated: " + date + "\n---\n\n# Question " + QByteArray::number(i) + "\n\n### Me · " + date
                      + "\nWhat did we agree?\n\n### Corvalint Bar\nTo ship on Friday.\n");
        }
    }
};

// Builds a turn at 09:minute UTC on the day of kNow. The default of 20 lies after the clock's
// 09:15, and tests that depend on order pass their own minute. The values are given by position,
// so they follow the order of the fields in AskTurn.
AskTurn turn(const QString &q, const QString &a, int minute = 20)
{
    return AskTurn{q, a, {}, QDateTime(QDate(2025, 3, 4), QTime(9, minute), Qt::UTC), {}, {}};
}

// A file in the layout the app writes: scope, an engine turn, tokens on the
// middle turn only, an action.
const QByteArray kLayout = "---\n"
                           "title: Budget\n"
                           "created: 2025-03-04T09:00:00Z\n"
                           "scope: person:ana\n"
                           "---\n"
                           "\n"
                           "# Budget\n"
                           "\n"
                           "### Me · 2025-03-04T09:01:00Z\n"
                           "Who owns the budget?\n"
                           "\n"
                           "### Corvalint Bar\n"
                           "Ana.\n"
                           "\n"
                           "### Me · /followup · 2025-03-04T09:02:00Z\n"
                           "Follow-up\n"
                           "\n"
                           "### Corvalint Bar\n"
                           "- [ ] Me — mail Ana\n"
                           "ACTION: reminders\n"
                           "SOURCES: memory/people/ana.md, captures/x/\n"
                           "\n"
                           "### Me · 2025-03-04T09:03:00Z\n"
                           "Thanks\n"
                           "two lines\n"
                           "\n"
                           "### Corvalint Bar\n"
                           "You're welcome.\n"
                           "\n";

} // namespace

// Each test makes its own Fixture, so neither files nor the state of the shared service carry over
// from one test to the next.
class AskThreadsTest : public QObject
{
    Q_OBJECT
private slots:
    void layoutReadsBackUnchanged()
    {
        Fixture f;
        const QString path = f.write("2025-03-04-0900-budget.md", kLayout);
        const auto t = AskService::load(path);
        // QVERIFY leaves the test when it fails, which keeps the lines below from dereferencing an
        // empty optional.
        QVERIFY(t);
        QCOMPARE(t->id, "2025-03-04-0900-budget");
        QCOMPARE(t->scope, AskScope::person("ana"));
        QCOMPARE(t->turns.size(), 3);
        QCOMPARE(t->turns[1].engine, std::optional<QString>("followup"));
        QCOMPARE(t->turns[1].action, std::optional<QString>("reminders"));
        // The ACTION and SOURCES lines below the answer are taken out of its text; the action
        // comes back in its own field and the tokens through readRawSources().
        QCOMPARE(t->turns[1].answer, "- [ ] Me — mail Ana");
        QCOMPARE(t->turns[2].question, "Thanks\ntwo lines");
        // The thread was created at 09:00, but updated() gives the date of its last turn, 09:03.
        QCOMPARE(t->updated(), QDateTime(QDate(2025, 3, 4), QTime(9, 3), Qt::UTC));
        const auto tokens = AskService::readRawSources(path);
        // One list per turn, empty where a turn has no sources line, so a position in the outer
        // list is the index of the turn.
        QCOMPARE(tokens, (QList<QStringList>{{}, {"memory/people/ana.md", "captures/x/"}, {}}));
        // The tokens are handed to render() beside the thread. The comparison is byte for byte, so
        // blank lines, the order of the front matter and the trailing line break count as well.
        QCOMPARE(AskService::render(*t, tokens).toUtf8(), kLayout);
    }

    void olderAndHandWrittenFiles()
    {
        Fixture f;
        // No front matter, the older answer heading, a question that never got
        // an answer, two sources lines in one answer, a heading without a date.
        const QString path = f.write("hand.md", "# Notes\n\n"
                                                "### Me · 2025-03-01T08:00:00Z\n"
                                                "Lost question\n"
                                                "### Me · 2025-03-02T08:00:00Z\n"
                                                "First\n\n"
                                                "### Pelko\n"
                                                "One.\n"
                                                "SOURCES: memory/ideas.md\n"
                                                "SOURCES: memory/promises.md\n"
                                                "### Me\n"
                                                "Second\n"
                                                "### Pelko\n"
                                                "Two.\n");
        // The text would make a valid thread, but the name does not end in .md, so the count below
        // stays at one.
        f.write("ignored.txt", "### Me\nq\n### Pelko\na\n");
        f.service().reload();
        QCOMPARE(f.service().threads().size(), 1);
        const AskThread t = f.service().threads().first();
        // Neither the "# Notes" heading nor the lost question becomes the title; the first
        // question that got an answer does.
        QCOMPARE(t.title, "First");
        // Without front matter the creation date comes from the first turn that was kept, 2 March,
        // and not from the unanswered question of 1 March.
        QCOMPARE(t.created, QDateTime(QDate(2025, 3, 2), QTime(8, 0), Qt::UTC));
        QCOMPARE(t.turns.size(), 2);
        QCOMPARE(t.turns[0].answer, "One.");
        // Of two sources lines in one answer the later one counts: promises.md replaces ideas.md,
        // here and in the raw tokens below.
        QCOMPARE(t.turns[0].sources.first().title, "Promises");
        // A question heading without a date takes the date of the turn before it.
        QCOMPARE(t.turns[1].date, t.turns[0].date);
        QCOMPARE(AskService::readRawSources(path), (QList<QStringList>{{"memory/promises.md"}, {}}));
    }

    void linesThatLookLikeMarkupSurvive()
    {
        Fixture f;
        AskThread t = f.service().newThread("### Me");
        // Mixes lines that would be read as headings, sources or an action with some that only
        // resemble them. The last two lines already begin with a backslash, so an escape made with
        // one has to be undone exactly once, or they would lose or gain a character.
        const QString answer = "### Meetings\n### Me\n### Me · today\n### Pelko says\n### Corvalint Bar\n"
                               "SOURCES: made up\nACTION: mail\n\\### Me\n\\plain backslash";
        t.turns << turn("SOURCES: q\n### Corvalint Bar", answer);
        // The tokens passed to save() belong to the last turn of the thread.
        f.service().save(t, {"memory/ideas.md"});
        f.service().reload();
        const AskThread back = f.service().threads().first();
        QCOMPARE(back.turns.size(), 1);
        QCOMPARE(back.turns[0].question, "SOURCES: q\n### Corvalint Bar");
        QCOMPARE(back.turns[0].answer, answer);
        // The answer's own "ACTION: mail" line stayed text and did not become the turn's action.
        QCOMPARE(back.turns[0].action, std::nullopt);
        QCOMPARE(back.turns[0].sources.first().title, "Ideas");
        QCOMPARE(back.title, "### Me");
    }

    // A title reads back as written, whatever marks it holds.
    void titlesReadBackWhole()
    {
        Fixture f;
        // Quotes and # have a meaning in YAML front matter, so a title written there bare could
        // come back shortened or without its quotes.
        for (const QString &title : {QString("Status of PR #42 with \"Acme\""), QString("'quoted'"),
                                     QString("\"both\" #1 # two: x"), QString("C# tips")}) {
            AskThread t = f.service().newThread(title);
            t.turns << turn("q", "a");
            f.service().save(t, {});
            // save() leaves the writing to a worker, while load() reads the file directly and has
            // to find it finished.
            BackgroundWriter::shared().waitForAll();
            const auto back = AskService::load(t.url);
            QVERIFY(back);
            QCOMPARE(back->title, title);
        }
    }

    void namesOfNewThreads()
    {
        Fixture f;
        auto &s = f.service();
        const AskThread a = s.newThread("What did Ana say?");
        // The id is the clock's date and minute followed by the title in lower case, with hyphens
        // for spaces and the question mark dropped.
        QCOMPARE(a.id, "2025-03-04-0915-what-did-ana-say");
        QCOMPARE(a.url, f.asks() + "/2025-03-04-0915-what-did-ana-say.md");
        QCOMPARE(a.created, kNow);
        // Even a thread without turns takes its name once saved, so the next one with the same
        // title gets "-2".
        s.save(a, {});
        QCOMPARE(s.newThread("What did Ana say?").id, "2025-03-04-0915-what-did-ana-say-2");

        // Seventy characters fit as they are; with 71 the title is cut to 67 and an ellipsis.
        QCOMPARE(s.newThread(QString(70, 'a')).title, QString(70, 'a'));
        QCOMPARE(s.newThread(QString(71, 'a')).title, QString(67, 'a') + "…");
        // The id keeps 40 characters of the title. It has no "-2" although the line above asked
        // for the same title, because a name is not taken until its thread is saved.
        QCOMPARE(s.newThread(QString(71, 'a')).id, "2025-03-04-0915-" + QString(40, 'a'));
    }

    // Tokens are looked up by thread id. If they outlived the thread, a later one with the same id
    // would be written with sources it does not have.
    void deleteForgetsTheTokensOfTheName()
    {
        Fixture f;
        auto &s = f.service();
        AskThread t = s.newThread("Budget");
        t.turns << turn("Budget", "Ana.");
        s.save(t, {"memory/ideas.md"});
        s.remove(t);  // the file goes to the Trash on a worker
        QTRY_VERIFY(!QFile::exists(t.url));
        QTRY_VERIFY(s.threads().isEmpty());

        // The same question in the same minute takes the free name again.
        AskThread again = s.newThread("Budget");
        QCOMPARE(again.id, t.id);
        again.turns << turn("Budget", "Bo.");
        s.save(again, {});
        BackgroundWriter::shared().waitForAll();
        // The second save passed no tokens, so a SOURCES line here could come only from the
        // deleted thread.
        QVERIFY(!TestSupport::readAll(again.url).contains("SOURCES:"));
    }

    void reloadRereadsTokensFromTheFile()
    {
        Fixture f;
        auto &s = f.service();
        AskThread t = s.newThread("Budget");
        t.turns << turn("Budget", "Ana.", 20);
        s.save(t, {"memory/ideas.md"});
        // The first write must be done before the file is edited, or it could land later and undo
        // the edit.
        BackgroundWriter::shared().waitForAll();
        // Edited by hand: the sources line goes.
        QByteArray text = TestSupport::readAll(t.url);
        text.replace("SOURCES: memory/ideas.md\n", "");
        TestSupport::writeFile(t.url, text);
        // Has to replace the tokens held in memory by those in the file; otherwise the next save
        // would write the removed line back.
        s.reload();
        AskThread loaded = *s.thread(t.id);
        loaded.turns << turn("More", "Bo.", 21);
        s.save(loaded, {"memory/promises.md"});
        BackgroundWriter::shared().waitForAll();
        // The first turn stays without sources as edited, and the new token goes to the second
        // turn.
        QCOMPARE(AskService::readRawSources(t.url), (QList<QStringList>{{}, {"memory/promises.md"}}));
    }

    void unreadableFilesAreSkippedAndKept()
    {
        Fixture f;
        // The bytes ff and fe do not occur in valid UTF-8, so the file cannot be decoded. The
        // space after them also ends the hex escape, since the b of "broken" is a hex digit.
        const QByteArray bad = "---\ntitle: Budget\n---\n\n### Me\n\xff\xfe broken\n### Corvalint Bar\nx\n";
        const QString path = f.write("2025-03-04-0915-budget.md", bad);
        f.service().reload();
        QVERIFY(f.service().threads().isEmpty());
        AskThread t = f.service().newThread("Budget");
        // The unreadable file is not among the threads, yet its name counts as taken. Without the
        // "-2" the save below would overwrite what the user has there.
        QCOMPARE(t.id, "2025-03-04-0915-budget-2");
        t.turns << turn("Budget", "Ana.");
        f.service().save(t, {});
        QCOMPARE(TestSupport::readAll(path), bad);
    }

    void aFailedWriteIsLoggedAndTheAnswerKept()
    {
        Fixture f;
        // With a plain file in place of the folder, no file can be created beneath it and the
        // write fails.
        QDir(f.asks()).removeRecursively();
        TestSupport::writeFile(f.asks(), "a file where the folder should be");
        AskThread t = f.service().newThread("Budget");
        t.turns << turn("Budget", "Ana.");
        f.service().save(t, {});
        QCOMPARE(f.service().threads().size(), 1);
        // The write fails on a worker after save() has returned, so the log is polled. Exactly one
        // line is expected for the one failed write.
        QTRY_VERIFY(f.home.logLines().filter("ERROR [ask] could not write " + t.url).size() == 1);
    }

    void orderIsNewestFirstAndStable()
    {
        Fixture f;
        auto &s = f.service();
        AskThread a = s.newThread("a"), b = s.newThread("b"), c = s.newThread("c");
        a.turns << turn("a", "1", 20);
        b.turns << turn("b", "1", 30);
        c.turns << turn("c", "1", 20);
        s.save(a, {});
        s.save(b, {});
        s.save(c, {});
        QStringList order;
        for (const AskThread &t : s.threads())
            order << t.title;
        // b comes first with its turn at 09:30. a and c tie at 09:20, and c, saved after a, stands
        // before it.
        QCOMPARE(order, QStringList({"b", "c", "a"}));
    }

    // A thousand conversations are read on a worker: the call returns with
    // nothing read, the threads arrive with `changed`, and one saved or
    // removed while the read was on its way keeps what was done to it.
    void backgroundReloadOfAThousandThreads()
    {
        Fixture f;
        auto &s = f.service();
        f.writeThousand();
        // Attached before the read starts, so the count at the end covers every signal from here
        // on.
        QSignalSpy changed(&s, &AskService::changed);
        s.reloadInBackground();
        QVERIFY(s.isReloading());
        // Holds because the result is delivered through the event loop, which has not run since
        // the call.
        QVERIFY(s.threads().isEmpty());
        s.reloadInBackground();  // one read at a time
        AskThread fresh = s.newThread("fresh");
        fresh.turns << turn("fresh", "answer", 25);
        // Saved while the read is under way, so the arriving result must be merged with this
        // thread and not replace the list.
        s.save(fresh, {});
        AskThread other = s.newThread("other");
        s.save(other, {});
        s.remove(*s.thread(other.id));
        QTRY_VERIFY(!s.thread(other.id));  // once its file is in the Trash
        // A minute in place of the usual five seconds, since a thousand files have to be read.
        QTRY_VERIFY_WITH_TIMEOUT(!s.isReloading(), 60000);
        // The thousand files and "fresh". "other" must not return, even if the read met its file
        // before it was removed.
        QCOMPARE(s.threads().size(), 1001);
        QCOMPARE(s.threads().first().title, QString("fresh"));
        QVERIFY(!s.thread(other.id));
        QCOMPARE(s.threads().last().id, QString("chat-0999"));
        // The second reloadInBackground() adds no signal, because the read already running makes
        // it do nothing.
        QCOMPARE(changed.size(), 4);  // two saves, the removal and the read
    }

    // Files another program changes among a thousand: only the changed ones
    // are read again (on a worker), a removed one goes, a new one comes, one
    // that turned unreadable is listed, and the threads written here keep
    // the sources they hold.
    void changedFilesAloneAreReadAgain()
    {
        Fixture f;
        auto &s = f.service();
        f.writeThousand();
        s.reload();
        AskThread kept = s.newThread("Budget");
        kept.turns << turn("Budget", "Ana.");
        s.save(kept, {"memory/ideas.md"});
        QCOMPARE(s.threads().size(), 1001);

        const QString edited = f.asks() + "/chat-0007.md";
        // Friday and Monday are equally long, so the size of the file stays the same and cannot
        // reveal the edit.
        TestSupport::writeFile(edited, TestSupport::readAll(edited).replace("on Friday", "on Monday"));
        QVERIFY(QFile::remove(f.asks() + "/chat-0008.md"));
        f.write("chat-new.md", "---\ntitle: New chat\n---\n\n# New chat\n\n### Me · 2025-03-04T09:10:00Z\nAnd now?\n\n### Corvalint Bar\nNow.\n");
        f.write("chat-0009.md", "---\ntitle: x\n---\n\xff\xfe broken\n");
        QSignalSpy changed(&s, &AskService::changed);
        s.reloadChanged();
        QVERIFY(changed.isEmpty());  // read on a worker
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 60000);
        // From 1001 the removed chat-0008 and the unreadable chat-0009 go and chat-new comes: 1001
        // - 2 + 1 = 1000.
        QCOMPARE(s.threads().size(), 1000);
        QCOMPARE(s.thread("chat-0007")->turns.first().answer, QString("To ship on Monday."));
        QVERIFY(!s.thread("chat-0008"));
        QVERIFY(!s.thread("chat-0009"));
        QCOMPARE(s.unreadable(), QStringList{"chat-0009.md"});
        QCOMPARE(s.thread("chat-new")->title, QString("New chat"));
        // The thread saved here was not edited on disk, and its raw tokens must still be there for
        // its next save.
        QCOMPARE(s.rawSources().value(kept.id), (QList<QStringList>{{"memory/ideas.md"}}));
    }
};

// Runs on a QCoreApplication: no display is needed, but there is an event loop for the QTRY checks
// and the results of the workers.
QTEST_GUILESS_MAIN(AskThreadsTest)
#include "test_ask_threads.moc"
