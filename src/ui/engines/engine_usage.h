#pragma once
#include "library/capture_list.h"
#include "library/engine.h"
#include "ui/core/ask_service.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// How often each engine was used in the last days, from what the library
// already holds: hand-off files next to captures that started in the window
// (at most one per engine and capture) and Ask turns dated in the window
// (by their engine id, else by a question that is an engine's name).
// Engines without a use have no entry.
namespace EngineUsage {

// What the counts are drawn from: copies of the loaded lists, which share
// their items, so the counting (a folder listing per recent capture and a
// walk over every turn) can run on a worker. Taken on the main thread.
struct Source
{
    QList<Engine> engines;
    CaptureList captures;
    QList<AskThread> threads;
};
Source source();

// Any thread; reads the hand-offs folders.
QHash<QString, int> counts(const Source &source, int days, const QDateTime &now = QDateTime::currentDateTime());

}
