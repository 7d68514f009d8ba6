/*
 * Checks how chat logs become SessionEntry lists, from reading a whole folder tree down to judging
 * one timestamp. Tests that need a tree build a ChatHome first: it points the environment at a
 * temporary home and copies the fixture logs there, and the reader is then run against it. The
 * parsing tests with literal input need no home. Environment variables belong to the whole
 * process, so the ChatHome has to live as long as the reader is in use, and its destructor puts
 * the saved values back for the next test.
 */
#include "agents/agent_process.h"
#include "assistants/chat_reader.h"
#include "testsupport.h"

#include <QtTest>

using namespace TestSupport;

namespace {

// A folder for the test home outside /tmp, whose chats are never imported:
// under the user's own cache folder.
QString homeTemplate()
{
    // QDir::homePath() follows HOME, so this has to run while HOME still names the user's real
    // home. The folder is made here because QTemporaryDir creates just the last part of its
    // template, not missing parents.
    const QString base = QDir::homePath() + "/.cache";
    QDir().mkpath(base);
    return base + "/pelko-test-chats-XXXXXX";
}

// A home outside /tmp, holding the chat
// logs of tests/fixtures/chats with @HOME@ and @RUNTIME@ filled in, and a
// repository at ~/dev/app.
struct ChatHome
{
    // Members are initialised before the constructor body runs, so the template comes from the
    // real HOME and the old values are saved before any variable is overwritten.
    QTemporaryDir dir{homeTemplate()};
    QByteArray oldHome = qgetenv("HOME"), oldCache = qgetenv("XDG_CACHE_HOME"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");

    ChatHome()
    {
        qputenv("HOME", home().toUtf8());
        qputenv("XDG_CACHE_HOME", (home() + "/.cache").toUtf8());
        // Without a runtime folder the agents' scratch folders are in the cache.
        qunsetenv("XDG_RUNTIME_DIR");
        QDir().mkpath(home() + "/dev/app/.git");
        const QString from = fixture("chats");
        // Hidden is needed because the logs lie below .claude; without it the iterator would not
        // enter dot folders.
        QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QByteArray bytes = readAll(path);
            // userFolder() is asked here, after the variables have changed, so the path filled in
            // lies in this home's cache and not in the user's real runtime folder.
            bytes.replace("@HOME@", home().toUtf8()).replace("@RUNTIME@", AgentProcess::userFolder().toUtf8());
            // The rest of the path keeps its leading slash: with from = /f/chats, the file
            // /f/chats/.claude/a gives /.claude/a, which is appended to the home.
            const QString to = home() + path.mid(from.size());
            QDir().mkpath(QFileInfo(to).path());
            writeFile(to, bytes);
        }
    }
    ~ChatHome()
    {
        qputenv("HOME", oldHome);
        qputenv("XDG_CACHE_HOME", oldCache);
        // A null value means the variable was not set at all, which is not the same as set to an
        // empty text.
        if (oldRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }
    QString home() const { return dir.path(); }
    QString log(const QString &name) const { return home() + "/.claude/projects/" + name; }
};

// As a lower bound this lets every file and prompt of the fixtures through.
const QDateTime kLongAgo = QDateTime::fromSecsSinceEpoch(0);

QDateTime utc(int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(h, m, s, ms), Qt::UTC);
}

} // namespace

