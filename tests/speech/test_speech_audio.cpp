// The audio pieces of a dictation session: the input level, the startup
// buffer's limits and the recovery recording's bytes.
#include "speech/capture_input.h"
#include "speech/startup_buffer.h"
#include "speech/wav_writer.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <limits>

namespace {

// Frames count per channel, so the interleaved vector holds frames times channels values: 4800
// frames of 8 channels make 38400 samples.
AudioBuffer constant(AudioFormat format, qint64 frames, float value)
{
    AudioBuffer b{format, {}};
    b.samples.assign(size_t(frames * format.channels), value);
    return b;
}

// Reads four bytes at any offset, aligned or not. The caller must make sure that offset + 4 stays
// within the array, as nothing here checks it.
qint32 le32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

// Skips the 44 header bytes and decodes the rest as 16-bit little-endian samples. The i + 1 bound
// leaves out a lone trailing byte instead of reading past the end.
QList<qint16> samplesOf(const QByteArray &file)
{
    QList<qint16> out;
    for (int i = 44; i + 1 < file.size(); i += 2)
        out << qFromLittleEndian<qint16>(file.constData() + i);
    return out;
}

} // namespace

// QTest runs the private slots as tests; a slot ending in _data fills the table whose rows the
// slot of the same name then fetches one by one.
class TestSpeechAudio : public QObject
{
    Q_OBJECT
private slots:
    // The expected values lie on a straight line in decibels, from 0 at -55 dBFS to 1 at -10 dBFS,
    // and are clamped outside it. A sample of 0.01 is -40 dBFS, so (-40 + 55) / 45 = 1/3; 0.0005
    // is about -66 dBFS and gives 0.
    void level_data()
    {
        QTest::addColumn<float>("sample");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("expected");
        QTest::newRow("silence") << 0.0f << 1 << 0.0;
        QTest::newRow("-55 dBFS and below") << 0.0005f << 1 << 0.0;
        QTest::newRow("-40 dBFS") << 0.01f << 1 << 1.0 / 3.0;
        QTest::newRow("full scale") << 1.0f << 1 << 1.0;
        QTest::newRow("past full scale") << -2.0f << 1 << 1.0;
        QTest::newRow("-20 dBFS") << 0.1f << 1 << 35.0 / 45.0;
        // Only the first channel counts: the second is loud, the first quiet.
        QTest::newRow("stereo, first channel") << 0.01f << 2 << 1.0 / 3.0;
    }
    void level()
    {
        QFETCH(float, sample);
        QFETCH(int, channels);
        QFETCH(double, expected);
        AudioBuffer b = constant({16000, channels}, 480, sample);
        // Overwrites the second channel with full scale, so a level that mixed the channels or
        // took the loudest would miss 1/3. Mono rows skip the loop.
        for (size_t i = 1; channels == 2 && i < b.samples.size(); i += 2)
            b.samples[i] = 1.0f;
        // The tolerance absorbs the rounding of float samples such as 0.01f and of the logarithm.
        QVERIFY2(std::abs(SpeechCaptureInput::level(b) - expected) < 1e-4,
                 qPrintable(QString::number(SpeechCaptureInput::level(b))));
    }

