// Credentials masked in imported chats: the shapes secrets are written in,
// a generated table of names, forms and values that must all be masked in
// prompts and in titles, and text that must stay as it is.
#include "assistants/chat_reader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// The title a chat log with this title record gets, through the reader.
QString titleOf(const QString &title)
{
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{"type", "custom-title"}, {"customTitle", title}}).toJson(QJsonDocument::Compact)
        + "\n{\"type\":\"user\",\"uuid\":\"a\",\"timestamp\":\"2026-03-02T09:00:00.000Z\",\"message\":{\"content\":\"hi\"}}\n";
    const QList<SessionEntry> entries = ClaudeChatReader::parseBytes(bytes, "file");
    return entries.size() == 1 && entries.first().title ? *entries.first().title : QString("<no title>");
}

// The pieces of a value that must not be found in the masked text.
QStringList pieces(const QString &value)
{
    return value.split(' ', Qt::SkipEmptyParts);
}

// A name written as a command-line flag: "DB_PASS" → "--db-pass".
QString flag(const QString &name)
{
    return "--" + name.toLower().replace('_', '-');
}

bool isPassName(const QString &name)
{
    return name.contains("pass", Qt::CaseInsensitive) || name.contains("pwd", Qt::CaseInsensitive);
}

} // namespace

class RedactTest : public QObject
{
    Q_OBJECT

private slots:
    // Each shape exactly: what is masked and what stays beside it.
    void shapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        const QString k16 = "abcdefghij_-KLMN";
        // Tokens with a published prefix.
        QTest::newRow("model key") << "use sk-" + k16 + "xyz now" << "use [hidden key] now";
        QTest::newRow("model key, prefixed kind") << "sk-ant-api03-" + k16 << "[hidden key]";
        QTest::newRow("model key too short") << "sk-abcdefghijklmno" << "sk-abcdefghijklmno";
        for (const char *kind : {"ghp", "gho", "ghu", "ghs", "ghr"})
            QTest::newRow(kind) << QString(kind) + "_abcdefghij0123456789" << "[hidden key]";
        QTest::newRow("code key too short") << "ghp_abcdefghij012345678" << "ghp_abcdefghij012345678";
        QTest::newRow("code key, other kind") << "ghx_abcdefghij0123456789" << "ghx_abcdefghij0123456789";
        for (const char *kind : {"xoxa", "xoxb", "xoxp", "xoxr", "xoxs"})
            QTest::newRow(kind) << QString(kind) + "-1234567890-abc" << "[hidden key]";
        QTest::newRow("chat key too short") << "xoxb-123456789" << "xoxb-123456789";
        QTest::newRow("cloud key, exactly sixteen") << "AKIAABCDEFGHIJ012345XYZ" << "[hidden key]XYZ";
        QTest::newRow("cloud key, lower case") << "AKIAabcdefghij012345" << "AKIAabcdefghij012345";
        QTest::newRow("maps key, exactly 35") << "AIza" + QString(35, 'B') + "tail" << "[hidden key]tail";
        QTest::newRow("maps key too short") << "AIza" + QString(34, 'B') << "AIza" + QString(34, 'B');
        QTest::newRow("web token") << "Bearer eyJhbGciOiJI.eyJzdWIiOiIx.c2lnbmF0dXJl" << "Bearer [hidden token]";
        QTest::newRow("web token, short segment") << "eyJhbGciOiJI.eyJzdWIi.c2lnbmF0dXJl"
                                                  << "eyJhbGciOiJI.eyJzdWIi.c2lnbmF0dXJl";
        QTest::newRow("live payment key") << "sk_live_51HxAbCdEfGh12" << "[hidden key]";
        QTest::newRow("fine-grained code key") << "github_pat_11ABCDEFG0123456789_abcdef" << "[hidden key]";
        QTest::newRow("named key keeps its kind") << "api_key=sk-" + k16 << "api_key=[hidden key]";
        // Named values.
        QTest::newRow("quoted") << "password: \"hunter22\"" << "password: \"[hidden]\"";
        QTest::newRow("any case") << "API-KEY=abcdef" << "API-KEY=[hidden]";
        QTest::newRow("bare apikey") << "apikey:abcdef" << "apikey:[hidden]";
        QTest::newRow("short quoted") << "token = 'abc12'" << "token = '[hidden]'";
        QTest::newRow("inside a word") << "mytoken=abcdefgh" << "mytoken=[hidden]";
        QTest::newRow("ending in _PASSWORD") << "DB_PASSWORD=s3cr3tpw" << "DB_PASSWORD=[hidden]";
        QTest::newRow("ending in _TOKEN") << "export GITHUB_TOKEN=abc123def456" << "export GITHUB_TOKEN=[hidden]";
        QTest::newRow("ending in _KEY") << "AWS_SECRET_ACCESS_KEY = wJalrXUtnFEMI" << "AWS_SECRET_ACCESS_KEY = [hidden]";
        QTest::newRow("JSON key") << "{\"password\": \"hunter22\", \"user\": \"bob\"}"
                                  << "{\"password\": \"[hidden]\", \"user\": \"bob\"}";
        QTest::newRow("JSON escaped quote") << "{\"token\":\"ab\\\"cd\"}" << "{\"token\":\"[hidden]\"}";
        QTest::newRow("quoted value whole") << "password: \"correct horse battery staple\" then"
                                            << "password: \"[hidden]\" then";
        QTest::newRow("YAML flow map") << "{user: bob, password: abc, port: 22}" << "{user: bob, password: [hidden], port: 22}";
        QTest::newRow("YAML block") << "password: |\n  correct horse\n  battery staple\nuser: bob"
                                    << "password: |\n  [hidden]\nuser: bob";
        QTest::newRow("XML element") << "<password>abc</password>" << "<password>[hidden]</password>";
        QTest::newRow("markdown") << "**Password:** hunter2" << "**Password:** [hidden]";
        QTest::newRow("bearer header") << "Authorization: Bearer abc.def-123" << "Authorization: Bearer [hidden]";
        QTest::newRow("basic header") << "-H 'Authorization: Basic dXNlcjpwYXNz'" << "-H 'Authorization: Basic [hidden]'";
        QTest::newRow("cookie header") << "Cookie: sid=abc; theme=dark" << "Cookie: [hidden]";
        QTest::newRow("bare bearer") << "curl -H bearer 0123456789abcdef" << "curl -H bearer [hidden]";
        QTest::newRow("password in a link") << "postgres://app:pa55w0rd@db.local:5432/x"
                                            << "postgres://app:[hidden]@db.local:5432/x";
        QTest::newRow("port is no password") << "http://host:8080/a@b" << "http://host:8080/a@b";
        QTest::newRow("private key") << "key:\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\n"
                                        "-----END OPENSSH PRIVATE KEY-----\nthanks"
                                     << "key:\n[hidden private key]\nthanks";
        QTest::newRow("private key cut off") << "-----BEGIN RSA PRIVATE KEY-----\nMIIEow" << "[hidden private key]";
        QTest::newRow("SSH2 key") << "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nP2/56wAAA\n"
                                     "---- END SSH2 ENCRYPTED PRIVATE KEY ----\nok"
                                  << "[hidden private key]\nok";
        QTest::newRow("PuTTY key") << "PuTTY-User-Key-File-3: ssh-ed25519\nPrivate-Lines: 1\nAAAAIG\nPrivate-MAC: 3f2a\nok"
                                   << "[hidden private key]\nok";
        QTest::newRow("password is") << "my password is correct horse battery\nnext" << "my password is [hidden]\nnext";

