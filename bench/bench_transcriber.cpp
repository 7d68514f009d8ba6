// Live transcription of two speakers at once, on one core and on two: the
// real-time factor (decode time / audio time) and the word error rate, beside Debian's
// pocketsphinx_continuous decoding the same audio in the same run.
//
//   bench_transcriber [--transcription FILE] [RECORDING...]
//
// Recordings are 16 kHz mono WAV (or 16-bit little-endian .raw) files; their
// words come from a transcription file of "<s> words </s> (id)" lines, the id
// being the file name without its extension. Without arguments it uses the
// recordings of Debian's pocketsphinx-testdata.
#include "platform/pocketsphinx_analyzer.h"
#include "recording/live_transcriber.h"
#include "recording/speech_corpus.h"
#include "speech/wav_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

const QString kTestData = "/usr/share/pocketsphinx/test/data";
constexpr double kGap = 1.5;  // quiet between recordings, seconds

struct Recording
{
    QString path;
    QStringList words;
    std::vector<float> samples;
};

struct Score
{
    int errors = 0;
    int words = 0;
    double wer() const { return words ? double(errors) / words : 0; }
};

double cpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop (the decoders' results arrive through it) until `done`.
// The loop sleeps between events and looks every 10 ms: on one core a loop
// that spins would take the decoders' time and be counted as theirs.
void waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    look.start(10);
    loop.exec();
}

// One speaker: the recordings joined with quiet between them, fed in 100 ms
// chunks; finals are scored against the recording they start in.
struct Voice
{
    QList<const Recording *> order;
    std::vector<float> joined;
    QList<double> starts;
    LiveTranscriber transcriber;
    QList<TranscriptSegment> finals;
    bool started = false, finished = false;

    Voice(Speaker who, QList<const Recording *> recordings) : order(recordings), transcriber(who)
    {
        std::mt19937 random(11);
        std::normal_distribution<float> noise(0.0f, 0.001f);
        auto quiet = [&] {
            for (int i = 0; i < int(kGap * 16000); ++i)
                joined.push_back(noise(random));
        };
        for (const Recording *r : order) {
            quiet();
            starts << joined.size() / 16000.0;
            joined.insert(joined.end(), r->samples.begin(), r->samples.end());
        }
        quiet();
        transcriber.onFinal = [this](const TranscriptSegment &s) { finals << s; };
    }

    double seconds() const { return joined.size() / 16000.0; }

    // The whole stream as 16-bit little-endian samples, and the words said in it.
    QByteArray pcm16() const
    {
        AudioBuffer stream;
        stream.format = AudioFormat{16000, 1};
        stream.samples = joined;
        return PcmWavWriter::pcm16(PcmBufferView::of(stream), nullptr).value_or(QByteArray());
    }
    QStringList said() const
    {
        QStringList words;
        for (const Recording *r : order)
            words += r->words;
        return words;
    }

    // All finals against all the words said, as one text.
    Score streamScore() const
    {
        QStringList heard;
        for (const TranscriptSegment &s : finals)
            heard += SpeechCorpus::words(s.text);
        const QStringList words = said();
        return {SpeechCorpus::wordErrors(words, heard), int(words.size())};
    }

    void feed()
    {
        for (size_t at = 0; at < joined.size(); at += 1600) {
            AudioBuffer b;
            b.samples.assign(joined.begin() + qint64(at), joined.begin() + qint64(std::min(joined.size(), at + 1600)));
            transcriber.feed(b, 0.5f);
        }
    }

    Score score() const
    {
        QList<QStringList> heard(order.size());
        for (const TranscriptSegment &s : finals) {
            int piece = 0;
            while (piece + 1 < starts.size() && s.start >= starts[piece + 1] - kGap / 2)
                ++piece;
            heard[piece] += SpeechCorpus::words(s.text);
        }
        Score score;
        for (int i = 0; i < order.size(); ++i) {
            score.errors += SpeechCorpus::wordErrors(order[i]->words, heard[i]);
            score.words += order[i]->words.size();
        }
        return score;
    }
};

// Puts every thread of this process, and those it starts later, on the
// first `count` cores.
void onCores(int count)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < count; ++i)
        CPU_SET(i, &set);
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sched_setaffinity(task.toInt(), sizeof(set), &set);
}

