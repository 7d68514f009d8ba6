/*
 * Gets the speech model loaded, one preparation at a time. prepare() queues the caller's callback,
 * checks locale, model and audio format on the calling thread, and hands the load to a worker;
 * finished() then runs the queued callbacks. The mutex guards the warmed locale, the running flag
 * and the queue, and is released before a load or a callback starts. Failures go to the log only:
 * the callbacks run all the same and are told nothing.
 */
#include "speech/speech_preparation.h"

#include "library/workers.h"
#include "speech/speech_analyzer.h"
#include "speech/speech_assets.h"
#include "speech/speech_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace SpeechPreparation {

namespace {

std::mutex mutex;
QString warmed;                             // under `mutex`
bool preparing = false;                     // under `mutex`
std::vector<std::function<void()>> joined;  // under `mutex`: who waits for the one under way

QString warmedNow()
{
    std::lock_guard lock(mutex);
    return warmed;
}

// Off the main thread: loads the model, so that the next analyzer of the
// locale starts without loading it.
void warmUp(const std::shared_ptr<SpeechEngine> &engine, const QString &locale)
{
    if (warmedNow() == locale)
        return;
    QElapsedTimer timer;
    timer.start();
    const QString error = engine->preload(locale);
    if (!error.isEmpty()) {
        SpeechLog::error("On-device speech warm-up failed locale=" + locale + " error=" + error);
        return;
    }
    {
        // Only a successful load is remembered, so after a failure the next prepare() tries again.
        std::lock_guard lock(mutex);
        warmed = locale;
    }
    SpeechLog::info("On-device speech model warmed locale=" + locale
                    + " elapsedMs=" + QString::number(std::llround(double(timer.nsecsElapsed()) / 1e6)));
}

// On the main thread: which model, whether it is there, and its audio format
// for the recording; the model to load, or none.
std::optional<QString> check()
{
    const auto locale = SpeechAssets::resolvedLocale();
    if (!locale) {
        SpeechLog::error("Local speech unavailable for locale=" + SpeechLocale::current().bcp47());
        return std::nullopt;
    }
    if (!SpeechAssets::isInstalled()) {
        SpeechLog::info("Preparing on-device speech model locale=" + *locale);
        const QString error = SpeechAssets::install({});
        if (!error.isEmpty()) {
            SpeechLog::error("On-device speech model preparation failed error=" + error);
            return std::nullopt;
        }
        SpeechLog::info("On-device speech model ready locale=" + *locale);
    }
    const auto format = SpeechAssets::warm();
    // warm() keeps its first answer for the run, so its pair may name another locale once the
    // user's has changed; that format must not be used for this one.
    if (!format || format->locale != *locale) {
        SpeechLog::error("On-device speech warm-up failed locale=" + *locale + " error=no audio format for the model");
        return std::nullopt;
    }
    return locale;
}

void finished()
{
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(mutex);
        preparing = false;
        // The callbacks are taken out and run without the lock, because one of them may call
        // prepare() again, which would otherwise deadlock. With the flag already cleared, that
        // call starts a new preparation.
        waiting.swap(joined);
    }
    for (const auto &done : waiting)
        done();
}

} // namespace

void prepare(std::function<void()> done)
{
    {
        std::lock_guard lock(mutex);
        // Queued under the same lock as the flag check, so finished() cannot slip in between and
        // leave a joining callback behind.
        if (done)
            joined.push_back(std::move(done));
        if (preparing)
            return;
        preparing = true;
    }
    const auto locale = check();
    // With nothing to load, the callbacks run before prepare() returns.
    if (!locale || warmedNow() == *locale) {
        finished();
        return;
    }
    // The lambda shares ownership of the engine, so setShared() during the load does not destroy
    // it.
    Workers::pool()->start([engine = SpeechEngine::shared(), locale = *locale] {
        warmUp(engine, locale);
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, finished, Qt::QueuedConnection);
        else
            finished();
    });
}

QString warmedLocale()
{
    return warmedNow();
}

void resetForTests()
{
    {
        std::lock_guard lock(mutex);
        warmed.clear();
    }
    SpeechAssets::resetWarmed();
}

} // namespace SpeechPreparation