        // The shapes that were found leaking.
        QTest::newRow("--password=") << "mysql --password=X9q" << "mysql --password=[hidden]";
        QTest::newRow("npm --token=") << "npm publish --token=abc12" << "npm publish --token=[hidden]";
        QTest::newRow("--token X") << "vercel --token abcd --prod" << "vercel --token [hidden] --prod";
        QTest::newRow("PGPASSWORD=") << "PGPASSWORD=abc psql -h db" << "PGPASSWORD=[hidden] psql -h db";
        QTest::newRow("MYSQL_PWD=") << "MYSQL_PWD=abc12 mysql" << "MYSQL_PWD=[hidden] mysql";
        QTest::newRow("DB_PASS=") << "DB_PASS=abc" << "DB_PASS=[hidden]";
        QTest::newRow("SECRET_KEY_BASE=") << "SECRET_KEY_BASE=abc12 rails s" << "SECRET_KEY_BASE=[hidden] rails s";
        QTest::newRow("OPENAI_APIKEY=") << "OPENAI_APIKEY=abc" << "OPENAI_APIKEY=[hidden]";
        QTest::newRow("AccountKey=") << "DefaultEndpointsProtocol=https;AccountName=acc;AccountKey=abcDEF123==;EndpointSuffix=x.net"
                                     << "DefaultEndpointsProtocol=https;AccountName=acc;AccountKey=[hidden];EndpointSuffix=x.net";
        QTest::newRow("curl -u") << "curl -u admin:s3cret https://x" << "curl -u admin:[hidden] https://x";
        QTest::newRow(".netrc line") << "machine h login u password Xyz12" << "machine h login u password [hidden]";
        QTest::newRow(".netrc lines") << "machine h\n  login u\n  password Xyz12\n" << "machine h\n  login u\n  password [hidden]\n";
        QTest::newRow("my token is") << "my token is abc12." << "my token is [hidden]";
        QTest::newRow("the api key is") << "the api key is letmein" << "the api key is [hidden]";
        QTest::newRow("bearer, letters only") << "curl -H \"Bearer AbCdEfGhIjKl\" x" << "curl -H \"Bearer [hidden]\" x";
        QTest::newRow("header bearer, letters only") << "Authorization: Bearer abcdefghijklmnop"
                                                     << "Authorization: Bearer [hidden]";
        QTest::newRow("base64 key") << "the key dGhpcyBpcyBhIHNlY3JldCBrZXk= works" << "the key [hidden key] works";
        QTest::newRow("random key") << "use GTd7FguoV8FWnFbB0JxXujr4 here" << "use [hidden key] here";
        QTest::newRow("PGP private key") << "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBF0\n=kq3Z\n"
                                            "-----END PGP PRIVATE KEY BLOCK-----\nafter"
                                         << "[hidden private key]\nafter";
        QTest::newRow("value under six") << "DB_PASSWORD=abc12" << "DB_PASSWORD=[hidden]";
        QTest::newRow("unquoted words") << "password: correct horse battery staple" << "password: [hidden]";
        QTest::newRow("@ in a link's password") << "postgres://u:p@ss@h/db" << "postgres://u:[hidden]@h/db";
    }
    void shapes()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(Redact::secrets(text), masked);
        QCOMPARE(Redact::secrets(masked), masked);
    }

    // Names that say secret, written in every form, with values of 3 to 200
    // characters: no piece of a value is left, in a prompt or in a title, and
    // masking the masked text changes nothing.
    void generatedSecretsNeverSurvive()
    {
        const QStringList names{"password",       "PGPASSWORD",    "MYSQL_PWD",   "DB_PASS",       "SECRET_KEY_BASE",
                                "OPENAI_APIKEY",  "AccountKey",    "stripe-key",  "X-Api-Key",     "authToken",
                                "client_secret",  "GITHUB_TOKEN",  "credentials", "session_id",    "Cookie",
                                "private_key",    "passphrase",    "Auth",        "spring.datasource.password"};
        QString random200;
        QRandomGenerator generator(62);
        const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        while (random200.size() < 200)
            random200 += alphabet.at(generator.bounded(int(alphabet.size())));
        const QStringList values{"abc",          "x9Q",          "abc12",     "hunter2",
                                 "Tr0ub4dor&3",  "p@ss:w0rd!",   "letmeinplease", "123456",
                                 "correct horse battery staple", "dGhpcyBpcyBhIHNlY3JldA==", random200};
        // A form writes a name and a value; `word` forms take one shell word,
        // so a value with blanks or shell characters is quoted in them.
        struct Form
        {
            const char *label;
            bool word;
            std::function<QString(const QString &name, const QString &value)> write;
        };
        const QList<Form> forms{
            {"NAME=v", true, [](const QString &n, const QString &v) { return n + "=" + v + " ./run"; }},
            {"export", true, [](const QString &n, const QString &v) { return "export " + n + "=" + v; }},
            {"--flag=v", true, [](const QString &n, const QString &v) { return "tool " + flag(n) + "=" + v + " --prod"; }},
            {"--flag v", true, [](const QString &n, const QString &v) { return "tool " + flag(n) + " " + v + " --prod"; }},
            {"connection string", true, [](const QString &n, const QString &v) { return "Server=db;" + n + "=" + v + ";Port=5432"; }},
            {"JSON", false, [](const QString &n, const QString &v) { return "{\"" + n + "\": \"" + v + "\", \"user\": \"bob\"}"; }},
            {"compact JSON", false, [](const QString &n, const QString &v) { return "{\"" + n + "\":\"" + v + "\"}"; }},
            {"YAML", false, [](const QString &n, const QString &v) { return "db:\n  " + n + ": " + v + "\n  user: bob"; }},
            {"TOML", false, [](const QString &n, const QString &v) { return "[db]\n" + n + " = \"" + v + "\"\nport = 1"; }},
            {"INI", false, [](const QString &n, const QString &v) { return "[db]\n" + n + " = " + v + "\nport=1"; }},
            {"header", false, [](const QString &n, const QString &v) { return "curl -H '" + n + ": " + v + "' https://x"; }},
            {"XML", false, [](const QString &n, const QString &v) { return "<" + n + ">" + v + "</" + n + ">"; }},
            {"my … is", false, [](const QString &n, const QString &v) {
                 return "my " + n + " is " + (v.contains(' ') && !isPassName(n) ? "\"" + v + "\"" : v) + "\nthanks";
             }},
        };
        static const QRegularExpression shellCharacters("[ &;|<>!'\"]");
        int cases = 0;
        QStringList failures;
        for (const Form &form : forms)
            for (const QString &name : names)
                for (const QString &value : values) {
                    const QString written = form.word && value.contains(shellCharacters) ? "'" + value + "'" : value;
                    const QString text = form.write(name, written);
                    for (const QString &masked : {Redact::secrets(text), titleOf(text)}) {
                        ++cases;
                        const QStringList left = pieces(value);
                        if (std::any_of(left.cbegin(), left.cend(), [&](const QString &p) { return masked.contains(p); }))
                            failures << QString("%1 | %2 → %3").arg(form.label, text, masked);
                        else if (Redact::secrets(masked) != masked)
                            failures << QString("%1 | masked twice: %2 → %3").arg(form.label, masked, Redact::secrets(masked));
                    }
                }
        QVERIFY2(failures.isEmpty(), qPrintable(QString("%1 of %2 cases:\n").arg(failures.size()).arg(cases)
                                                + failures.mid(0, 20).join('\n')));
        QCOMPARE(cases, 2 * int(forms.size() * names.size() * values.size()));
    }

    // Text that holds no secret stays as it is, in prompts and titles.
    void plainTextStays_data()
    {
        QTest::addColumn<QString>("text");
        // Prose, with the words that name secrets.
        QTest::newRow("the key is") << "The key is to keep it simple.";
        QTest::newRow("the session is") << "the session is over and the token is expired";
        QTest::newRow("bearer of news") << "Bearer tokens expire after an hour; I'm the bearer of bad news";
        QTest::newRow("basic") << "a basic understanding of passwords and secrets";
        QTest::newRow("prose with colon") << "Note: we rotate keys every month.";
        QTest::newRow("counts") << "max_tokens: 4096, input tokens: 1234567, key_size=2048, session_timeout=30";
        QTest::newRow("ordinary words") << "author: Jane Doe\nkeyboard: us\npassenger: 2";
        QTest::newRow("flags") << "private: true\nuse_auth: false";
        QTest::newRow("descriptions") << "token_url: https://auth.example.com/token\nSSH_KEY_PATH=~/.ssh/id_ed25519";
        QTest::newRow("file name") << "Open session.md: it has the notes";
        QTest::newRow("public key") << "public_key_path: ~/.ssh/id_ed25519.pub";
        // Code.
        QTest::newRow("identifiers") << "getAuthToken() and SessionManager::refreshToken(), if (token == nullptr)";
        QTest::newRow("long identifiers") << "QAbstractItemModelTester testVector3DNormalizedAlpha "
                                             "libQt6Quick3DRuntimeRender HandoffPageModel2Test_data";
        QTest::newRow("constants") << "PELKO_TEST_DISPLAY kMetadataReadCap x86_64-linux-gnu";
        // Ids, paths, links, numbers and times.
        QTest::newRow("commit ids") << "commit 3e131f0a9b2c4d5e6f708192a3b4c5d6e7f80912 and 79a0a34";
        QTest::newRow("UUID") << "id 550e8400-e29b-41d4-a716-446655440000";
        QTest::newRow("hash") << "sha256 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
        QTest::newRow("paths") << "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6 and src/ui/library_window/capture_pages.cpp "
                                  "and ~/.ssh/id_ed25519 and C:\\Users\\me\\AppData";
        QTest::newRow("links") << "https://github.com/org/repo/pull/123 http://host:8080/a@b https://me@example.com/x";
        QTest::newRow("mail") << "write to ann@example.com";
        QTest::newRow("numbers") << "3.14159 and 1,234,567 and +1 (555) 010-0199 and 0x9E3779B9";
        QTest::newRow("times") << "at 2026-03-02T09:15:02.123Z, 09:30–10:15, 2025-03-04-0900-pricing";
        QTest::newRow("markdown") << "## Session notes\n- [ ] Call Ann\n---\n**Key points**: ship it";
    }
    void plainTextStays()
    {
        QFETCH(QString, text);
        QCOMPARE(Redact::secrets(text), text);
        QCOMPARE(titleOf(text), text);
    }
};

QTEST_GUILESS_MAIN(RedactTest)
#include "test_redact.moc"
