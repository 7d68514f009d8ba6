// Real speech through the dictation engine: a read recording played into an
// in-memory microphone at the device's own rate reaches PocketSphinx through
// the startup buffer and the converter, and comes back as its words.
#include "memory_sound_server.h"
#include "platform/pocketsphinx_analyzer.h"
#include "recording/speech_corpus.h"
#include "speech/dictation_engine.h"
#include "audio_test_helpers.h"

#include <QFileInfo>
#include <QTest>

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
        MemorySoundServer server;
        server.setSources({SoundSource{1, "mic", "Desk Mic", false, {48000, 2}}});
        server.setDefaultSource(QString("mic"));
        DictationEngine engine(&server);
        const QUuid id = QUuid::createUuid();

        std::vector<float> speech(8000, 0.0f);  // half a second of quiet first
        const auto recording = SpeechCorpus::loadAudio(kTestData + "/goforward.raw");
        QVERIFY(recording);
        speech.insert(speech.end(), recording->begin(), recording->end());
        speech.insert(speech.end(), 16000, 0.0f);
        const AudioBuffer device = asDevice(speech);

        bool begun = false;
        engine.begin(id, {}, {}, true, nullptr, [&](std::optional<DictationError> e) {
            QVERIFY(!e);
            begun = true;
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
        const auto wordsIn = [](const QString &text) {
            const QStringList heard = SpeechCorpus::words(text);
            int found = 0;
            for (const QString &word : {"go", "forward", "ten", "meters"})
                found += heard.contains(word);
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(wordsIn(engine.currentTranscript()) >= 3, 20000);

        std::optional<TranscriptionResult> result;
        engine.end(id, true, [&](TranscriptionResult r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result, 20000);
        QVERIFY2(wordsIn(result->transcript) >= 3, qPrintable(result->transcript));
    }
};

QTEST_GUILESS_MAIN(TestDictationSpeech)
#include "test_dictation_speech.moc"
