#pragma once
#include <QString>

// Makes sure the speech model of the user's locale is there and warmed
// before the first dictation. Models come with the system's packages: a
// missing one is reported (with the package to install) and looked for again
// on the next call. Main thread.
namespace SpeechPreparation {

void prepare();

// The locale warmed in this run; empty before the first warm-up.
QString warmedLocale();
void resetForTests();

} // namespace SpeechPreparation
