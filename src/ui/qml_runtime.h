#pragma once
#include <QQmlEngine>

// The one QML engine of the app; every view is loaded through it. Creating it
// registers the "Pelko" module (Theme, SharedViews, the page models) and the
// "symbol" image provider.
namespace QmlRuntime {
QQmlEngine &engine();
// Registers the app's QML types; engine() calls it, repeated calls do nothing.
void registerTypes();
}
