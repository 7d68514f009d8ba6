// The speech model's preparation before the first dictation: the model is
// loaded once, in the background, and every caller meanwhile joins that load.
#include "speech/speech_analyzer.h"
#include "speech/speech_assets.h"
#include "speech/speech_log.h"
#include "speech/speech_preparation.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <mutex>

namespace {

// An engine that knows en-US and whose loads the test counts, holds and fails.
class LoadingEngine : public SpeechEngine
{
public:
    std::atomic<int> loads{0};
    std::atomic<bool> loadedOnMainThread{false};
    QSemaphore gate{1000};  // acquire all of it to hold the next load
    QString failure;        // set before a prepare, read by its load

    QStringList supportedLocales() const override { return {"en-US"}; }
    QStringList installedLocales() const override { return {"en-US"}; }
    std::optional<AudioFormat> bestAudioFormat(const QString &) const override { return AudioFormat{16000, 1}; }
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const QString &) override { return nullptr; }
    QString installHint(const QString &) const override { return {}; }
    QString preload(const QString &) override
    {
        ++loads;
        if (QThread::currentThread() == qApp->thread())
            loadedOnMainThread = true;
        gate.acquire();
        gate.release();
        return failure;
    }
};

} // namespace

class SpeechPreparationTest : public QObject
{
    Q_OBJECT
    std::shared_ptr<LoadingEngine> engine;
    std::mutex linesMutex;
    QStringList lines;

    QStringList logged()
    {
        std::lock_guard lock(linesMutex);
        return lines;
    }

private slots:
    void init()
    {
        QLocale::setDefault(QLocale("en_US"));
        engine = std::make_shared<LoadingEngine>();
        SpeechEngine::setShared(engine);
        SpeechPreparation::resetForTests();
        {
            std::lock_guard lock(linesMutex);
            lines.clear();
        }
        SpeechLog::setObserver([this](SpeechLog::Level, const QString &line) {
            std::lock_guard lock(linesMutex);
            lines << line;
        });
    }
    void cleanup()
    {
        SpeechLog::setObserver({});
        SpeechEngine::setShared(nullptr);
    }

    void theModelLoadsOnceInTheBackground()
    {
        engine->gate.acquire(1000);  // the load waits until the test lets it go
        int ended = 0;
        SpeechPreparation::prepare([&] { ++ended; });
        QTRY_COMPARE(engine->loads.load(), 1);
        SpeechPreparation::prepare([&] { ++ended; });  // joins the load under way
        QCOMPARE(ended, 0);
        engine->gate.release(1000);
        QTRY_COMPARE(ended, 2);
        QCOMPARE(engine->loads.load(), 1);
        QVERIFY(!engine->loadedOnMainThread);
        QCOMPARE(SpeechPreparation::warmedLocale(), QString("en-US"));
        QCOMPARE(logged().filter(QRegularExpression("^On-device speech model warmed locale=en-US elapsedMs=\\d+$")).size(),
                 1);

        // Once loaded, a later preparation loads nothing and logs nothing.
        const int linesBefore = logged().size();
        SpeechPreparation::prepare([&] { ++ended; });
        QTRY_COMPARE(ended, 3);
        QCOMPARE(engine->loads.load(), 1);
        QCOMPARE(logged().size(), linesBefore);
    }

    void aFailedLoadIsTriedAgain()
    {
        engine->failure = "the model files are damaged";
        bool ended = false;
        SpeechPreparation::prepare([&] { ended = true; });
        QTRY_VERIFY(ended);
        QCOMPARE(logged().filter("On-device speech warm-up failed locale=en-US error=the model files are damaged").size(),
                 1);
        QVERIFY(SpeechPreparation::warmedLocale().isEmpty());

        engine->failure.clear();
        ended = false;
        SpeechPreparation::prepare([&] { ended = true; });
        QTRY_VERIFY(ended);
        QCOMPARE(engine->loads.load(), 2);
        QCOMPARE(SpeechPreparation::warmedLocale(), QString("en-US"));
    }
};

QTEST_GUILESS_MAIN(SpeechPreparationTest)
#include "test_speech_preparation.moc"
