#pragma once
#include "library/context_library.h"

class ActionRunner;
class AppModel;
class CallDetector;

// The app's entry: creates the Qt application, runs the launch sequence and the
// event loop. Quit from the menu, SIGTERM and SIGINT all go through
// requestQuit(), which stops and saves a running recording first.
namespace Application {
int run(int argc, char **argv);
void requestQuit();
// The local socket a running app listens on for a second start.
QString instanceName();
// What the library's bootstrap and poll do for the layers above it: pack
// leftover tracks, start and reload the memory.
ContextLibrary::Hooks libraryHooks();
// What the action queue and the call detector announce, handed to the model.
void connectActions(ActionRunner &runner, AppModel &model);
void connectCalls(CallDetector &detector, AppModel &model);
// The engine pickers of the ask boxes follow the capture being recorded and
// open the Engines page through the model.
void connectEnginePickers(AppModel &model);
}
