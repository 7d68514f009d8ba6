/*
 * Runs the daily pass that asks an agent for content ideas from the day's captures, with a fake
 * agent giving the answers. Some tests call check(), which weighs clock, settings and captures
 * before it starts a pass; others start one directly through the fixture's run(), or call the
 * steps that choose captures, build the input and parse the answer. The pass and the memory are
 * shared objects, so the Ideas fixture resets both before and after each use and hooks its own
 * clock, recording flag and message list into the pass. Results are read from those lists, the
 * settings, the log and the ideas file.
 */
#include "assistants/daily_ideas.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "../agents/fake_agent.h"

#include <QMutex>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace TestSupport;

namespace {

// The day is in March 2026, the 10th unless given, in the zone set by initTestCase: local(18, 0,
// 11) is 18:00 on the 11th.
QDateTime local(int h, int m, int d = 10)
{
    return QDateTime(QDate(2026, 3, d), QTime(h, m));
}

// Building the record through QJsonObject escapes quotes and line feeds in the text, so an answer
// that is itself JSON with several lines still makes a single line of output.
QByteArray resultLine(const QString &text)
{
    QJsonObject o{{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", text}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A fresh home with the fake agents, the built-in engines and the memory,
// and the shared pass on a manual clock.
struct Ideas
{
    // As a member it is set up before the constructor body and torn down after the destructor
    // body, so the shared objects are created and reset while its home still exists.
    FakeAgentSupport::FakeAgent agent;
    QDateTime now = local(17, 0);
    bool recording = false;
    QStringList messages;
    QList<QList<DailyIdea>> presented;

    Ideas()
    {
        DailyIdeas::resetShared();
        MemoryStore::resetShared();
        QDir().mkpath(ContextLibrary::shared().root() + "/engines");
        ContextLibrary::shared().installDefaultEnginesIfNeeded();
        ContextLibrary::shared().reloadEngines(true);
        MemoryStore::shared().bootstrap();
        auto &ideas = DailyIdeas::shared();
        // The hooks read the fixture's fields at each call, so a test moves time by assigning now.
        // They hold the fixture's address, which is why the destructor resets the shared pass
        // before the fixture is gone.
        ideas.hooks.clock = [this] { return now; };
        ideas.hooks.recording = [this] { return recording; };
        ideas.hooks.showMessage = [this](const QString &text, bool isError, double seconds) {
            // One string covers text, error flag and duration: "|0|4" ends a plain message shown
            // for four seconds, "|1|10" an error shown for ten.
            messages << QString("%1|%2|%3").arg(text).arg(isError).arg(seconds);
        };
        ideas.presentIdeas = [this](const QList<DailyIdea> &list) { presented << list; };
    }
    ~Ideas()
    {
        DailyIdeas::resetShared();
        MemoryStore::resetShared();
    }

    // A capture started at `start`, finished unless told otherwise.
    QString capture(const QDateTime &start, CaptureKind kind = CaptureKind::meeting, const QString &notes = "notes",
                    bool finished = true)
    {
        CaptureRecord r = ContextLibrary::shared().createCapture(kind, "Call", {"mic"}, start);
        // The end time is what marks a capture as finished; without it the capture counts as still
        // being recorded.
        if (finished)
            r.meta.endedAt = start.addSecs(600);
        ContextLibrary::shared().save(r);
        writeFile(r.folder + "/notes.md", notes.toUtf8());
        // The capture was written to disk, so the library has to read its list again before the
        // pass can find it.
        ContextLibrary::shared().reloadCaptures();
        // The folder's name is what the agent's input and answers use to refer to a capture.
        return QFileInfo(r.folder).fileName();
    }
    QList<DailyIdea> run(bool present = true)
    {
        bool finished = false;
        QList<DailyIdea> result;
        DailyIdeas::shared().run(now, present, [&](const QList<DailyIdea> &ideas) {
            result = ideas;
            finished = true;
        });
        // qWaitFor keeps the event loop running, which the pass needs to report back. A timeout
        // returns an empty list just as a failed pass does, so the warning tells the two apart.
        if (!QTest::qWaitFor([&] { return finished; }, 20000))
            qWarning("the pass did not finish");
        return result;
    }
    QStringList logged(const QString &level) const { return agent.logged(level, "ideas"); }
};

} // namespace

class DailyIdeasTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. Day limits depend on the zone and the expected messages on the
    // language, so neither may come from the machine. On 10 March Berlin is still on winter time,
    // UTC+1.
    void initTestCase() { useTimeZoneAndEnglish("Europe/Berlin"); }

    void theCheckRunsOnceADayFromTheChosenMinute()
    {
        Ideas t;
        t.agent.reply(resultLine("{\"ideas\": []}"));
        t.capture(local(9, 0), CaptureKind::prep);
        t.capture(local(10, 0), CaptureKind::meeting, "still recording", false);
        auto &ideas = DailyIdeas::shared();

        // Only a brief and a recording under way: nothing, and the day stays open.
        ideas.check();
        // The clock already stands at 17:00, so it is the lack of a finished capture that holds
        // the pass back. With no date stored, a later check can still run today.
        QCOMPARE(Settings::shared().string("dailyIdeasLastRun"), QString());

        t.capture(local(11, 0));
        // Now one condition fails at a time: 16:59 is a minute early, and at 17:00 a recording is
        // under way. Neither may use up the day.
        t.now = local(16, 59);
        ideas.check();
        t.recording = true;
        t.now = local(17, 0);
        ideas.check();
        QVERIFY(!t.agent.ran());
        QCOMPARE(Settings::shared().string("dailyIdeasLastRun"), QString());

        t.recording = false;
        ideas.check();
        // Compared without waiting: the date is stored as soon as the pass starts, not when the
        // agent has answered.
        QCOMPARE(Settings::shared().string("dailyIdeasLastRun"), QString("2026-03-10"));
        QTRY_COMPARE(t.messages, QStringList{"No strong content ideas in today's notes.|0|4"});
        QVERIFY(!ideas.isRunning());

        // Not again today, whatever the clock says.
        QFile::remove(t.agent.record() + "/argv");
        t.now = local(23, 0);
        ideas.check();
        QVERIFY(!ideas.isRunning());
        QVERIFY(!t.agent.ran());

        // A later minute setting, and a value that is no number (17:00).
        Settings::shared().setValue("dailyIdeasLastRun", "2026-03-09");
        Settings::shared().setValue("dailyIdeasMinute", "late");
        // With the fallback of 17:00 this is a minute early. Were "late" read as 0, the pass would
        // start here and store today's date.
        t.now = local(16, 59);
        ideas.check();
        QCOMPARE(Settings::shared().string("dailyIdeasLastRun"), QString("2026-03-09"));
        Settings::shared().setValue("dailyIdeasMinute", 1080);
        // 1080 minutes are 18:00, so 17:30, minute 1050, is still too early.
        t.now = local(17, 30);
        ideas.check();
        QCOMPARE(Settings::shared().string("dailyIdeasLastRun"), QString("2026-03-09"));
    }

    // After each check the pass sleeps until the next is due: the chosen
    // minute is met on the clock, and on a day found without a finished
    // capture the first one brings the pass at once.
    void theNextCheckComesWhenDue()
    {
        Ideas t;
        t.agent.reply(resultLine("{\"ideas\": []}"));
        t.capture(local(11, 0));
        // A clock that runs, half a second before 17:00.
        auto shift = std::make_shared<qint64>(QDateTime::currentDateTime().msecsTo(local(16, 59).addMSecs(59500)));
        auto &ideas = DailyIdeas::shared();
        // The offset is shared and not copied, so writing to *shift later moves the clock the hook
        // reports. It starts at 16:59 plus 59500 ms, which is 16:59:59.5.
        ideas.hooks.clock = [shift] { return QDateTime::currentDateTime().addMSecs(*shift); };
        ideas.start();
        ideas.check();
        // Checked at once, half a second early, when nothing may have run. The next line lets the
        // event loop turn, and the pass has to start with no further call to check().
        QCOMPARE(Settings::shared().string("dailyIdeasLastRun"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(Settings::shared().string("dailyIdeasLastRun"), QString("2026-03-10"), 10000);
        QTRY_COMPARE(t.messages, QStringList{"No strong content ideas in today's notes.|0|4"});

        *shift = QDateTime::currentDateTime().msecsTo(local(18, 0, 11));
        // It is past the chosen minute on the 11th, but that day has no capture yet, so the stored
        // date stays at the 10th. Adding the capture below must start the pass without another
        // check.
        ideas.check();
        QCOMPARE(Settings::shared().string("dailyIdeasLastRun"), QString("2026-03-10"));
        t.capture(local(12, 0, 11));
        QTRY_COMPARE_WITH_TIMEOUT(Settings::shared().string("dailyIdeasLastRun"), QString("2026-03-11"), 10000);
        // Waiting for the second message lets the pass finish before the fixture is torn down.
        QTRY_COMPARE(t.messages.size(), 2);
    }

    // The day's captures are those started on the local day, its first
    // minute in and the next day's first minute out, however the start was
    // written (here with a UTC offset other than the zone's).
    void theDayIsTheLocalDay()
    {
        Ideas t;
        // Empties the library first, so that only the four captures made below can be found.
        // Deleting the folders changes the disk alone; the list follows with reloadCaptures().
        for (const CaptureRecord &r : ContextLibrary::shared().captures())
            QDir(r.folder).removeRecursively();
        ContextLibrary::shared().reloadCaptures();
        t.capture(local(23, 59, 9));
        const QString first = t.capture(local(0, 0));
        // 23:59 in Berlin is 22:59 UTC, written here as 14:59 at -08:00. It is the same instant
        // and so belongs to the 10th.
        const QString last = t.capture(local(23, 59).toOffsetFromUtc(-8 * 3600));
        t.capture(local(0, 0, 11));
        QStringList names;
        for (const CaptureRecord &r : DailyIdeas::captures(QDate(2026, 3, 10)))
            names << QFileInfo(r.folder).fileName();
        // The order counts as well: the earlier start comes first.
        QCOMPARE(names, (QStringList{first, last}));
    }

    void theContextSharesItsBudget()
    {
        Ideas t;
        // Longer than either share below, so the notes are cut in both rounds and the size of the
        // cut can be measured.
        const QString longNotes(50000, QChar('n'));
        for (const int count : {4, 20}) {
            for (const CaptureRecord &r : ContextLibrary::shared().captures())
                QDir(r.folder).removeRecursively();
            ContextLibrary::shared().reloadCaptures();
            for (int i = 0; i < count; ++i)
                t.capture(local(8, i), CaptureKind::meeting, longNotes);
            const QList<CaptureRecord> list = DailyIdeas::captures(QDate(2026, 3, 10));
            QCOMPARE(list.size(), count);
            const QString context = DailyIdeas::context(QDate(2026, 3, 10), list);
            QVERIFY(context.startsWith("# TODAY'S CAPTURES (2026-03-10)\n\n## FOLDER: "));
            // Part 0 is the heading and part 1 the first capture, which ends where the next
            // separator begins.
            const QStringList parts = context.split("\n\n## FOLDER: ");
            // The share per capture shrinks as their number grows: four get 10000 characters each,
            // twenty get 3000.
            const int budget = count == 4 ? 10000 : 3000;
            const QString folder = QFileInfo(list.first().folder).fileName();
            QCOMPARE(parts.at(1).size(), folder.size() + 1 + budget);  // name, line feed, the cut text
        }
        QVERIFY(writeFile(MemoryStore::shared().ideasPath(), ""));
        QVERIFY(DailyIdeas::context(QDate(2026, 3, 10), {}).endsWith("# IDEAS I ALREADY HAVE\n(none)"));

        // In the agent's input a link with a label becomes the label and a plain link its target,
        // while the mark at the end of the line stays.
        QVERIFY(writeFile(MemoryStore::shared().ideasPath(),
                          "- Talk about [[captures/x|Standup]] and [[people/ana-lima]] ^i-abc123\n"));
        const QString context = DailyIdeas::context(QDate(2026, 3, 10), {});
        QVERIFY(context.endsWith("# IDEAS I ALREADY HAVE\n- Talk about Standup and people/ana-lima ^i-abc123\n"));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("hooks");
        QTest::addColumn<QStringList>("captures");
        const QStringList none;
        QTest::newRow("prose and a fence")
            << "Here you go:\n```json\n{\"ideas\": [{\"hook\": \" Ship it \\n\", \"capture\": \"d-meeting\"}]}\n```\nEnjoy."
            << QStringList{"Ship it"} << QStringList{"d-meeting"};
        QTest::newRow("no object") << "No ideas today." << none << none;
        QTest::newRow("not json") << "{ideas: nope}" << none << none;
        QTest::newRow("hook missing") << "{\"ideas\": [{\"angle\": \"x\"}]}" << none << none;
        // Only the first three ideas are considered, and the blank one among them is dropped
        // without "four" moving up, so two remain. They name no capture and take the last of the
        // list, d-meeting-3.
        QTest::newRow("five ideas, a blank second")
            << "{\"ideas\": [{\"hook\": \"one\"}, {\"hook\": \"  \"}, {\"hook\": \"three\"}, {\"hook\": \"four\"}, "
               "{\"hook\": \"five\"}]}"
            << QStringList{"one", "three"} << QStringList{"d-meeting-3", "d-meeting-3"};
        QTest::newRow("a path to the capture") << "{\"ideas\": [{\"hook\": \"h\", \"capture\": \"captures/d-meeting-2\"}]}"
                                                << QStringList{"h"} << QStringList{"d-meeting-2"};
        // The shorter d-meeting is also contained in this text, so the exact name has to win over
        // a partial match.
        QTest::newRow("exact name of a longer one") << "{\"ideas\": [{\"hook\": \"h\", \"capture\": \"d-meeting-3\"}]}"
                                                     << QStringList{"h"} << QStringList{"d-meeting-3"};
        // Both d-meeting and d-meeting-2 occur in the sentence; the longer name is the one meant.
        QTest::newRow("a sentence naming it") << "{\"ideas\": [{\"hook\": \"h\", \"capture\": \"from d-meeting-2, mostly\"}]}"
                                               << QStringList{"h"} << QStringList{"d-meeting-2"};
        QTest::newRow("an unknown capture") << "{\"ideas\": [{\"hook\": \"h\", \"capture\": \"elsewhere\"}]}"
                                             << QStringList{"h"} << QStringList{"d-meeting-3"};
    }
    void parse()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, hooks);
        QFETCH(QStringList, captures);
        // Gives the row a log of its own, so the count below sees no lines from other rows.
        TempHome home;
        const QList<DailyIdea> ideas = DailyIdeas::parse(answer, {"d-meeting", "d-meeting-2", "d-meeting-3"});
        QStringList gotHooks, gotCaptures;
        for (const DailyIdea &idea : ideas) {
            gotHooks << idea.hook;
            gotCaptures << idea.capture;
        }
        QCOMPARE(gotHooks, hooks);
        QCOMPARE(gotCaptures, captures);
        // An answer with no usable idea logs the error exactly once, and that includes valid JSON
        // whose only idea lacks a hook.
        const bool unreadable = hooks.isEmpty();
        QCOMPARE(home.logLines().filter("ERROR [ideas] unreadable JSON").size(), unreadable ? 1 : 0);
        // An idea has to belong to a capture, so with no captures even a good answer gives none.
        QVERIFY(DailyIdeas::parse("{\"ideas\": [{\"hook\": \"h\"}]}", {}).isEmpty());
    }

    void aPassKeepsAndShowsItsIdeas()
    {
        Ideas t;
        const QString first = t.capture(local(9, 0));
        const QString second = t.capture(local(11, 0));
        t.agent.reply(resultLine(QString("```json\n{\"ideas\": [{\"hook\": \"Own the demo\", \"angle\": \"show, don't tell\", "
                                         "\"capture\": \"%1\"}, {\"hook\": \"Later\"}]}\n```")
                                     .arg(first)));
        // The captures' files are read for the input on a worker.
        QStringList mainReads;
        QMutex reads;
        // The observer may be called from the worker as well, hence the lock. It notes only reads
        // on the main thread, where loading notes would block the event loop.
        TextUtils::setReadObserver([&](const QString &path) {
            QMutexLocker lock(&reads);
            if (QThread::currentThread() == qApp->thread())
                mainReads << QFileInfo(path).fileName();
        });
        const QList<DailyIdea> ideas = t.run();
        // The observer refers to locals of this test, so it is removed before any check can return
        // early.
        TextUtils::setReadObserver({});
        QVERIFY2(!mainReads.contains("notes.md"), qPrintable(mainReads.join(", ")));
        // "Later" names no capture and is given the day's last one, the second.
        QCOMPARE(ideas, (QList<DailyIdea>{{"Own the demo", "show, don't tell", first}, {"Later", "", second}}));
        QCOMPARE(t.presented, QList<QList<DailyIdea>>{ideas});
        QCOMPARE(MemoryStore::shared().ideas().size(), 2);
        QVERIFY(readAll(MemoryStore::shared().ideasPath()).contains("Own the demo"));
        QCOMPARE(t.logged("INFO").size(), 1);
        // The duration varies from run to run, so the pattern fixes only the two counts.
        QVERIFY(QRegularExpression("^2 ideas from 2 captures in \\d+s$").match(t.logged("INFO").first()).hasMatch());
        // The command line carries just the instruction; the captures themselves go in through
        // stdin, as the check below shows.
        QCOMPARE(t.agent.argv().at(1), QString("Find today's best content ideas in stdin. JSON only."));
        QVERIFY(t.agent.input().startsWith("# TODAY'S CAPTURES (2026-03-10)\n\n## FOLDER: " + first.toUtf8()));
    }

    void failuresEndInAnEmptyList()
    {
        Ideas t;
        // With no captures the pass ends before the agent is started, and since it was asked to
        // present, it says why.
        QVERIFY(t.run().isEmpty());
        QCOMPARE(t.messages, QStringList{"No notes from today yet.|0|4"});
        QVERIFY(!t.agent.ran());

        t.capture(local(9, 0));
        t.agent.reply("boom", 1, "something broke");
        QVERIFY(t.run().isEmpty());
        QCOMPARE(t.logged("ERROR").size(), 1);
        QVERIFY(t.logged("ERROR").first().startsWith("ideas pass failed: "));
        // Only the tail is compared: an error, shown for ten seconds.
        QVERIFY(t.messages.last().endsWith("|1|10"));
        QVERIFY(!DailyIdeas::shared().isRunning());
        QVERIFY(t.presented.isEmpty());
    }

    // Ideas the file could not take are an error, never shown as kept.
    void ideasThatCannotBeSavedAreNotShown()
    {
        Ideas t;
        t.capture(local(9, 0));
        // The byte FF never occurs in UTF-8, so the file cannot be read as text. Rewriting it
        // could lose the old idea, so the store has to refuse.
        const QByteArray damaged("# Ideas\n\n- **Old** \xff\n");
        QVERIFY(writeFile(MemoryStore::shared().ideasPath(), damaged));
        t.agent.reply(resultLine("{\"ideas\": [{\"hook\": \"Own the demo\"}]}"));
        QVERIFY(t.run().isEmpty());
        QVERIFY(t.presented.isEmpty());
        QCOMPARE(t.messages, QStringList{"The ideas could not be saved to ideas.md.|1|10"});
        QVERIFY(t.logged("INFO").isEmpty());
        QCOMPARE(t.logged("ERROR").filter("1 ideas found but not saved").size(), 1);
        // The file is unchanged to the last byte, while the log above records the idea that was
        // found but not kept.
        QCOMPARE(readAll(MemoryStore::shared().ideasPath()), damaged);
        QVERIFY(!DailyIdeas::shared().isRunning());
    }

    void chatsAreImportedFirstWhenSwitchedOn()
    {
        Ideas t;
        t.capture(local(9, 0));
        t.agent.reply(resultLine("{\"ideas\": []}"));
        bool imported = false;
        // The import gets a callback and the pass goes on only when it is called. The check inside
        // shows that the agent has not started by then.
        DailyIdeas::shared().importSessions = [&](std::function<void()> done) {
            imported = true;
            QVERIFY(!t.agent.ran());
            done();
        };
        // The import is off unless the setting is on. Without presenting, the pass also shows no
        // message, though it found no ideas.
        t.run(false);
        QVERIFY(!imported);
        QVERIFY(t.messages.isEmpty());
        Settings::shared().setValue("claudeSessionsEnabled", true);
        // The first pass left its argv behind, which would make the check inside the import hook
        // fail.
        QFile::remove(t.agent.record() + "/argv");
        t.run(false);
        QVERIFY(imported);
    }
};

QTEST_GUILESS_MAIN(DailyIdeasTest)
#include "test_daily_ideas.moc"
