#pragma once
#include <QQmlComponent>
#include <QQmlEngine>

#include <functional>

// The one QML engine of the app; every view is loaded through it. Creating it
// registers the "Pelko" module (Theme, SharedViews, the page models) and the
// "symbol" image provider.
namespace QmlRuntime {
QQmlEngine &engine();
// Registers the app's QML types; engine() calls it, repeated calls do nothing.
void registerTypes();
// Starts compiling a view (and the views it uses) on the engine's loader
// thread. Loading it later, even synchronously, takes the compiled result or
// waits only for what is left, so the main thread does not compile it.
// Repeated calls for one view do nothing.
void prepare(const QUrl &view);
// The component of a view, compiled (or compiling) in the background as
// prepare() starts it; it lives as long as the engine.
QQmlComponent *component(const QUrl &view);
// Whether prepare() was called for the view.
bool prepared(const QUrl &view);
// Calls `then` on the main thread once every prepared view of the list is
// compiled (or failed to), so that loading them does not wait on the loader
// thread; at once when none of them is still compiling. Nothing is called
// once `context` is gone.
void whenPrepared(const QList<QUrl> &views, QObject *context, std::function<void()> then);
// The views loaded by their file's name at a user's action, which no view
// that is made before declares: a sheet or an editor a Loader is given, a
// step of the set-up, a window's view made at its first request. The app
// compiles them ahead at rest, one a turn, so that their first load takes
// the compiled result rather than compiling them on the main thread while
// the user waits.
const QList<QUrl> &viewsLoadedLate();
// Waits until the loader thread has compiled what it was given. The engine
// lives as long as the process, and so does that thread: compiling on while
// the application object and the process's statics go, it would write its
// cache through them. Does nothing when no view was ever loaded.
void finishCompiling();
}
