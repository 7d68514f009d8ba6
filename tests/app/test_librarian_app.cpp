// uses-x-display: the app grabs its hot keys on the test display
#include "child_process.h"
#include "testsupport.h"

#include <QtTest>

#include <csignal>

using TestSupport::fixture;
using TestSupport::readAll;

// Starts the real app binary on a library holding one finished meeting that
// was never memorised, with a fake "claude" that answers with a memory update.
class LibrarianAppTest : public QObject
{
    Q_OBJECT
private slots:
    void launchMemorisesWhatWasNeverMemorised()
    {
        TestSupport::TempHome home;
        QVERIFY(TestSupport::copyTree(fixture("librarian/library"), home.root()));
        const QString meeting = home.root() + "/captures/2025-03-04-0915-meeting";
        QVERIFY(!readAll(meeting + "/meta.json").contains("memorizedAt"));

        // The fake is found on PATH by the login shell where the shell keeps
        // PATH, and in ~/.local/bin where the agent's installer puts it.
        const QString fakes = QDir::cleanPath(fixture("../agents/fake"));
        const QString bin = home.path() + "/.local/bin";
        QVERIFY(TestSupport::writeFile(bin + "/claude", "#!/bin/sh\nexec /bin/sh '" + fakes.toUtf8()
                                                           + "/fake-agent.sh' claude \"$@\"\n"));
        QVERIFY(QFile::setPermissions(bin + "/claude", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PATH", fakes + ':' + env.value("PATH"));
        env.insert("FAKE_AGENT_STDOUT", fixture("librarian/claude-answer.json"));
        env.insert("FAKE_AGENT_EXIT", "0");
        env.insert("FAKE_AGENT_RECORD", home.path() + "/agent-run");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        TestSupport::endWithTest(app);
        app.start(PELKO_APP_BINARY, {});
        QVERIFY(app.waitForStarted());

        QTRY_VERIFY_WITH_TIMEOUT(readAll(meeting + "/meta.json").contains("\"memorizedAt\""), 30000);
        const QString memory = home.root() + "/memory";
        const QString ana = QString::fromUtf8(readAll(memory + "/people/ana-lima.md"));
        QVERIFY2(ana.contains("company: Northwind") && ana.contains("- Runs the Lisbon team")
                     && ana.contains("[[captures/2025-03-04-0915-meeting/transcript|Pilot kickoff]] — Agreed to start"),
                 qPrintable(ana));
        QVERIFY(QFileInfo::exists(memory + "/projects/northwind-pilot.md"));
        QVERIFY(readAll(memory + "/promises.md").contains("- [ ] Send the pilot contract · Me → [[people/ana-lima|Ana Lima]]"));

        // The agent was asked with the capture and the librarian's prompt.
        const QByteArray input = readAll(home.path() + "/agent-run/stdin-all");
        QVERIFY(input.contains("# CAPTURE: Pilot kickoff"));
        QVERIFY(input.contains("## ATTENDEES\nAna Lima\n\n# MEMORY INDEX\n## PEOPLE\n(none yet)"));
        // (The connector probe at launch runs the same fake, so look at every run.)
        QVERIFY(readAll(home.path() + "/agent-run/argv-all").contains("You are Corvalint Bar's librarian."));

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(home.logLines().filter(QRegularExpression("INFO \\[memory\\] updated from 2025-03-04-0915-meeting: "
                                                           "people=1 promises=1 ideas=0$"))
                     .size(),
                 1);
    }
};

QTEST_GUILESS_MAIN(LibrarianAppTest)
#include "test_librarian_app.moc"