    // Each piece appended lasts 0.1 s, so 100 of them fill 10 s in mono. With 8 channels a piece
    // is 4800 * 8 * 4 = 153600 bytes: 54 pieces come to 8294400 bytes and are taken, while a 55th
    // would make 8448000 and is refused, after only 5.4 s.
    void startupBufferLimits_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("taken");
        QTest::newRow("mono: the duration limit, 10 s exactly") << 1 << 100;
        QTest::newRow("8 channels: the byte limit first") << 8 << 54;
    }
    void startupBufferLimits()
    {
        QFETCH(int, channels);
        QFETCH(int, taken);
        SpeechStartupBuffer buffer;
        const AudioBuffer tenth = constant({48000, channels}, 4800, 0.1f);
        // The index in the message tells which piece was refused too early.
        for (int i = 0; i < taken; ++i)
            QVERIFY2(buffer.append(tenth), qPrintable(QString::number(i)));
        // The piece that goes over the limit also costs everything held before it: the buffer
        // empties itself and its byte count returns to 0, so no shortened start is left behind.
        QVERIFY(!buffer.append(tenth));
        QVERIFY(buffer.overflowed);
        QVERIFY(buffer.buffers.empty());
        QCOMPARE(buffer.bytes, 0);
        // Refused for good, even a tiny buffer, and emptying keeps the mark.
        QVERIFY(!buffer.append(constant({48000, 1}, 1, 0)));
        buffer.clear();
        QVERIFY(buffer.overflowed);
        QVERIFY(!buffer.append(constant({48000, 1}, 1, 0)));
    }
    // At a sample rate of 0 a buffer has no duration to hold against the limit. It is refused like
    // an overflow, and the 10 ms already taken are dropped with it.
    void startupBufferRefusesUnmeasurableAudio()
    {
        SpeechStartupBuffer buffer;
        QVERIFY(buffer.append(constant({16000, 1}, 160, 0)));
        QVERIFY(!buffer.append(constant({0, 1}, 160, 0)));
        QVERIFY(buffer.overflowed && buffer.buffers.empty());
    }

    void wavOfOneSecond()
    {
        QTemporaryDir dir;
        // Neither folder exists yet, so create has to make both.
        const QString path = dir.filePath("sub/folder/take.wav");
        auto writer = PcmWavWriter::create(path, 16000, 1);
        QVERIFY(writer);
        // Sizes 0 until finished: a well-formed file at every moment.
        QFile early(path);
        QVERIFY(early.open(QIODevice::ReadOnly));
        // Read through a second handle while the writer is still open, so the header must have
        // reached the file by the time create returns.
        QCOMPARE(early.readAll().size(), 44);
        QVERIFY(writer->write(constant({16000, 1}, 16000, 0.25f)));
        QVERIFY(writer->finish());
        QVERIFY(writer->finish());  // a second finish does nothing
        WavWriterError error;
        // Samples added after finish would lie outside the sizes already written in the header.
        QVERIFY(!writer->write(constant({16000, 1}, 10, 0), &error));
        QCOMPARE(error.description(), QString("The WAV writer has already finished."));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // One second is 16000 frames of 2 bytes, 32000 bytes of data after the 44-byte header.
        QCOMPARE(bytes.size(), 32044);
        QCOMPARE(bytes.left(4), QByteArray("RIFF"));
        // The RIFF size leaves out the first 8 bytes: 32044 - 8 = 32036.
        QCOMPARE(le32(bytes, 4), 32036);
        QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
        // The format chunk is 16 bytes long: integer PCM (1), one channel, the rate, the bytes per
        // second (16000 * 2), the bytes per frame (2) and the bits per sample (16).
        QCOMPARE(le32(bytes, 16), 16);
        QCOMPARE(qFromLittleEndian<qint16>(bytes.constData() + 20), qint16(1));
        QCOMPARE(qFromLittleEndian<qint16>(bytes.constData() + 22), qint16(1));
        QCOMPARE(le32(bytes, 24), 16000);
        QCOMPARE(le32(bytes, 28), 32000);
        QCOMPARE(qFromLittleEndian<qint16>(bytes.constData() + 32), qint16(2));
        QCOMPARE(qFromLittleEndian<qint16>(bytes.constData() + 34), qint16(16));
        QCOMPARE(bytes.mid(36, 4), QByteArray("data"));
        QCOMPARE(le32(bytes, 40), 32000);
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // A single group or other bit left on fails this, while the next check needs both owner
        // bits.
        QVERIFY(!(file.permissions() & others));
        QVERIFY(file.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void wavReplacesAFileOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("take.wav");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Longer than an empty recording's 44 bytes, so any old content left in place would show
        // in the size.
        old.write(QByteArray(1000, 'x'));
        old.close();
        // Readable by others, to show that the new file does not keep the old one's permissions.
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        {
            auto writer = PcmWavWriter::create(path, -5, 1);  // an unusable rate writes 16000
            QVERIFY(writer);
        }  // released: finished
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.size(), 44);
        // Without samples only the header counts: 44 - 8 = 36.
        QCOMPARE(le32(bytes, 4), 36);
        QCOMPARE(le32(bytes, 24), 16000);
        QCOMPARE(le32(bytes, 40), 0);
        QVERIFY(!(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
        QVERIFY(file.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void wavSamples_data()
    {
        QTest::addColumn<int>("format");  // PcmBufferView::Format
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QList<qint16>>("expected");
        // These helpers copy the bytes into the array, which matters because an initializer list's
        // values are gone once the call's statement ends.
        auto floats = [](std::initializer_list<float> v) { return QByteArray(reinterpret_cast<const char *>(std::data(v)), int(v.size() * 4)); };
        auto doubles = [](std::initializer_list<double> v) { return QByteArray(reinterpret_cast<const char *>(std::data(v)), int(v.size() * 8)); };
        auto ints = [](std::initializer_list<qint32> v) { return QByteArray(reinterpret_cast<const char *>(std::data(v)), int(v.size() * 4)); };
        auto shorts = [](std::initializer_list<qint16> v) { return QByteArray(reinterpret_cast<const char *>(std::data(v)), int(v.size() * 2)); };
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Floats are scaled by 32767: 0.5 gives 16383.5, which rounds to 16384, and -0.5 mirrors
        // it.
        QTest::newRow("float: clipped, halves away from zero")
            << 1 << floats({1.5f, -1.5f, 0.5f, -0.5f, 1.0f, -1.0f, 0.0f}) << QList<qint16>{32767, -32767, 16384, -16384, 32767, -32767, 0};
        QTest::newRow("float: NaN is silence") << 1 << floats({nan, 0.25f}) << QList<qint16>{0, 8192};
        QTest::newRow("double") << 2 << doubles({0.5, -2.0, std::nan("")}) << QList<qint16>{16384, -32767, 0};
        QTest::newRow("int16 unchanged") << 3 << shorts({-32768, 5, 32767}) << QList<qint16>{-32768, 5, 32767};
        // Scaled down from 2^31 first: the minimum becomes -1.0 and so -32767, and 1073741824
        // becomes 0.5 and so 16384. Only int16 input, passed through as it is, can yield -32768.
        QTest::newRow("int32, full scale never -32768")
            << 4 << ints({std::numeric_limits<qint32>::min(), 2147483647, 1073741824}) << QList<qint16>{-32767, 32767, 16384};
    }
    void wavSamples()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, raw);
        QFETCH(QList<qint16>, expected);
        PcmBufferView view;
        view.format = PcmBufferView::Format(format);
        view.channels = 1;
        view.frames = expected.size();
        // The view only points into raw, which must outlive the conversion.
        view.data = {raw.constData()};
        WavWriterError error;
        const auto bytes = PcmWavWriter::pcm16(view, &error);
        QVERIFY(bytes);
        // Stands in for the header that samplesOf skips.
        QByteArray file = QByteArray(44, 0) + *bytes;
        QCOMPARE(samplesOf(file), expected);
    }

    void wavInterleavedEqualsPlanar()
    {
        const float interleaved[] = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f};
        const float left[] = {0.1f, 0.2f, 0.3f}, right[] = {-0.1f, -0.2f, -0.3f};
        // Interleaved audio has one pointer for both channels, planar audio one pointer per
        // channel; either way the output is interleaved. 0.2 * 32767 = 6553.4 becomes 6553.
        PcmBufferView a{PcmBufferView::Format::float32, 2, 3, true, {interleaved}};
        PcmBufferView b{PcmBufferView::Format::float32, 2, 3, false, {left, right}};
        QCOMPARE(*PcmWavWriter::pcm16(a, nullptr), *PcmWavWriter::pcm16(b, nullptr));
        QCOMPARE(samplesOf(QByteArray(44, 0) + *PcmWavWriter::pcm16(a, nullptr)),
                 (QList<qint16>{3277, -3277, 6553, -6553, 9830, -9830}));
    }

    void wavRefusals()
    {
        QTemporaryDir dir;
        WavWriterError error;
        // Unlike an unusable sample rate, a channel count of 0 is not replaced but refused.
        QVERIFY(!PcmWavWriter::create(dir.filePath("a.wav"), 16000, 0, &error));
        QCOMPARE(error.description(), QString("Invalid WAV channel count: 0."));

        auto writer = PcmWavWriter::create(dir.filePath("b.wav"), 16000, 1);
        QVERIFY(!writer->write(constant({16000, 2}, 10, 0.1f), &error));
        QCOMPARE(error.description(), QString("The capture audio format changed while writing WAV data."));
        const float one = 0.5f;
        QVERIFY(!writer->write(PcmBufferView{PcmBufferView::Format::other, 1, 1, true, {&one}}, &error));
        QCOMPARE(error.description(), QString("Unsupported PCM buffer format: 0."));
        QVERIFY(!writer->write(PcmBufferView{PcmBufferView::Format::float32, 1, 1, false, {nullptr}}, &error));
        QCOMPARE(error.description(), QString("The capture buffer did not contain readable audio data."));
        QCOMPARE(writer->dataByteCount(), 0u);  // nothing of the refused buffers was written
        // A refusal does not end the writer: the next matching buffer is taken, 10 mono frames of
        // 2 bytes each.
        QVERIFY(writer->write(constant({16000, 1}, 10, 0.1f)));
        QCOMPARE(writer->dataByteCount(), 20u);
    }

    void stopSignalRunsItsActionOnce()
    {
        DictationCaptureStopSignal signal;
        int stops = 0;
        // Both signals count into the same variable, so the final check also shows that the early
        // one never ran its action.
        QVERIFY(signal.link([&stops] { ++stops; }));
        signal.requestStop();
        signal.requestStop();
        QCOMPARE(stops, 1);
        // Fired before the engine links it: nothing is kept to run.
        DictationCaptureStopSignal early;
        early.requestStop();
        // The false return is how the linking side learns that the stop came first.
        QVERIFY(!early.link([&stops] { ++stops; }));
        early.requestStop();
        QCOMPARE(stops, 1);
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestSpeechAudio)
#include "test_speech_audio.moc"
