#pragma once
#include "speech/audio_buffer.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A locale as speech models name it: language, optional script and region,
// written in BCP-47 form ("en-US", "zh-Hant-TW").
struct SpeechLocale
{
    QString language;  // lower case, e.g. "en"; empty when unknown
    QString script;    // title case, e.g. "Hant"; empty when not named
    QString region;    // upper case, e.g. "US"; empty when not named

    QString bcp47() const;
    // Reads "en-US", "en_US", "en_US.UTF-8", "zh-Hant-TW"...
    static SpeechLocale parse(const QString &name);
    // The user's locale (QLocale()); the script only when its name carries one.
    static SpeechLocale current();
};

// The speech model of the user's language: which locale to transcribe in,
// whether its model is installed, installing it and warming it once per run.
namespace SpeechAssets {

struct Warmed
{
    QString locale;  // BCP-47
    AudioFormat format;
};

// The best of `supported` (BCP-47 identifiers) for `wanted`: the same
// identifier; else, within the same language and script, the same region;
// else the candidate that sorts first.
std::optional<QString> resolve(const SpeechLocale &wanted, const QStringList &supported);

// The locale to transcribe in: the user's locale matched against the models
// the engine supports, else US English when supported.
std::optional<QString> resolvedLocale(const SpeechLocale &wanted = SpeechLocale::current());

bool isInstalled();

// What is missing and how to get it, in the engine's words (the package and
// the command that installs it); empty when the model is installed.
QString missingModel();

// Models come with the system's packages and cannot be downloaded here: a
// present model reports 1.0 at once; a missing one fails with the text of
// missingModel(). Returns the error text, empty on success.
QString install(const std::function<void(double fraction)> &progress);

// Settles the locale and the analyzer's audio format for the rest of the run;
// none while no model is installed (tried again on the next call).
std::optional<Warmed> warm();

// Forgets the warmed pair (tests).
void resetWarmed();

} // namespace SpeechAssets