// Qt Test runs each private slot as a test of its own; a slot ending in _data supplies the rows
// for the slot of the same name.
class ChatReaderTest : public QObject
{
    Q_OBJECT
private slots:
    void readsPromptsRepliesTitlesAndProjects()
    {
        ChatHome chats;
        // The first date bounds the files' modification times, the second the prompts' own times;
        // the folder is the library, whose chats are left out.
        const QList<SessionEntry> entries = ClaudeChatReader::read(kLongAgo, kLongAgo, chats.home() + "/Library");

        struct Expected
        {
            QString id, prompt, reply, project, session;
            std::optional<QString> title;
        };
        const QList<Expected> expected{
            // The last non-empty text answer wins; a tool result is no prompt.
            {"u1", "fix the login test", "Fixed: the test waited for the wrong label.", "app", "chat-a", "Login test"},
            // Slash commands: the name and its arguments only.
            {"u2", "/review the parser", "", "app", "chat-a", "Login test"},
            {"u3", "/clear", "", "app", "chat-a", "Login test"},
            {"u4", "look at this [pasted text] please", "", "app", "chat-a", "Login test"},
            // Credentials are masked before anything leaves the reader.
            {"u14", "the key is [hidden key] and password: \"[hidden]\" ok", "", "app", "chat-a", "Login test"},
            {"u16", "human origin", "", "app", "chat-a", "Login test"},
            // Records without a session id take the file's name; worktrees
            // count as their repository.
            {"w1", "in a worktree", "", "app", "chat-b", std::nullopt},
            {"h1", "at home", "", "Home", "chat-b", std::nullopt},
            {"n1", "in a plain folder", "", "2026", "chat-b", std::nullopt},
        };
        QStringList ids;
        for (const SessionEntry &e : entries)
            ids << e.id;
        // A failed QCOMPARE returns from the test, so after this line there are nine entries and
        // at(i) below stays in range. u15 is missing because it has no folder. u16 comes last of
        // chat-a although it is earlier than u1: entries keep the order of the log, not of time.
        QCOMPARE(ids, (QStringList{"u1", "u2", "u3", "u4", "u14", "u16", "w1", "h1", "n1"}));
        for (int i = 0; i < expected.size(); ++i) {
            const SessionEntry &e = entries.at(i);
            QCOMPARE(e.prompt, expected[i].prompt);
            QCOMPARE(e.reply, expected[i].reply);
            QCOMPARE(e.project, expected[i].project);
            QCOMPARE(e.session, expected[i].session);
            QCOMPARE(e.title, expected[i].title);
        }
        QCOMPARE(entries.first().time, utc(9, 0, 0, 250));
        QCOMPARE(entries.first().folder, chats.home() + "/dev/app");
        // Entry 5 is u16, written as 09:19:00.123 with an offset of one hour, hence 08:19:00.123
        // in UTC.
        QCOMPARE(entries.at(5).time, utc(8, 19, 0, 123));  // "+01:00"
    }

    void parseKeepsPromptsWithoutAFolderAndTheirReplies()
    {
        ChatHome chats;
        // Parsing one file applies no folder rules, so u15, which read() drops, is still found
        // here.
        const QList<SessionEntry> all = ClaudeChatReader::parse(chats.log("-home-dev-app/chat-a.jsonl"));
        const auto it = std::find_if(all.cbegin(), all.cend(), [](const SessionEntry &e) { return e.id == "u15"; });
        QVERIFY(it != all.cend());
        QCOMPARE(it->folder, QString());
        QCOMPARE(it->reply, QString("reply to no folder"));
    }

    void readHonoursItsDates()
    {
        ChatHome chats;
        QFile old(chats.log("-home-misc/chat-b.jsonl"));
        // setFileTime needs an open file, and ReadWrite opens it without emptying it as WriteOnly
        // would.
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        old.close();
        // chat-b, three days old, falls to the one-day file bound. chat-a was copied just now and
        // passes, and then its prompts before 09:07 UTC are dropped.
        const QList<SessionEntry> entries =
            ClaudeChatReader::read(QDateTime::currentDateTime().addDays(-1), utc(9, 7), chats.home() + "/Library");
        QStringList ids;
        for (const SessionEntry &e : entries)
            ids << e.id;
        QCOMPARE(ids, (QStringList{"u4", "u14"}));  // u16 is 08:19 UTC
    }

    void excludedFoldersCoverTheAgentsScratchAndTheLibrary()
    {
        ChatHome chats;
        qputenv("TMPDIR", "/scratch/me");
        const QStringList prefixes = ClaudeChatReader::excludedPrefixes("/data/Library/");
        // Unset before the checks, because a failed one returns at once and would leave the
        // variable to later tests. The library is passed with a trailing slash and must come back
        // with exactly one.
        qunsetenv("TMPDIR");
        for (const QString &prefix : {QString("/tmp/"), QString("/var/tmp/"), QString("/scratch/me/"),
                                      QString("/data/Library/"), chats.home() + "/Pelko/",
                                      AgentProcess::userFolder() + "/pelko-claude/",
                                      AgentProcess::userFolder() + "/pelko-codex/"})
            QVERIFY2(prefixes.contains(prefix), qPrintable(prefix));
    }

