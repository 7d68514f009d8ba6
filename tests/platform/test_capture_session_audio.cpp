// uses-audio-server
// A whole recording through the real sound server and the real recogniser:
// read speech plays into the virtual microphone ("pelko_micsink") and other
// read speech into the default output ("pelko_out") while a meeting records
// (scripts/test-services.sh starts the server).
#include "audio_test_helpers.h"
#include "testsupport.h"

#include "library/context_library.h"
#include "platform/pocketsphinx_analyzer.h"
#include "platform/pulse_sound_server.h"
#include "recording/capture_session.h"
#include "speech/speech_assets.h"
#include "recording/speech_corpus.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <random>

namespace {

const QString kLibrivox = "/usr/share/pocketsphinx/test/data/librivox";

// Share of the reference words found in the hypothesis (each counted as
// often as it occurs in both).
double overlap(const QStringList &reference, QStringList hypothesis)
{
    int hits = 0;
    for (const QString &word : reference)
        hits += hypothesis.removeOne(word) ? 1 : 0;
    return reference.isEmpty() ? 0 : double(hits) / reference.size();
}

QStringList wordsOf(const QList<TranscriptSegment> &segments, Speaker speaker)
{
    QStringList words;
    for (const TranscriptSegment &segment : segments)
        if (segment.speaker == speaker)
            words += SpeechCorpus::words(segment.text);
    return words;
}

} // namespace

class TestCaptureSessionAudio : public QObject
{
    Q_OBJECT

    std::unique_ptr<PulseSoundServer> server_;
    QTemporaryDir files_;
    QHash<QString, QString> references_;

    // A recording with a second of quiet room noise around it, as a WAV file
    // for paplay.
    QString padded(const QString &id)
    {
        auto audio = SpeechCorpus::loadAudio(kLibrivox + "/" + id + ".wav");
        if (!audio)
            return {};
        std::mt19937 random(7);
        std::normal_distribution<float> noise(0.0f, 0.001f);
        AudioBuffer buffer{{16000, 1}, {}};
        for (int i = 0; i < 16000; ++i)
            buffer.samples.push_back(noise(random));
        buffer.samples.insert(buffer.samples.end(), audio->begin(), audio->end());
        for (int i = 0; i < 16000; ++i)
            buffer.samples.push_back(noise(random));
        const QString path = files_.filePath(id + ".wav");
        return AudioTest::writeWav(path, buffer) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<PulseSoundServer>(QStringLiteral("pelko-tests"));
        if (const QString problem = AudioTest::testServerProblem(*server_); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        if (!QFileInfo::exists(kLibrivox + "/transcription"))
            QSKIP("the test recordings are not installed (package pocketsphinx-testdata)");
        SpeechEngine::setShared(std::make_shared<PocketSphinxEngine>());
        if (!SpeechAssets::isInstalled())
            QSKIP("no speech model is installed (package pocketsphinx-en-us)");
        references_ = SpeechCorpus::readTranscriptions(kLibrivox + "/transcription");
    }

    void meetingRecordsAndTranscribesBothSides()
    {
        TestSupport::TempHome home;
        const QString meId = "sense_and_sensibility_01_austen_64kb-0870";
        const QString themId = "sense_and_sensibility_01_austen_64kb-0890";
        const QString meFile = padded(meId), themFile = padded(themId);
        QVERIFY(!meFile.isEmpty() && !themFile.isEmpty());

        const CaptureRecord record = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Meeting", {"mic"},
                                                                             QDateTime::currentDateTime());
        CaptureSession::Services services;
        services.server = server_.get();
        CaptureSession session(record, true, services);
        std::optional<QString> started = QString("not called");
        session.start([&](std::optional<QString> error) { started = error; });
        QTRY_COMPARE_WITH_TIMEOUT(started, std::nullopt, 20000);
        QVERIFY(session.systemAudioActive());
        QVERIFY(session.transcribing());

        QProcess me, them;
        me.start("paplay", {"-d", "pelko_micsink", meFile});
        them.start("paplay", {"-d", "pelko_out", themFile});
        QTRY_VERIFY_WITH_TIMEOUT(me.state() == QProcess::NotRunning && them.state() == QProcess::NotRunning, 30000);
        QCOMPARE(me.exitCode(), 0);
        QCOMPARE(them.exitCode(), 0);
        QVERIFY(session.notice() == std::nullopt);
        // Stopping drops what the recogniser has not decoded yet: wait until
        // it caught up, that is each side's passage ended in its quiet tail
        // as a final line and nothing is pending.
        const auto caughtUp = [&session] {
            bool me = false, them = false;
            for (const TranscriptSegment &segment : session.segments())
                (segment.speaker == Speaker::me ? me : them) = true;
            for (const auto &[speaker, text] : session.volatileText())
                if (!text.isEmpty())
                    return false;
            return me && them;
        };
        QTRY_VERIFY_WITH_TIMEOUT(caughtUp(), 120000);

        bool stopped = false;
        session.stop([&](const CaptureRecord &) { stopped = true; });
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 15000);
        CaptureSession::waitForPacking();

        const auto meta = CaptureMeta::decode(TestSupport::readAll(record.folder + "/meta.json"));
        QVERIFY(meta);
        QCOMPARE(meta->sources, (QStringList{"mic", "system"}));
        QVERIFY(meta->endedAt);
        for (const QString track : {"me", "them"})
            QVERIFY2(QFileInfo::exists(record.folder + "/" + track + ".m4a")
                         || QFileInfo::exists(record.folder + "/" + track + ".caf"),
                     qPrintable(track));

        const auto segments = ContextLibrary::readTranscript(record.folder);
        QVERIFY(segments);
        for (const TranscriptSegment &segment : *segments)
            qInfo("%s %6.2f %s", qPrintable(Speakers::raw(segment.speaker)), segment.start, qPrintable(segment.text));
        const double meShare = overlap(SpeechCorpus::words(references_.value(meId)), wordsOf(*segments, Speaker::me));
        const double themShare =
            overlap(SpeechCorpus::words(references_.value(themId)), wordsOf(*segments, Speaker::them));
        qInfo("word overlap: me %.2f, them %.2f", meShare, themShare);
        // Measured 0.77 and 0.64 through the server; a lost track, a dropped
        // side or lines taken as echo fall far below.
        QVERIFY2(meShare >= 0.5, qPrintable(QString::number(meShare)));
        QVERIFY2(themShare >= 0.5, qPrintable(QString::number(themShare)));

        const QString markdown = QString::fromUtf8(TestSupport::readAll(record.folder + "/transcript.md"));
        QVERIFY(markdown.contains("] Me: "));
        QVERIFY(markdown.contains("] Them: "));
    }
};

QTEST_MAIN(TestCaptureSessionAudio)
#include "test_capture_session_audio.moc"
