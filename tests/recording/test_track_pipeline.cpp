/*
 * Checks the path of one audio track: buffers of varying formats go in, and a 16 kHz mono file, a
 * loudness level and buffers for the transcriber come out. Recorder supplies the two callbacks and
 * keeps what they receive, while ingestAll() cuts a generated tone into pieces as a live source
 * would deliver them. A pipeline is opened, fed and closed in that order, and several tests change
 * the order or spoil the file to see what still works. File contents are read back independently
 * of the pipeline.
 */
#include "audio_test_helpers.h"
#include "testsupport.h"

#include "recording/track_pipeline.h"

#include <QFileInfo>
#include <QtTest>

using namespace AudioTest;

namespace {

// What a pipeline handed on: the fed buffers and the levels.
struct Recorder
{
    // fed and fedLevels grow together, so the same index belongs to the same buffer. levels comes
    // from the separate level callback and is compared with fedLevels.
    std::vector<AudioBuffer> fed;
    std::vector<float> fedLevels;
    std::vector<float> levels;

    TrackPipeline::Feed feed()
    {
        // Captures this, so a Recorder must outlive its pipeline. The tests declare it first for
        // that reason.
        return [this](const AudioBuffer &buffer, float level) {
            fed.push_back(buffer);
            fedLevels.push_back(level);
        };
    }
    TrackPipeline::LevelAction onLevel()
    {
        return [this](float level) { levels.push_back(level); };
    }
    qint64 fedFrames() const
    {
        // Counts frames and not samples: one second of 48 kHz stereo is 48000, not 96000.
        qint64 total = 0;
        for (const AudioBuffer &buffer : fed)
            total += buffer.frames();
        return total;
    }
};

void ingestAll(TrackPipeline &pipeline, const AudioBuffer &whole, qint64 frames = 4096)
{
    // The last piece may be shorter: 16000 frames in pieces of 4096 give three full ones and one
    // of 3712, four calls in all.
    for (const AudioBuffer &piece : split(whole, frames))
        pipeline.ingest(piece);
}

} // namespace

class TestTrackPipeline : public QObject
{
    Q_OBJECT

private slots:
    void level_data()
    {
        // The level rises evenly in decibels from 0 at -55 dBFS to 1 at -10 dBFS and is clamped
        // outside that range. A constant signal has its own value as rms, so 0.01 is -40 dBFS and
        // gives (55 - 40) / 45 = 1/3. The values 0.0017 and 0.3163 lie close to the two ends. An
        // empty buffer must give 0, although it has no mean to take.
        QTest::addColumn<std::vector<float>>("samples");
        QTest::addColumn<float>("expected");
        QTest::newRow("silence") << std::vector<float>(1600, 0.0f) << 0.0f;
        std::vector<float> square(1600);
        // The sign flips every 8 samples, so the rms is exactly 1, or 0 dBFS, and the result has
        // to be clamped to 1.
        for (size_t i = 0; i < square.size(); ++i)
            square[i] = (i / 8) % 2 ? 1.0f : -1.0f;
        QTest::newRow("full-scale square") << square << 1.0f;
        QTest::newRow("rms 0.01 is a third") << std::vector<float>(1600, 0.01f) << 1.0f / 3.0f;
        QTest::newRow("-55 dBFS floor") << std::vector<float>(1600, 0.0017f) << 0.0f;
        QTest::newRow("-10 dBFS ceiling") << std::vector<float>(1600, 0.3163f) << 1.0f;
        QTest::newRow("no frames") << std::vector<float>() << 0.0f;
    }
    void level()
    {
        QFETCH(std::vector<float>, samples);
        QFETCH(float, expected);
        const AudioBuffer buffer{TrackPipeline::workFormat, samples};
        QVERIFY2(std::abs(TrackPipeline::level(buffer) - expected) < 0.002f,
                 qPrintable(QString::number(TrackPipeline::level(buffer))));
    }

