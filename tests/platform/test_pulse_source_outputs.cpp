// uses-audio-server
#include "platform/pulse_source_outputs.h"
#include "testsupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

bool lists(const std::vector<InputProcess> &processes, qint64 pid)
{
    return std::any_of(processes.begin(), processes.end(), [pid](const InputProcess &p) { return p.pid == pid; });
}

bool pulseReachable()
{
    QProcess pactl;
    pactl.start("pactl", {"info"});
    return pactl.waitForFinished(3000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

// The recorder the tests run, on a reachable server; empty, with the
// reason, when there is none.
QString recorder(const char **missing)
{
    if (!pulseReachable()) {
        *missing = "no PulseAudio server (run via scripts/test.sh)";
        return {};
    }
    const QString pacat = QStandardPaths::findExecutable("pacat");
    if (pacat.isEmpty())
        *missing = "pacat is not installed";
    return pacat;
}

} // namespace

class PulseSourceOutputsTest : public QObject
{
    Q_OBJECT
private slots:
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
    // and gone once it stops, all from change events, each one told to a
    // watcher.
    void soundServerStreams()
    {
        const char *missing = nullptr;
        const QString pacat = recorder(&missing);
        if (pacat.isEmpty())
            QSKIP(missing);
        PulseSourceOutputs outputs;
        const auto recorders = [&](const QString &binary) {
            std::vector<InputProcess> found;
            for (const auto &p : outputs.processesUsingInput())
                if (p.identity == binary)
                    found.push_back(p);
            return found;
        };
        int changes = 0;
        QVERIFY(outputs.watchChanges([&] { ++changes; }));
        QVERIFY(recorders("pacat").empty());
        QCoreApplication::processEvents();
        int before = changes;

        QProcess monitor;
        monitor.start(pacat, {"--record", "-d", "pelko_out.monitor", "--raw"});
        QProcess mic;
        mic.start(pacat, {"--record", "-d", "pelko_virtmic", "--raw"});
        QVERIFY(mic.waitForStarted() && monitor.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(recorders("pacat").size(), size_t(1), 5000);
        QCOMPARE(recorders("pacat").front().pid, mic.processId());
        QTRY_VERIFY(changes > before);
        QCoreApplication::processEvents();
        before = changes;

        mic.kill();
        mic.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(recorders("pacat").empty(), 5000);
        QTRY_VERIFY(changes > before);
        monitor.kill();
        monitor.waitForFinished();
    }

    // A lookup never waits for the server, the first one included: it
    // answers at once with what is known (nothing yet), and the watcher
    // hears when the first list has come, with a recorder that was running
    // before; from then on the source says it hears the server.
    void firstLookupDoesNotWait()
    {
        const char *missing = nullptr;
        const QString pacat = recorder(&missing);
        if (pacat.isEmpty())
            QSKIP(missing);
        QProcess mic;
        mic.start(pacat, {"--record", "-d", "pelko_virtmic", "--raw"});
        QVERIFY(mic.waitForStarted());
        PulseSourceOutputs probe;
        QVERIFY(probe.watchChanges([] {}));
        QTRY_VERIFY_WITH_TIMEOUT(lists(probe.processesUsingInput(), mic.processId()), 5000);

        PulseSourceOutputs outputs;
        auto changes = std::make_shared<int>(0);  // notices may still be queued once the test is over
        QVERIFY(outputs.watchChanges([changes] { ++*changes; }));
        QVERIFY(outputs.processesUsingInput().empty());
        QVERIFY(!outputs.hearsChanges());
        QTRY_VERIFY(*changes > 0);
        QVERIFY(lists(outputs.processesUsingInput(), mic.processId()));
        // From its first list on, its changes are heard: nobody need look.
        QVERIFY(outputs.hearsChanges());
        mic.kill();
        mic.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(PulseSourceOutputsTest)
#include "test_pulse_source_outputs.moc"
