#include "assistants/chat_reader.h"
#include "assistants/session_importer.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "testsupport.h"

#include <QtTest>

#include <memory>

using namespace TestSupport;

namespace {

// Tokyo (UTC+9): an entry's day is its local day, not its UTC one.
QDateTime tokyo(int d, int h, int m = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 3, d), QTime(h, m, s, ms), QTimeZone("Asia/Tokyo")).toUTC();
}

SessionEntry entry(const QString &id, const QDateTime &time, const QString &project = "app",
                   const QString &prompt = "a prompt")
{
    SessionEntry e;
    e.id = id;
    e.session = "chat-1";
    e.project = project;
    e.folder = "/home/me/dev/" + project;
    e.time = time;
    e.prompt = prompt;
    return e;
}

// The importer over a fresh home, with a manual clock, a reader that
// answers what the test sets, and a librarian that memorises two entries a
// run (or fails, for the captures the test names).
struct Importer
{
    TempHome home;
    QDateTime now = tokyo(2, 15);
    QList<SessionEntry> logs;
    struct Read
    {
        QDateTime modifiedSince, entriesSince;
        QString skipping;
    };
    QList<Read> reads;
    QStringList librarianRuns;
    QSet<QString> failing;

    Importer()
    {
        SessionImporter::resetShared();
        Settings::shared().setValue("claudeSessionsEnabled", true);
        auto &importer = SessionImporter::shared();
        importer.hooks.clock = [this] { return now; };
        importer.reader = [this](const QDateTime &modified, const QDateTime &entries, const QString &skipping) {
            reads.append({modified, entries, skipping});  // the test waits: no race
            return logs;
        };
        importer.librarian = [this](const CaptureRecord &record) {
            const QString id = QFileInfo(record.folder).fileName();
            librarianRuns << id;
            const QList<SessionEntry> unread = SessionImporter::unread(record);
            if (!failing.contains(id)) {
                CaptureRecord updated = record;
                updated.meta.sessionCursor = unread.at(std::min<qsizetype>(1, unread.size() - 1)).time;
                ContextLibrary::shared().save(updated);
            }
            return QtFuture::makeReadyFuture();
        };
    }
    ~Importer() { SessionImporter::resetShared(); }

    SessionImporter &importer() { return SessionImporter::shared(); }
    // Runs one import to its end.
    void import(std::optional<QDateTime> since = std::nullopt, bool memorize = false)
    {
        bool finished = false;
        importer().importNow(false, since, memorize, [&] { finished = true; });
        QVERIFY(QTest::qWaitFor([&] { return finished; }, 10000));
    }
    QList<CaptureRecord> sessions() const
    {
        QList<CaptureRecord> list;
        for (const CaptureRecord &r : ContextLibrary::shared().captures())
            if (r.meta.kind == CaptureKind::session)
                list << r;
        return list;
    }
    std::optional<CaptureRecord> capture(const QString &key) const
    {
        for (const CaptureRecord &r : sessions())
            if (r.meta.sessionKey == key)
                return r;
        return std::nullopt;
    }
    static QList<SessionEntry> stored(const CaptureRecord &record)
    {
        return SessionEntry::decodeList(readAll(record.folder + "/session.json")).value_or(QList<SessionEntry>{});
    }
    QStringList logged(const QString &level) const
    {
        QStringList lines;
        for (const QString &line : home.logLines())
            if (line.contains(' ' + level + " [sessions] "))
                lines << line.section(" [sessions] ", 1);
        return lines;
    }
};

QStringList ids(const QList<SessionEntry> &entries)
{
    QStringList list;
    for (const SessionEntry &e : entries)
        list << e.id;
    return list;
}

} // namespace

class SessionImporterTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTimeZoneAndEnglish("Asia/Tokyo"); }

    void firstImportReadsTodayAndLaterOnesFromTheLastImport()
    {
        Importer t;
        t.import();
        QCOMPARE(t.reads.size(), 1);
        QCOMPARE(t.reads[0].modifiedSince, tokyo(2, 0));
        QCOMPARE(t.reads[0].entriesSince, tokyo(2, 0));
        QCOMPARE(t.reads[0].skipping, ContextLibrary::shared().root());
        QCOMPARE(t.importer().lastImport(), t.now);
        QCOMPARE(Settings::shared().date("claudeSessionsLastImport"), t.now);
        QCOMPARE(t.logged("INFO"), QStringList{"imported 0 requests into 0 project-days"});

        // Days later: files changed since that import, entries from its day on.
        const QDateTime first = t.now;
        t.now = tokyo(5, 9);
        t.import();
        QCOMPARE(t.reads[1].modifiedSince, first);
        QCOMPARE(t.reads[1].entriesSince, tokyo(2, 0));

        // With a start day: from that day on, and the last import stays.
        t.import(tokyo(1, 18));
        QCOMPARE(t.reads[2].modifiedSince, tokyo(1, 0));
        QCOMPARE(t.reads[2].entriesSince, tokyo(1, 0));
        QCOMPARE(t.importer().lastImport(), tokyo(5, 9));

        // The last import is kept across launches.
        SessionImporter::resetShared();
        QCOMPARE(SessionImporter::shared().lastImport(), tokyo(5, 9));
    }

    void switchedOffNothingRunsUnlessForced()
    {
        Importer t;
        Settings::shared().setValue("claudeSessionsEnabled", false);
        t.import();
        t.importer().check();
        QCOMPARE(t.reads.size(), 0);
        QCOMPARE(t.importer().lastImport(), std::nullopt);
        QVERIFY(t.logged("INFO").isEmpty());

        bool finished = false;
        t.importer().importNow(true, std::nullopt, false, [&] { finished = true; });
        QTRY_VERIFY(finished);
        QCOMPARE(t.reads.size(), 1);
    }

    void hourlyCheckAndOneImportAtATime()
    {
        Importer t;
        t.import();
        t.now = t.now.addSecs(3599);
        t.importer().check();
        QCOMPARE(t.importer().isRunning(), false);

        t.now = t.now.addSecs(2);
        t.importer().check();
        QVERIFY(t.importer().isRunning());
        bool second = false;
        t.importer().importNow(false, std::nullopt, false, [&] { second = true; });
        QVERIFY(second);  // returned at once, not queued
        QTRY_VERIFY(!t.importer().isRunning());
        QCOMPARE(t.reads.size(), 2);
    }

    // Between imports the importer sleeps until the next is due: the hour
    // after the last one is met on the clock.
    void theHourlyImportComesWhenDue()
    {
        Importer t;
        auto shift = std::make_shared<qint64>(QDateTime::currentDateTime().msecsTo(t.now));
        t.importer().hooks.clock = [shift] { return QDateTime::currentDateTime().addMSecs(*shift); };
        t.import();
        *shift += 3599500;
        t.importer().start();
        QCOMPARE(t.reads.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(t.reads.size(), 2, 10000);
        QTRY_VERIFY(!t.importer().isRunning());
    }

    void entriesAreFiledPerDayAndProjectAndMergedById()
    {
        Importer t;
        t.logs = {entry("b", tokyo(2, 10, 0, 30)), entry("a", tokyo(2, 10, 0, 0, 700)),
                  entry("late", tokyo(3, 1), "app"), entry("other", tokyo(2, 11), "site")};
        // The views that follow the captures hear once per import, not once
        // per capture it makes or changes.
        QSignalSpy told(&ContextLibrary::shared(), &ContextLibrary::capturesChanged);
        t.import();
        QCOMPARE(told.count(), 1);
        QCOMPARE(t.sessions().size(), 3);
        const auto app = t.capture("2026-03-02/app");
        QVERIFY(app);
        QCOMPARE(app->meta.title, QString("Claude Code \u00b7 app"));
        QCOMPARE(app->meta.sources, QStringList{"claude-code"});
        QCOMPARE(app->meta.startedAt, tokyo(2, 10));
        QCOMPARE(app->meta.endedAt, tokyo(2, 10, 1));  // at least 60 s long
        QVERIFY(QFileInfo(app->folder).fileName().endsWith("-session"));
        QCOMPARE(ids(Importer::stored(*app)), (QStringList{"a", "b"}));
        QVERIFY(readAll(app->folder + "/session.md").startsWith("# Claude Code \u00b7 app\nFolder: "));
        QVERIFY(t.capture("2026-03-03/app"));  // 16:00 UTC the day before
        QCOMPARE(t.logged("INFO").last(), QString("imported 4 requests into 3 project-days"));

        // Read again: the same id replaces, what is gone stays, new ones join.
        SessionEntry changed = entry("b", tokyo(2, 10, 0, 30));
        changed.reply = "now with a reply";
        t.logs = {changed, entry("c", tokyo(2, 10, 20)), entry("more", tokyo(2, 12), "site")};
        told.clear();
        t.import();
        QCOMPARE(told.count(), 1);
        QCOMPARE(t.sessions().size(), 3);
        const auto again = t.capture("2026-03-02/app");
        const QList<SessionEntry> stored = Importer::stored(*again);
        QCOMPARE(ids(stored), (QStringList{"a", "b", "c"}));
        QCOMPARE(stored[1].reply, QString("now with a reply"));
        QCOMPARE(again->meta.endedAt, tokyo(2, 10, 20));
    }

    void noSecretOfAChatLogReachesTheSessionFiles()
    {
        // (what is typed, the secret in it)
        const QList<std::pair<QString, QString>> secrets{
            {"DB_PASSWORD=Xq7pLm2a", "Xq7pLm2a"},
            {"GITHUB_TOKEN=ghtok9fQ2", "ghtok9fQ2"},
            {"AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMIK7MDENG", "wJalrXUtnFEMIK7MDENG"},
            {"Authorization: Bearer tkn.9aZ8bY7c", "tkn.9aZ8bY7c"},
            {"postgres://app:Pw9dbSecret@db.local/x", "Pw9dbSecret"},
            {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjE\n-----END OPENSSH PRIVATE KEY-----",
             "b3BlbnNzaC1rZXktdjE"},
            {"sk_live_51HxQwErTy1234", "sk_live_51HxQwErTy1234"},
            {"my password is Tr0ub4dor and3", "Tr0ub4dor"},
            {"password: \"correct horse battery staple\"", "battery staple"},
            {"password: correct horse battery staple", "battery staple"},
            {"npm publish --token=ab1c2", "ab1c2"},
            {"vercel --token vcl9x --prod", "vcl9x"},
            {"PGPASSWORD=pg7q psql", "pg7q"},
            {"curl -u admin:cu9rl https://x", "cu9rl"},
            {"machine h login u password nr9c", "nr9c"},
            {"the api key is letmein", "letmein"},
            {"postgres://u:p@ss@h/db", "p@ss"},
        };
        QByteArray log;
        const auto add = [&](const QJsonObject &record) { log += QJsonDocument(record).toJson(QJsonDocument::Compact) + "\n"; };
        add({{"type", "ai-title"}, {"aiTitle", "set API_TOKEN=ttl5ecretValue"}});
        for (int i = 0; i < secrets.size(); ++i) {
            add({{"type", "user"}, {"uuid", QString("p%1").arg(i)}, {"cwd", "/home/me/dev/app"},
                 {"timestamp", tokyo(2, 10, i).toString(Qt::ISODateWithMs)},
                 {"message", QJsonObject{{"content", "use " + secrets[i].first}}}});
            add({{"type", "assistant"},
                 {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "got " + secrets[i].first}}}}}}});
        }
        Importer t;
        t.logs = ClaudeChatReader::parseBytes(log, "chat-1");
        QCOMPARE(t.logs.size(), secrets.size());
        for (SessionEntry &e : t.logs)
            e.project = "app";
        t.import();
        const auto capture = t.capture("2026-03-02/app");
        QVERIFY(capture);
        const QByteArray markdown = readAll(capture->folder + "/session.md");
        const QByteArray json = readAll(capture->folder + "/session.json");
        QVERIFY(markdown.contains("API_TOKEN=[hidden]"));
        for (const auto &[typed, secret] : secrets) {
            for (const QByteArray &stored : {markdown, json}) {
                QVERIFY2(!stored.contains(secret.toUtf8()), qPrintable(typed));
                QVERIFY(!stored.contains("ttl5ecretValue"));
            }
        }
    }

    // A session file written before the masking knew a shape is masked
    // when the next import merges into it.
    void secretsStoredBeforeAreMaskedAtTheNextMerge()
    {
        Importer t;
        t.logs = {entry("a", tokyo(2, 10))};
        t.import();
        const auto record = t.capture("2026-03-02/app");
        QVERIFY(record);
        QList<SessionEntry> old = Importer::stored(*record);
        old.first().prompt = "deploy with DB_PASS=old5ecret";
        old.first().title = "MYSQL_PWD=t1tle";
        QVERIFY(writeFile(record->folder + "/session.json", SessionEntry::encodeList(old)));

        t.logs = {entry("b", tokyo(2, 11))};
        t.import();
        const QByteArray json = readAll(record->folder + "/session.json");
        const QByteArray markdown = readAll(record->folder + "/session.md");
        QCOMPARE(ids(Importer::stored(*record)), (QStringList{"a", "b"}));
        for (const QByteArray &stored : {json, markdown}) {
            QVERIFY(!stored.contains("old5ecret"));
            QVERIFY(!stored.contains("t1tle"));
        }
        QVERIFY(json.contains("DB_PASS=[hidden]"));
    }

    void anUndecodableSessionFileIsKeptBeforeTheMerge()
    {
        Importer t;
        t.logs = {entry("a", tokyo(2, 10))};
        t.import();
        const auto record = t.capture("2026-03-02/app");
        QVERIFY(writeFile(record->folder + "/session.json", "[{\"id\": broken"));

        t.logs = {entry("b", tokyo(2, 11))};
        t.import();
        QCOMPARE(ids(Importer::stored(*record)), QStringList{"b"});
        const QStringList kept = QDir(record->folder).entryList({"session.json.bad-*"});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readAll(record->folder + '/' + kept.first()), QByteArray("[{\"id\": broken"));
        QCOMPARE(t.logged("ERROR").size(), 1);
        QVERIFY(t.logged("ERROR").first().contains(kept.first()));
    }

    void anUnwritableCaptureIsLogged()
    {
        Importer t;
        t.logs = {entry("a", tokyo(2, 10))};
        t.import();
        const auto record = t.capture("2026-03-02/app");
        // A folder where the readable log belongs: that write fails.
        QVERIFY(QFile::remove(record->folder + "/session.md"));
        QVERIFY(QDir().mkpath(record->folder + "/session.md/x"));
        t.logs = {entry("b", tokyo(2, 11))};
        t.import();
        QCOMPARE(ids(Importer::stored(*record)), (QStringList{"a", "b"}));
        QVERIFY(!t.logged("ERROR").isEmpty());
        QVERIFY(t.logged("ERROR").first().contains("not written"));
    }

    void theCursorCountsWholeSeconds()
    {
        Importer t;
        t.logs = {entry("a", tokyo(2, 10, 0, 0, 700)), entry("b", tokyo(2, 10, 0, 1))};
        t.import();
        CaptureRecord record = *t.capture("2026-03-02/app");
        record.meta.sessionCursor = tokyo(2, 10);
        ContextLibrary::shared().save(record);
        QCOMPARE(ids(SessionImporter::unread(record)), QStringList{"b"});
    }

    void memorisingGivesEachRecentCaptureUpToFourRuns()
    {
        Importer t;
        for (int i = 0; i < 10; ++i)
            t.logs << entry(QString("busy-%1").arg(i), tokyo(2, 9, i));
        t.logs << entry("f1", tokyo(2, 9), "failing") << entry("f2", tokyo(2, 9, 1), "failing");
        t.logs << entry("old", tokyo(2, 9), "old");
        t.import(tokyo(2, 9));
        const QString busy = QFileInfo(t.capture("2026-03-02/app")->folder).fileName();
        const QString failing = QFileInfo(t.capture("2026-03-02/failing")->folder).fileName();
        t.failing.insert(failing);
        t.now = tokyo(9, 9, 0, 1);  // "old" and the others: just over 7 days ago

        for (const QString &key : {QString("2026-03-02/app"), QString("2026-03-02/failing")}) {
            CaptureRecord r = *t.capture(key);
            r.meta.startedAt = tokyo(8, 9);
            ContextLibrary::shared().save(r);
        }
        bool finished = false;
        t.importer().memorizeNew([&] { finished = true; });
        QTRY_VERIFY(finished);
        QCOMPARE(t.librarianRuns.count(busy), 4);
        QCOMPARE(t.librarianRuns.count(failing), 1);  // the cursor did not move
        QCOMPARE(t.librarianRuns.size(), 5);           // "old" is past the week
        QCOMPARE(t.capture("2026-03-02/app")->meta.sessionCursor, tokyo(2, 9, 7));
        QCOMPARE(SessionImporter::unread(*t.capture("2026-03-02/app")).size(), 2);
    }
};

QTEST_GUILESS_MAIN(SessionImporterTest)
#include "test_session_importer.moc"
