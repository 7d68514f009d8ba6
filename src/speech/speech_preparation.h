#pragma once
#include <QString>

#include <functional>

// Makes sure the speech model of the user's locale is there and loaded
// before the first dictation. Models come with the system's packages: a
// missing one is reported (with the package to install) and looked for again
// on the next call. The model loads in the background: a dictation that
// starts afterwards finds it loaded.
namespace SpeechPreparation {

// Starts a preparation, or joins the one under way. Called on the main
// thread; `done` runs there once the preparation has ended, whatever came
// of it.
void prepare(std::function<void()> done = {});

// The locale warmed in this run; empty before the first warm-up.
QString warmedLocale();
void resetForTests();

} // namespace SpeechPreparation