    // Every source format ends up as 16 kHz mono in the feed and the file, at
    // the right length and loudness.
    void convertsToWorkFormat_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("48 kHz stereo") << 48000 << 2;
        QTest::newRow("44.1 kHz mono") << 44100 << 1;
        QTest::newRow("16 kHz mono") << 16000 << 1;
        QTest::newRow("8 kHz stereo") << 8000 << 2;
    }
    void convertsToWorkFormat()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        TestSupport::TempHome home;
        const QString path = home.path() + "/me.caf";
        Recorder recorder;
        {
            // The inner scope destroys the pipeline before the file is read, so the checks below
            // see the finished track.
            TrackPipeline pipeline(path, TrackPipeline::workFormat, recorder.feed(), recorder.onLevel());
            pipeline.open();
            ingestAll(pipeline, tone({rate, channels}, 2.0, 440.0, 0.5));
            QVERIFY(pipeline.receivedAudio());
            QVERIFY(pipeline.fileError().isEmpty());
            pipeline.close();
        }
        for (const AudioBuffer &buffer : recorder.fed)
            QCOMPARE(buffer.format, TrackPipeline::workFormat);
        // The resampler holds back a few frames at most.
        QVERIFY2(std::abs(recorder.fedFrames() - 32000) < 100, qPrintable(QString::number(recorder.fedFrames())));
        // One level is reported for each buffer fed, with the same value in both callbacks.
        QCOMPARE(recorder.levels.size(), recorder.fed.size());
        QCOMPARE(recorder.fedLevels, recorder.levels);

        const SoundFile file = readSoundFile(path);
        QVERIFY(file.ok);
        // The file holds exactly the frames that were fed, so the two stay aligned in time.
        QCOMPARE(qint64(file.info.frames), recorder.fedFrames());
        // A 0.5 sine has rms 0.354 whatever the channel count: mixing down averages.
        QVERIFY2(std::abs(rms(file.samples, 8000, 16000) - 0.3536) < 0.01,
                 qPrintable(QString::number(rms(file.samples, 8000, 16000))));
    }

    void newConverterWhenSourceFormatChanges()
    {
        TestSupport::TempHome home;
        Recorder recorder;
        // With no transcriber format given, the feed receives the work format.
        TrackPipeline pipeline(home.path() + "/them.caf", std::nullopt, recorder.feed(), recorder.onLevel());
        pipeline.open();
        ingestAll(pipeline, tone({48000, 2}, 1.0));
        ingestAll(pipeline, tone({16000, 1}, 1.0));
        ingestAll(pipeline, tone({44100, 2}, 1.0));
        // Three seconds from three formats make 3 × 16000 frames. The tolerance is wider than for
        // a single format because each change of converter may cost a few frames.
        QVERIFY2(std::abs(recorder.fedFrames() - 48000) < 200, qPrintable(QString::number(recorder.fedFrames())));
    }

    void emptyBuffersAndClosedPipelineDoNothing()
    {
        TestSupport::TempHome home;
        const QString path = home.path() + "/me.caf";
        Recorder recorder;
        TrackPipeline pipeline(path, std::nullopt, recorder.feed(), recorder.onLevel());
        pipeline.open();
        // A buffer with a format but no frames must not count as received audio, or a silent
        // source would look like a working one.
        pipeline.ingest(AudioBuffer{{48000, 2}, {}});
        QVERIFY(!pipeline.receivedAudio());
        QVERIFY(recorder.levels.empty());
        QVERIFY(recorder.fed.empty());

        ingestAll(pipeline, tone({16000, 1}, 0.5));
        const size_t fedBefore = recorder.fed.size();
        pipeline.close();
        ingestAll(pipeline, tone({16000, 1}, 0.5));
        QCOMPARE(recorder.fed.size(), fedBefore);
        // Half a second is 8000 frames. The second half-second came after close(), so it reached
        // neither the feed nor the file.
        QCOMPARE(readSoundFile(path).info.frames, sf_count_t(8000));
    }

    // The file is made by open() alone (where the stream opens, off the main
    // thread), and not at all once the recording stopped meanwhile.
    void theFileIsMadeByOpenUnlessClosedFirst()
    {
        TestSupport::TempHome home;
        TrackPipeline made(home.path() + "/me.caf", std::nullopt, nullptr, nullptr);
        QVERIFY(!QFileInfo::exists(home.path() + "/me.caf"));
        made.open();
        QVERIFY(QFileInfo::exists(home.path() + "/me.caf"));

        TrackPipeline stopped(home.path() + "/them.caf", std::nullopt, nullptr, nullptr);
        // close() before open() is remembered: the later open() creates nothing and reports no
        // error, since stopping early is not a failure.
        stopped.close();
        stopped.open();
        QVERIFY(!QFileInfo::exists(home.path() + "/them.caf"));
        QVERIFY(stopped.fileError().isEmpty());
    }

    // The transcriber gets the work buffer when it wants the work format, and
    // its own format otherwise, with the work buffer's level either way.
    void feedsTheAnalyzerFormat_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("work format") << 16000 << 1;
        QTest::newRow("8 kHz") << 8000 << 1;
        QTest::newRow("48 kHz stereo") << 48000 << 2;
    }
    void feedsTheAnalyzerFormat()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        TestSupport::TempHome home;
        Recorder recorder;
        TrackPipeline pipeline(home.path() + "/me.caf", AudioFormat{rate, channels}, recorder.feed(), recorder.onLevel());
        pipeline.open();
        ingestAll(pipeline, tone({48000, 1}, 1.0));
        QVERIFY(!recorder.fed.empty());
        for (const AudioBuffer &buffer : recorder.fed)
            QCOMPARE(buffer.format, (AudioFormat{rate, channels}));
        // One second of sound gives as many frames as the target rate, whatever the channel count.
        // The tolerance covers what the converters hold back.
        QVERIFY2(std::abs(recorder.fedFrames() - rate) < 150, qPrintable(QString::number(recorder.fedFrames())));
        // The level comes from the work buffer, so converting the audio for the transcriber must
        // not change it.
        QCOMPARE(recorder.fedLevels.back(), recorder.levels.back());
    }

    // 16-bit little-endian CAF, clipped (not wrapped) beyond full scale, and
    // readable while it is still being written.
    void trackFileFormatClippingAndLiveHeader()
    {
        TestSupport::TempHome home;
        const QString path = home.path() + "/me.caf";
        // Both callbacks may be absent; ingest() then just writes the file.
        TrackPipeline pipeline(path, std::nullopt, nullptr, nullptr);
        pipeline.open();
        AudioBuffer loud{TrackPipeline::workFormat, {1.5f, -2.0f, 0.5f, -0.25f, 1.0f, 40.0f}};
        pipeline.ingest(loud);
        ingestAll(pipeline, tone(TrackPipeline::workFormat, 1.0));

        // Still open: a crash now must leave a file that opens with every frame so far.
        SF_INFO info{};
        SNDFILE *live = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        QVERIFY(live);
        // The 6 samples of loud plus one second of tone, 16006 frames, are already visible through
        // the header although close() has not run.
        QCOMPARE(info.frames, sf_count_t(16006));
        QCOMPARE(info.format, SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE);
        QCOMPARE(info.samplerate, 16000);
        QCOMPARE(info.channels, 1);
        short first[6];
        QCOMPARE(sf_readf_short(live, first, 6), sf_count_t(6));
        sf_close(live);
        // 1.5 and 40.0 end at the highest 16-bit value and -2.0 at the lowest. Wrapping would turn
        // such peaks into samples of the wrong size or sign. For 0.5 a difference of one step is
        // allowed, for rounding.
        QCOMPARE(first[0], short(32767));
        QCOMPARE(first[1], short(-32768));
        QVERIFY(std::abs(first[2] - 16384) <= 1);
        QCOMPARE(first[5], short(32767));
        pipeline.close();

        // The clipped extremes, stored little-endian, side by side.
        const QByteArray bytes = TestSupport::readAll(path);
        // 32767 is stored as ff 7f and -32768 as 00 80. The explicit length is needed because the
        // zero byte would otherwise end the string early.
        QVERIFY(bytes.contains(QByteArray("\xff\x7f\x00\x80", 4)));
    }

    void unwritableTrackFileIsReportedOnceAndAudioGoesOn()
    {
        TestSupport::TempHome home;
        Recorder recorder;
        TrackPipeline pipeline(home.path() + "/missing-folder/me.caf", std::nullopt, recorder.feed(), recorder.onLevel());
        pipeline.open();
        ingestAll(pipeline, tone({16000, 1}, 1.0));
        // The folder does not exist, so the file cannot be created. The four pieces must still
        // produce four levels and four feeds, and the error is logged once rather than for every
        // piece.
        QVERIFY(pipeline.fileError().startsWith("couldn't create"));
        QCOMPARE(recorder.levels.size(), size_t(4));
        QCOMPARE(recorder.fed.size(), size_t(4));
        QVERIFY(pipeline.receivedAudio());
        const QStringList errors = home.logLines().filter(" ERROR [audio] track file me.caf: couldn't create");
        QCOMPARE(errors.size(), 1);
    }

    // A close whose last header does not reach the disk (full by then) is
    // no finished track: the pipeline keeps why, and the file is let go.
    void aCloseThatDoesNotReachTheDiskIsKept()
    {
        TestSupport::TempHome home;
        const QString path = home.path() + "/me.caf";
        TrackPipeline pipeline(path, std::nullopt, nullptr, nullptr);
        pipeline.open();
        ingestAll(pipeline, tone(TrackPipeline::workFormat, 0.5));
        QVERIFY(pipeline.fileError().isEmpty());
        // The disk has to fill after the audio was written without error and before close(), so
        // that closing is the step that fails.
        QVERIFY(fillDiskUnder(path));
        pipeline.close();
        QVERIFY2(pipeline.fileError().startsWith("couldn't finish the file: "), qPrintable(pipeline.fileError()));
        // No descriptor may stay open on the path: a failed close still has to release the file.
        QCOMPARE(openDescriptor(path), -1);
        QCOMPARE(home.logLines().filter(" ERROR [audio] track file me.caf: couldn't finish the file: ").size(), 1);
    }
};

// Only audio and files are involved, so a core application is enough.
QTEST_GUILESS_MAIN(TestTrackPipeline)
#include "test_track_pipeline.moc"
