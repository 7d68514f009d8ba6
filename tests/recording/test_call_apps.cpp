/*
 * Checks how CallDetector turns the processes that use the microphone into a call app, and how it
 * settles that app's name for a recording. The tests go from a single identity to a process list,
 * then to the process-wide InputProcessSource, and finally to a detected app weighed against the
 * link of a calendar event. The last test covers the choice of what to do when a call starts,
 * which is kept as two flags in the shared Settings. The lookups on explicit lists need no set-up,
 * while the source and the settings are shared state that a test has to set or replace itself.
 */
#include "library/prep_event.h"
#include "library/settings.h"
#include "recording/call_detector.h"
#include "testsupport.h"

#include <QtTest>

using Found = std::optional<std::pair<QString, QString>>;
using CallApp = CallDetector::CallApp;

namespace {

PrepEvent eventWithLink(const QString &link)
{
    // An empty link leaves event.link at its default, which stands for an event without a meeting
    // address. That differs from having no event at all, which the table below writes as "-".
    PrepEvent event;
    event.id = "E1";
    event.title = "Sync";
    if (!link.isEmpty())
        event.link = QUrl(link);
    return event;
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
        // A helper process counts as its browser. Chrome is reported as "Google Meet", while
        // Chromium, Safari, Firefox and Edge keep their own names.
        QTest::newRow("chrome mac") << "com.google.Chrome.helper" << "Google Meet";
        QTest::newRow("chrome binary") << "chrome" << "Google Meet";
        QTest::newRow("chromium flatpak") << "org.chromium.Chromium" << "Chromium";
        QTest::newRow("webkit") << "com.apple.WebKit.GPU" << "Safari";
        QTest::newRow("firefox esr") << "firefox-esr" << "Firefox";
        QTest::newRow("edge binary") << "msedge" << "Edge";
        // Matching is case-sensitive: "us.zoom.xos" is known, this spelling is not.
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
        // Zoom stands before Chrome in the list and both are call apps, so the first match
        // decides. The other two entries give no result.
        const std::vector<InputProcess> list = {
            {100, "corvalint-bar"}, {200, "zoom"}, {300, "chrome"}, {400, "parecord"}};
        QCOMPARE(CallDetector::meetingCallUsingMic(list, 999, "corvalint-bar"), Found(std::pair("Zoom", "zoom")));
        // Our own pid holding the mic under a call app's name is no call.
        QCOMPARE(CallDetector::meetingCallUsingMic({{200, "zoom"}, {300, "chrome"}}, 200, "corvalint-bar"),
                 Found(std::pair("Google Meet", "chrome")));
        // An empty own identity must not swallow every process.
        QCOMPARE(CallDetector::meetingCallUsingMic({{200, "zoom"}}, 0, ""), Found(std::pair("Zoom", "zoom")));
        // A microphone in use is not enough for a call: a recorder that is no known call app gives
        // nothing, just like an empty list.
        QCOMPARE(CallDetector::meetingCallUsingMic({{400, "parecord"}}, 999, "x"), Found());
        QCOMPARE(CallDetector::meetingCallUsingMic({}, 999, "x"), Found());
    }

