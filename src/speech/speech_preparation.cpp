#include "speech/speech_preparation.h"

#include "speech/speech_assets.h"
#include "speech/speech_log.h"

#include <QElapsedTimer>

#include <cmath>

namespace SpeechPreparation {

namespace {

QString warmed;

void warmUp(const QString &locale)
{
    if (warmed == locale)
        return;
    QElapsedTimer timer;
    timer.start();
    const auto result = SpeechAssets::warm();
    if (!result || result->locale != locale) {
        SpeechLog::error("On-device speech warm-up failed locale=" + locale + " error=no audio format for the model");
        return;
    }
    warmed = locale;
    SpeechLog::info("On-device speech model warmed locale=" + locale
                    + " elapsedMs=" + QString::number(std::llround(double(timer.nsecsElapsed()) / 1e6)));
}

} // namespace

void prepare()
{
    const auto locale = SpeechAssets::resolvedLocale();
    if (!locale) {
        SpeechLog::error("Local speech unavailable for locale=" + SpeechLocale::current().bcp47());
        return;
    }
    if (!SpeechAssets::isInstalled()) {
        SpeechLog::info("Preparing on-device speech model locale=" + *locale);
        const QString error = SpeechAssets::install({});
        if (!error.isEmpty()) {
            SpeechLog::error("On-device speech model preparation failed error=" + error);
            return;
        }
        SpeechLog::info("On-device speech model ready locale=" + *locale);
    }
    warmUp(*locale);
}

QString warmedLocale()
{
    return warmed;
}

void resetForTests()
{
    warmed.clear();
    SpeechAssets::resetWarmed();
}

} // namespace SpeechPreparation
