// uses-audio-server
// Captures through the real sound server: a PulseAudio daemon with the output
// "pelko_out" and the virtual microphone "pelko_virtmic", fed through the sink
// "pelko_micsink" (scripts/test-services.sh starts them).
#include "audio_test_helpers.h"
#include "testsupport.h"

#include "library/app_log.h"
#include "platform/pulse_sound_server.h"
#include "speech/capture_error.h"
#include "recording/mic_source.h"
#include "speech/microphone_devices.h"
#include "recording/system_audio_source.h"
#include "recording/track_pipeline.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <atomic>

using namespace AudioTest;

namespace {

bool run(const QStringList &argv, QByteArray *output = nullptr, int timeoutMs = 15000)
{
    QProcess process;
    process.start(argv.first(), argv.mid(1));
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The tone as recorded: loudness of its loudest tenth of a second, and its
// pitch measured over the part that is clearly sounding.
struct Heard
{
    double seconds = 0;
    double peakRms = 0;
    double loudSeconds = 0;
    double frequency = 0;
};

Heard listen(const QString &path)
{
    Heard heard;
    const SoundFile file = readSoundFile(path);
    if (!file.ok)
        return heard;
    heard.seconds = double(file.info.frames) / file.info.samplerate;
    for (size_t start = 0; start + 1600 <= file.samples.size(); start += 1600)
        heard.peakRms = std::max(heard.peakRms, rms(file.samples, start, 1600));
    // The tone runs from the first to the last clearly sounding sample.
    const auto sounding = [](float sample) { return std::abs(sample) > 0.1f; };
    const auto first = std::find_if(file.samples.begin(), file.samples.end(), sounding);
    const auto last = std::find_if(file.samples.rbegin(), file.samples.rend(), sounding);
    if (first == file.samples.end())
        return heard;
    const size_t loudFrom = size_t(first - file.samples.begin());
    const size_t loudTo = file.samples.size() - size_t(last - file.samples.rbegin());
    int rising = 0;
    for (size_t i = loudFrom + 1; i < loudTo; ++i)
        if (file.samples[i - 1] < 0 && file.samples[i] >= 0)
            ++rising;
    heard.loudSeconds = double(loudTo - loudFrom) / file.info.samplerate;
    heard.frequency = rising / heard.loudSeconds;
    return heard;
}

// The levels a track's pipeline reports, one a block: the loudest, and
// whether a quiet block came after a loud one, so that the last block of a
// tone played through has come in.
struct Levels
{
    std::atomic<float> loudest{0};
    std::atomic<bool> quietAfterLoud{false};

    TrackPipeline::LevelAction action()
    {
        return [this](float level) {
            if (level > loudest)
                loudest = level;
            else if (loudest > 0.9f && level < 0.05f)
                quietAfterLoud = true;
        };
    }
};

} // namespace

class TestPulseCapture : public QObject
{
    Q_OBJECT

    std::unique_ptr<PulseSoundServer> server_;
    QTemporaryDir files_;
    QString toneFile_;

    // Plays the tone into a sink and waits until it has been played.
    void play(const QString &sink)
    {
        QVERIFY(run({"paplay", "-d", sink, toneFile_}));
    }

    // Records through a source into a track file while the tone plays.
    template <typename Source>
    void record(Source &source, const QString &sink, const QString &path, double *elapsedSeconds, float *maxLevel)
    {
        Levels levels;
        TrackPipeline pipeline(path, std::nullopt, nullptr, levels.action());
        pipeline.open();
        QElapsedTimer clock;
        clock.start();
        // The stream is connected once start() returns.
        source.start([&](const AudioBuffer &buffer) { pipeline.ingest(buffer); });
        play(sink);
        // Recording goes on while the sink's last block arrives.
        QTRY_VERIFY_WITH_TIMEOUT(levels.quietAfterLoud, 10000);
        source.stop();
        *elapsedSeconds = clock.elapsed() / 1000.0;
        pipeline.close();
        QVERIFY(pipeline.receivedAudio());
        QVERIFY(pipeline.fileError().isEmpty());
        *maxLevel = levels.loudest;
    }

    void checkTrack(const QString &path, double elapsed, float maxLevel)
    {
        const SoundFile file = readSoundFile(path);
        QVERIFY(file.ok);
        QCOMPARE(file.info.format, SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE);
        QCOMPARE(file.info.samplerate, 16000);
        QCOMPARE(file.info.channels, 1);
        const Heard heard = listen(path);
        // The test server's null sinks deliver audio only while something plays
        // (and for a moment after), and drop their first block, about 0.1 s,
        // when they wake: the track holds the one-second tone, at most that
        // much shorter, and nothing is stretched or repeated.
        QVERIFY2(heard.seconds > 0.85 && heard.seconds <= elapsed,
                 qPrintable(QString("%1 s recorded in %2 s").arg(heard.seconds).arg(elapsed)));
        QVERIFY2(heard.loudSeconds > 0.85 && heard.loudSeconds < 1.01, qPrintable(QString::number(heard.loudSeconds)));
        // A 0.5 sine: rms 0.354 (-9 dBFS), full on the level meter.
        QVERIFY2(heard.peakRms > 0.3 && heard.peakRms < 0.4, qPrintable(QString::number(heard.peakRms)));
        QVERIFY2(std::abs(heard.frequency - 440) < 15, qPrintable(QString::number(heard.frequency)));
        QVERIFY(maxLevel > 0.95f);
    }

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<PulseSoundServer>(QStringLiteral("pelko-tests"));
        if (const QString problem = AudioTest::testServerProblem(*server_); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        toneFile_ = files_.filePath("tone.wav");
        QVERIFY(writeWav(toneFile_, tone({44100, 1}, 1.0, 440.0, 0.5)));
    }

