// uses-x-display: the app grabs its hot keys on the test display
#include "child_process.h"
#include "testsupport.h"

#include <QtTest>

#include <csignal>

using TestSupport::fixture;
using TestSupport::readAll;
using TestSupport::writeFile;

// Starts the real app binary with a library holding a watch-folder engine and
// a fake "claude" on PATH: a file dropped into the watch folder ends as
// "result.md" in its run folder, with its digest in "seen.txt".
class AppInboxTest : public QObject
{
    Q_OBJECT
private slots:
    void aDroppedFileIsRunThroughItsEngine()
    {
        TestSupport::TempHome home;
        QVERIFY(writeFile(home.root() + "/engines/memo-digest.md",
                          "---\nname: Memo digest\nwatch: ~/Drop\n---\nSum the memo up in one line.\n"));
        const QString drop = home.path() + "/Drop";
        QVERIFY(QDir().mkpath(drop));
        const QString answer = "Memo: ship on Friday.";
        QVERIFY(writeFile(home.path() + "/reply.json",
                          QJsonDocument(QJsonObject{{"type", "result"}, {"subtype", "success"}, {"is_error", false},
                                                    {"result", answer}})
                              .toJson(QJsonDocument::Compact)));

        // The fake is found on PATH, and in ~/.local/bin where the agent's
        // installer puts it (a login shell may reset PATH).
        const QString fakes = QDir::cleanPath(fixture("../agents/fake"));
        const QString bin = home.path() + "/.local/bin";
        QVERIFY(writeFile(bin + "/claude", "#!/bin/sh\nexec /bin/sh '" + fakes.toUtf8() + "/fake-agent.sh' claude \"$@\"\n"));
        QVERIFY(QFile::setPermissions(bin + "/claude", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PATH", fakes + ':' + env.value("PATH"));
        env.insert("FAKE_AGENT_STDOUT", home.path() + "/reply.json");
        env.insert("FAKE_AGENT_EXIT", "0");
        env.insert("FAKE_AGENT_RECORD", home.path() + "/agent-run");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        TestSupport::endWithTest(app);
        app.start(PELKO_APP_BINARY, {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!home.logLines().filter("INFO [app] launch").isEmpty(), 20000);

        // Written elsewhere a while ago, then moved in whole: settled at once.
        const QByteArray memo = "Ship the release on Friday.\n";
        const QString staged = home.path() + "/memo.txt";
        QVERIFY(writeFile(staged, memo));
        QFile file(staged);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(QFile::rename(staged, drop + "/memo.txt"));

        const QString engineFolder = home.root() + "/inbox/memo-digest";
        // seen.txt is appended to: it may show before its line is in it.
        QTRY_VERIFY2_WITH_TIMEOUT(readAll(engineFolder + "/seen.txt").endsWith('\n'), qPrintable(home.logLines().join('\n')),
                                  45000);
        const QStringList runs = QDir(engineFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(runs.size(), 1);
        QVERIFY(runs.first().endsWith("-memo"));
        QCOMPARE(readAll(engineFolder + '/' + runs.first() + "/result.md"), (answer + '\n').toUtf8());
        QCOMPARE(readAll(engineFolder + '/' + runs.first() + "/memo.txt"), memo);
        QCOMPARE(QString::fromUtf8(readAll(engineFolder + "/seen.txt")),
                 QString::fromLatin1(QCryptographicHash::hash(memo, QCryptographicHash::Sha256).toHex()) + ' '
                     + runs.first() + '\n');
        QVERIFY(!QFile::exists(drop + "/memo.txt"));
        // The app's own check of the agents may run after the engine's run
        // and leave its empty input as the latest: look among all runs.
        QVERIFY(readAll(home.path() + "/agent-run/stdin-all").contains("## CONTENTS\nShip the release on Friday."));

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(AppInboxTest)
#include "test_app_inbox.moc"
