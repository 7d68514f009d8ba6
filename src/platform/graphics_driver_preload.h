#pragma once

// The first window of the app loads the system's OpenGL driver (Mesa's, with
// its LLVM back end: about 150 ms of loading and relocation) on the main
// thread, inside the window's constructor. Started at the top of main(),
// this loads the same driver file on a thread of its own while the rest of
// the start goes on; the window then finds it loaded. It does nothing where
// no driver file is found, and nothing waits for it.
#include <QByteArray>

namespace GraphicsDriverPreload {
void start();
// The driver file start() loads; empty where none is found.
QByteArray driverFile();
}
