#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>

// How often each engine was used in the last days, from what the library
// already holds: hand-off files next to captures that started in the window
// (at most one per engine and capture) and Ask turns dated in the window
// (by their engine id, else by a question that is an engine's name).
// Engines without a use have no entry. Main thread; reads files.
namespace EngineUsage {

QHash<QString, int> counts(int days, const QDateTime &now = QDateTime::currentDateTime());

}
