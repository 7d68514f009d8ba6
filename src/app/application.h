#pragma once

// The app's entry: creates the Qt application, runs the launch sequence and the
// event loop. SIGTERM and SIGINT quit through the normal quit path.
namespace Application {
int run(int argc, char **argv);
}
