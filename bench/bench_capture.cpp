// CPU cost of recording two tracks: 60 s of 48 kHz stereo audio for the
// microphone and for the system audio, delivered in 4096-frame buffers through
// the sources into the track pipelines (conversion to 16 kHz mono, CAF write,
// level, feed). Reported as a fraction of 60 s of one core, beside the
// baseline of writing the same converted samples straight to two CAF files.
#include "library/app_log.h"
#include "memory_sound_server.h"
#include "recording/mic_source.h"
#include "recording/system_audio_source.h"
#include "recording/track_file.h"
#include "recording/track_pipeline.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

namespace {

constexpr double kSeconds = 60.0;
constexpr AudioFormat kSource{48000, 2};

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Speech-like test signal: a wandering tone with some noise, per channel.
std::vector<AudioBuffer> synthesize(unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    const qint64 total = qint64(kSeconds * kSource.sampleRate);
    std::vector<AudioBuffer> buffers;
    for (qint64 start = 0; start < total; start += 4096) {
        AudioBuffer buffer{kSource, std::vector<float>(size_t(4096 * kSource.channels))};
        for (qint64 i = 0; i < 4096; ++i) {
            const double t = double(start + i) / kSource.sampleRate;
            const float value = float(0.3 * std::sin(2 * M_PI * (200 + 80 * std::sin(t)) * t));
            for (int c = 0; c < kSource.channels; ++c)
                buffer.samples[size_t(i * kSource.channels + c)] = value + noise(random);
        }
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    qputenv("XDG_STATE_HOME", dir.filePath("state").toUtf8());
    qputenv("PELKO_SETTINGS", dir.filePath("settings.conf").toUtf8());
    QCoreApplication app(argc, argv);

    const auto mic = synthesize(1);
    const auto system = synthesize(2);

    MemorySoundServer server;
    server.setSources({{0, "out.monitor", "Monitor of Output", true, kSource}, {1, "mic", "Microphone", false, kSource}});
    server.setSinks({{0, "out", "Output", "out.monitor"}});
    server.setDefaultSource(QString("mic"));
    server.setDefaultSink(QString("out"));

    // What the pipelines wrote, kept for the baseline.
    std::vector<float> meWritten, themWritten;
    auto keep = [](std::vector<float> &into) {
        return [&into](const AudioBuffer &buffer, float) { into.insert(into.end(), buffer.samples.begin(), buffer.samples.end()); };
    };

    double pipelineCpu = 0;
    {
        TrackPipeline me(dir.filePath("me.caf"), TrackPipeline::workFormat, keep(meWritten), [](float) {});
        TrackPipeline them(dir.filePath("them.caf"), TrackPipeline::workFormat, keep(themWritten), [](float) {});
        MicSource micSource(QStringLiteral("capture-mic"), server);
        SystemAudioSource systemSource(server);
        micSource.start([&](const AudioBuffer &buffer) { me.ingest(buffer); });
        systemSource.start([&](const AudioBuffer &buffer) { them.ingest(buffer); });

        // The stored copies cost time the app does not spend: measure them apart.
        meWritten.reserve(size_t(kSeconds * 16000) + 4096);
        themWritten.reserve(size_t(kSeconds * 16000) + 4096);
        const double start = cpuSeconds();
        for (size_t i = 0; i < mic.size(); ++i) {
            server.play("mic", mic[i]);
            server.play("out.monitor", system[i]);
        }
        me.close();
        them.close();
        pipelineCpu = cpuSeconds() - start;
        micSource.stop();
        systemSource.stop();
    }

    double baselineCpu = 0;
    {
        const double start = cpuSeconds();
        for (const auto *samples : {&meWritten, &themWritten}) {
            auto file = TrackFile::create(dir.filePath("baseline.caf"), nullptr);
            for (size_t at = 0; at < samples->size(); at += 1365)
                file->write(samples->data() + at, qint64(std::min<size_t>(1365, samples->size() - at)), nullptr);
            file->close();
        }
        baselineCpu = cpuSeconds() - start;
    }
    AppLog::flush();

    std::printf("capture of two tracks, %.0f s of 48 kHz stereo each, in 4096-frame buffers\n", kSeconds);
    std::printf("  pipeline (convert + write + level + feed): %.3f s CPU = %.4f of one core\n", pipelineCpu,
                pipelineCpu / kSeconds);
    std::printf("  baseline (same 16 kHz samples straight to CAF): %.3f s CPU = %.4f of one core\n", baselineCpu,
                baselineCpu / kSeconds);
    std::printf("  frames written: me %zu, them %zu\n", meWritten.size(), themWritten.size());
    return 0;
}
