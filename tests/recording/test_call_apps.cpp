// uses-audio-server
#include "assistants/prep_event.h"
#include "library/settings.h"
#include "platform/pulse_source_outputs.h"
#include "recording/call_apps.h"
#include "testsupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using Found = std::optional<std::pair<QString, QString>>;
using CallApp = CallDetector::CallApp;

namespace {

PrepEvent eventWithLink(const QString &link)
{
    PrepEvent event;
    event.id = "E1";
    event.title = "Sync";
    if (!link.isEmpty())
        event.link = QUrl(link);
    return event;
}

bool pulseReachable()
{
    QProcess pactl;
    pactl.start("pactl", {"info"});
    return pactl.waitForFinished(3000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

} // namespace

class CallAppsTest : public QObject
{
    Q_OBJECT
private slots:
    void processNames_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("name");  // empty: no call app
        QTest::newRow("zoom mac") << "us.zoom.xos" << "Zoom";
        QTest::newRow("zoom flatpak") << "us.zoom.Zoom" << "Zoom";
        QTest::newRow("zoom binary") << "zoom" << "Zoom";
        QTest::newRow("teams for linux") << "teams-for-linux" << "Teams";
        QTest::newRow("slack flatpak") << "com.slack.Slack" << "Slack";
        QTest::newRow("discord binary") << "Discord" << "Discord";
        QTest::newRow("chrome mac") << "com.google.Chrome.helper" << "Google Meet";
        QTest::newRow("chrome binary") << "chrome" << "Google Meet";
        QTest::newRow("chromium flatpak") << "org.chromium.Chromium" << "Chromium";
        QTest::newRow("webkit") << "com.apple.WebKit.GPU" << "Safari";
        QTest::newRow("firefox esr") << "firefox-esr" << "Firefox";
        QTest::newRow("edge binary") << "msedge" << "Edge";
        QTest::newRow("case matters") << "US.ZOOM.xos" << "";
        QTest::newRow("recorder") << "parecord" << "";
    }
    void processNames()
    {
        QFETCH(QString, identity);
        QFETCH(QString, name);
        QCOMPARE(CallDetector::callAppName(identity).value_or(QString()), name);
    }

    void firstCallAppSkipsOwnProcess()
    {
        const std::vector<InputProcess> list = {
            {100, "corvalint-bar"}, {200, "zoom"}, {300, "chrome"}, {400, "parecord"}};
        QCOMPARE(CallDetector::meetingCallUsingMic(list, 999, "corvalint-bar"), Found(std::pair("Zoom", "zoom")));
        // Our own pid holding the mic under a call app's name is no call.
        QCOMPARE(CallDetector::meetingCallUsingMic({{200, "zoom"}, {300, "chrome"}}, 200, "corvalint-bar"),
                 Found(std::pair("Google Meet", "chrome")));
        // An empty own identity must not swallow every process.
        QCOMPARE(CallDetector::meetingCallUsingMic({{200, "zoom"}}, 0, ""), Found(std::pair("Zoom", "zoom")));
        QCOMPARE(CallDetector::meetingCallUsingMic({{400, "parecord"}}, 999, "x"), Found());
        QCOMPARE(CallDetector::meetingCallUsingMic({}, 999, "x"), Found());
    }

    void lookupsReadTheCurrentSource()
    {
        auto fixed = std::make_shared<FixedInputProcesses>(
            std::vector<InputProcess>{{QCoreApplication::applicationPid(), "zoom"}, {77, "us.zoom.Zoom"}, {78, ""}});
        InputProcessSource::setCurrent(fixed);
        QCOMPARE(CallDetector::bundleIDsUsingInput(), QStringList({"zoom", "us.zoom.Zoom"}));
        QCOMPARE(CallDetector::meetingCallUsingMic(), Found(std::pair("Zoom", "us.zoom.Zoom")));
        fixed->set({});
        QCOMPARE(CallDetector::meetingCallUsingMic(), Found());
        InputProcessSource::setCurrent(nullptr);
    }

    void callAppOfRecording_data()
    {
        QTest::addColumn<QString>("name");     // detected; empty = nothing detected
        QTest::addColumn<QString>("bundle");   // detected; empty = none
        QTest::addColumn<QString>("link");     // event link; "-" = no event
        QTest::addColumn<QString>("expectName");  // empty = nothing
        QTest::addColumn<QString>("expectBundle");
        QTest::newRow("native app wins over link")
            << "Teams" << "com.microsoft.teams2" << "https://zoom.us/j/1" << "Teams" << "com.microsoft.teams2";
        QTest::newRow("browser takes service from link, drops id")
            << "Safari" << "com.apple.Safari" << "https://zoom.us/j/1" << "Zoom" << "";
        QTest::newRow("linux browser too")
            << "Firefox" << "firefox" << "https://meet.google.com/abc-defg-hij" << "Google Meet" << "";
        QTest::newRow("browser without link keeps browser")
            << "Google Meet" << "com.google.Chrome" << "" << "Google Meet" << "com.google.Chrome";
        QTest::newRow("browser with unknown link")
            << "Brave" << "brave" << "https://example.com/room" << "Brave" << "brave";
        QTest::newRow("browser without event") << "Edge" << "msedge" << "-" << "Edge" << "msedge";
        QTest::newRow("nothing detected, link names app") << "" << "" << "https://acme.webex.com/m" << "Webex" << "";
        QTest::newRow("name without id is not a browser") << "Zoom" << "" << "https://teams.live.com/x" << "Zoom" << "";
        QTest::newRow("nothing detected, no link") << "" << "" << "" << "" << "";
        QTest::newRow("nothing at all") << "" << "" << "-" << "" << "";
    }
    void callAppOfRecording()
    {
        QFETCH(QString, name);
        QFETCH(QString, bundle);
        QFETCH(QString, link);
        QFETCH(QString, expectName);
        QFETCH(QString, expectBundle);
        const auto opt = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        const std::optional<PrepEvent> event = link == "-" ? std::nullopt : std::optional(eventWithLink(link));
        const auto got = CallDetector::callApp(opt(name), opt(bundle), event);
        if (expectName.isEmpty()) {
            QVERIFY(!got);
        } else {
            QVERIFY(got);
            QCOMPARE(*got, (CallApp{expectName, opt(expectBundle)}));
        }
    }

    void browsers()
    {
        QVERIFY(!CallDetector::isBrowser(std::nullopt));
        QVERIFY(CallDetector::isBrowser(QString("com.apple.WebKit.Networking")));
        QVERIFY(CallDetector::isBrowser(QString("firefox")));
        QVERIFY(!CallDetector::isBrowser(QString("us.zoom.xos")));
    }

    void callStartActionOverSettings()
    {
        TestSupport::TempHome home;
        Settings &settings = Settings::shared();
        QVERIFY(CallDetector::isEnabled());
        QCOMPARE(CallDetector::callStartAction(), CallDetector::CallStartAction::offer);
        settings.setValue("offerCallCapture", "perhaps");
        QVERIFY(CallDetector::isEnabled());

        for (auto action : CallDetector::allActions()) {
            CallDetector::setCallStartAction(action);
            QCOMPARE(CallDetector::callStartAction(), action);
            QCOMPARE(CallDetector::actionFromRaw(CallDetector::raw(action)), action);
        }
        QCOMPARE(settings.flag("offerCallCapture"), true);
        QCOMPARE(settings.flag("autoRecordCalls"), true);
        CallDetector::setCallStartAction(CallDetector::CallStartAction::nothing);
        QCOMPARE(settings.flag("offerCallCapture"), false);
        QCOMPARE(settings.flag("autoRecordCalls"), false);
        QVERIFY(!CallDetector::isEnabled());
        // Recording without watching is not a state: watching off wins.
        settings.setValue("autoRecordCalls", true);
        QCOMPARE(CallDetector::callStartAction(), CallDetector::CallStartAction::nothing);
    }

    void streamFilter_data()
    {
        QTest::addColumn<bool>("hasClient");
        QTest::addColumn<bool>("corked");
        QTest::addColumn<bool>("monitor");
        QTest::addColumn<QString>("pid");
        QTest::addColumn<bool>("counts");
        QTest::newRow("recording mic") << true << false << false << "42" << true;
        QTest::newRow("corked") << true << true << false << "42" << false;
        QTest::newRow("monitor") << true << false << true << "42" << false;
        QTest::newRow("module stream") << false << false << false << "" << false;
        QTest::newRow("no pid") << true << false << false << "" << false;
    }
    void streamFilter()
    {
        QFETCH(bool, hasClient);
        QFETCH(bool, corked);
        QFETCH(bool, monitor);
        QFETCH(QString, pid);
        QFETCH(bool, counts);
        PulseSourceOutputs::Stream stream{hasClient, corked, monitor, {{"application.process.binary", "zoom"}}};
        if (!pid.isEmpty())
            stream.properties.insert("application.process.id", pid);
        const auto process = PulseSourceOutputs::processOf(stream);
        QCOMPARE(bool(process), counts);
        if (counts)
            QCOMPARE(*process, (InputProcess{42, "zoom"}));
    }

    void identityPrefersAppIds()
    {
        const QHash<QString, QString> binaryOnly = {{"application.process.binary", "slack"}};
        QCOMPARE(PulseSourceOutputs::identityOf(binaryOnly, 0), QString("slack"));
        QHash<QString, QString> portal = binaryOnly;
        portal.insert("pipewire.access.portal.app_id", "com.slack.Slack");
        QCOMPARE(PulseSourceOutputs::identityOf(portal, 0), QString("com.slack.Slack"));
        portal.insert("application.id", "org.example.App");
        QCOMPARE(PulseSourceOutputs::identityOf(portal, 0), QString("org.example.App"));
    }

    // A real recorder on the sound server: listed with its pid and binary
    // while it records from the microphone, not while it records a monitor,
    // and gone once it stops, all from change events.
    void soundServerStreams()
    {
        if (!pulseReachable())
            QSKIP("no PulseAudio server (run via scripts/test.sh)");
        const QString pacat = QStandardPaths::findExecutable("pacat");
        if (pacat.isEmpty())
            QSKIP("pacat is not installed");
        PulseSourceOutputs outputs;
        const auto recorders = [&](const QString &binary) {
            std::vector<InputProcess> found;
            for (const auto &p : outputs.processesUsingInput())
                if (p.identity == binary)
                    found.push_back(p);
            return found;
        };
        QVERIFY(recorders("pacat").empty());

        QProcess monitor;
        monitor.start(pacat, {"--record", "-d", "pelko_out.monitor", "--raw"});
        QProcess mic;
        mic.start(pacat, {"--record", "-d", "pelko_virtmic", "--raw"});
        QVERIFY(mic.waitForStarted() && monitor.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(recorders("pacat").size(), size_t(1), 5000);
        QCOMPARE(recorders("pacat").front().pid, mic.processId());

        mic.kill();
        mic.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(recorders("pacat").empty(), 5000);
        monitor.kill();
        monitor.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(CallAppsTest)
#include "test_call_apps.moc"
