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
    const QString base = QDir::homePath() + "/.cache";
    QDir().mkpath(base);
    return base + "/pelko-test-chats-XXXXXX";
}

// A home outside /tmp, holding the chat
// logs of tests/fixtures/chats with @HOME@ and @RUNTIME@ filled in, and a
// repository at ~/dev/app.
struct ChatHome
{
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
        QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QByteArray bytes = readAll(path);
            bytes.replace("@HOME@", home().toUtf8()).replace("@RUNTIME@", AgentProcess::userFolder().toUtf8());
            const QString to = home() + path.mid(from.size());
            QDir().mkpath(QFileInfo(to).path());
            writeFile(to, bytes);
        }
    }
    ~ChatHome()
    {
        qputenv("HOME", oldHome);
        qputenv("XDG_CACHE_HOME", oldCache);
        if (oldRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }
    QString home() const { return dir.path(); }
    QString log(const QString &name) const { return home() + "/.claude/projects/" + name; }
};

const QDateTime kLongAgo = QDateTime::fromSecsSinceEpoch(0);

QDateTime utc(int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(h, m, s, ms), Qt::UTC);
}

} // namespace

class ChatReaderTest : public QObject
{
    Q_OBJECT
private slots:
    void readsPromptsRepliesTitlesAndProjects()
    {
        ChatHome chats;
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
        QCOMPARE(entries.at(5).time, utc(8, 19, 0, 123));  // "+01:00"
    }

