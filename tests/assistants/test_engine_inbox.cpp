/*
 * Drives the shared inbox from a dropped file to its run folder, with fake agents in place of real
 * ones. A test drops files into an engine's watch folder and calls scan(), which claims a file by
 * moving it into a run folder and starts the agent; the event loop then carries the run to its
 * end. The outcome is read from result.md or error.txt, the engine's seen.txt, the log and the
 * recorded messages. The inbox, library and settings are process-wide, so each test builds its own
 * fixture, which resets the inbox before and after.
 */
#include "assistants/engine_inbox.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "../agents/fake_agent.h"

#include <QtTest>

#include <cstdio>
#include <sys/time.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// Builds the JSON a fake agent prints for a successful run. The compact form has no line breaks of
// its own, so the whole reply is one line even when the text holds line feeds, which JSON escapes.
QByteArray resultLine(const QString &text)
{
    QJsonObject o{{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", text}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A library with two watch-folder engines ("summarise", and "tidy", which
// lists tools) over temporary watch folders, the fake agents, and the shared
// inbox with its pill messages recorded.
struct Inbox
{
    // A member, so it is destroyed after the body of ~Inbox() has run: the shared inbox is reset
    // while the fake agent still exists.
    FakeAgentSupport::FakeAgent agent;
    bool recording = false;
    QStringList messages;

    Inbox()
    {
        EngineInbox::resetShared();
        QDir().mkpath(watch("summarise"));
        QDir().mkpath(watch("tidy"));
        QDir().mkpath(root() + "/engines");
        writeFile(root() + "/engines/summarise.md",
                  ("---\nname: Summarise\nwatch: " + watch("summarise") + "\n---\nSummarise the file.\n").toUtf8());
        writeFile(root() + "/engines/tidy.md", ("---\nname: Tidy\nwatch: " + watch("tidy")
                                                + "\ntools: [Bash, Read]\ntimeout: 30\n---\nTidy the file.\n")
                                                   .toUtf8());
        // Comes after both definitions are written, so that the reload finds them on disk.
        ContextLibrary::shared().reloadEngines(true);
        auto &inbox = EngineInbox::shared();
        // Both hooks capture this, so the shared inbox must not keep them beyond the fixture's
        // life; the reset in the destructor sees to that.
        inbox.hooks.recording = [this] { return recording; };
        // Flattens a message to text|isError|seconds, so that one string comparison covers all
        // three. An error shown for ten seconds ends in "|1|10".
        inbox.hooks.showMessage = [this](const QString &text, bool isError, double seconds) {
            messages << QString("%1|%2|%3").arg(text).arg(isError).arg(seconds);
        };
        // The default answer is a success; a test that needs another calls reply() again before
        // its scan.
        agent.reply(resultLine("## Summary\n\nAll good."));
    }
    ~Inbox() { EngineInbox::resetShared(); }

    QString root() const { return ContextLibrary::shared().root(); }
    QString watch(const QString &engine) const { return agent.path() + "/watch-" + engine; }
    QString engineFolder(const QString &engine) const { return root() + "/inbox/" + engine; }
    // A file dropped `age` seconds ago.
    QString drop(const QString &engine, const QString &name, const QByteArray &bytes, int age = 60)
    {
        const QString path = watch(engine) + '/' + name;
        writeFile(path, bytes);
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        // Set after the content is written, since writing would move the modification time back to
        // now. Age decides both whether a file has settled and which one goes first, so tests
        // choose distinct ages where order matters.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime);
        return path;
    }
    // The run folders of an engine, oldest name first.
    QStringList runs(const QString &engine) const
    {
        return QDir(engineFolder(engine)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString runFile(const QString &engine, const QString &run, const QString &file) const
    {
        return QString::fromUtf8(readAll(engineFolder(engine) + '/' + run + '/' + file));
    }
    QString seen(const QString &engine) const { return QString::fromUtf8(readAll(engineFolder(engine) + "/seen.txt")); }
    // One scan, then the runs it started, to their end.
    void scan()
    {
        EngineInbox::shared().scan();
        // Waits by running the event loop, which the runs need to report their end. Tests that
        // must look at or disturb a run in progress call EngineInbox::scan() directly instead.
        QTRY_VERIFY_WITH_TIMEOUT(EngineInbox::shared().running().isEmpty(), 20000);
    }
    // Counts over the record of all calls so far, not the last one, by an argument that a Claude
    // Code run carries once.
    int agentRuns() const { return readAll(agent.record() + "/argv-all").count("--system-prompt"); }
    // The length is given because the NUL belongs to the pattern: it ends the argument, so "exec"
    // inside a longer word such as "execute" doesn't count.
    int codexRuns() const { return readAll(agent.record() + "/argv-all").count(QByteArray("exec\0", 5)); }
    QStringList logged(const QString &level) const { return agent.logged(level, "inbox"); }
};

// Works out the digest apart from the inbox, in the form seen.txt holds: SHA-256 as lower-case
// hex.
QString digest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

class EngineInboxTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTimeZoneAndEnglish("UTC"); }

    // One scan takes one file per engine, the oldest that has settled. Here b.txt at 90 s beats
    // a.txt at 30 s; .hidden is older still but is passed over, and fresh.txt at 0 s has not
    // settled.
    void settledFilesRunOldestFirst()
    {
        Inbox t;
        t.drop("summarise", "a.txt", "alpha", 30);
        t.drop("summarise", "b.txt", "bravo", 90);
        t.drop("summarise", "fresh.txt", "still being written", 0);
        t.drop("summarise", ".hidden", "never", 300);
        QDir().mkpath(t.watch("summarise") + "/folder");

        t.scan();
        QStringList runs = t.runs("summarise");
        QCOMPARE(runs.size(), 1);
        QVERIFY(runs[0].endsWith("-b"));
        QCOMPARE(t.runFile("summarise", runs[0], "b.txt"), QString("bravo"));
        QCOMPARE(t.runFile("summarise", runs[0], "result.md"), QString("## Summary\n\nAll good.\n"));
        // A line of seen.txt is the content's digest, a space and the run folder's name.
        // Duplicates are found through it.
        QCOMPARE(t.seen("summarise"), digest("bravo") + ' ' + runs[0] + '\n');
        QVERIFY(!QFile::exists(t.watch("summarise") + "/b.txt"));

        const QString runFolder = t.engineFolder("summarise") + '/' + runs[0];
        const QString input = QString::fromUtf8(t.agent.input());
        // The path given to the agent lies in the run folder, not the watch folder, because the
        // file has been moved by the time the agent starts.
        QVERIFY2(input.startsWith("# INBOX FILE\nPath: " + runFolder + "/b.txt\nName: b.txt\nArrived: "), qPrintable(input));
        QVERIFY(input.endsWith("\n\n## CONTENTS\nbravo"));
        QCOMPARE(t.agent.cwd(), runFolder);
        QCOMPARE(t.agent.argv().at(1), QString("Run the Summarise engine on the inbox file described in stdin."));
        // The closing message takes the answer's first line without its heading marks: "##
        // Summary" becomes "Summary".
        QCOMPARE(t.messages, (QStringList{"Summarise: working on b.txt|0|4", "Summarise: done. Summary|0|4"}));
        QCOMPARE(t.logged("INFO").first(), QString("summarise: started on b.txt"));
        QVERIFY(t.logged("INFO").last().startsWith("summarise: done with b.txt in "));

        t.scan();
        QCOMPARE(t.runs("summarise").size(), 2);
        t.scan();
        QCOMPARE(t.runs("summarise").size(), 2);  // only unsettled, hidden and folder entries left
        // Writing the same name again with an age of 10 s makes it settled, so this scan takes it
        // as the third run.
        t.drop("summarise", "fresh.txt", "done now", 10);
        t.scan();
        QCOMPARE(t.runs("summarise").size(), 3);
        QVERIFY(QFile::exists(t.watch("summarise") + "/.hidden"));
        QCOMPARE(t.agentRuns(), 3);
    }

    void duplicatesAreSkippedButFailuresRunAgain()
    {
        Inbox t;
        // Makes the run fail, so the test can show that a failure leaves its content free to run
        // again.
        t.agent.reply("", 1, "it broke");
        t.drop("summarise", "x.txt", "same");
        t.scan();
        const QString failed = t.runs("summarise").value(0);
        QVERIFY(t.runFile("summarise", failed, "error.txt").startsWith("Failed: "));
        QVERIFY(!QFile::exists(t.engineFolder("summarise") + "/seen.txt"));
        QVERIFY(t.logged("ERROR").first().startsWith("summarise: failed on x.txt: "));
        QVERIFY(t.messages.last().startsWith("Summarise failed: "));
        QVERIFY(t.messages.last().endsWith("|1|10"));

        t.agent.reply(resultLine("Done."));
        t.drop("summarise", "y.txt", "same");
        t.scan();
        const QString done = t.runs("summarise").last();
        QVERIFY(QFile::exists(t.engineFolder("summarise") + '/' + done + "/result.md"));

        // Another name and extension but the same bytes: the comparison is by content, so this one
        // is skipped.
        t.drop("summarise", "z.md", "same");
        t.scan();
        const QString skipped = t.runs("summarise").last();
        QVERIFY(skipped.endsWith("-z"));
        QCOMPARE(t.runFile("summarise", skipped, "error.txt"),
                 "Skipped: same content as the run in " + done + ". Rename or change the file to run it again.\n");
        // A skipped file is still moved out of the watch folder into a run folder, next to the
        // note that says why.
        QCOMPARE(t.runFile("summarise", skipped, "z.md"), QString("same"));
        QCOMPARE(t.logged("INFO").last(), "summarise: skipped z.md, same as " + done);
        // The failed x.txt and the successful y.txt make two; z.md never reached an agent. Of the
        // three, y.txt alone added a line to seen.txt.
        QCOMPARE(t.agentRuns(), 2);
        QCOMPARE(t.seen("summarise").count('\n'), 1);
    }

    void eachEngineHasItsOwnDigestsAndToolsMeanClaudeCode()
    {
        Inbox t;
        t.drop("summarise", "s.txt", "shared");
        t.drop("tidy", "t.txt", "shared");
        EngineInbox::shared().scan();
        // Must be checked before the event loop runs again. An engine works on one file at a time,
        // but two engines don't wait for each other.
        QCOMPARE(EngineInbox::shared().running().size(), 2);  // side by side
        QTRY_VERIFY_WITH_TIMEOUT(EngineInbox::shared().running().isEmpty(), 20000);
        QCOMPARE(t.seen("summarise").section(' ', 0, 0), digest("shared"));
        QCOMPARE(t.seen("tidy").section(' ', 0, 0), digest("shared"));
        QVERIFY(t.logged("INFO").contains("tidy: started on t.txt with tools Bash, Read"));

        // Codex is the choice: it runs engines without tools only.
        Settings::shared().setValue("aiProvider", "codex");
        t.drop("tidy", "t2.txt", "other");
        t.scan();
        // tidy lists tools, so it stays with Claude Code despite the setting; summarise lists none
        // and goes to Codex below.
        QCOMPARE(t.agent.argv().first(), QString("-p"));
        QCOMPARE(t.codexRuns(), 0);
        t.drop("summarise", "s2.txt", "other");
        t.scan();
        QCOMPARE(t.codexRuns(), 1);
    }

    void runsCutOffByAQuitAreMarkedAtLaunch()
    {
        Inbox t;
        const QString folder = t.engineFolder("summarise");
        // Three runs left on disk: one with neither result.md nor error.txt, one with a result,
        // one with an error. start() marks just the first, since the other two have reached an
        // end.
        for (const char *run : {"2026-01-01-090000-cut", "2026-01-01-090100-done", "2026-01-01-090200-failed"}) {
            QDir().mkpath(folder + '/' + run);
            writeFile(folder + '/' + run + "/f.txt", "f");
        }
        writeFile(folder + "/2026-01-01-090100-done/result.md", "kept\n");
        writeFile(folder + "/2026-01-01-090200-failed/error.txt", "Failed: kept\n");
        writeFile(folder + "/seen.txt", "");

        EngineInbox::shared().start();
        QCOMPARE(t.runFile("summarise", "2026-01-01-090000-cut", "error.txt"),
                 QString("Interrupted: Corvalint Bar quit while this ran. Check what it did before you drop the file in again.\n"));
        QCOMPARE(t.runFile("summarise", "2026-01-01-090100-done", "result.md"), QString("kept\n"));
        QVERIFY(!QFile::exists(folder + "/2026-01-01-090100-done/error.txt"));
        QCOMPARE(t.runFile("summarise", "2026-01-01-090200-failed", "error.txt"), QString("Failed: kept\n"));
        QCOMPARE(t.logged("INFO"), QStringList{"summarise: marked 2026-01-01-090000-cut interrupted"});
    }

    void aResultThatCannotBeWrittenIsAFailure()
    {
        Inbox t;
        t.drop("summarise", "r.txt", "content");
        EngineInbox::shared().scan();
        // The run folder exists once the file is claimed; a folder where the
        // result belongs makes its write fail.
        const QString run = t.runs("summarise").value(0);
        // The child x keeps result.md a folder that isn't empty, so it can't simply be replaced by
        // a file.
        QVERIFY(QDir().mkpath(t.engineFolder("summarise") + '/' + run + "/result.md/x"));
        QTRY_VERIFY_WITH_TIMEOUT(EngineInbox::shared().running().isEmpty(), 20000);
        QVERIFY(t.runFile("summarise", run, "error.txt").startsWith("Failed: result.md could not be written"));
        // The digest is recorded for a result that was really written. Were it recorded earlier,
        // r2.txt below would be skipped and the content lost.
        QVERIFY(!QFile::exists(t.engineFolder("summarise") + "/seen.txt"));
        QVERIFY(t.logged("ERROR").first().startsWith("summarise: failed on r.txt: result.md could not be written"));
        QVERIFY(t.messages.last().endsWith("|1|10"));

        // So the same content runs again.
        t.drop("summarise", "r2.txt", "content");
        t.scan();
        QCOMPARE(t.agentRuns(), 2);
    }

    void oddNamesStillMakeRunFoldersAndSeenLines()
    {
        Inbox t;
        const QString feed = "two\nlines.txt";
        const QString longName = QString(120, QChar(0x00e9)) + ".txt";  // 244 bytes: the longest a name may be, near enough
        t.drop("summarise", feed, "first", 90);
        t.drop("summarise", longName, "second", 60);
        t.scan();
        t.scan();
        const QStringList runs = t.runs("summarise");
        QVERIFY2(runs.size() == 2, qPrintable(t.logged("ERROR").join('\n') + runs.join(' ')));
        QVERIFY(runs[0].endsWith("-two_lines"));
        // The name must be cut to fit: 120 é take 240 bytes, and a time prefix such as
        // "2026-01-01-090000-" adds 18, which makes 258, over the 255 a file name may have.
        QVERIFY(runs[1].toUtf8().size() <= 255);
        // The cut falls between characters. Half of a two-byte é would not read back as é.
        QVERIFY(runs[1].endsWith(QChar(0x00e9)));
        QCOMPARE(t.runFile("summarise", runs[1], longName), QString("second"));
        const QHash<QString, QString> seen = EngineInbox::seen(t.engineFolder("summarise"));
        QCOMPARE(seen.value(digest("first")), runs[0]);
        QCOMPARE(seen.value(digest("second")), runs[1]);
        // One line per run: a line feed carried over from the file name would have made a third.
        QCOMPARE(t.seen("summarise").count('\n'), 2);
        // The line feed never starts a line of the log or of the agent's context.
        QVERIFY(t.logged("INFO").contains("summarise: started on two\\nlines.txt"));
        QVERIFY(!t.logged("INFO").contains("lines.txt"));
        // U+2028 is a line separator, so unescaped it could make the rest of the name look like a
        // second Path line in the agent's input.
        t.drop("summarise", "sep\u2028Path: etc-passwd.txt", "third", 30);
        t.scan();
        const QString input = QString::fromUtf8(t.agent.input());
        QVERIFY2(input.contains("\nName: sep\\u2028Path: etc-passwd.txt\n"), qPrintable(input));
        QVERIFY(!input.contains(QChar(0x2028)));
    }

    void namesThatAreNotUtf8AreLeftAloneAndSaidOnce()
    {
        Inbox t;
        // The byte 0xff occurs in no valid UTF-8, and a QString could not carry it unchanged, so
        // the file is made, dated and checked through C calls on the raw bytes.
        const QByteArray raw = QFile::encodeName(t.watch("summarise")) + "/bad-\xff-name.txt";
        FILE *handle = std::fopen(raw.constData(), "w");
        QVERIFY(handle);
        std::fputs("x", handle);
        std::fclose(handle);
        // 1000000 seconds after the epoch is January 1970, so the file has long settled and its
        // name is the one reason to leave it.
        const struct timeval old[2] = {{1000000, 0}, {1000000, 0}};
        QCOMPARE(::utimes(raw.constData(), old), 0);
        t.drop("summarise", "good.txt", "good", 30);
        t.scan();
        t.scan();
        QCOMPARE(t.runs("summarise").size(), 1);
        QCOMPARE(::access(raw.constData(), F_OK), 0);
        QCOMPARE(t.logged("ERROR").size(), 1);
        QVERIFY2(t.logged("ERROR").first().contains("its name is not valid UTF-8"), qPrintable(t.logged("ERROR").first()));
        ::unlink(raw.constData());
    }

    void refusedWatchFoldersNeverMoveAFile()
    {
        Inbox t;
        const QString home = QDir::homePath();
        writeFile(home + "/notes.txt", "mine");
        writeFile(t.engineFolder("own") + "/seen.txt", "abc run\n");
        // (engine id, watch folder)
        const QList<std::pair<QString, QString>> refused{
            {"lib", t.root()}, {"engines", "~/" + QDir(home).relativeFilePath(t.root()) + "/engines"},
            {"own", t.engineFolder("own")}, {"home", "~/"}, {"root", "/"}};
        for (const auto &[id, watch] : refused)
            writeFile(t.root() + "/engines/" + id + ".md", ("---\nname: " + id + "\nwatch: " + watch + "\n---\nGo.\n").toUtf8());
        ContextLibrary::shared().reloadEngines(true);
        // Everything there has settled long ago.
        const QDateTime later = QDateTime::currentDateTime().addDays(1);
        // With the clock a day ahead, files written a moment ago count as settled, so none is
        // spared merely for being new.
        EngineInbox::shared().hooks.clock = [later] { return later; };
        QStringList before;
        for (const QString &folder : {t.root() + "/engines", t.engineFolder("own"), home})
            for (const QString &name : QDir(folder).entryList(QDir::Files))
                before << folder + '/' + name;
        // Guards the loop below, which would pass without checking anything if the list were
        // empty.
        QVERIFY(before.contains(home + "/notes.txt"));
        t.scan();
        t.scan();
        for (const QString &path : before)
            QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(t.agentRuns(), 0);
        QCOMPARE(ContextLibrary::shared().engineWarnings().size(), refused.size());
    }

    void unclaimableFilesAreLoggedOnceAndLeftAlone()
    {
        Inbox t;
        QDir().mkpath(t.root());
        // A plain file where the inbox folder belongs means no run folder can be made, so the
        // claim fails and the dropped file stays where it is.
        writeFile(t.root() + "/inbox", "a file where the folder belongs");
        const QString path = t.drop("summarise", "u.txt", "u");
        EngineInbox::shared().scan();
        EngineInbox::shared().scan();
        QVERIFY(QFile::exists(path));
        // The path is remembered as stuck, which is why the second scan adds no second error.
        QCOMPARE(EngineInbox::shared().stuck(), QSet<QString>{path});
        QCOMPARE(t.logged("ERROR").size(), 1);
        QVERIFY(t.logged("ERROR").first().startsWith("summarise: couldn't take u.txt from " + t.watch("summarise") + ": "));
        QVERIFY(t.messages.isEmpty());
    }

    // Once started, a file dropped into a watched folder is taken as it
    // comes (or as it settles), and the next once the engine is free, with
    // no pass asked for.
    void aStartedInboxFollowsItsFolders()
    {
        Inbox t;
        EngineInbox::shared().start();
        t.drop("summarise", "a.txt", "alpha", 90);
        t.drop("summarise", "b.txt", "bravo", 60);
        QTRY_COMPARE_WITH_TIMEOUT(t.seen("summarise").count('\n'), 2, 12000);
        QVERIFY(t.runs("summarise").first().endsWith("-a"));
        t.drop("tidy", "fresh.txt", "still being written", 0);
        // Still there because its age is 0 s; the wait below gives it time to settle and be taken
        // without a scan() from the test.
        QVERIFY(QFile::exists(t.watch("tidy") + "/fresh.txt"));
        QTRY_COMPARE_WITH_TIMEOUT(t.seen("tidy").count('\n'), 1, 12000);
        QCOMPARE(t.agentRuns(), 3);
    }

    void nothingIsClaimedWhileRecording()
    {
        Inbox t;
        t.recording = true;
        t.drop("summarise", "a.txt", "a");
        EngineInbox::shared().scan();
        // Claims are made within scan() itself, so an empty list right after it shows that nothing
        // was started.
        QVERIFY(EngineInbox::shared().running().isEmpty());
        QVERIFY(QFile::exists(t.watch("summarise") + "/a.txt"));
    }

    void binaryFilesAndLongTexts()
    {
        Inbox t;
        // The length is explicit, and bytes such as 0x89 and 0xff in these places make the content
        // invalid as UTF-8.
        QByteArray binary("\x89PNG\r\n\x1a\n\xff\xfe", 10);
        t.drop("summarise", "image.png", binary, 90);
        QByteArray text = QString(200010, QChar(0x00e9)).toUtf8();
        t.drop("summarise", "long.txt", text, 60);
        t.scan();
        QVERIFY(t.agent.input().endsWith("## CONTENTS\n(not text; open it from the path if you need it)"));
        // Valid UTF-8, but NULs are no text: a sparse file is all NULs.
        QFile sparse(t.drop("summarise", "sparse.img", "", 75));
        QVERIFY(sparse.open(QIODevice::ReadWrite) && sparse.resize(1 << 20));
        // Resizing changed the modification time, so it is set again. At 75 s the file comes
        // between image.png at 90 and long.txt at 60, which fixes which input each scan leaves
        // behind.
        sparse.setFileTime(QDateTime::currentDateTime().addSecs(-75), QFileDevice::FileModificationTime);
        sparse.close();
        t.scan();
        QVERIFY(t.agent.input().endsWith("## CONTENTS\n(not text; open it from the path if you need it)"));
        t.scan();
        const QString input = QString::fromUtf8(t.agent.input());
        // 12 is the length of the heading with its line feed. The limit counts characters, not
        // bytes: of 200010 é, 200000 remain, which are 400000 bytes in UTF-8.
        QCOMPARE(input.size() - input.indexOf("## CONTENTS\n") - 12, 200000);
    }

    // Blank lines, also those of spaces, are passed over, then heading and bold marks are
    // stripped. A line of 100 characters is cut to 90, and an answer of blank lines alone gives an
    // empty string.
    void firstLine_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("line");
        QTest::newRow("heading after blanks") << "\n  \n## **Done** ##\nmore" << "Done";
        QTest::newRow("long") << QString(100, 'x') << QString(90, 'x');
        QTest::newRow("empty") << "\n\n" << "";
    }
    void firstLine()
    {
        QFETCH(QString, answer);
        QFETCH(QString, line);
        QCOMPARE(EngineInbox::firstLine(answer), line);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed, while the event loop that the
// waits rely on is there. The moc file is included because the Q_OBJECT class is declared in this
// source file.
QTEST_GUILESS_MAIN(EngineInboxTest)
#include "test_engine_inbox.moc"
