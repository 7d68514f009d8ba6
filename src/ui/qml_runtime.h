#pragma once
#include <QQmlEngine>

// The one QML engine of the app; every view is loaded through it.
namespace QmlRuntime {
QQmlEngine &engine();
}
