// uses-audio-server
#include "platform/pulse_source_outputs.h"
#include "testsupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

bool pulseReachable()
{
    QProcess pactl;
    pactl.start("pactl", {"info"});
    return pactl.waitForFinished(3000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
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
};

QTEST_GUILESS_MAIN(PulseSourceOutputsTest)
#include "test_pulse_source_outputs.moc"
