// uses-x-display: the app grabs its hot keys on the test display
#include "library/capture_record.h"
#include "library/settings.h"
#include "child_process.h"
#include "testsupport.h"

#include <QtTest>

#include <csignal>

using TestSupport::fixture;
using TestSupport::readAll;
using TestSupport::writeFile;

// Starts the real app binary with a memory that knows Ana, a calendar holding
// a meeting with her four minutes from now and a fake "claude": the brief is
// written into a prep capture and the meeting is offered with it.
class AppMeetingPrepTest : public QObject
{
    Q_OBJECT
private slots:
    void briefIsWrittenAndOffered()
    {
        TestSupport::TempHome home;
        QVERIFY(TestSupport::copyTree(fixture("prep/library/memory"), home.root() + "/memory"));
        // The memory's promises are overdue: their reminder would hold the
        // pill when the meeting is offered.
        Settings::shared().setValue("promiseRemindersEnabled", false);

        const QString calendars = home.path() + "/calendars";
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(240);
        const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:pilot-1\r\n"
                               "SUMMARY:Pilot review\r\nDTSTART:" + start.toString("yyyyMMdd'T'HHmmss'Z'").toUtf8()
                               + "\r\nDURATION:PT30M\r\nDESCRIPTION:fake-reply:prep\r\n"
                                 "ATTENDEE;CN=Ana Lima:mailto:ana@northwind.example\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        QVERIFY(writeFile(calendars + "/work/pilot.ics", ics));

        // The fake is found on PATH, and in ~/.local/bin where the agent's
        // installer puts it (a login shell may reset PATH).
        const QString fakes = QDir::cleanPath(fixture("../agents/fake"));
        const QString bin = home.path() + "/.local/bin";
        QVERIFY(writeFile(bin + "/claude", "#!/bin/sh\nexec /bin/sh '" + fakes.toUtf8() + "/fake-agent.sh' claude \"$@\"\n"));
        QVERIFY(QFile::setPermissions(bin + "/claude", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString replies = home.path() + "/replies";
        const QString brief = "## Why this meeting\nThe pilot numbers, with Ana.";
        QVERIFY(writeFile(replies + "/prep",
                          QJsonDocument(QJsonObject{{"type", "result"}, {"subtype", "success"}, {"is_error", false},
                                                    {"result", brief}})
                              .toJson(QJsonDocument::Compact)));

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PATH", fakes + ':' + env.value("PATH"));
        env.insert("PELKO_CALENDARS", calendars);
        env.insert("FAKE_AGENT_REPLIES", replies);
        env.insert("FAKE_AGENT_RECORD", home.path() + "/agent-run");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        TestSupport::endWithTest(app);
        app.start(PELKO_APP_BINARY, {});
        QVERIFY(app.waitForStarted());

        // The brief goes into a prep capture filed under the meeting's start.
        const QString folder = home.root() + "/captures/"
                               + start.toLocalTime().toString("yyyy-MM-dd-HHmm") + "-prep";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "/handoffs/prep.md"), 20000);
        QCOMPARE(QString::fromUtf8(readAll(folder + "/handoffs/prep.md")), brief);
        const auto meta = CaptureMeta::decode(readAll(folder + "/meta.json"));
        QVERIFY(meta && meta->kind == CaptureKind::prep && meta->eventID == "pilot-1");
        QTRY_VERIFY(!home.logLines().filter(QRegularExpression("INFO \\[prep\\] brief ready for 'Pilot review' in \\d+s$")).isEmpty());
        // The agent was told what memory knows about Ana.
        QVERIFY(readAll(home.path() + "/agent-run/prep/stdin").contains("## Ana Lima (memory/people/ana-lima.md)\n"));

        // The next 30 s pass offers the meeting in the pill with its brief.
        const QString offered = "INFO [prep] offering 'Pilot review' in the pill with brief " + QFileInfo(folder).fileName();
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(offered).size() == 1, 45000);

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(AppMeetingPrepTest)
#include "test_app_meeting_prep.moc"
