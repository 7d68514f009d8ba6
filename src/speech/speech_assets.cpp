/*
 * Settles which locale to transcribe in and remembers it, with its audio format, for the rest of
 * the run. A wanted locale is split into parts, matched against what the shared engine supports,
 * with US English as the fallback, and then looked up among the installed models. The queries ask
 * the engine again on every call; warm() does so until it first succeeds and then answers from the
 * stored pair. That pair has no lock, so warm() and resetWarmed() must not run at the same time.
 */
#include "speech/speech_assets.h"

#include "library/app_log.h"
#include "speech/speech_analyzer.h"

#include <QRegularExpression>

#include <algorithm>

QString SpeechLocale::bcp47() const
{
    QStringList parts{language};
    if (!script.isEmpty())
        parts << script;
    if (!region.isEmpty())
        parts << region;
    return parts.join('-');
}

SpeechLocale SpeechLocale::parse(const QString &name)
{
    SpeechLocale locale;
    // Cuts an encoding or modifier off first: "en_US.UTF-8" leaves "en_US".
    QString base = name.section('.', 0, 0).section('@', 0, 0);
    const QStringList parts = base.split(QRegularExpression("[-_]"), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts[0] == "C" || parts[0] == "POSIX")
        return locale;
    locale.language = parts[0].toLower();
    for (int i = 1; i < parts.size(); ++i) {
        const QString &p = parts[i];
        // A four-character part is a script only ahead of the region, and the first part of two or
        // three characters is the region. Others are skipped: "en-US-posix" gives "en-US".
        if (p.size() == 4 && locale.script.isEmpty() && locale.region.isEmpty())
            locale.script = p.left(1).toUpper() + p.mid(1).toLower();
        else if ((p.size() == 2 || p.size() == 3) && locale.region.isEmpty())
            locale.region = p.toUpper();
    }
    return locale;
}

SpeechLocale SpeechLocale::current()
{
    const QLocale l;
    if (l.language() == QLocale::C)
        return {};
    SpeechLocale locale;
    locale.language = QLocale::languageToCode(l.language()).toLower();
    if (l.territory() != QLocale::AnyTerritory)
        locale.region = QLocale::territoryToCode(l.territory()).toUpper();
    // QLocale always knows a script; take it only when the name spells it out.
    if (parse(l.bcp47Name()).script.size() == 4 || parse(l.name()).script.size() == 4)
        locale.script = QLocale::scriptToCode(l.script());
    return locale;
}

namespace SpeechAssets {

namespace {
std::optional<Warmed> warmed;
}

std::optional<QString> resolve(const SpeechLocale &wanted, const QStringList &supported)
{
    const QString id = wanted.bcp47();
    // An exact match comes back in the engine's own spelling; the later ones are rebuilt by
    // bcp47(), so "en_US" would come back as "en-US".
    for (const QString &s : supported)
        if (s == id)
            return s;
    if (wanted.language.isEmpty())
        return std::nullopt;
    QList<SpeechLocale> candidates;
    for (const QString &s : supported) {
        const SpeechLocale c = SpeechLocale::parse(s);
        // A wanted script has to match, while a missing one accepts any: "zh-TW" can find
        // "zh-Hant-TW".
        if (c.language == wanted.language && (wanted.script.isEmpty() || c.script == wanted.script))
            candidates.append(c);
    }
    // Sorting makes the last resort independent of the engine's order: "en-AU" against "en-US" and
    // "en-GB" gives "en-GB" either way.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const SpeechLocale &a, const SpeechLocale &b) { return a.bcp47() < b.bcp47(); });
    for (const SpeechLocale &c : candidates)
        if (c.region == wanted.region)
            return c.bcp47();
    if (!candidates.isEmpty())
        return candidates.first().bcp47();
    return std::nullopt;
}

std::optional<QString> resolvedLocale(const SpeechLocale &wanted)
{
    const QStringList supported = SpeechEngine::shared()->supportedLocales();
    if (auto match = resolve(wanted, supported))
        return match;
    if (supported.contains("en-US"))
        return QStringLiteral("en-US");
    return std::nullopt;
}

bool isInstalled()
{
    const auto locale = resolvedLocale();
    return locale && SpeechEngine::shared()->installedLocales().contains(*locale);
}

QString missingModel()
{
    if (isInstalled())
        return {};
    // Without any model the locale falls back to US English, as resolvedLocale() does.
    return SpeechEngine::shared()->installHint(resolvedLocale().value_or(QStringLiteral("en-US")));
}

QString install(const std::function<void(double fraction)> &progress)
{
    const QString missing = missingModel();
    if (!missing.isEmpty())
        return missing;
    if (progress)
        progress(1.0);
    return {};
}

std::optional<Warmed> warm()
{
    if (warmed)
        return warmed;
    const auto locale = resolvedLocale();
    if (!locale || !isInstalled())
        return std::nullopt;
    const auto format = SpeechEngine::shared()->bestAudioFormat(*locale);
    if (!format)
        return std::nullopt;
    // A locale change after this point goes unnoticed here until resetWarmed().
    warmed = Warmed{*locale, *format};
    AppLog::write("INFO", "speech", "warmed " + *locale + " " + sampleRateText(format->sampleRate) + "Hz");
    return warmed;
}

void resetWarmed()
{
    warmed.reset();
}

} // namespace SpeechAssets