    void longTextsAreCutByCharacters()
    {
        // "e" + a combining accent is one character of two code units.
        const QString accent = QString("e") + QChar(0x0301);
        QString prompt, reply;
        for (int i = 0; i < 1300; ++i)
            prompt += accent;
        for (int i = 0; i < 1000; ++i)
            reply += accent;
        const QJsonObject user{{"type", "user"}, {"uuid", "x"}, {"timestamp", "2026-03-02T09:00:00.000Z"},
                               {"message", QJsonObject{{"content", prompt}}}};
        const QJsonObject answer{{"type", "assistant"},
                                 {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", reply}}}}}}};
        // A log holds one JSON object per line. The answer has no id or time of its own and
        // belongs to the prompt before it.
        const QByteArray bytes = QJsonDocument(user).toJson(QJsonDocument::Compact) + "\n"
                                 + QJsonDocument(answer).toJson(QJsonDocument::Compact) + "\n";
        const QList<SessionEntry> entries = ClaudeChatReader::parseBytes(bytes, "file");
        QCOMPARE(entries.size(), 1);
        // 1300 characters are cut to 1200, which is 2400 code units; the reply goes from 1000 to
        // 900, or 1800 units. The exact sizes also show that no mark is added at the cut.
        QCOMPARE(entries.first().prompt.size(), 2 * 1200);
        QCOMPARE(entries.first().reply.size(), 2 * 900);
        QCOMPARE(entries.first().session, QString("file"));
    }

    void timestampsMustCarryFractionsAndAZone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("millis, Z") << "2026-03-02T09:00:00.250Z" << true;
        QTest::newRow("micros, offset") << "2026-03-02T09:00:00.250123-05:00" << true;
        QTest::newRow("one digit") << "2026-03-02T09:00:00.5Z" << true;
        QTest::newRow("whole seconds") << "2026-03-02T09:00:00Z" << false;
        QTest::newRow("no zone") << "2026-03-02T09:00:00.250" << false;
        QTest::newRow("blank") << "2026-03-02 09:00:00.250Z" << false;
        // This one has the right shape, so only a check against the calendar can refuse it.
        QTest::newRow("impossible day") << "2026-02-30T09:00:00.250Z" << false;
    }
    void timestampsMustCarryFractionsAndAZone()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(ClaudeChatReader::parseTimestamp(text).has_value(), valid);
    }

    void titlesAreMaskedAndABadByteCostsOneCharacter()
    {
        const QByteArray title = QJsonDocument(QJsonObject{{"type", "custom-title"},
                                                           {"customTitle", "deploy with GITHUB_TOKEN=ghx_notatokenbutsecret"}})
                                     .toJson(QJsonDocument::Compact);
        // "caf\xe9": a Latin-1 byte where UTF-8 belongs.
        const QByteArray bytes = title + "\n{\"type\":\"user\",\"uuid\":\"a\",\"timestamp\":\"2026-03-02T09:00:00.000Z\","
                                         "\"message\":{\"content\":\"caf\xe9 au lait\"}}\n";
        const QList<SessionEntry> entries = ClaudeChatReader::parseBytes(bytes, "file");
        QCOMPARE(entries.size(), 1);
        // In UTF-8 the byte E9 announces a sequence of three bytes, yet the space and the letter
        // after it must survive. Only the bad byte is replaced, and the record is not dropped.
        QCOMPARE(entries.first().prompt, QString("caf") + QChar(0xFFFD) + " au lait");
        QCOMPARE(entries.first().title, std::optional<QString>("deploy with GITHUB_TOKEN=[hidden]"));
    }

    void workingFoldersAreCleanedBeforeTheExclusions()
    {
        ChatHome chats;
        const QString library = chats.home() + "/Library";
        QByteArray log;
        const auto line = [&](const QString &id, const QString &cwd) {
            log += QJsonDocument(QJsonObject{{"type", "user"}, {"uuid", id}, {"timestamp", "2026-03-02T11:00:00.000Z"},
                                             {"cwd", cwd}, {"message", QJsonObject{{"content", "prompt " + id}}}})
                       .toJson(QJsonDocument::Compact)
                   + "\n";
        };
        // Two steps up from /opt/x lead to the root, so the path is really the library's notes
        // folder. Compared as written, it would match no excluded prefix.
        line("library", "/opt/x/../.." + library + "/notes");
        line("pelko", "/srv/a/../.." + chats.home() + "/Pelko");
        line("tmp", "/srv/a/../../tmp/scratch");
        line("relative", "../x");
        // This cleans to dev/app/src in the home: the dot and the last slash go, and the project
        // is the repository above, not src.
        line("kept", "/srv/a/../.." + chats.home() + "/dev/app/./src/");
        writeFile(chats.log("-srv/chat-c.jsonl"), log);
        QList<SessionEntry> found;
        // The fixture logs lie in the same home and are read too, so they are filtered out by
        // session. The new records carry no session id and take the file's name, chat-c.
        for (const SessionEntry &e : ClaudeChatReader::read(kLongAgo, kLongAgo, library))
            if (e.session == "chat-c")
                found << e;
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().id, QString("kept"));
        QCOMPARE(found.first().folder, chats.home() + "/dev/app/src");
        QCOMPARE(found.first().project, QString("app"));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc output
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ChatReaderTest)
#include "test_chat_reader.moc"
