// Real speech through the dictation engine: a read recording played into an
// in-memory microphone at the device's own rate reaches PocketSphinx through
// the startup buffer and the converter, and comes back as its words.
#include "memory_sound_server.h"
#include "library/workers.h"
#include "platform/pocketsphinx_analyzer.h"
#include "recording/live_transcriber.h"
#include "recording/speech_corpus.h"
#include "speech/dictation_engine.h"
#include "audio_test_helpers.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QThreadPool>

namespace {

const QString kTestData = QStringLiteral("/usr/share/pocketsphinx/test/data");

// The 16 kHz recording as a 48 kHz stereo device would deliver it.
AudioBuffer asDevice(const std::vector<float> &mono16k)
{
    AudioBuffer out{{48000, 2}, {}};
    out.samples.reserve(mono16k.size() * 6);
    for (size_t i = 0; i < mono16k.size(); ++i) {
        const float next = i + 1 < mono16k.size() ? mono16k[i + 1] : mono16k[i];
        for (int k = 0; k < 3; ++k) {
            const float v = mono16k[i] + (next - mono16k[i]) * float(k) / 3.0f;
            out.samples.push_back(v);
            out.samples.push_back(v);
        }
    }
    return out;
}

// Half a second of quiet, "go forward ten meters", a second of quiet.
std::vector<float> goForward()
{
    std::vector<float> speech(8000, 0.0f);
    const auto recording = SpeechCorpus::loadAudio(kTestData + "/goforward.raw");
    if (recording)
        speech.insert(speech.end(), recording->begin(), recording->end());
    speech.insert(speech.end(), 16000, 0.0f);
    return speech;
}

} // namespace

class TestDictationSpeech : public QObject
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

    void goForwardTenMeters()
    {
        QString heard;
        dictate(heard);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(wordsIn(heard) >= 3, qPrintable(heard));
    }

    // A meeting's two tracks hold two decoders, the one loaded ahead and the
    // one the second track loads, and none more waits beside them. A
    // dictation started meanwhile loads its own and all three hear the
    // words; once all have ended one decoder stays, ready for the next start.
    void dictationDuringAMeetingHearsAndTheMeetingHoldsTwoDecoders()
    {
        TestSupport::TempHome home;
        QTRY_COMPARE_WITH_TIMEOUT(PocketSphinxEngine::decodersInMemory(), 0, 30000);  // the last test's are freed
        auto speech = std::make_shared<PocketSphinxEngine>();
        SpeechEngine::setShared(speech);
        QCOMPARE(speech->preload("en-US"), QString());
        const int loads = PocketSphinxEngine::loadsAtStart();

        struct Track
        {
            explicit Track(Speaker speaker) : t(speaker) {}
            LiveTranscriber t;
            QStringList words;
            bool started = false, finished = false;
            QString error;
        };
        Track me(Speaker::me), them(Speaker::them);
        const std::vector<float> audio = goForward();
        for (Track *track : {&me, &them}) {
            track->t.onFinal = [track](const TranscriptSegment &s) { track->words += SpeechCorpus::words(s.text); };
            track->t.open(AudioFormat{16000, 1});
            track->t.start("en-US", [track](std::optional<AudioFormat>, const QString &e) {
                track->started = true;
                track->error = e;
            });
        }
        QTRY_VERIFY_WITH_TIMEOUT(me.started && them.started, 30000);
        QCOMPARE(me.error, QString());
        QCOMPARE(them.error, QString());
        QVERIFY(Workers::pool()->waitForDone(30000));  // no decoder loads in the background
        QCOMPARE(PocketSphinxEngine::decodersInMemory(), 2);
        QVERIFY(!speech->hasDecoderReady("en-US"));

        // The tracks' words are queued while the dictation starts: the three
        // decode at once.
        for (Track *track : {&me, &them})
            for (const AudioBuffer &piece : AudioTest::split(AudioBuffer{{16000, 1}, audio}, 1600))
                track->t.feed(piece, 0.5f);
        QString heard;
        dictate(heard);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(wordsIn(heard) >= 3, qPrintable(heard));
        QCOMPARE(PocketSphinxEngine::loadsAtStart() - loads, 2);  // the second track's and the dictation's

        for (Track *track : {&me, &them}) {
            QTRY_VERIFY_WITH_TIMEOUT(track->t.queuedFrames() == 0, 60000);
            track->t.finish([track] { track->finished = true; });
            QTRY_VERIFY_WITH_TIMEOUT(track->finished, 20000);
            QCOMPARE(track->words, QStringList({"go", "forward", "ten", "meters"}));
        }
        QTRY_COMPARE_WITH_TIMEOUT(PocketSphinxEngine::decodersInMemory(), 1, 30000);
        QVERIFY(speech->hasDecoderReady("en-US"));
        SpeechEngine::setShared(std::make_shared<PocketSphinxEngine>());
    }

private:
    static int wordsIn(const QString &text)
    {
        const QStringList heard = SpeechCorpus::words(text);
        int found = 0;
        for (const QString &word : {"go", "forward", "ten", "meters"})
            found += heard.contains(word);
        return found;
    }

    // Dictates "go forward ten meters" from a 48 kHz stereo microphone and
    // gives the transcript the dictation ended with.
    void dictate(QString &heard)
    {
        MemorySoundServer server;
        server.setSources({SoundSource{1, "mic", "Desk Mic", false, {48000, 2}}});
        server.setDefaultSource(QString("mic"));
        DictationEngine engine(&server);
        const QUuid id = QUuid::createUuid();
        const AudioBuffer device = asDevice(goForward());

        bool begun = false;
        qint64 begunAfter = 0;
        QElapsedTimer sinceBegin;
        sinceBegin.start();
        engine.begin(id, {}, {}, true, nullptr, [&](std::optional<DictationError> e) {
            QVERIFY(!e);
            begun = true;
            begunAfter = sinceBegin.elapsed();
        });
        // The first buffers arrive before the analyzer is up: the startup
        // buffer holds them.
        const auto pieces = AudioTest::split(device, 2400);
        size_t played = 0;
        for (; played < 5 && played < pieces.size(); ++played)
            server.play("mic", pieces[played]);
        QTRY_VERIFY_WITH_TIMEOUT(begun, 20000);
        for (; played < pieces.size(); ++played)
            server.play("mic", pieces[played]);
        // All of it was played at once: the recogniser, slower on a busy
        // machine, is let reach the words before the end (which waits for it
        // only so long).
        QTRY_VERIFY_WITH_TIMEOUT(wordsIn(engine.currentTranscript()) >= 3, 20000);
        qInfo("dictation: begun after %lld ms, words heard after %lld ms", qlonglong(begunAfter),
              qlonglong(sinceBegin.elapsed()));

        std::optional<TranscriptionResult> result;
        engine.end(id, true, [&](TranscriptionResult r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result, 20000);
        heard = result->transcript;
    }
};

QTEST_GUILESS_MAIN(TestDictationSpeech)
#include "test_dictation_speech.moc"
