#pragma once

// The app's entry: creates the Qt application, runs the launch sequence and the
// event loop. Quit from the menu, SIGTERM and SIGINT all go through
// requestQuit(), which stops and saves a running recording first.
namespace Application {
int run(int argc, char **argv);
void requestQuit();
}
