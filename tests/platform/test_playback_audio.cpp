// uses-audio-server
// The player on the real sound server: two generated tracks, packed as the
// app packs them, played into the default output ("pelko_out", which
// scripts/test-services.sh starts) and recorded from its monitor.
#include "audio_test_helpers.h"

#include "platform/pulse_sound_server.h"
#include "ui/capture/playback.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <mutex>

using namespace AudioTest;

namespace {

// The strength of one frequency in a stretch of samples (Goertzel).
double power(const std::vector<float> &samples, size_t from, size_t count, double frequency, int rate)
{
    const double w = 2 * M_PI * frequency / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i) {
        const double s = samples[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / double(count);
}

// The strongest frequency near `around`, in 1 Hz steps.
double pitch(const std::vector<float> &samples, size_t from, size_t count, double around, int rate)
{
    double best = around, bestPower = -1;
    for (double f = around - 40; f <= around + 40; f += 1) {
        const double p = power(samples, from, count, f, rate);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

} // namespace

class PlaybackAudioTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<PulseSoundServer> server;

    // What the default output played while the player ran through the whole
    // timeline at `speed`, as heard on its monitor: the sounding part only.
    std::vector<float> record(float speed)
    {
        std::mutex mutex;
        std::vector<float> heard;
        CaptureRequest request;
        request.source = "pelko_out.monitor";
        request.streamName = "test monitor";
        request.format = AudioFormat{16000, 1};
        request.framesPerBuffer = 800;
        request.onBuffer = [&](const AudioBuffer &b) {
            std::lock_guard lock(mutex);
            heard.insert(heard.end(), b.samples.begin(), b.samples.end());
        };
        CaptureFailure failure;
        auto monitor = server->openCapture(request, &failure);
        if (!monitor)
            return {};
        Playback playback(server.get());
        playback.setSpeed(speed);
        playback.load(dir.filePath("capture"));
        if (!QTest::qWaitFor([&] { return playback.isReady(); }, 10000))
            return {};
        playback.play();
        if (!playback.isPlaying())
            return {};
        (void)QTest::qWaitFor([&] { return !playback.isPlaying(); }, 20000);
        const auto loud = [](float v) { return std::abs(v) > 0.05f; };
        // The last of it has reached the monitor once a fifth of a second of
        // quiet follows the last sound there.
        (void)QTest::qWaitFor([&] {
            std::lock_guard lock(mutex);
            const auto last = std::find_if(heard.rbegin(), heard.rend(), loud);
            return last != heard.rend() && last - heard.rbegin() >= 3200;
        }, 10000);
        monitor.reset();
        std::lock_guard lock(mutex);
        const auto first = std::find_if(heard.begin(), heard.end(), loud);
        const auto last = std::find_if(heard.rbegin(), heard.rend(), loud).base();
        return first < last ? std::vector<float>(first, last) : std::vector<float>{};
    }

private slots:
    void initTestCase()
    {
        server = std::make_unique<PulseSoundServer>();
        if (const QString problem = testServerProblem(*server); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        // "me" 440 Hz for 3 s, "them" 660 Hz for 6 s.
        QVERIFY(!writeToneTrack(dir.filePath("capture"), "me", 3, 440, true, 0.3).isEmpty());
        QVERIFY(!writeToneTrack(dir.filePath("capture"), "them", 6, 660, true, 0.3).isEmpty());
    }

    void playsBothTracksKeepingThePitch_data()
    {
        QTest::addColumn<float>("speed");
        QTest::newRow("1x") << 1.0f;
        QTest::newRow("1.5x") << 1.5f;
    }
    void playsBothTracksKeepingThePitch()
    {
        QFETCH(float, speed);
        const std::vector<float> heard = record(speed);
        QVERIFY2(!heard.empty(), "nothing was heard");
        const double seconds = double(heard.size()) / 16000;
        const double expected = 6.0 / speed;
        QVERIFY2(std::abs(seconds - expected) <= expected * 0.05,
                 qPrintable(QString("played %1 s, expected %2 s").arg(seconds).arg(expected)));

        // While both play (the first half of "me"), both tones sound.
        const size_t both = size_t(1.5 / speed * 16000);
        const size_t window = 4000;
        const double me = power(heard, both - window / 2, window, 440, 16000);
        const double them = power(heard, both - window / 2, window, 660, 16000);
        const double off = power(heard, both - window / 2, window, 550, 16000);
        QVERIFY2(me > 10 * off && them > 10 * off, qPrintable(QString("%1 %2 %3").arg(me).arg(them).arg(off)));
        // After "me" ended only "them" sounds, at its own pitch.
        const size_t alone = size_t(4.5 / speed * 16000);
        QVERIFY(power(heard, alone - window / 2, window, 440, 16000) < me / 10);
        const double heardPitch = pitch(heard, alone - window / 2, window, 660, 16000);
        QVERIFY2(std::abs(heardPitch - 660) <= 4, qPrintable(QString::number(heardPitch)));
        const double mePitch = pitch(heard, both - window / 2, window, 440, 16000);
        QVERIFY2(std::abs(mePitch - 440) <= 4, qPrintable(QString::number(mePitch)));
    }
};

QTEST_GUILESS_MAIN(PlaybackAudioTest)
#include "test_playback_audio.moc"