    void parseKeepsPromptsWithoutAFolderAndTheirReplies()
    {
        ChatHome chats;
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
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        old.close();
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
        const QByteArray bytes = QJsonDocument(user).toJson(QJsonDocument::Compact) + "\n"
                                 + QJsonDocument(answer).toJson(QJsonDocument::Compact) + "\n";
        const QList<SessionEntry> entries = ClaudeChatReader::parseBytes(bytes, "file");
        QCOMPARE(entries.size(), 1);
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
        QTest::newRow("impossible day") << "2026-02-30T09:00:00.250Z" << false;
    }
    void timestampsMustCarryFractionsAndAZone()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(ClaudeChatReader::parseTimestamp(text).has_value(), valid);
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        const QString k16 = "abcdefghij_-KLMN";
        QTest::newRow("1 model key") << "use sk-" + k16 + "xyz now" << "use [hidden key] now";
        QTest::newRow("1 prefixed kind") << "sk-ant-api03-" + k16 << "[hidden key]";
        QTest::newRow("1 too short") << "sk-abcdefghijklmno" << "sk-abcdefghijklmno";
        for (const char *kind : {"ghp", "gho", "ghu", "ghs", "ghr"})
            QTest::newRow(kind) << QString(kind) + "_abcdefghij0123456789" << "[hidden key]";
        QTest::newRow("2 too short") << "ghp_abcdefghij012345678" << "ghp_abcdefghij012345678";
        QTest::newRow("2 other kind") << "ghx_abcdefghij0123456789" << "ghx_abcdefghij0123456789";
        for (const char *kind : {"xoxa", "xoxb", "xoxp", "xoxr", "xoxs"})
            QTest::newRow(kind) << QString(kind) + "-1234567890-abc" << "[hidden key]";
        QTest::newRow("3 too short") << "xoxb-123456789" << "xoxb-123456789";
        QTest::newRow("4 exactly sixteen") << "AKIAABCDEFGHIJ012345XYZ" << "[hidden key]XYZ";
        QTest::newRow("4 lower case") << "AKIAabcdefghij012345" << "AKIAabcdefghij012345";
        QTest::newRow("5 exactly 35") << "AIza" + QString(35, 'B') + "tail" << "[hidden key]tail";
        QTest::newRow("5 too short") << "AIza" + QString(34, 'B') << "AIza" + QString(34, 'B');
        QTest::newRow("6 web token") << "Bearer eyJhbGciOiJI.eyJzdWIiOiIx.c2lnbmF0dXJl" << "Bearer [hidden token]";
        QTest::newRow("6 short segment") << "eyJhbGciOiJI.eyJzdWIi.c2lnbmF0dXJl" << "eyJhbGciOiJI.eyJzdWIi.c2lnbmF0dXJl";
        QTest::newRow("7 quoted") << "password: \"hunter22\"" << "password: \"[hidden]\"";
        QTest::newRow("7 any case") << "API-KEY=abcdef" << "API-KEY=[hidden]";
        QTest::newRow("7 bare apikey") << "apikey:abcdef" << "apikey:[hidden]";
        QTest::newRow("7 too short") << "token = 'abc12'" << "token = 'abc12'";
        QTest::newRow("7 inside a word") << "mytoken=abcdefgh" << "mytoken=abcdefgh";
        QTest::newRow("7 after a key mask") << "api_key=sk-" + k16 << "api_key=[hidden key]";
        QTest::newRow("7 name ending in _PASSWORD") << "DB_PASSWORD=s3cr3tpw" << "DB_PASSWORD=[hidden]";
        QTest::newRow("7 name ending in _TOKEN") << "export GITHUB_TOKEN=abc123def456" << "export GITHUB_TOKEN=[hidden]";
        QTest::newRow("7 name ending in _KEY") << "AWS_SECRET_ACCESS_KEY = wJalrXUtnFEMI" << "AWS_SECRET_ACCESS_KEY = [hidden]";
        QTest::newRow("7 JSON key") << "{\"password\": \"hunter22\"}" << "{\"password\": \"[hidden]\"}";
        QTest::newRow("7 quoted value whole") << "password: \"correct horse battery staple\" then"
                                              << "password: \"[hidden]\" then";
        QTest::newRow("7 plain word is no name") << "tokens: 1234567" << "tokens: 1234567";
        QTest::newRow("bearer header") << "Authorization: Bearer abc.def-123" << "Authorization: Bearer [hidden]";
        QTest::newRow("basic header") << "-H 'Authorization: Basic dXNlcjpwYXNz'" << "-H 'Authorization: Basic [hidden]'";
        QTest::newRow("bare bearer") << "curl -H bearer 0123456789abcdef" << "curl -H bearer [hidden]";
        QTest::newRow("basic in prose") << "a basic understanding" << "a basic understanding";
        QTest::newRow("password in a link") << "postgres://app:pa55w0rd@db.local:5432/x"
                                            << "postgres://app:[hidden]@db.local:5432/x";
        QTest::newRow("port is no password") << "http://host:8080/a@b" << "http://host:8080/a@b";
        QTest::newRow("private key") << "key:\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\n"
                                        "-----END OPENSSH PRIVATE KEY-----\nthanks"
                                     << "key:\n[hidden private key]\nthanks";
        QTest::newRow("private key cut off") << "-----BEGIN RSA PRIVATE KEY-----\nMIIEow" << "[hidden private key]";
        QTest::newRow("live payment key") << "sk_live_51HxAbCdEfGh12" << "[hidden key]";
        QTest::newRow("fine-grained code key") << "github_pat_11ABCDEFG0123456789_abcdef" << "[hidden key]";
        QTest::newRow("password is") << "my password is correct horse battery\nnext" << "my password is [hidden]\nnext";
    }
    void redaction()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(Redact::secrets(text), masked);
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
        line("library", "/opt/x/../.." + library + "/notes");
        line("pelko", "/srv/a/../.." + chats.home() + "/Pelko");
        line("tmp", "/srv/a/../../tmp/scratch");
        line("relative", "../x");
        line("kept", "/srv/a/../.." + chats.home() + "/dev/app/./src/");
        writeFile(chats.log("-srv/chat-c.jsonl"), log);
        QList<SessionEntry> found;
        for (const SessionEntry &e : ClaudeChatReader::read(kLongAgo, kLongAgo, library))
            if (e.session == "chat-c")
                found << e;
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().id, QString("kept"));
        QCOMPARE(found.first().folder, chats.home() + "/dev/app/src");
        QCOMPARE(found.first().project, QString("app"));
    }
};

QTEST_GUILESS_MAIN(ChatReaderTest)
#include "test_chat_reader.moc"
