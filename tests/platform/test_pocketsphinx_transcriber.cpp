// Real recognition of human read speech through the live transcriber, with
// the recordings and transcriptions of Debian's pocketsphinx-testdata.
#include "platform/pocketsphinx_analyzer.h"
#include "recording/live_transcriber.h"
#include "recording/speech_corpus.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <random>

namespace {

const QString kTestData = "/usr/share/pocketsphinx/test/data";

struct Piece
{
    double start;  // seconds into the joined recording
    QStringList words;
};

// Finals and partial texts of one transcriber fed a whole recording.
struct Run
{
    LiveTranscriber t;
    QList<TranscriptSegment> finals;
    int partials = 0;
    bool started = false, finished = false;
    QString error;

    explicit Run(Speaker speaker, std::shared_ptr<SpeechEngine> engine = nullptr) : t(speaker, std::move(engine))
    {
        t.onFinal = [this](const TranscriptSegment &s) { finals << s; };
        t.onVolatile = [this](const QString &text) { partials += !text.isEmpty(); };
    }

    // Feeds in 100 ms chunks by default, as the track pipeline does, with the
    // loudness the pipeline would measure.
    void feed(const std::vector<float> &samples, size_t chunk = 1600)
    {
        for (size_t at = 0; at < samples.size(); at += chunk) {
            AudioBuffer b;
            b.samples.assign(samples.begin() + qint64(at),
                             samples.begin() + qint64(std::min(samples.size(), at + chunk)));
            t.feed(b, 0.5f);
        }
    }
    void start()
    {
        t.start("en-US", [this](std::optional<AudioFormat>, const QString &e) {
            started = true;
            error = e;
        });
    }
    void finish() { t.finish([this] { finished = true; }); }
    // The whole recording through, from the start to the last final.
    void transcribe(const std::vector<float> &samples)
    {
        t.open(AudioFormat{16000, 1});
        feed(samples);
        start();
        QTRY_VERIFY_WITH_TIMEOUT(started, 20000);
        QCOMPARE(error, QString());
        QTRY_VERIFY_WITH_TIMEOUT(t.queuedFrames() == 0, 60000);
        finish();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
    }
    QStringList words() const
    {
        QStringList out;
        for (const TranscriptSegment &s : finals)
            out += SpeechCorpus::words(s.text);
        return out;
    }
};

// Share of the reference words that the hypothesis holds (each word counted
// as often as it occurs in both).
double overlap(const QStringList &reference, QStringList hypothesis)
{
    int hits = 0;
    for (const QString &w : reference)
        if (hypothesis.removeOne(w))
            ++hits;
    return reference.isEmpty() ? 0 : double(hits) / reference.size();
}

// Quiet room noise, about -60 dBFS, so the decoder sees no digital silence.
void appendQuiet(std::vector<float> &out, double seconds, std::mt19937 &random)
{
    std::normal_distribution<float> noise(0.0f, 0.001f);
    for (int i = 0; i < int(seconds * 16000); ++i)
        out.push_back(noise(random));
}

// The recordings one after the other, `quiet` seconds of quiet before each
// and 1.5 s after the last; empty if one could not be read.
std::vector<float> withQuietBetween(const QStringList &paths, std::mt19937 &random, double quiet = 1.5)
{
    std::vector<float> out;
    for (const QString &path : paths) {
        appendQuiet(out, quiet, random);
        const auto samples = SpeechCorpus::loadAudio(path);
        if (!samples)
            return {};
        out.insert(out.end(), samples->begin(), samples->end());
    }
    appendQuiet(out, 1.5, random);
    return out;
}

} // namespace

class PocketSphinxTranscriberTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!PocketSphinxEngine().installedLocales().contains("en-US"))
            QSKIP("the PocketSphinx en-US model is not installed (package pocketsphinx-en-us)");
        if (!QFileInfo::exists(kTestData + "/goforward.raw"))
            QSKIP("the test recordings are not installed (package pocketsphinx-testdata)");
        SpeechEngine::setShared(std::make_shared<PocketSphinxEngine>());
    }
    void cleanupTestCase() { SpeechEngine::setShared(nullptr); }

    void transcribesReadSpeechOfTwoSpeakersAtOnce()
    {
        TestSupport::TempHome home;
        // "Them": the five librivox sentences and "go forward ten meters",
        // each after 1.5 s of quiet. "Me": the last one alone, at the same time.
        const QString librivox = kTestData + "/librivox";
        QHash<QString, QString> references = SpeechCorpus::readTranscriptions(librivox + "/transcription");
        QStringList files;
        for (const QString &name : QDir(librivox).entryList({"*.wav"}, QDir::Files, QDir::Name))
            files << librivox + '/' + name;
        files << kTestData + "/goforward.raw";
        references.insert("goforward", "go forward ten meters");

        std::mt19937 random(7);
        std::vector<float> joined;
        QList<Piece> pieces;
        for (const QString &path : files) {
            appendQuiet(joined, 1.5, random);
            const auto audio = SpeechCorpus::loadAudio(path);
            QVERIFY2(audio, qPrintable(path));
            pieces.append({joined.size() / 16000.0, SpeechCorpus::words(references.value(SpeechCorpus::recordingId(path)))});
            joined.insert(joined.end(), audio->begin(), audio->end());
        }
        appendQuiet(joined, 1.5, random);
        std::vector<float> goForward;
        appendQuiet(goForward, 0.5, random);
        const auto gf = SpeechCorpus::loadAudio(kTestData + "/goforward.raw");
        goForward.insert(goForward.end(), gf->begin(), gf->end());
        appendQuiet(goForward, 1.5, random);

        Run them(Speaker::them), me(Speaker::me);
        them.t.open(AudioFormat{16000, 1});
        them.feed(joined);  // queued before the analyzer runs
        them.start();
        me.start();
        QTRY_VERIFY_WITH_TIMEOUT(them.started && me.started, 20000);
        QCOMPARE(them.error, QString());
        QCOMPARE(me.error, QString());
        me.feed(goForward);
        QTRY_VERIFY_WITH_TIMEOUT(them.t.queuedFrames() == 0 && me.t.queuedFrames() == 0, 60000);
        them.finish();
        me.finish();
        QTRY_VERIFY_WITH_TIMEOUT(them.finished && me.finished, 10000);

        QStringList reference;
        for (const Piece &p : pieces)
            reference += p.words;
        const double themOverlap = overlap(reference, them.words());
        qInfo("them: %d finals, %d partials, word overlap %.2f", int(them.finals.size()), them.partials,
              themOverlap);
        for (const TranscriptSegment &s : them.finals)
            qInfo("  %6.2f %s", s.start, qPrintable(s.text));
        // Measured 0.75 with these recordings and this noise; lost or garbled
        // audio and cut utterances fall far below.
        QVERIFY2(themOverlap >= 0.70, qPrintable(QString::number(themOverlap)));
        QVERIFY(them.partials > 0);
        for (const TranscriptSegment &s : them.finals)
            QCOMPARE(s.speaker, Speaker::them);

        // No more word errors than the reference decoder with its own
        // defaults, one process per recording: a search pruned too hard
        // loses words in the longer sentences.
        QList<QStringList> heard(pieces.size());
        for (const TranscriptSegment &s : them.finals) {
            qsizetype piece = 0;
            while (piece + 1 < pieces.size() && s.start >= pieces[piece + 1].start - 0.75)
                ++piece;
            heard[piece] += SpeechCorpus::words(s.text);
        }
        const auto model = PocketSphinxEngine().model("en-US");
        int ours = 0, theirs = 0;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            ours += SpeechCorpus::wordErrors(pieces[i].words, heard[i]);
            QProcess reference;
            reference.start("pocketsphinx_continuous", {"-infile", files[i], "-hmm", model->acoustic, "-lm",
                                                        model->languageModel, "-dict", model->dictionary,
                                                        "-logfn", "/dev/null"});
            QVERIFY2(reference.waitForFinished(120000) && reference.exitCode() == 0, qPrintable(files[i]));
            theirs += SpeechCorpus::wordErrors(pieces[i].words,
                                               SpeechCorpus::words(QString::fromUtf8(reference.readAllStandardOutput())));
        }
        qInfo("word errors: %d live, %d pocketsphinx_continuous", ours, theirs);
        QVERIFY2(ours <= theirs, qPrintable(QString("%1 > %2").arg(ours).arg(theirs)));
        // Each sentence opens a segment near where it begins in the recording.
        for (const Piece &p : pieces) {
            const bool near = std::any_of(them.finals.begin(), them.finals.end(), [&p](const TranscriptSegment &s) {
                return s.start >= p.start - 0.4 && s.start <= p.start + 0.6;
            });
            QVERIFY2(near, qPrintable(QString("no segment starts near %1 s").arg(p.start)));
        }

        for (const TranscriptSegment &s : me.finals)
            qInfo("  me %6.2f %s", s.start, qPrintable(s.text));
        QCOMPARE(overlap({"go", "forward", "ten", "meters"}, me.words()), 1.0);
        // The words begin 0.96 s in.
        QVERIFY2(std::abs(me.finals[0].start - 0.96) < 0.2, qPrintable(QString::number(me.finals[0].start)));
    }

    // What is heard does not depend on how the audio arrives: sound-server
    // buffers come in any size.
    void sameWordsWhateverTheBufferSize()
    {
        TestSupport::TempHome home;
        std::mt19937 random(5);
        const std::vector<float> audio = withQuietBetween(
            {kTestData + "/librivox/sense_and_sensibility_01_austen_64kb-0870.wav", kTestData + "/goforward.raw"}, random);
        QVERIFY(!audio.empty());

        QList<QList<TranscriptSegment>> heard;
        for (const size_t chunk : {size_t(1600), size_t(441), size_t(4800)}) {
            Run run(Speaker::them);
            run.t.open(AudioFormat{16000, 1});
            run.feed(audio, chunk);
            run.start();
            QTRY_VERIFY_WITH_TIMEOUT(run.started, 20000);
            QCOMPARE(run.error, QString());
            QTRY_VERIFY_WITH_TIMEOUT(run.t.queuedFrames() == 0, 60000);
            run.finish();
            QTRY_VERIFY_WITH_TIMEOUT(run.finished, 10000);
            QVERIFY(!run.finals.isEmpty());
            heard << run.finals;
        }
        for (qsizetype i = 1; i < heard.size(); ++i) {
            QCOMPARE(heard[i].size(), heard[0].size());
            for (qsizetype j = 0; j < heard[0].size(); ++j) {
                QCOMPARE(heard[i][j].text, heard[0][j].text);
                QCOMPARE(heard[i][j].start, heard[0][j].start);
            }
        }
    }

    // A decoder is reused from one recording to the next: the second hears
    // as a decoder loaded for it would, words and times alike, however long
    // the first ran.
    void aReusedDecoderHearsAsANewOne()
    {
        TestSupport::TempHome home;
        std::mt19937 random(3);
        const std::vector<float> first = withQuietBetween(
            {kTestData + "/librivox/sense_and_sensibility_01_austen_64kb-0870.wav", kTestData + "/goforward.raw"}, random);
        const std::vector<float> second = withQuietBetween({kTestData + "/goforward.raw"}, random, 0.5);
        QVERIFY(!first.empty() && !second.empty());

        auto engine = std::make_shared<PocketSphinxEngine>();
        QCOMPARE(engine->preload("en-US"), QString());
        const int loads = PocketSphinxEngine::loadsAtStart();
        {
            Run earlier(Speaker::them, engine);
            earlier.transcribe(first);
            if (QTest::currentTestFailed())
                return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(engine->hasDecoderReady("en-US"), 20000);  // back once its analyzer ended
        Run reused(Speaker::them, engine);
        reused.transcribe(second);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(PocketSphinxEngine::loadsAtStart(), loads);  // both ran on the decoder loaded ahead

        Run fresh(Speaker::them, std::make_shared<PocketSphinxEngine>());
        fresh.transcribe(second);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(PocketSphinxEngine::loadsAtStart(), loads + 1);
        for (const TranscriptSegment &s : reused.finals)
            qInfo("  reused %6.2f %s", s.start, qPrintable(s.text));
        QVERIFY(!reused.finals.isEmpty());
        QCOMPARE(reused.finals[0].text, QString("go forward ten meters"));
        // The words begin 0.96 s in.
        QVERIFY2(std::abs(reused.finals[0].start - 0.96) < 0.2, qPrintable(QString::number(reused.finals[0].start)));
        QCOMPARE(reused.finals.size(), fresh.finals.size());
        for (qsizetype i = 0; i < fresh.finals.size(); ++i) {
            QCOMPARE(reused.finals[i].text, fresh.finals[i].text);
            QCOMPARE(reused.finals[i].start, fresh.finals[i].start);
        }
    }

    // The live transcriber's start action holds the analyzer it starts; once
    // its owners let go, the analyzer (and the audio queued for it) must go
    // too, whether it ran to its end or was cancelled before it started.
    void analyzerIsFreedOnceItsOwnersLetGo_data()
    {
        QTest::addColumn<bool>("cancelAtOnce");
        QTest::newRow("ran to the end") << false;
        QTest::newRow("cancelled before it started") << true;
    }
    void analyzerIsFreedOnceItsOwnersLetGo()
    {
        QFETCH(bool, cancelAtOnce);
        PocketSphinxEngine engine;
        std::weak_ptr<SpeechAnalyzer> watch;
        std::weak_ptr<SpeechInput> watchInput;
        {
            std::shared_ptr<SpeechAnalyzer> analyzer = engine.makeAnalyzer("en-US");
            auto input = std::make_shared<SpeechInput>();
            watch = analyzer;
            watchInput = input;
            bool started = false, ended = false;
            SpeechAnalyzer::Events events;
            events.ended = [&ended](const QString &) { ended = true; };
            analyzer->start(input, events, [&started, analyzer](const QString &) { started = true; });
            AudioBuffer second;  // 16 kHz mono
            second.samples.assign(16000, 0.0f);
            input->write(second);
            if (cancelAtOnce) {
                analyzer->cancelAndFinishNow();
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(started, 30000);
                input->finish();
                QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
            }
        }
        // The decoder's thread lets go once it is scheduled again: slow on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(watchInput.expired(), 30000);
    }

    void missingModelFailsTheStart()
    {
        QTemporaryDir empty;
        LiveTranscriber t(Speaker::me, std::make_shared<PocketSphinxEngine>(empty.path()));
        QString error = "not called";
        t.start("en-US", [&error](std::optional<AudioFormat>, const QString &e) { error = e; });
        QCOMPARE(error, QString("Speech recognition unavailable: no audio format"));
    }
};

QTEST_GUILESS_MAIN(PocketSphinxTranscriberTest)
#include "test_pocketsphinx_transcriber.moc"