    void deviceListFromTheServer()
    {
        const auto devices = MicrophoneDevices::available(*server_);
        const auto virtmic = std::find_if(devices.begin(), devices.end(), [](const auto &d) { return d.id == "pelko_virtmic"; });
        QVERIFY(virtmic != devices.end());
        QCOMPARE(virtmic->name, QString("PelkoVirtualMic"));
        for (const auto &device : devices)
            QVERIFY2(!device.id.endsWith(".monitor"), qPrintable(device.id));
        QCOMPARE(server_->defaultSourceName(), std::optional<QString>("pelko_virtmic"));
        QCOMPARE(MicrophoneDevices::defaultInputID(*server_), std::optional<quint32>(virtmic->audioID));
    }

    void microphoneRecordsTheVirtualMic()
    {
        TestSupport::TempHome home;
        MicSource mic("capture-mic", *server_);
        const QString path = home.path() + "/me.caf";
        double elapsed = 0;
        float level = 0;
        record(mic, "pelko_micsink", path, &elapsed, &level);
        checkTrack(path, elapsed, level);
        AppLog::flush();
        QCOMPARE(home.logLines().filter("[capture-mic] input device=").filter("selection=system default").size(), 1);
    }

    void systemAudioRecordsTheOutput()
    {
        TestSupport::TempHome home;
        SystemAudioSource system(*server_);
        const QString path = home.path() + "/them.caf";
        double elapsed = 0;
        float level = 0;
        record(system, "pelko_out", path, &elapsed, &level);
        checkTrack(path, elapsed, level);
    }

    // Moving the mic's stream to another source is a configuration change:
    // the mic restarts on the chosen (default) input and keeps recording.
    void microphoneRestartsWhenItsStreamIsMoved()
    {
        TestSupport::TempHome home;
        MicSource mic("capture-mic", *server_);
        std::atomic<int> received{0};
        mic.start([&](const AudioBuffer &) { ++received; });
        QByteArray json;
        QVERIFY(run({"pactl", "-f", "json", "list", "source-outputs"}, &json));
        int ours = -1;
        for (const QJsonValue &entry : QJsonDocument::fromJson(json).array()) {
            const QJsonObject props = entry["properties"].toObject();
            if (entry["client"].isNull() || props["application.process.id"].toString().isEmpty())
                continue;  // a module's own stream
            if (props["application.process.id"].toString().toLongLong() == QCoreApplication::applicationPid()
                && props["media.name"].toString() == "capture-mic")
                ours = entry["index"].toInt();
        }
        QVERIFY(ours >= 0);
        QVERIFY(run({"pactl", "move-source-output", QString::number(ours), "pelko_micsink.monitor"}));
        AppLog::flush();
        QTRY_COMPARE(home.logLines().filter("[capture-mic] audio configuration changed; restarting mic").size(), 1);
        QTRY_COMPARE(home.logLines().filter("[capture-mic] engine running").size(), 2);
        const int before = received;
        play("pelko_micsink");  // the test sinks deliver audio only while something plays
        QTRY_VERIFY(received > before + 2);
        mic.stop();
    }

    // A new default output rebuilds the system-audio stream on it.
    void systemAudioFollowsTheDefaultOutput()
    {
        TestSupport::TempHome home;
        QByteArray module;
        QVERIFY(run({"pactl", "load-module", "module-null-sink", "sink_name=pelko_alt"}, &module));
        auto restore = qScopeGuard([&] {
            run({"pactl", "set-default-sink", "pelko_out"});
            run({"pactl", "unload-module", QString::fromUtf8(module.trimmed())});
        });
        SystemAudioSource system(*server_);
        const QString path = home.path() + "/them.caf";
        Levels levels;
        TrackPipeline pipeline(path, std::nullopt, nullptr, levels.action());
        pipeline.open();
        system.start([&](const AudioBuffer &buffer) { pipeline.ingest(buffer); });
        QVERIFY(run({"pactl", "set-default-sink", "pelko_alt"}));
        AppLog::flush();
        QTRY_COMPARE(home.logLines().filter("[system] tap start status=0 output=pelko_alt").size(), 1);
        QCOMPARE(home.logLines().filter("[system] output device changed; rebuilding tap (attempt 1)").size(), 1);
        play("pelko_alt");
        QTRY_VERIFY_WITH_TIMEOUT(levels.quietAfterLoud, 10000);
        system.stop();
        pipeline.close();
        QVERIFY(levels.loudest > 0.95f);
        QVERIFY(listen(path).peakRms > 0.3);
    }
};

QTEST_GUILESS_MAIN(TestPulseCapture)
#include "test_pulse_capture.moc"