    void lookupsReadTheCurrentSource()
    {
        // Three cases in one list: this test's own pid under a call app's name, a real call app,
        // and a process without an identity.
        auto fixed = std::make_shared<FixedInputProcesses>(
            std::vector<InputProcess>{{QCoreApplication::applicationPid(), "zoom"}, {77, "us.zoom.Zoom"}, {78, ""}});
        InputProcessSource::setCurrent(fixed);
        // This list leaves out the process without an identity but keeps our own. Skipping our own
        // pid is the job of meetingCallUsingMic(), which therefore answers with the second entry.
        QCOMPARE(CallDetector::bundleIDsUsingInput(), QStringList({"zoom", "us.zoom.Zoom"}));
        QCOMPARE(CallDetector::meetingCallUsingMic(), Found(std::pair("Zoom", "us.zoom.Zoom")));
        // The list is changed through the shared pointer, without registering the source again.
        // The next lookup has to see it, so results must not be cached between calls.
        fixed->set({});
        QCOMPARE(CallDetector::meetingCallUsingMic(), Found());
        // The source is shared by the whole process, so the fixed list is taken out before another
        // test runs.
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
        // A browser says little about the service, so the link names it. The id is dropped because
        // it belongs to Safari and would be wrong next to "Zoom".
        QTest::newRow("browser takes service from link, drops id")
            << "Safari" << "com.apple.Safari" << "https://zoom.us/j/1" << "Zoom" << "";
        QTest::newRow("linux browser too")
            << "Firefox" << "firefox" << "https://meet.google.com/abc-defg-hij" << "Google Meet" << "";
        QTest::newRow("browser without link keeps browser")
            << "Google Meet" << "com.google.Chrome" << "" << "Google Meet" << "com.google.Chrome";
        // A link to no known service does not override anything: name and id stay those of the
        // browser.
        QTest::newRow("browser with unknown link")
            << "Brave" << "brave" << "https://example.com/room" << "Brave" << "brave";
        QTest::newRow("browser without event") << "Edge" << "msedge" << "-" << "Edge" << "msedge";
        QTest::newRow("nothing detected, link names app") << "" << "" << "https://acme.webex.com/m" << "Webex" << "";
        // Without an id nothing shows that the detected app is a browser, so its name stands
        // although the link points to Teams.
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
        // The table holds plain strings, so an empty one stands for a missing value and is turned
        // into nullopt before the call.
        const auto opt = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        const std::optional<PrepEvent> event = link == "-" ? std::nullopt : std::optional(eventWithLink(link));
        const auto got = CallDetector::callApp(opt(name), opt(bundle), event);
        // An empty expected name means that there must be no result at all, not a result with an
        // empty name.
        if (expectName.isEmpty()) {
            QVERIFY(!got);
        } else {
            QVERIFY(got);
            QCOMPARE(*got, (CallApp{expectName, opt(expectBundle)}));
        }
    }

    void browsers()
    {
        // A missing identity is not a browser. callApp() gives the same answer in the "name
        // without id" row above.
        QVERIFY(!CallDetector::isBrowser(std::nullopt));
        QVERIFY(CallDetector::isBrowser(QString("com.apple.WebKit.Networking")));
        QVERIFY(CallDetector::isBrowser(QString("firefox")));
        QVERIFY(!CallDetector::isBrowser(QString("us.zoom.xos")));
    }

    void callStartActionOverSettings()
    {
        TestSupport::TempHome home;
        Settings &settings = Settings::shared();
        // Nothing has been set yet, so these two checks pin the defaults: watching is on and a
        // call start leads to an offer.
        QVERIFY(CallDetector::isEnabled());
        QCOMPARE(CallDetector::callStartAction(), CallDetector::CallStartAction::offer);
        // A stored text that is no yes or no must not switch watching off; the default still
        // holds.
        settings.setValue("offerCallCapture", "perhaps");
        QVERIFY(CallDetector::isEnabled());

        // Each action has to survive two round trips: through the settings, and through its raw
        // form and back.
        for (auto action : CallDetector::allActions()) {
            CallDetector::setCallStartAction(action);
            QCOMPARE(CallDetector::callStartAction(), action);
            QCOMPARE(CallDetector::actionFromRaw(CallDetector::raw(action)), action);
        }
        // These flags come from the last action the loop set, so the checks depend on allActions()
        // ending with the one that turns both on.
        QCOMPARE(settings.flag("offerCallCapture"), true);
        QCOMPARE(settings.flag("autoRecordCalls"), true);
        // Choosing nothing has to clear both flags. The step after this sets autoRecordCalls
        // alone, to build a combination that the setter does not produce here.
        CallDetector::setCallStartAction(CallDetector::CallStartAction::nothing);
        QCOMPARE(settings.flag("offerCallCapture"), false);
        QCOMPARE(settings.flag("autoRecordCalls"), false);
        QVERIFY(!CallDetector::isEnabled());
        // Recording without watching is not a state: watching off wins.
        settings.setValue("autoRecordCalls", true);
        QCOMPARE(CallDetector::callStartAction(), CallDetector::CallStartAction::nothing);
    }
};

QTEST_GUILESS_MAIN(CallAppsTest)
#include "test_call_apps.moc"