struct TwoSpeakers
{
    double load = 0, wall = 0, cpu = 0, audio = 0;
    Score score;   // each final against the recording it starts in
    Score stream;  // each speaker's finals against all its words
    // Each speaker's stream, as the baseline hears it too, and its words.
    QList<std::pair<QByteArray, QStringList>> streams;
};

// "Them" hears the recordings in order, "Me" in reverse, so the decoders
// never work on the same sentence.
TwoSpeakers twoSpeakers(const QList<Recording> &recordings, int cores)
{
    onCores(cores);
    QList<const Recording *> forward, backward;
    for (const Recording &r : recordings) {
        forward << &r;
        backward.prepend(&r);
    }
    auto them = std::make_unique<Voice>(Speaker::them, forward);
    auto me = std::make_unique<Voice>(Speaker::me, backward);
    for (Voice *s : {them.get(), me.get()}) {
        s->transcriber.open(AudioFormat{16000, 1});
        s->feed();
    }
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    for (Voice *s : {them.get(), me.get()})
        s->transcriber.start("en-US", [s](std::optional<AudioFormat>, const QString &error) {
            if (!error.isEmpty())
                std::fprintf(stderr, "start failed: %s\n", qPrintable(error));
            s->started = true;
        });
    waitUntil([&] { return them->started && me->started; }, 30000);
    TwoSpeakers result;
    result.load = wall.elapsed() / 1000.0;
    waitUntil([&] { return them->transcriber.queuedFrames() == 0 && me->transcriber.queuedFrames() == 0; }, 600000);
    for (Voice *s : {them.get(), me.get()})
        s->transcriber.finish([s] { s->finished = true; });
    // finish() always waits 2 s: count the decoding up to the last final only.
    result.wall = wall.elapsed() / 1000.0 - result.load;
    result.cpu = cpuSeconds() - cpu0;
    waitUntil([&] { return them->finished && me->finished; }, 10000);
    result.audio = them->seconds();
    result.score = them->score();
    const Score ourMe = me->score();
    result.score.errors += ourMe.errors;
    result.score.words += ourMe.words;
    for (const Voice *s : {them.get(), me.get()}) {
        const Score stream = s->streamScore();
        result.stream.errors += stream.errors;
        result.stream.words += stream.words;
        result.streams.append({s->pcm16(), s->said()});
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString transcriptionPath;
    if (args.size() >= 2 && args[0] == "--transcription") {
        transcriptionPath = args[1];
        args = args.mid(2);
    }
    QHash<QString, QString> references;
    if (args.isEmpty()) {
        const QString librivox = kTestData + "/librivox";
        for (const QString &name : QDir(librivox).entryList({"*.wav"}, QDir::Files, QDir::Name))
            args << librivox + '/' + name;
        args << kTestData + "/goforward.raw";
        if (transcriptionPath.isEmpty())
            transcriptionPath = librivox + "/transcription";
        references.insert("goforward", "go forward ten meters");
    }
    if (!transcriptionPath.isEmpty())
        references.insert(SpeechCorpus::readTranscriptions(transcriptionPath));

    PocketSphinxEngine engine;
    const auto model = engine.model("en-US");
    if (!model) {
        std::fprintf(stderr, "no en-US model in %s\n", qPrintable(engine.modelDir()));
        return 1;
    }
    SpeechEngine::setShared(std::make_shared<PocketSphinxEngine>());

    QList<Recording> recordings;
    for (const QString &path : args) {
        QString error;
        auto samples = SpeechCorpus::loadAudio(path, &error);
        const QString id = SpeechCorpus::recordingId(path);
        if (!samples) {
            std::fprintf(stderr, "skipping %s\n", qPrintable(error));
            continue;
        }
        if (!references.contains(id)) {
            std::fprintf(stderr, "skipping %s: no transcription for \"%s\"\n", qPrintable(path), qPrintable(id));
            continue;
        }
        recordings.append({path, SpeechCorpus::words(references.value(id)), std::move(*samples)});
    }
    if (recordings.isEmpty()) {
        std::fprintf(stderr, "no recordings\n");
        return 1;
    }

    // Two speakers at once, first with both decoders sharing one core, then
    // with two cores (the app runs each speaker's decoder on its own thread).
    const TwoSpeakers oneCore = twoSpeakers(recordings, 1);
    const TwoSpeakers twoCores = twoSpeakers(recordings, 2);
    const Score &ours = oneCore.score;
    const double audio = oneCore.audio;
    onCores(1);  // the baseline on one core too

    // The baseline: Debian's continuous decoder with its defaults. The goal
    // compares like with like: it decodes each speaker's stream, the very
    // audio the live decoders heard (quiet between recordings included), and
    // both are scored on the whole stream.
    Score theirsOnStreams;
    bool streamsRan = true;
    QTemporaryDir streamFolder;
    for (qsizetype i = 0; i < oneCore.streams.size() && streamsRan; ++i) {
        const auto &[raw, said] = oneCore.streams.at(i);
        QFile file(streamFolder.filePath(QString("stream-%1.raw").arg(i)));
        streamsRan = streamFolder.isValid() && file.open(QIODevice::WriteOnly) && file.write(raw) == raw.size();
        file.close();
        QProcess p;
        p.start("pocketsphinx_continuous", {"-infile", file.fileName(), "-hmm", model->acoustic, "-lm",
                                            model->languageModel, "-dict", model->dictionary, "-logfn", "/dev/null"});
        streamsRan = streamsRan && p.waitForFinished(300000) && p.exitCode() == 0;
        theirsOnStreams.errors += SpeechCorpus::wordErrors(said, SpeechCorpus::words(QString::fromUtf8(p.readAllStandardOutput())));
        theirsOnStreams.words += said.size();
    }

    // Beside it, for reference: each recording file alone, one process per
    // recording (its model load included in its time).
    Score theirs;
    QElapsedTimer baselineClock;
    baselineClock.start();
    double baselineAudio = 0;
    bool baselineRan = true;
    for (const Recording &r : recordings) {
        QProcess p;
        p.start("pocketsphinx_continuous", {"-infile", r.path, "-hmm", model->acoustic, "-lm", model->languageModel,
                                            "-dict", model->dictionary, "-logfn", "/dev/null"});
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            baselineRan = false;
            break;
        }
        const QStringList heard = SpeechCorpus::words(QString::fromUtf8(p.readAllStandardOutput()));
        theirs.errors += SpeechCorpus::wordErrors(r.words, heard);
        theirs.words += r.words.size();
        baselineAudio += r.samples.size() / 16000.0;
    }
    const double baselineSeconds = baselineClock.elapsed() / 1000.0;

    std::printf("recordings: %d, %.1f s of audio per speaker (with %.1f s quiet between)\n",
                int(recordings.size()), audio, kGap);
    std::printf("model load (both decoders): %.2f s\n", oneCore.load);
    for (const auto &[cores, run] : {std::pair{1, &oneCore}, std::pair{2, &twoCores}})
        std::printf("two speakers at once, %s: real-time factor %.3f (wall %.2f s, cpu %.2f s for %.1f s of audio)\n",
                    cores == 1 ? "one core " : "two cores", run->wall / audio, run->wall, run->cpu, audio);
    std::printf("live transcriber   WER %.3f (%d errors / %d words, both speakers' streams)\n", oneCore.stream.wer(),
                oneCore.stream.errors, oneCore.stream.words);
    if (streamsRan)
        std::printf("pocketsphinx_continuous WER %.3f (%d / %d, the same streams)\n", theirsOnStreams.wer(),
                    theirsOnStreams.errors, theirsOnStreams.words);
    else
        std::printf("pocketsphinx_continuous could not decode the streams\n");
    std::printf("live transcriber   WER %.3f (%d / %d, each recording by the finals that start in it)\n", ours.wer(),
                ours.errors, ours.words);
    if (baselineRan)
        std::printf("pocketsphinx_continuous WER %.3f (%d / %d, each file alone), real-time factor %.3f one speaker "
                    "incl. model load\n",
                    theirs.wer(), theirs.errors, theirs.words, baselineSeconds / baselineAudio);
    else
        std::printf("pocketsphinx_continuous could not run\n");
    if (twoCores.score.errors != ours.errors)
        std::printf("two cores heard differently: %d errors\n", twoCores.score.errors);
    std::printf("goal: real-time factor <= 0.300 for both speakers together: one core %s, two cores %s; "
                "WER not above the baseline: %s\n",
                oneCore.wall / audio <= 0.3 ? "met" : "MISSED", twoCores.wall / audio <= 0.3 ? "met" : "MISSED",
                !streamsRan ? "unknown" : (oneCore.stream.wer() <= theirsOnStreams.wer() ? "met" : "MISSED"));
    return 0;
}
